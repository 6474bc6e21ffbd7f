#pragma once

#include "cards/CardRecords.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

// Guest check-out: what the check-out dialog decides, without the dialog.

// The check-out receipt: captions from the language file's leave-room list
// and the values of the card's stay.
struct TLeaveRoom
{
    QString Title;
    QString Holder;
    QString Room;
    QString CheckIn;
    QString CheckOut;
    QString PrintDate;
    QString Operator;
    QString Holder_value;
    QString Room_value;
    QString CheckIn_value;
    QString CheckOut_value;
    QString PrintDate_value;
    QString Operator_value;
};

// One line of the check-out list: an in-force guest card row.
struct TGuestCardLine
{
    QString Rom;
    int Room = 0;
    QString Holder;
    QString GuestCode;
    QDateTime StartTime;
    QDateTime EndTime;
    QString MakeUser;
    QDateTime InputTime;
};
// The in-force guest cards, by room and rom; room > 0 keeps one room's only.
// False with *error when the database did not answer.
bool GuestCardLines(int room, QVector<TGuestCardLine> *lines, QString *error);

// The receipt of a guest card still in force (its first guest row); false
// when the rom has none.
bool LeaveRoomReceipt(const QString &rom, TLeaveRoom *receipt);

// Prints the receipt (a preview the operator prints from); may throw.
using TReceiptPrinter = std::function<void(const TLeaveRoom &receipt)>;

struct TCheckOutResult
{
    // True when the card's rows were cancelled.
    bool CheckedOut = false;
    // The card read from the encoder (empty when none could be read).
    QString Rom;
    QList<int> Rooms;
    // Entries of command 1041 for the networked locks that held the card.
    TTCPIPLockInfos Locks;
};

// Check-out with the card on the encoder: read, confirm (139), erase (status
// shown), offer the receipt (129), cancel the rows and release the rooms. An
// erase that fails shows its status with message 163 and cancels nothing.
TCheckOutResult CheckOutWithCard(const TReceiptPrinter &printer, QObject *receiver = nullptr);

// Check-out of a card chosen from the list, without the card (message 96).
// Refused while MustHaveCardOut is set.
TCheckOutResult CheckOutWithoutCard(const QString &rom, QObject *receiver = nullptr);
