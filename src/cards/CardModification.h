#pragma once

#include "cards/LockMake.h"
#include "network/TNetworkLockInfo.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <array>

// Card modification: a card in use gets a new end and, for floor, district
// and building cards, a new scope and daily end. The card's rows in force
// (and a guest card's open stays) follow it; rows of the same serial that
// were cancelled, and stays that were closed, are history and stay as they
// are.

// The card as read when the window opens (TCard's read).
struct TModifyCard
{
    int16_t Status = 0;  // the encoder's status of the read
    TLock_Make Card;     // the image as read
    QString Rom;
    int CardType = 0;  // FlagBit[0]
    QString Holder;
    QDateTime Start;
    QDateTime End;
    QDateTime InputTime;    // of the in-force row, invalid when none
    bool Recorded = false;  // the card has rows in force
};
TModifyCard ReadCardForModification();

// The types the encoder rewrites; authorisation, time, backup cards, code 20
// and codes outside the table are left as they are.
bool IsRewritableCardType(int code);

// What the window may change. Scope words: floors (127 = ground floor "G"),
// districts or building IDs, 0 = empty.
using TScopeWords = std::array<int, 4>;
struct TModifyRequest
{
    QDateTime End;  // the card's new end (any tolerance already added)
    TScopeWords Floors{};
    TScopeWords Districts{};
    TScopeWords Buildings{};
    QTime WindowEnd;  // daily end of floor, district and building cards
};
// The request that changes nothing: the card's own values.
TModifyRequest ModifyRequestOfCard(const TModifyCard &card);

// Explain of a scope card as the function cards record it: the non-zero
// entries, comma-separated, floor 127 as "G".
QString ScopeExplain(const TScopeWords &words, bool floorNames);
// Floor list text back to words ("G,1" = 127, 1); false for a part that is
// no floor 1..255 or more than four parts.
bool ParseFloorList(const QString &text, TScopeWords *words);

namespace ModifyStop {
inline constexpr int NotRewritable = 0;    // the card's type has no rewrite; it is untouched
inline constexpr int CardSwapped = -16;    // another card lies on the encoder (92 was shown)
inline constexpr int NotRecorded = -130;   // no record in force, or the database refused
inline constexpr int InvalidInput = -131;  // an end or scope that the card cannot hold
inline constexpr int WrittenBack = -132;   // the write failed; the card was written back as read
inline constexpr int MayBeBlank = -133;    // the write failed and the card may be blank
inline constexpr int RecordsGone = -134;   // its records were cancelled meanwhile (415 was shown); untouched
inline constexpr int NotPermitted = -135;  // the operator's group may not (180 or 114 was shown)
}  // namespace ModifyStop

struct TModifyResult
{
    int Status = 0;   // KW_Done, an encoder status or a ModifyStop value
    TLock_Make Card;  // the image written
    QString Explain;
    TTCPIPLockInfos Loaded;   // command 1040: the locks of the card's new scope
    TTCPIPLockInfos Removed;  // command 1041: the locks that left its scope
};

// Rewrites the card read before with the request. The type is checked
// before anything is erased; the rows in force take the new values together
// with the card journal's row before the card is written; when the write
// fails, the card is written back as it was read and the rows get their
// earlier values again.
TModifyResult ModifyCard(const TModifyCard &read, const TModifyRequest &request, QObject *receiver = nullptr);
