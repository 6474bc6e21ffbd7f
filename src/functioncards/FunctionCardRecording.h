#pragma once

#include "cards/CardPipeline.h"
#include "cards/GuestCheckIn.h"
#include "cards/LockMake.h"

#include <QString>
#include <functional>

// The card-recording steps the function, backup and packet cards share (see
// docs/card-recording.md): the card's row in force and a card-journal intent
// are committed before the encoder writes; a card whose write failed loses
// its row only once it is known to carry nothing of the new card.

// Writes a function, backup or packet card through the card pipeline: the
// row recorded (room: the room of a backup card, else 0) with the journal's
// row under operation, then write, which writes the card and all that
// belongs to it. A card whose write failed loses its row only when it
// carries nothing of this card (before: the card as read before writing).
// Returns KW_Done; FunctionCardStop::NotRecorded when the database refused
// (nothing written); or the encoder's status of a failed write. Every
// failure is shown; what names the card in the log ("Backup card").
int WriteRecordedCard(const TLock_Make &recorded, const QString &holder, const QString &explain, int room,
                      const QString &operation, const TLock_Make &before, const TLock_Make &image,
                      const std::function<int16_t()> &write, const QString &what);

// After the card itself was written with status: the lift data (when the
// system drives lifts; room is the card's first room) and the holder's name
// for a lock's display (when there is one). The first failure is returned.
int16_t WriteLiftAndDisplay(int16_t status, const TCheckInRoom &room, const TLock_Make &image, const TLiftEntries &lift,
                            const QString &holder);
