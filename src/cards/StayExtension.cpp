/*
 * Extends the validity of a guest card. ReadCardForExtension reads the card and its rooms.
 * ProposedLeave and ExtendedCardEnd convert between the card's end and the guest's leaving time,
 * differing by the time tolerance. ExtendStay checks the card and reads it again, then rewrites it
 * with the later end through RewriteCardThroughPipeline, with the lift sector when one is used. In
 * the same step, recordExtension moves the end of the card's issue rows and open stays. After
 * success, networked locks get an add-user command, or the plain success text is shown.
 */
#include "cards/StayExtension.h"

#include "cards/GuestCheckIn.h"
#include "cards/MifareSectors.h"

#include "cards/CardPipeline.h"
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

#include <QJsonArray>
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

bool fail(QString *error, const QSqlQuery &q)
{
    *error = q.lastError().text();
    return false;
}

// Gives the card's rows in force and the open stays it opened the new end,
// inside the pipeline's transaction; *undo keeps their earlier ends.
bool recordExtension(const QString &rom, const QDateTime &end, QJsonObject *undo, QString *error)
{
    QSqlQuery q(db());
    // Only issue rows with status InForce are moved; other rows of the same rom keep their end.
    if (!ExecBound(q, QStringLiteral("select ID, endtime from makecardrecord where rom = ? and cardstatus = ?"),
                   {rom, CardStatus::InForce}))
        return fail(error, q);
    QJsonArray records, stays;
    QList<qint64> recordIDs, stayIDs;
    while (q.next()) {
        records.append(UndoEntry(q.value(0).toLongLong(), q.value(1)));
        recordIDs << q.value(0).toLongLong();
    }
    if (!ExecBound(q,
                   QStringLiteral("select ID, guestleavetime from guestinrecord where rom = ? and enoverride = ? "
                                  "and leavetime is null"),
                   {rom, StayOpen}))
        return fail(error, q);
    while (q.next()) {
        stays.append(UndoEntry(q.value(0).toLongLong(), q.value(1)));
        stayIDs << q.value(0).toLongLong();
    }
    // All ids are collected and the reads finished before any update, so no update runs while q
    // still holds a result.
    q.finish();
    // *undo is filled before the first update, so it holds each row's earlier end even when an
    // update below fails.
    undo->insert(QStringLiteral("kind"), QStringLiteral("end"));
    undo->insert(QStringLiteral("records"), records);
    undo->insert(QStringLiteral("stays"), stays);
    const QVariant endValue = Dialect::dateValue(end);
    const QString param = dialect().dateParam();
    for (qint64 id : std::as_const(recordIDs)) {
        QSqlQuery u(db());
        if (!ExecBound(u, QStringLiteral("update makecardrecord set endtime = %1 where ID = ?").arg(param),
                       {endValue, id}))
            return fail(error, u);
    }
    // Stays get the same end value through SetStayLeaveTime, and the first failure stops the loop
    // with its error.
    for (qint64 id : std::as_const(stayIDs))
        if (!SetStayLeaveTime(id, endValue, error))
            return false;
    return true;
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
    // Room ids are converted on a copy, so c.Card keeps the words as read for comparing and
    // writing back.
    TLock_Make numbers = c.Card;
    RoomIdsToNumbers(numbers);
    for (int i = 0; i < CardRoom::GuestSlots; ++i)
        if (numbers.Room[size_t(i)] != 0)
            c.Rooms << numbers.Room[size_t(i)];
    return c;
}

QDateTime ProposedLeave(const QDateTime &cardEnd, int toleranceMinutes)
{
    // The leaving time proposed is one day after the card's end, less the tolerance; an end at
    // 12:30 on the 5th with 30 minutes of tolerance gives 12:00 on the 6th.
    return cardEnd.addDays(1).addSecs(-qint64(toleranceMinutes) * 60);
}

QDateTime ExtendedCardEnd(const QDateTime &leave, int toleranceMinutes)
{
    // This is the opposite direction: leaving at 12:00 with 30 minutes of tolerance gives a card
    // end of 12:30.
    return leave.addSecs(qint64(toleranceMinutes) * 60);
}

TExtensionResult ExtendStay(const TExtensionCard &read, const QDateTime &leave, QObject *receiver)
{
    TExtensionResult result;
    const QDateTime end = ExtendedCardEnd(leave, LockSystemInfo.TimeTolerance);
    result.End = end;

    // The card's own type word and the type recorded for its rom must both be Guest. A failed
    // first read also stops here.
    if (read.Status != KW_Done || read.CardType != CardType::Guest || GetCardTypeOfCard(read.Rom) != CardType::Guest) {
        tell(MsgNotGuestCard);
        result.Status = ExtendStop::NotGuestCard;
        return result;
    }
    if (!OperatorMayWriteCard(QStringLiteral("ModifyGuestCard"), read.Rooms)) {
        result.Status = ExtendStop::NotPermitted;
        return result;
    }
    // The new end must come after the card's start, and this is checked before the encoder is used
    // again.
    if (!leave.isValid() || !read.Start.isValid() || end <= read.Start) {
        tell(MsgExtensionBeforeCheckIn, Prompt::Warning);
        result.Status = ExtendStop::InvalidLeave;
        return result;
    }

    TLock_Make now;
    // Reading the card again just before writing lets the serial check catch a card that was
    // swapped since the first read.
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

    // The lift data carries the validity as well: it gets the new end with
    // the card, or the card is not extended.
    Encoder::TM1Block lift{};
    // Lift data goes along only when the installation uses lifts, the sector was read, and it
    // holds a guest lift block; otherwise the card is written alone.
    const bool withLift = LockSystemInfo.Lift == 1 && ReadM1CommonData(lift) == KW_Done && IsGuestLiftBlock(lift);

    // The rows take the new end before the card does: the card stays
    // recorded either way, and a cut-off path leaves a journal row that says so.
    CardRewriteSteps steps;
    steps.Operation = QStringLiteral("extension");
    steps.Rom = read.Rom;
    steps.CardType = CardType::Guest;
    steps.Rooms = read.Rooms;
    steps.Lying = now;
    steps.Changed = read.Card;
    steps.Changed.EndTime = ToEncoderDateTime(end);
    steps.Read = read.Card;
    // When the lift write fails after the card was written, its status becomes the result, so a
    // failure of either write counts as a failed write.
    steps.WriteChanged = [&](TLock_Make &card) {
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
    // Restores the card and, when lift data was read, the lift block exactly as it was read.
    steps.WriteBack = [&](TLock_Make &card) {
        int16_t status = Encoder::MakeGuestCard(card);
        if (status == KW_Done && withLift) {
            Encoder::TM1Block before = lift;
            status = WriteM1CommonData(before);
        }
        return status;
    };
    steps.MatchesRead = [&](const TLock_Make &card) {
        return card.EndTime == read.Card.EndTime && card.FlagBit[0] == CardType::Guest;
    };
    steps.Record = [&](qint64, QJsonObject *undo, QString *error) {
        return recordExtension(read.Rom, end, undo, error);
    };
    const CardRewriteOutcome rewrite = RewriteCardThroughPipeline(steps);
    if (rewrite.Status == RewriteStop::RecordsGone) {
        tell(MsgCardRecordsGone, Prompt::Warning);
        result.Status = ExtendStop::RecordsGone;
        return result;
    }
    if (rewrite.Status == CardWriteStop::NotRecorded) {
        DebugLog().SaveError(QStringLiteral("Extension not recorded: ") + rewrite.Error);
        showError(Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + rewrite.Error);
        result.Status = ExtendStop::NotRecorded;
        return result;
    }
    // Any other failure shows the encoder's text, then whether the card was restored as read
    // (AsRead) or may now be blank.
    if (rewrite.Status != KW_Done) {
        Language().MakeCardMsgBox(int16_t(rewrite.Status));
        tell(rewrite.AsRead ? MsgCardWrittenBack : MsgCardMayBeBlank, Prompt::Warning);
        result.Status = rewrite.AsRead ? ExtendStop::WrittenBack : ExtendStop::MayBeBlank;
        return result;
    }
    result.Status = KW_Done;

    // Networked locks are reached only after the card and its rows are updated. Each entry gets
    // the card's start, the new end and the deadbolt value of the card as read.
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
    // Without networked rooms (no lock network, or no guest information) the success text is shown
    // here; otherwise the add-user command goes out with receiver.
    if (result.NetworkedRooms.isEmpty())
        Language().MakeCardMsgBox(KW_Done);
    else
        SendCardCommand(LockControlMessage::AdderUser, result.NetworkedRooms, receiver);
    return result;
}
