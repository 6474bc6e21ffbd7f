#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>

class Prompt;
class TLMA;
struct TRoomRecord;

// The openings of offline locks, brought back on a data card or by the
// handset, stored in OpenDoorRecord and listed from there.

struct OpenDoorRow
{
    int Room = 0;
    QString Rom;  // 8 upper-case hex digits, "00000000" for key kind 2
    QDateTime OpenTime;
    int CardType = 0;  // key kind of the opening
};

// One line of the list: the stored row and the name of its key kind.
struct OpenDoorListRow
{
    int Room = 0;
    QString Rom;
    QString KeyKind;
    int KeyID = 0;
    QDateTime OpenTime;
};

struct OpenDoorReadResult
{
    bool Ok = false;     // the whole read was stored (or there was nothing to read)
    int16_t Status = 0;  // encoder status of a data-card read, handset state otherwise
    int Stored = 0;
    int LeftOut = 0;            // records of an impossible room or date
    bool CountCleared = false;  // the handset's record count was cleared
};

// Called after each record read or stored, with the number done so far.
using OpenDoorProgress = std::function<void(int done)>;

// Stores the rows in one transaction: all of them or, with *error, none.
bool StoreOpenDoorRecords(const QVector<OpenDoorRow> &rows, QString *error);

// The data card on the encoder: every record is read first; only when the
// card gave its last record (no more records) are they stored, in one
// transaction. A card taken off mid-read stores nothing and shows the
// encoder's text, so reading it again gives the whole set once. Records of an
// impossible room or date are left out and counted (message 383).
OpenDoorReadResult ReadDataCardOpenings(Prompt &prompt, const OpenDoorProgress &progress = {});

// The openings of one handset: none held shows message 80; the records are
// stored in one transaction, and only then message 81 asks whether the
// handset's record count is to be cleared.
OpenDoorReadResult ReadHandsetOpenings(TLMA &handset, Prompt &prompt, const OpenDoorProgress &progress = {});

// The rows of a handset as stored rows.
QVector<OpenDoorRow> OpenDoorRowsOfHandset(const QList<TRoomRecord> &records);

// Which rows the list shows. Days are whole days: From 00:00 up to, not
// including, the day after To.
struct OpenDoorFilter
{
    bool UseRange = false;
    QDate From;
    QDate To;
    int Room = -1;  // -1: every room
};

// Number of rows the filter keeps; -1 with *error when the database failed.
int CountOpenDoorRecords(const OpenDoorFilter &filter, QString *error);
// One page of them in opening order (then storage order).
bool FetchOpenDoorRecords(const OpenDoorFilter &filter, int offset, int limit, QVector<OpenDoorListRow> *rows,
                          QString *error);

// "Clear(&C)": after the confirmation every stored opening is deleted. False
// when the operator said no or the database refused (shown).
bool ClearOpenDoorRecords(Prompt &prompt);

// "Erase Memory": after the confirmation the data card on the encoder loses
// its records; the encoder's text is shown. Returns the encoder status, 0
// when the operator said no.
int16_t EraseDataCardMemory(Prompt &prompt);
