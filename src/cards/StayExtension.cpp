#include "cards/StayExtension.h"

#include "cards/GuestCheckIn.h"
#include "cards/MifareSectors.h"

#include "cards/CardIntent.h"
#include "cards/CardRecords.h"
#include "cards/CardRewrite.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/StayStates.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "network/CardCommands.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

QSqlDatabase db()
{
    return dm().conn();
}

const Dialect &dialect()
{
    return dm().dialect();
}

void tell(int position, Prompt::Icon icon = Prompt::Information)
{
    Prompt::instance().message(Language().GetValue(MsgCaption), Language().GetValue(position), icon, Prompt::Ok,
                               Prompt::Ok);
}

void showError(const QString &text)
{
    Prompt::instance().error(Language().GetValue(MsgCaption), text);
}

// The rows an extension changed, with their earlier ends.
struct ExtensionRows
{
    QList<QPair<qint64, QVariant>> Records;  // makecardrecord ID, endtime before
    QList<QPair<qint64, QVariant>> Stays;    // guestinrecord ID, guestleavetime before
    qint64 IntentID = -1;
};

bool fail(QString *error, const QSqlQuery &q)
{
    *error = q.lastError().text();
    return false;
}

// Gives the card's rows in force and the open stays it opened the new end,
// with the intent row, in one transaction.
bool recordExtension(const QString &rom, const QList<int> &rooms, const QDateTime &end, ExtensionRows *rows,
                     QString *error)
{
    *rows = {};
    if (!EnsureCardIntentTable(error))
        return false;
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok() || !HoldRooms(rooms)) {
        *error = LastCardRecordError();
        return false;
    }
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select ID, endtime from makecardrecord where rom = ? and cardstatus = ?"),
                   {rom, CardStatus::InForce}))
        return fail(error, q);
    while (q.next())
        rows->Records.append({q.value(0).toLongLong(), q.value(1)});
    if (!ExecBound(q,
                   QStringLiteral("select ID, guestleavetime from guestinrecord where rom = ? and enoverride = ? "
                                  "and leavetime is null"),
                   {rom, StayOpen}))
        return fail(error, q);
    while (q.next())
        rows->Stays.append({q.value(0).toLongLong(), q.value(1)});
    const QVariant endValue = Dialect::dateValue(end);
    const QString param = dialect().dateParam();
    for (const auto &r : std::as_const(rows->Records)) {
        QSqlQuery u(db());
        if (!ExecBound(u, QStringLiteral("update makecardrecord set endtime = %1 where ID = ?").arg(param),
                       {endValue, r.first}))
            return fail(error, u);
    }
    for (const auto &s : std::as_const(rows->Stays))
        if (!SetStayLeaveTime(s.first, endValue, error))
            return false;
    rows->IntentID = RecordCardIntent({rom, CardType::Guest, rooms, QStringLiteral("extension")}, error);
    if (rows->IntentID < 0)
        return false;
    if (!t.commit()) {
        *error = db().lastError().text();
        return false;
    }
    return true;
}

// Puts the earlier ends back and ends the journal's row, in one transaction.
bool undoExtension(const ExtensionRows &rows, QString *error)
{
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok()) {
        *error = LastCardRecordError();
        return false;
    }
    const QString param = dialect().dateParam();
    for (const auto &r : rows.Records) {
        QSqlQuery u(db());
        if (!ExecBound(u, QStringLiteral("update makecardrecord set endtime = %1 where ID = ?").arg(param),
                       {Dialect::dateValue(Dialect::toDateTime(r.second)), r.first}))
            return fail(error, u);
    }
    for (const auto &s : rows.Stays)
        if (!SetStayLeaveTime(s.first, Dialect::dateValue(Dialect::toDateTime(s.second)), error))
            return false;
    if (!ForgetCardIntent(rows.IntentID, error))
        return false;
    return t.commit();
}

}  // namespace

TExtensionCard ReadCardForExtension()
{
    TExtensionCard c;
    c.Status = Encoder::ReadCard(c.Card);
    if (c.Status != KW_Done)
        return c;
    c.Rom = RomText(c.Card);
    c.CardType = c.Card.FlagBit[0];
    c.Holder = GetCardHolder(c.Rom);
    c.Start = FromEncoderDateTime(c.Card.StartTime);
    c.End = FromEncoderDateTime(c.Card.EndTime);
    TLock_Make numbers = c.Card;
    RoomIdsToNumbers(numbers);
    for (int i = 0; i < CardRoom::GuestSlots; ++i)
        if (numbers.Room[size_t(i)] != 0)
            c.Rooms << numbers.Room[size_t(i)];
    return c;
}

QDateTime ProposedLeave(const QDateTime &cardEnd, int toleranceMinutes)
{
    return cardEnd.addDays(1).addSecs(-qint64(toleranceMinutes) * 60);
}

QDateTime ExtendedCardEnd(const QDateTime &leave, int toleranceMinutes)
{
    return leave.addSecs(qint64(toleranceMinutes) * 60);
}

TExtensionResult ExtendStay(const TExtensionCard &read, const QDateTime &leave, QObject *receiver)
{
    TExtensionResult result;
    const QDateTime end = ExtendedCardEnd(leave, LockSystemInfo.TimeTolerance);
    result.End = end;

    if (read.Status != KW_Done || read.CardType != CardType::Guest || GetCardTypeOfCard(read.Rom) != CardType::Guest) {
        tell(MsgNotGuestCard);
        result.Status = ExtendStop::NotGuestCard;
        return result;
    }
    if (!leave.isValid() || !read.Start.isValid() || end <= read.Start) {
        tell(MsgExtensionBeforeCheckIn, Prompt::Warning);
        result.Status = ExtendStop::InvalidLeave;
        return result;
    }

    TLock_Make now;
    const int16_t again = Encoder::ReadCard(now);
    if (again != KW_Done) {
        Language().MakeCardMsgBox(again);
        result.Status = again;
        return result;
    }
    if (!SameCardSerial(now, read.Card)) {
        Prompt::instance().message(Language().GetValue(MsgNotice) + QString::number(ExtendStop::CardSwapped),
                                   Language().GetValue(MsgOtherCardPlaced), Prompt::Warning, Prompt::Ok, Prompt::Ok);
        result.Status = ExtendStop::CardSwapped;
        return result;
    }

    // The rows take the new end before the card does: the card stays
    // recorded either way, and a cut-off path leaves a journal row that says so.
    ExtensionRows rows;
    QString error;
    if (!recordExtension(read.Rom, read.Rooms, end, &rows, &error)) {
        DebugLog().SaveError(QStringLiteral("Extension not recorded: ") + error);
        showError(Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + error);
        result.Status = ExtendStop::NotRecorded;
        return result;
    }

    // The lift data carries the validity as well: it gets the new end with
    // the card, or the card is not extended.
    Encoder::TM1Block lift{};
    const bool withLift = LockSystemInfo.Lift == 1 && ReadM1CommonData(lift) == KW_Done && IsGuestLiftBlock(lift);

    TLock_Make image = read.Card;
    image.EndTime = ToEncoderDateTime(end);
    const auto writeChanged = [&](TLock_Make &card) {
        int16_t status = Encoder::MakeGuestCard(card);
        if (status == KW_Done && withLift) {
            Encoder::TM1Block extended = LiftBlockWithEnd(lift, end);
            status = WriteM1CommonData(extended);
            if (status != KW_Done) {
                // Erased, so that the card goes back as it was read.
                TLock_Make wipe = card;
                Encoder::ClearCardData(wipe);
            }
        }
        return status;
    };
    const auto writeBack = [&](TLock_Make &card) {
        int16_t status = Encoder::MakeGuestCard(card);
        if (status == KW_Done && withLift) {
            Encoder::TM1Block before = lift;
            status = WriteM1CommonData(before);
        }
        return status;
    };
    const TCardRewrite rewrite =
        RewriteCardOnEncoder(now, image, read.Card, writeChanged, writeBack, [&](const TLock_Make &card) {
            return card.EndTime == read.Card.EndTime && card.FlagBit[0] == CardType::Guest;
        });
    if (rewrite.Status != KW_Done) {
        // Only a card without the new end gets its rows' earlier end again.
        if (rewrite.TakeBack()) {
            if (!undoExtension(rows, &error))
                DebugLog().SaveError(QStringLiteral("Extension not taken back: ") + error);
        } else {
            ForgetCardIntent(rows.IntentID, &error);
        }
        Language().MakeCardMsgBox(rewrite.Status);
        tell(rewrite.AsRead ? MsgCardWrittenBack : MsgCardMayBeBlank, Prompt::Warning);
        result.Status = rewrite.AsRead ? ExtendStop::WrittenBack : ExtendStop::MayBeBlank;
        return result;
    }
    if (!ForgetCardIntent(rows.IntentID, &error))
        DebugLog().SaveError(QStringLiteral("Extension journal: ") + error);
    result.Status = KW_Done;

    if (LockSystemInfo.NetWorkLock == 1) {
        const std::unique_ptr<TGuestInfo> info = LoadGuestInfo(read.Rom);
        if (info)
            result.NetworkedRooms = NetworkLocksForCard(read.Rom, QString::number(info->FBuilding), info->FExplain);
        for (TNetworkLockInfo &e : result.NetworkedRooms) {
            e.BegDateTime = read.Start;
            e.EndDateTime = end;
            e.DeadboltId = read.Card.rDeadboltoverride;
        }
    }
    if (result.NetworkedRooms.isEmpty())
        Language().MakeCardMsgBox(KW_Done);
    else
        SendCardCommand(LockControlMessage::AdderUser, result.NetworkedRooms, receiver);
    return result;
}
