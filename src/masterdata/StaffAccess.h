#pragma once

#include "masterdata/Staff.h"
#include "network/TNetworkLockInfo.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QVector>

class QObject;

// Staff access to rooms with networked locks (table stafferroom): which
// rooms a member's card opens and when, and the card-user lists that load
// (1040) or withdraw (1041) it on the locks. Only rooms whose lock type is 1
// take part.

struct TStafferRoomRow
{
    int room = 0;
    QString roomName;
    QDateTime begdatetime;
    QDateTime enddatetime;
    bool ReverseLock = false;  // the card also opens a door deadlocked from inside
    QString cardnumber;        // the card number the row was granted with
    QString ipadder;
    QString mac;
    int locktype = 0;
};

// A room the chooser may offer: networked and not granted to the member yet.
struct TGrantableRoom
{
    int room = 0;
    QString roomName;
};

// A room to grant, as the chooser returns it.
struct TRoomGrant
{
    int Room = 0;
    QDateTime BegDateTime;
    QDateTime EndDateTime;
    bool Deadbolt = false;
};

bool ReadStafferRooms(const QSqlDatabase &db, int stafferId, QVector<TStafferRoomRow> *out, QString *error);
bool ReadGrantableRooms(const QSqlDatabase &db, int stafferId, QVector<TGrantableRoom> *out, QString *error);

// Stores the grants (all or none); the card number and name are copied into
// each row. Nothing goes to the locks yet. A room without a networked lock
// or already granted, or an end not after the beginning, refuses the lot.
TMasterDataResult GrantStafferRooms(QSqlDatabase db, int stafferId, const QVector<TRoomGrant> &grants);

// The card-user list that loads the member's access onto the locks: one
// entry per access row, card number = the last six hex digits of cardText.
// Empty when cardText holds no card number.
TTCPIPLockInfos StafferDownloadEntries(const QSqlDatabase &db, int stafferId, const QString &cardText, QString *error);

// What a removal did.
struct TStafferRevoke
{
    TMasterDataResult result;
    TTCPIPLockInfos entries;  // 1041 list for the rows whose card number is known
    int rowsDeleted = 0;
    int locksUnchanged = 0;  // rows deleted without a card number: their locks keep the card
};

// Deletes the member's rows of the rooms (one transaction) and builds the
// list that withdraws the card from their locks: the card number of cardText
// when given, else each row's stored one (last six hex digits either way,
// the same number "download" loaded).
TStafferRevoke RevokeStafferRooms(QSqlDatabase db, int stafferId, const QList<int> &rooms, const QString &cardText);

// Deletes a member with every access row in one transaction and returns the
// list that withdraws the card from those locks (see RevokeStafferRooms).
TStafferRevoke DeleteStafferWithAccess(QSqlDatabase db, int stafferId);

// What saving a member did to the locks of its access rows.
struct TStafferSave
{
    TMasterDataResult result;
    TTCPIPLockInfos withdrawn;  // 1041: the number each row was granted with
    TTCPIPLockInfos loaded;     // 1040: the new card number for the same rows
};

// Saves a member as SaveStaffer does. When an existing member's card number
// changes, the access rows take the new number in the same transaction and
// the lists replace the old card with the new one in their locks.
TStafferSave SaveStafferWithAccess(QSqlDatabase db, const TStafferRow &row, const QByteArray *photo, bool adding);

// Hands a list to the device command thread (1040 or 1041); 1 when it was
// taken. Nothing goes out outside network mode.
int SendStaffAccess(int command, const TTCPIPLockInfos &entries, QObject *receiver = nullptr);

// The status-line text of a device-thread progress message for the staff
// window (9026 for loading, 9025 for withdrawing); empty for other messages.
QString StaffProgressText(int message, int wParam, int lParam, int room);
