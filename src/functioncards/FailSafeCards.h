#pragma once

#include "cards/GuestCheckIn.h"
#include "cards/LockMake.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// Backup cards: cards for one room prepared in advance, handed out when the
// desk cannot be used. What the backup-card dialog decides, without the
// dialog; questions and messages go through the prompt service.

// A new backup card is valid this long by default.
inline constexpr int BackupCardYears = 2;
// The fixed identity text a backup card carries.
inline const QString BackupGuestCode = QStringLiteral("000000000000000007");
// Highest room number the room box takes.
inline constexpr int BackupRoomMax = 100000;
// Operation of the card journal's rows of backup cards.
inline const QString BackupCardOperation = QStringLiteral("backupcard");

// Why a backup or packet card stopped before the encoder had the last word
// (besides the function cards' FunctionCardStop values).
namespace BackupCardStop {
inline constexpr int RoomMissing = -210;  // message 142 was shown
inline constexpr int NoRooms = -211;      // a packet without rooms
}  // namespace BackupCardStop

// The dialog's input.
struct TBackupCardRequest
{
    int Room = 0;
    QString Holder;
    QDateTime Start;  // as entered; the tolerance is applied here
    QDateTime End;
    bool Override = false;
    bool Passage = false;
    bool Deadbolt = false;
    bool AutoCommonDoors = true;  // re-read the default doors (DataExtension = 1)
    TCommonDoorMask CommonDoors{};
    TLiftEntries Lift{};
};

// What one "make card" did.
struct TBackupCardResult
{
    // KW_Done when the card was written and recorded; an encoder status, a
    // FunctionCardStop or a BackupCardStop value otherwise.
    int Status = 0;
    TLock_Make Card;  // the image as recorded (FlagBit[0] = 7)
    QString Rom;
    int Count = 0;  // backup cards in force for the room afterwards
};

// Start now, end two years later at the same time of day.
struct TBackupCardDefaults
{
    QDateTime Start;
    QDateTime End;
};
TBackupCardDefaults BackupCardDefaults();

// The image a request writes, before the encoder fills in the serial.
TLock_Make BackupCardImage(const TBackupCardRequest &request);

// Backup cards in force for the room; -1 when the database did not answer.
int CountBackupCards(int room, QString *error = nullptr);

// Checks the room (142 when it is not in roominfo), reads and prepares the
// card on the encoder, records the card with a card-journal intent, writes it
// with its lift data and display name, and takes the record back only when
// the write failed and the card is known to be blank.
TBackupCardResult MakeBackupCard(const TBackupCardRequest &request, QObject *receiver = nullptr);

// The backup cards a lost card should void: those in force that were issued
// after the newest lost card that voided backup cards (all of them when
// there is none), and the lost card proposed for them.
struct TBackupVoiding
{
    int Count = 0;            // backup cards to void (0: nothing to do)
    QDateTime NewestBackup;   // start of the newest of them
    QDateTime LostSince;      // start of the newest voiding lost card (invalid: none)
    QDateTime ProposedStart;  // the lost card: an hour after the newest backup card
    QDateTime ProposedEnd;    // one year after that start
};
bool BackupCardsToVoid(TBackupVoiding *out, QString *error);

// What closing the dialog does: with backup cards to void, message 140
// asks; true (and *voiding filled) when the operator wants the lost card.
bool OfferBackupCardVoiding(TBackupVoiding *voiding);

// The first steps every card of these dialogs takes with the card on the
// encoder: a card in force of another type than a guest card is overwritten
// only when the operator says so (105 + type + 110), PrepareCardOnEncoder
// clears an issued card (its networked locks are told to forget it), and a
// card that still carries a record in force is refused (105 + type + 106).
// KW_Done with *card as read when the card may be written.
int ReadBlankCardForWriting(TLock_Make *card, QObject *receiver);
