#pragma once

#include "cards/LockMake.h"
#include "network/TNetworkLockInfo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>
#include <QVector>
#include <array>

class QObject;

// Reading, explaining and voiding the card that lies on the encoder: what the
// card window decides, without the window. The window, lockdeskctl and the
// tests show a TCardView and call VoidCardOnEncoder; questions and messages
// go through the prompt service.

// The messages of the card window besides those of MessagePositions.h.
namespace CardWindowMessage {
inline constexpr int SendingToDevice = 20;
inline constexpr int Finished = 44;
inline constexpr int DeletingCardUsers = 46;
inline constexpr int CardUsersDeleted = 47;
inline constexpr int AnotherCardOnEncoder = 92;
inline constexpr int CardIsBlank = 95;
inline constexpr int BuildingsCaption = 97;
inline constexpr int DistrictsCaption = 98;
inline constexpr int VoidCard = 99;
}  // namespace CardWindowMessage

// Everything the card window shows of one card, field by field.
struct TCardView
{
    // The read itself: the encoder's status (KW_Done when a card was read).
    int ReadStatus = 0;
    bool read() const { return ReadStatus == 1; }

    QString Rom;              // eight hex digits
    QString Holder;           // of the in-force row, or "Unauthorization card"
    int CardCode = 0;         // FlagBit[0] as the card carries it
    int RecordedType = 0;     // card type of the in-force row, 0 when there is none
    int TypeCode = 0;         // the code whose fields are shown (0: none, every field blank)
    bool FromRecord = false;  // the fields come from the in-force row (NetWorkLock 1)
    QString TypeTitle;

    // Caption of the building box: 0 keeps the window's own ("楼    号："),
    // otherwise the message shown (97 buildings, 98 districts) and its text.
    int BuildingCaptionMessage = 0;
    QString BuildingCaption;
    QString BuildingText;
    QString FloorText;
    QString RoomsText;
    QList<int> Rooms;  // the rooms the card carries (or its rows hold)

    QDateTime Start;
    QDateTime End;
    QString StartText;
    QString EndText;

    // A lost card: the type it terminates (0 when it terminates one card)
    // and the text of edLostReportInfo.
    int LostTargetType = 0;
    QString LostCardNumber;
    QString LostReportText;

    int OverrideIndex = -1;  // Override_RG: 0 "是", 1 "否", -1 nothing chosen
    bool Override = false;   // cbOverride
    bool Passage = false;    // cbPassage
    bool Deadbolt = false;   // cbDeadboltOverride

    bool HasTimeWindow = false;  // floor, district and building cards
    QTime WindowStart{0, 0, 0};
    QTime WindowEnd{23, 59, 59};

    std::array<uint8_t, 4> CommonDoorBytes{};  // the mask the common-door window shows
    bool CommonDoorEnabled = false;

    // The card has a record in force, so it can be voided.
    bool Voidable = false;
    // Register_Bt: a type is shown and the card can be voided.
    bool registerEnabled() const { return !TypeTitle.isEmpty() && Voidable; }

    // What the status line says about the card (empty for a card in force).
    QString StatusText;
};

// Explains a card image read from the encoder: the card's own fields with
// NetWorkLock 0, the in-force row instead with NetWorkLock 1 (the card's own
// fields when it has none). Reads the database, never the encoder.
TCardView ExplainCard(const TLock_Make &card, int netWorkLock);

// Reads the card on the encoder and explains it. A failed read is shown with
// the encoder's text; the view then stays blank. Returns the read status.
int16_t ExplainCardOnEncoder(TCardView *view, int netWorkLock);

// The rooms of the card's rows that the board re-reads after a void.
inline constexpr int VoidRefreshRooms = 7;

// Why a void stopped before the encoder had the last word.
namespace CardVoidStop {
inline constexpr int Declined = -200;       // Cancel at message 99 or 139
inline constexpr int NotInForce = -201;     // the card has no record in force (said so)
inline constexpr int AnotherCard = -202;    // not the card the window showed (message 92)
inline constexpr int RecordsFailed = -203;  // erased, but the database refused the cancellation (shown)
}  // namespace CardVoidStop

struct TCardVoidResult
{
    // KW_Done when the card was erased and its records cancelled; an
    // encoder status (read or erase failed) or a CardVoidStop value.
    int Status = 0;
    bool Voided = false;
    QString Rom;
    int CardType = 0;  // type of the in-force row
    QList<int> Rooms;  // at most VoidRefreshRooms, for the room board
    // The 1041 entries handed on (networked locks of the card, then its
    // networked common doors); empty without NetWorkLock 1.
    TTCPIPLockInfos Locks;
    int Handed = 0;   // what the command seam answered (1 taken, 0 nothing went out)
    QString Message;  // message 44 when voided
};

// Voids the card on the encoder: message 99, the read, the networked locks
// that hold it (NetWorkLock 1), message 139 for a guest card, the lift data
// (Mifare), the erase, and only after a successful erase the cancellation of
// its records with its rooms released, in one transaction. A failed erase is
// shown and changes nothing. expectedRom (the card the window shows) refuses
// another card laid on meanwhile. receiver gets the command's progress.
TCardVoidResult VoidCardOnEncoder(const QString &expectedRom = {}, QObject *receiver = nullptr);

// The in-force rows of one card with their columns, for lockdeskctl. False
// with *error when the database did not answer.
struct TCardRecordRows
{
    QStringList Columns;
    QVector<QVariantList> Rows;
};
bool InForceCardRows(const QString &rom, TCardRecordRows *out, QString *error);

// The logged-on operator may use the card window (the A_CheckCard permission).
bool MayInspectCards();
