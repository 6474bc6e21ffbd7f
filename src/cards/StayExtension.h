#pragma once

#include "cards/LockMake.h"
#include "network/TNetworkLockInfo.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// Stay extension: a guest card on the encoder gets a later end, and its rows
// in force and its open stays follow. The window (or lockdeskctl, or a test)
// reads the card with ReadCardForExtension, proposes ProposedLeave and calls
// ExtendStay; messages go through the prompt service.

// The card as read when the window opens.
struct TExtensionCard
{
    int16_t Status = 0;  // the encoder's status of the read (KW_Done = read)
    TLock_Make Card;     // the image as read
    QString Rom;
    QString Holder;
    int CardType = 0;  // FlagBit[0]
    QDateTime Start;
    QDateTime End;
    QList<int> Rooms;  // room numbers of the card
};
TExtensionCard ReadCardForExtension();

// The leave proposed for a card ending at cardEnd: one day later, without
// the tolerance the card's end already carries (so that accepting the
// proposal again and again adds whole days, never the tolerance as well).
QDateTime ProposedLeave(const QDateTime &cardEnd, int toleranceMinutes);
// The card's new end for a leave: the leave plus the tolerance.
QDateTime ExtendedCardEnd(const QDateTime &leave, int toleranceMinutes);

// Why an extension stopped without the encoder having the last word.
namespace ExtendStop {
inline constexpr int CardSwapped = -16;    // another card lies on the encoder (92 was shown)
inline constexpr int NotGuestCard = -110;  // the card is no guest card in force (94 was shown)
inline constexpr int InvalidLeave = -111;  // the new end is not after the card's start (320 was shown)
inline constexpr int NotRecorded = -112;   // the database refused; the card was not touched
inline constexpr int WrittenBack = -113;   // the rewrite failed; the card was written back as read
inline constexpr int MayBeBlank = -114;    // the rewrite failed and the card may be blank; records stay
inline constexpr int RecordsGone = -115;   // its records were cancelled meanwhile (415 was shown); untouched
inline constexpr int NotPermitted = -116;  // the operator's group may not (180 or 114 was shown)
}  // namespace ExtendStop

struct TExtensionResult
{
    int Status = 0;                  // KW_Done, an encoder status, or an ExtendStop value
    QDateTime End;                   // the card's new end
    TTCPIPLockInfos NetworkedRooms;  // command 1040 entries handed on
};

// Rewrites the card read before with the end ExtendedCardEnd(leave). The
// card on the encoder must still be the one read. The rows in force of the
// card and the open stays it opened get the new end first (with the card
// journal's intent row, in one transaction); then the card is erased and
// written. When the write fails, the card is written back as it was read and
// the rows get their earlier end again. Networked locks that hold the card
// get command 1040 with the new end through the device command seam.
TExtensionResult ExtendStay(const TExtensionCard &read, const QDateTime &leave, QObject *receiver = nullptr);
