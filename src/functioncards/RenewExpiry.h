#pragma once

#include "cards/LockMake.h"
#include "network/CardCommands.h"
#include "reports/ReportTable.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>
#include <array>

// Expiry renewal: long-lived cards are rewritten one after another with a new
// end while the operator lays them on the encoder, keeping everything else
// they carry. What the renewal window decides, without the window: one call
// per card (RenewCardOnEncoder); the window repeats it on a timer.

// The accepted types in the order of the window's list, with their names on
// the command line.
struct TRenewType
{
    int Code;
    const char *Name;
};
inline constexpr std::array<TRenewType, 7> RenewTypes = {
    {{4, "guest"}, {6, "group"}, {5, "floor"}, {8, "building"}, {10, "master"}, {9, "passage"}, {3, "emergency"}}};

// What happens to the card's passage ("always open") bit.
enum class TAlwaysOpen { Keep = 0, Set = 1, Remove = 2 };

struct TRenewSettings
{
    QList<int> Types;    // ticked type codes
    QDate ExpiryBefore;  // cards ending on or before this day are renewed
    QDateTime NewExpiry;
    TAlwaysOpen AlwaysOpen = TAlwaysOpen::Keep;
    bool AutoConfirm = true;
};

// Defaults of the window: expiry before today, new expiry a year from today
// at the current time, auto confirm.
TRenewSettings RenewDefaults();

enum class TRenewOutcome {
    NoCard,        // no card, or a blank one
    Unauthorised,  // no record in force: the card is not touched
    NotAccepted,   // its type is not ticked
    NotDue,        // it ends after "Expiry before"
    Declined,      // the operator answered No
    Renewed,
    Failed,  // the card and its records are as they were (unless the write-back failed too)
};

// One step.
struct TRenewStep
{
    TRenewOutcome Outcome = TRenewOutcome::NoCard;
    QString Line;  // the message line
    QString CardNumber;
    QString TypeTitle;
    QString Holder;
    int Type = 0;
    QString EncoderText;                   // the encoder's text of a failed write
    bool ListRow = false;                  // a row goes into the renewed list
    TLock_Make Card;                       // the card as written (renewed) or as read
    QVector<THandedCardCommand> Commands;  // commands handed to networked locks
};

// Reads the card on the encoder and renews it when its type is ticked and it
// ends on or before "Expiry before". The card is cleared and written with
// the new end; only when that write succeeded are its records in force
// cancelled and copied with the new end (every row: all rooms, a scope
// card's building, floors, districts and time tables) in one transaction,
// the open stays of its rooms get the new leaving time and its networked
// locks are handed command 1040. When the write fails the card is written
// back as it was read and keeps its records.
TRenewStep RenewCardOnEncoder(const TRenewSettings &settings, QObject *receiver = nullptr);

// True while a card lies on the encoder (the window waits for it to go).
bool CardOnEncoder();

// The accept list: in-force records of the ticked types that end on or
// before the day.
struct TAcceptRow
{
    QString Title;
    QString Rom;
    QString Holder;
    int Building = 0;
    QString MakeUser;
    int Room = 0;
    QDateTime InputTime;
    int Floor = 0;
    int District = 0;
    QDateTime StartTime;
    QDateTime EndTime;
    QString Explain;
    int EnOverride = 0;
    int CardStatus = 0;
};
bool AcceptList(const QList<int> &types, const QDate &before, QVector<TAcceptRow> *rows, QString *error);
// The column titles of the list (English, as the list shows them).
QStringList AcceptListColumns();
// A row as the texts of those columns.
QStringList AcceptRowTexts(const TAcceptRow &row);
// The rows as the printed card list takes them.
ReportTable AcceptListTable(const QVector<TAcceptRow> &rows);
