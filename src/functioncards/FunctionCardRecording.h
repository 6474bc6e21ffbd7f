#pragma once

#include "cards/GuestCheckIn.h"
#include "cards/LockMake.h"

#include <QString>

// The card-recording steps the function, backup and packet cards share (see
// docs/card-recording.md): the card's row in force and a card-journal intent
// are committed before the encoder writes; a card whose write failed loses
// its row only once it is known to carry nothing of the new card.

// What recording one card added, so that it can be taken back.
struct TFunctionCardRecorded
{
    QString Rom;
    qint64 LastRecordBefore = 0;
    qint64 IntentID = -1;
};

// The card's row in force (room: the room of a backup card, else 0) and the
// journal's intent row with that operation, in one transaction that holds
// the database's write lock. False with *error when the database refused:
// nothing is recorded and the card must not be written.
bool RecordCardBeforeWrite(const TLock_Make &card, const QString &holder, const QString &explain, int room,
                           const QString &operation, TFunctionCardRecorded *made, QString *error);

// Takes back the row(s) and the intent of a card that was never written (or
// was erased again), in one transaction.
bool TakeBackCardRecord(const TFunctionCardRecorded &made, QString *error);

// After a write the encoder did not confirm: true when the card on the
// encoder carries no data of this card (it stayed blank, it still holds
// exactly what it held before, or it was erased again); false when it may
// still open doors as this card. before is the card as read before writing:
// a card that was not blank and is unchanged is left as it is (its content
// is not this desk's to erase).
bool CardCarriesNothingOf(const TLock_Make &before, const TLock_Make &image);

// True when the two images open the same doors in the same way.
bool SameCardContent(const TLock_Make &a, const TLock_Make &b);

// After the card itself was written with status: the lift data (when the
// system drives lifts; room is the card's first room) and the holder's name
// for a lock's display (when there is one). The first failure is returned.
int16_t WriteLiftAndDisplay(int16_t status, const TCheckInRoom &room, const TLock_Make &image, const TLiftEntries &lift,
                            const QString &holder);

// Settles the records of a card once the encoder's writes are done. On
// KW_Done the journal's intent is forgotten. On a failure the records are
// taken back when the card carries nothing of it (before: the card as read
// before writing), else they stay in force so that it can be found and
// cancelled; the encoder's outcome is shown. what names the card in the log
// ("Backup card"). Returns status.
int16_t SettleCardRecord(int16_t status, const TLock_Make &before, const TLock_Make &image,
                         const TFunctionCardRecorded &made, const QString &what);
