#pragma once

#include "cards/LockMake.h"
#include "network/TNetworkLockInfo.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

// Card copies: a further guest card for a room with an open stay. A copy is
// recorded like any guest card (holder = the stay's guest), so it is listed,
// checked out and deleted from networked locks like the guest's own card; its
// Explain names the card that opened the stay, and the check-out of that card
// cancels it (CancelCopiesOfCard).

// One open stay of the copy window's list.
struct TOpenStayLine
{
    qint64 StayID = 0;
    int Room = 0;
    int Building = 0;
    int Floor = 0;
    QString Price;
    QString RoomTypeTitle;
    QString RoomState;
    QString Rom;  // the card that opened the stay
    QString GuestName;
    QString GuestID;
    QDateTime GuestInTime;
    QDateTime GuestLeaveTime;
    QString InputUser;
    QDateTime InputTime;
};

// The open stays, in building, floor and room order; room > 0 keeps only
// that room's. False with *error when the database refused.
bool OpenStayLines(int room, QVector<TOpenStayLine> *lines, QString *error);

// Explain of a copy's record: names the card that opened the stay.
QString CopyExplain(const QString &originalRom);

// Why a copy stopped before or without the encoder having the last word.
namespace CopyStop {
inline constexpr int NoOpenStay = -120;    // the stay was closed meanwhile (323 was shown)
inline constexpr int RoomFull = -121;      // message 130 was shown
inline constexpr int Declined = -122;      // the operator kept the card on the encoder
inline constexpr int CardInForce = -123;   // the card on the encoder still has records
inline constexpr int NotRecorded = -124;   // the database refused; the card was not written
inline constexpr int NotPermitted = -125;  // the operator's group may not (180 or 114 was shown)
}  // namespace CopyStop

struct TCopyResult
{
    int Status = 0;  // KW_Done, an encoder status or a CopyStop value
    QString Rom;
    TTCPIPLockInfos NetworkedRooms;  // command 1040 entries
    TTCPIPLockInfos OldCardLocks;    // command 1041 entries for the card that was on the encoder
};

// Writes a copy for the stay: the stay's validity as it stands (the stay
// already carries the tolerance of its card), the room, the guest's identity
// number; applyOverride ("应用挂失") writes the card with override. The card
// on the encoder is prepared as for a check-in (a guest card in force is
// checked out of it first, after the operator agreed); the copy is recorded
// before it is written and loses its record only when it is known blank.
TCopyResult MakeCopyCard(const TOpenStayLine &stay, bool applyOverride, QObject *receiver = nullptr);

// Cancels the records of the copies made of a card (its check-out ends the
// stay the copies open too) and returns the networked locks that must forget
// them (command 1041). Runs in the caller's transaction when there is one.
bool CancelCopiesOfCard(const QString &originalRom, TTCPIPLockInfos *locks, QString *error);
