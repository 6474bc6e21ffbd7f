#pragma once

#include "cards/LockMake.h"

#include <QString>
#include <QVariant>

#include <functional>

// Rewriting a card that lies on the encoder with a changed image (stay
// extension, card modification): the card is erased and written; when that
// fails, it is written back as it was read. The caller records the change
// before and takes it back when the card turns out not to carry it.

// Whether two images carry the same card serial.
bool SameCardSerial(const TLock_Make &a, const TLock_Make &b);

struct TCardRewrite
{
    int16_t Status = 0;   // KW_Done, or the encoder's status of the step that failed
    bool AsRead = false;  // failed, and the card is known to be as it was read again
    bool Erased = false;  // failed, and the card was found blank afterwards
    // The card carries nothing of the change: its records go back.
    bool TakeBack() const { return Status != KW_Done && (AsRead || Erased); }
};

// lying is the card as it lies now, changed the image to write and read the
// card as read before. writeChanged writes the changed image (and whatever
// belongs to it), writeBack the image read; matchesRead tells whether a card
// read back afterwards is the one read.
TCardRewrite RewriteCardOnEncoder(const TLock_Make &lying, const TLock_Make &changed, const TLock_Make &read,
                                  const std::function<int16_t(TLock_Make &)> &writeChanged,
                                  const std::function<int16_t(TLock_Make &)> &writeBack,
                                  const std::function<bool(const TLock_Make &)> &matchesRead);

// Sets one stay's leave time (a date value of the dialect) when a rewrite
// changes the card's end or takes that change back. False with *error.
bool SetStayLeaveTime(qlonglong stayId, const QVariant &leave, QString *error);
