#pragma once

#include "cards/CardIntent.h"
#include "cards/LockMake.h"

#include <QList>
#include <QString>
#include <functional>

// The one way a card is written, rewritten or erased (docs/card-recording.md).
// A card path supplies its own decisions (the image, its rows, what must
// still hold, how to undo its rows); the pipeline owns the order:
//
//   write:  one transaction that holds the rooms -> re-check what must still
//           hold -> the rows in force and the journal row -> commit -> write
//           the card -> on success settle the journal row; on failure read
//           the card back and take the rows back only when it carries
//           nothing of the write.
//   erase:  one transaction that holds the rooms -> cancel the rows -> erase
//           the card -> commit only when the erase succeeded.

// Stops of the pipeline itself (apart from the encoder's statuses and the
// stop codes a path's re-check returns).
namespace CardWriteStop {
// The rows could not be written (the database refused): the card was not touched.
inline constexpr int NotRecorded = -150;
}  // namespace CardWriteStop

struct CardWriteSteps
{
    // The journal row: serial, type, rooms (held while the rows are checked
    // and written), operation, and for a rewrite the undo text.
    CardIntent Intent;
    // Runs inside the transaction that holds the rooms, before Record: 0 when
    // what the path checked before still holds; otherwise the path's stop
    // code (the operator has been told why, or *error says it).
    std::function<int(QString *error)> Recheck;
    // Runs inside the same transaction: the rows in force. mark is the
    // highest makecardrecord ID before them.
    std::function<bool(qint64 mark, QString *error)> Record;
    // For a rewrite: after Record, the journal row's way back to the rows as
    // they were (see UndoCardRewrite), which Record has just learnt.
    std::function<QString()> UndoAfterRecord;
    // Writes the card and everything that belongs to it; the encoder's status.
    std::function<int16_t()> Write;
    // After a failed write: true when the card on the encoder carries nothing
    // of this write. Default: the card of Intent.Rom lies blank (or could be
    // erased again).
    std::function<bool()> CarriesNothing;
    // Takes Record's rows back, inside a transaction that holds the rooms.
    // Default: the in-force rows of the serial added after mark are deleted.
    std::function<bool(qint64 mark, QString *error)> TakeBack;
};

struct CardWriteOutcome
{
    // KW_Done; a re-check's stop code; CardWriteStop::NotRecorded; or the
    // encoder's status of a failed write.
    int Status = CardWriteStop::NotRecorded;
    QString Error;           // the database's reason (not recorded, not taken back)
    bool TakenBack = false;  // a failed write whose rows went back
    qint64 RecordMark = 0;
};

CardWriteOutcome WriteCardThroughPipeline(const CardWriteSteps &steps);

struct CardEraseSteps
{
    QString Rom;
    QList<int> Rooms;  // held while the rows are cancelled
    // Inside the transaction: cancels the rows (and whatever goes with them).
    std::function<bool(QString *error)> Cancel;
    // Erases the card; the encoder's status.
    std::function<int16_t()> Erase;
};

struct CardEraseOutcome
{
    int Status = CardWriteStop::NotRecorded;  // KW_Done, the encoder's status, or NotRecorded
    QString Error;
};

CardEraseOutcome EraseCardThroughPipeline(const CardEraseSteps &steps);

// What the journal keeps of an image, to tell at the next start whether a
// card that lies on the encoder carries it: type, start and end.
QString CardImageFingerprint(const TLock_Make &card);

// True when the card of the serial lies blank on the encoder, or carries
// data and could be erased again; false when it may still open doors.
bool CardOfRomLeftBlank(const QString &rom);

// Deletes the in-force rows of the serial added after mark (a written card's
// rows taken back). Runs in the caller's transaction.
bool DeleteRecordsAfter(const QString &rom, qint64 mark, QString *error);

// Closes nothing, reopens nothing: removes the stays the serial opened whose
// room has no other guest card in force, and sets those rooms vacant. Runs
// in the caller's transaction. (A check-in's take-back at the next start,
// where the states before it are no longer known.)
bool RemoveStaysOpenedBy(const QString &rom, QString *error);

// The logged-on operator's rights for a card path: the permission group's
// column (the supervisor group has every one) and the group's rooms (SYSTEM
// and the supervisor group may use every room). A refusal is shown through
// the prompt service (message 180 or 114) and false returned.
bool OperatorMayWriteCard(const QString &permissionColumn, const QList<int> &rooms);

// After a write the encoder did not confirm: true when the card on the
// encoder carries no data of this card (it stayed blank, it still holds
// exactly what it held before, or it was erased again); false when it may
// still open doors as this card. before is the card as read before writing:
// a card that was not blank and is unchanged is left as it is (its content
// is not this desk's to erase).
bool CardCarriesNothingOf(const TLock_Make &before, const TLock_Make &image);

// True when the two images open the same doors in the same way.
bool SameCardContent(const TLock_Make &a, const TLock_Make &b);
