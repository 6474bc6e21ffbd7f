#pragma once

#include "cards/LockMake.h"
#include "cards/unt_guestinfo.h"
#include "network/TNetworkLockInfo.h"

#include <QSqlDatabase>
#include <QString>
#include <array>
#include <memory>
#include <stdexcept>

// The record of issued cards (MakeCardRecord) and the card operations every
// card dialog shares. Everything runs on the main thread against the data
// module's connection; every value goes to the database as a bound parameter.

// A database failure while recording an issued card. The card itself has
// been written by then; the caller tells the operator the message.
class TCardRecordError : public std::runtime_error
{
public:
    explicit TCardRecordError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A transaction on the data module's connection that nests: only the
// outermost one begins, commits or rolls back. Card operations that must
// land together use it, and so can a caller that wants several of them
// (and rows of its own) to land as one.
class CardRecordTransaction
{
public:
    // HoldWrites takes the database's write lock at once (SQLite: BEGIN
    // IMMEDIATE; a second desk waits for it within the busy timeout instead
    // of failing half-way). A check that must still hold when its rows are
    // written runs in such a transaction.
    // Every card-record transaction writes, so it holds the write lock from
    // its start unless a caller says otherwise.
    enum Mode { Deferred, HoldWrites };
    explicit CardRecordTransaction(Mode mode = HoldWrites);
    ~CardRecordTransaction();
    CardRecordTransaction(const CardRecordTransaction &) = delete;
    CardRecordTransaction &operator=(const CardRecordTransaction &) = delete;

    // False when the outermost transaction could not be begun.
    bool ok() const { return m_ok; }
    // Commits the outermost transaction; an inner one only marks itself done.
    bool commit();

private:
    QSqlDatabase m_db;
    bool m_owner = false;
    bool m_ok = false;
    bool m_done = false;
};

// Holds the rooms' roominfo rows until the surrounding transaction ends, so
// that no other desk counts or records cards of these rooms meanwhile
// (PostgreSQL: row locks taken in room order, which keeps two desks from
// deadlocking; SQLite: the HoldWrites transaction already holds the whole
// database). Must run inside a HoldWrites CardRecordTransaction.
bool HoldRooms(const QList<int> &rooms);

// Why the last card operation that returned false (or -1) failed.
QString LastCardRecordError();

// Appends one in-force row for a card the encoder has just written. room is
// the room the card was written for (guest, backup and installation cards).
// Throws TCardRecordError with the database's message on failure.
void RecordIssuedCard(const TLock_Make &card, const QString &holder, const QString &explain, int room);

// Cancels every in-force row of the rom (Explain becomes the revoke time).
bool CancelCardRecords(const QString &rom);

// Closes the stays of the rooms that lose their last in-force guest card with
// this rom and sets those rooms to state 0. All or nothing.
bool ReleaseRoomsOfCard(const QString &rom);

// ReleaseRoomsOfCard and CancelCardRecords in one transaction: afterwards the
// card is either fully cancelled with its rooms released, or fully in force.
bool ReleaseAndCancelCard(const QString &rom);

// Releases and cancels every in-force card of that holder in that room, all
// in one transaction.
bool CancelHolderCards(const QString &room, const QString &holder);

// Results of PrepareCardOnEncoder besides the encoder status of the read.
namespace PrepareResult {
inline constexpr int MayWrite = 1;
inline constexpr int Declined = -1;
// The old card's records could not be cancelled; nothing was changed on the
// card or in the database, and the operator was told why.
inline constexpr int RecordsFailed = 0;
}  // namespace PrepareResult

// Reads the card on the encoder and, when it still holds an issued card,
// asks before re-using a guest card, clears it, lists the networked locks
// that must forget it (PreparedCardLocks) and cancels its records. Returns
// the read status when the read fails, PrepareResult values otherwise.
int PrepareCardOnEncoder();

// A card on the encoder made ready for a new card to be written on it.
struct TBlankCard
{
    // KW_Done when the card may be written; an encoder status of a read, or
    // one of the BlankCardStop values, otherwise (the reason was shown).
    int Status = 0;
    TLock_Make Card;               // the card as read, its serial in Rom
    TTCPIPLockInfos OldCardLocks;  // command 1041 entries for the card it held
};
namespace BlankCardStop {
// (apart from the encoder's statuses)
inline constexpr int Declined = -140;       // the operator kept the guest card it held
inline constexpr int RecordsFailed = -141;  // the old card's records could not be cancelled
inline constexpr int CardInForce = -142;    // its records are still in force (105 + type + 106 shown)
}  // namespace BlankCardStop

// What every guest-card path does before it writes: PrepareCardOnEncoder,
// the networked locks told to forget the card that was on the encoder
// (1041, with receiver as the window of the progress), the card read again,
// and a card whose records are still in force refused.
TBlankCard PrepareBlankCard(QObject *receiver);

// The networked locks that hold the card last prepared by
// PrepareCardOnEncoder (filled only with NetWorkLock on); the issuing dialog
// sends deletions for them.
TTCPIPLockInfos &PreparedCardLocks();

// Number of in-force guest cards of the room.
int CountGuestCards(int room);

// Rooms of a guest card, 0 = none.
using TCardRooms = std::array<int, 8>;
// 0 when every room may take one more guest card. Otherwise message 130 is
// shown for the first full room and its card count is returned (at least 1,
// also for a room type that allows no card at all); -1 when the database
// could not answer (the error is shown).
int CheckRoomCardLimit(const TCardRooms &rooms);

// Holder of the card's in-force row, or "Unauthorization card".
QString GetCardHolder(const TLock_Make &card);
QString GetCardHolder(const QString &rom);

// The card's in-force row(s) as a TGuestInfo; nullptr when there is none.
std::unique_ptr<TGuestInfo> LoadGuestInfo(const TLock_Make &card);
std::unique_ptr<TGuestInfo> LoadGuestInfo(const QString &rom);

// Card type code of the in-force row, 0 when there is none.
int GetCardTypeOfCard(const TLock_Make &card);
int GetCardTypeOfCard(const QString &rom);
bool IsGuestCard(const TLock_Make &card);

// Rooms of the rom's in-force rows, in table order, at most `limit`.
QList<int> InForceRoomsOfCard(const QString &rom, int limit = 7);

// Card-user entries for every in-force card that opens the room, to load its
// networked lock.
TTCPIPLockInfos CardsValidForRoom(int room);

// Entries for every networked lock that holds the card, by the card type of
// its in-force row (building and explain are those of that row).
TTCPIPLockInfos NetworkLocksForCard(const QString &rom, const QString &building, const QString &explain);

// True when the card may power the room of that switch now.
bool IsCardValidAtSwitch(const QString &switchMac, const QString &rom);

// With UseRoomID set, the guest rooms Room[0..6] of a card image carry
// roominfo IDs instead of room numbers: these translate before writing and
// after reading. Without the setting they change nothing.
bool RoomNumbersToIds(TLock_Make &card);
bool RoomIdsToNumbers(TLock_Make &card);
