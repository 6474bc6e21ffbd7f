#pragma once

#include "network/TNetworkLockInfo.h"

#include <QDateTime>
#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// The pending card list: card users the device command thread could not add
// to, or remove from, a networked lock. One waitmakecard row per lock and
// card; rows are never deleted, a row that is dealt with keeps status 2.
//
// The list keeps the latest intent of each (room, card) pair: storing a new
// pending row, or a later success for the pair, retires its older pending
// rows, so an old pending add can never reload a card that has since been
// checked out.

namespace PendingStatus {
inline constexpr int Add = 0;     // still to be added
inline constexpr int Delete = 1;  // still to be removed
inline constexpr int Done = 2;
}  // namespace PendingStatus

// One card user of a lock: a pending row, or an entry of the command
// thread's result list (the card users handled by its last add or delete).
struct TWaitMakeCard
{
    int ID = 0;  // waitmakecard row; 0 for an entry of a result list
    int Room = 0;
    QString Rom;  // card number as decimal text (the lock's card number)
    int CardType = 0;
    QDateTime StartTime;
    QDateTime EndTime;
    bool Deadbolt = false;
    int CardStatus = PendingStatus::Add;  // 0 add, 1 remove
    QString IpAddress;
    QString Mac;
    int IssusStaus = 0;  // 1 sent, 0 not sent (table rows are always 0)
};
using TWaitMakeCardList = QVector<TWaitMakeCard>;
Q_DECLARE_METATYPE(TWaitMakeCardList)

// Stores a failed entry as a pending row and retires the older pending rows
// of the same room and card, in one transaction. False and *error when it
// could not be stored (nothing changed then).
bool AddPendingCard(const QSqlDatabase &db, const TWaitMakeCard &item, QString *error = nullptr);

// A card user reached its lock: every pending row of the pair is done.
bool RetirePendingCards(const QSqlDatabase &db, int room, const QString &rom, QString *error = nullptr);

// Every pending row (status 0 or 1), oldest first. False and *error on a
// database error.
bool LoadPendingCards(const QSqlDatabase &db, TWaitMakeCardList *out, QString *error = nullptr);

// Marks done the rows of the room and card (every row of the room when rom
// is empty), whatever their status.
bool MarkPendingDone(const QSqlDatabase &db, int room, const QString &rom, QString *error = nullptr);

// Marks done the rows with these IDs.
bool MarkPendingRowsDone(const QSqlDatabase &db, const QList<int> &ids, QString *error = nullptr);

// The pending rows of one room with one status as command entries (lock
// type 1, card type 4, door 1), oldest first; ids receives their row IDs.
bool PendingCardLocks(const QSqlDatabase &db, int room, int status, TTCPIPLockInfos *out, QList<int> *ids = nullptr,
                      QString *error = nullptr);

// The room of the lock with this MAC, 0 when no room has it.
int LockRoomByMAC(const QSqlDatabase &db, const QString &mac);

// The card number shown for a stored rom: the decimal text as eight hex
// digits, "00000000" when it is not a number a lock can hold.
QString PendingCardNumberText(const QString &rom);
