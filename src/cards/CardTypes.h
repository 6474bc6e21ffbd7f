#pragma once

#include "cards/LockMake.h"

#include <QString>

// The card vocabulary shared by every card dialog. The type codes themselves
// (CardType::Guest ...) live with the card image in LockMake.h.

// The lowest and highest type code a card can carry; 13 is not assigned.
inline constexpr int FirstCardTypeCode = CardType::Authorisation;
inline constexpr int LastCardTypeCode = CardType::CheckOut;
inline constexpr int UnassignedCardTypeCode = 13;

constexpr bool IsAssignedCardType(int code)
{
    return code >= FirstCardTypeCode && code <= LastCardTypeCode && code != UnassignedCardTypeCode;
}

// Master, long-open and emergency cards open every room of the hotel.
constexpr bool OpensEveryRoom(int code)
{
    return code == CardType::Master || code == CardType::LongOpen || code == CardType::Emergency;
}

// Cards that hold a room, building, floor or district scope with a validity
// end: a power switch accepts them in any room of that scope.
constexpr bool IsScopeCard(int code)
{
    return OpensEveryRoom(code) || code == CardType::Floor || code == CardType::District || code == CardType::Building;
}

// cardstatus of MakeCardRecord.
namespace CardStatus {
inline constexpr int InForce = 0;
inline constexpr int Cancelled = 1;
}  // namespace CardStatus

// The holder shown for a card that has no record in force.
inline const QString UnauthorizedCardHolder = QStringLiteral("Unauthorization card");
// Explain text of a lost card that terminates backup cards.
inline const QString FailSafeCardFlag = QStringLiteral("FailSafeCardFlag");
// guestcourse of a packet card's record: its type is the district card's
// and its Explain the packet ID, which is no district.
inline const QString PacketCardMark = QStringLiteral("PacketCard");
// guestcourse of a task card's rows: one per room it opens, whatever its
// kind; a guest-room task card is no guest's key in the rooms' look-ups.
inline const QString TaskCardMark = QStringLiteral("TaskCard");
// The condition that leaves task cards out of a look-up of guests' keys; it
// takes TaskCardMark as its bound value.
#define NOT_TASK_CARD "(guestcourse is null or guestcourse <> ?)"
// Start of the Explain text of a cancelled record.
inline const QString RevokeTimePrefix = QStringLiteral("Revoke time:");
