#include "cards/CardPipeline.h"

#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Permissions.h"
#include "core/Prompt.h"
#include "core/RoomStates.h"
#include "core/StayStates.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

QSqlDatabase db()
{
    return dm().conn();
}

bool failed(QString *error, const QString &what, const QSqlQuery &q)
{
    *error = what + QStringLiteral(": ") + q.lastError().text();
    DebugLog().SaveError(*error);
    return false;
}

// The transaction's own reason, or the database's when it gave none.
QString transactionError()
{
    const QString last = LastCardRecordError();
    return last.isEmpty() ? db().lastError().text() : last;
}

bool highestRecordID(qint64 *mark, QString *error)
{
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select max(ID) from makecardrecord")) || !q.next())
        return failed(error, QStringLiteral("Card records"), q);
    *mark = q.value(0).toLongLong();
    return true;
}

}  // namespace

QString CardImageFingerprint(const TLock_Make &card)
{
    QStringList parts{QString::number(card.FlagBit[0])};
    for (int16_t v : card.StartTime)
        parts << QString::number(v % 100);
    for (int16_t v : card.EndTime)
        parts << QString::number(v % 100);
    return parts.join(QLatin1Char('.'));
}

bool SameCardContent(const TLock_Make &a, const TLock_Make &b)
{
    return a.FlagBit == b.FlagBit && a.Room == b.Room && a.Floor == b.Floor && a.District == b.District &&
           a.Building == b.Building && a.TimeWindow == b.TimeWindow && a.StartTime == b.StartTime &&
           a.EndTime == b.EndTime && a.enOverride == b.enOverride;
}

namespace {

// The card of `rom` lying on the encoder carries nothing of a write: it is
// blank, still carries exactly `before` (when given), or was erased again.
bool cardOfRomCarriesNothing(const QString &rom, const TLock_Make *before)
{
    TLock_Make lying;
    if (Encoder::ReadCard(lying) != KW_Done || RomText(lying) != rom)
        return false;
    if (lying.FlagBit[0] == 0)
        return true;
    if (before && before->FlagBit[0] != 0 && SameCardContent(lying, *before))
        return true;
    TLock_Make erase = lying;
    return Encoder::ClearCardData(erase) == KW_Done;
}

}  // namespace

bool CardOfRomLeftBlank(const QString &rom)
{
    return cardOfRomCarriesNothing(rom, nullptr);
}

bool CardCarriesNothingOf(const TLock_Make &before, const TLock_Make &image)
{
    return cardOfRomCarriesNothing(RomText(image), &before);
}

bool DeleteRecordsAfter(const QString &rom, qint64 mark, QString *error)
{
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("delete from makecardrecord where rom = ? and cardstatus = ? and ID > ?"),
                   {rom, CardStatus::InForce, mark}))
        return failed(error, QStringLiteral("Undo card record"), q);
    return true;
}

bool RemoveStaysOpenedBy(const QString &rom, QString *error)
{
    QSqlQuery stays(db());
    if (!ExecBound(stays, QStringLiteral("select ID, room from guestinrecord where rom = ? and enoverride = ?"),
                   {rom, StayOpen}))
        return failed(error, QStringLiteral("Undo stay"), stays);
    QList<QPair<qint64, int>> opened;
    while (stays.next())
        opened.append({stays.value(0).toLongLong(), stays.value(1).toInt()});
    stays.finish();
    for (const auto &[id, room] : std::as_const(opened)) {
        QSqlQuery others(db());
        if (!ExecBound(others,
                       QStringLiteral("select count(*) from makecardrecord where room = ? and cardstatus = ? and "
                                      "cardtype = ? and rom <> ? and " NOT_TASK_CARD),
                       {room, CardStatus::InForce, int(CardType::Guest), rom, TaskCardMark}) ||
            !others.next())
            return failed(error, QStringLiteral("Undo stay"), others);
        if (others.value(0).toInt() > 0)
            continue;
        QSqlQuery gone(db());
        if (!ExecBound(gone, QStringLiteral("delete from guestinrecord where ID = ?"), {id}))
            return failed(error, QStringLiteral("Undo stay"), gone);
        QSqlQuery state(db());
        if (!ExecBound(state, QStringLiteral("update roominfo set roomstate = ? where room = ?"), {FstNormal, room}))
            return failed(error, QStringLiteral("Undo stay"), state);
    }
    return true;
}

CardWriteOutcome WriteCardThroughPipeline(const CardWriteSteps &steps)
{
    CardWriteOutcome out;
    const QString rom = steps.Intent.Rom;
    qint64 intentID = -1;
    {
        if (!EnsureCardIntentTable(&out.Error))
            return out;
        CardRecordTransaction t(CardRecordTransaction::HoldWrites);
        if (!t.ok() || !HoldRooms(steps.Intent.Rooms)) {
            out.Error = transactionError();
            return out;
        }
        if (!highestRecordID(&out.RecordMark, &out.Error))
            return out;
        // What the path checked before the card was touched may no longer
        // hold: another desk, the PMS link or a lost card may have changed
        // the rooms meanwhile. Checked again while they are held.
        if (steps.Recheck) {
            const int stop = steps.Recheck(&out.Error);
            if (stop != 0) {
                out.Status = stop;
                return out;
            }
        }
        if (!steps.Record(out.RecordMark, &out.Error))
            return out;
        CardIntent intent = steps.Intent;
        intent.RecordMark = out.RecordMark;
        if (steps.UndoAfterRecord)
            intent.Undo = steps.UndoAfterRecord();
        intentID = RecordCardIntent(intent, &out.Error);
        if (intentID < 0)
            return out;
        if (!t.commit()) {
            out.Error = transactionError();
            return out;
        }
    }

    out.Status = steps.Write();
    QString error;
    if (out.Status == KW_Done) {
        // Should this be lost, the next start reads the card and settles the
        // row: it needs no flush of its own.
        if (!SettleCardIntentQuickly(intentID, &error))
            DebugLog().SaveError(steps.Intent.Operation + QStringLiteral(" journal: ") + error);
        return out;
    }

    // A card that may carry the data keeps its rows, so that it can be found
    // and cancelled; only a card known to carry nothing of it loses them.
    const bool nothing = steps.CarriesNothing ? steps.CarriesNothing() : CardOfRomLeftBlank(rom);
    if (!nothing) {
        DebugLog().SaveError(
            QStringLiteral("%1 card %2 may be written; its records stay in force").arg(steps.Intent.Operation, rom));
        ForgetCardIntent(intentID, &error);
        return out;
    }
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    const bool undone =
        t.ok() && HoldRooms(steps.Intent.Rooms) &&
        (steps.TakeBack ? steps.TakeBack(out.RecordMark, &error) : DeleteRecordsAfter(rom, out.RecordMark, &error)) &&
        ForgetCardIntent(intentID, &error) && t.commit();
    if (undone) {
        out.TakenBack = true;
    } else {
        out.Error = error.isEmpty() ? transactionError() : error;
        DebugLog().SaveError(QStringLiteral("%1 card %2 not taken back: ").arg(steps.Intent.Operation, rom) +
                             out.Error);
    }
    return out;
}

CardEraseOutcome EraseCardThroughPipeline(const CardEraseSteps &steps)
{
    CardEraseOutcome out;
    // The cancellation is committed only once the encoder erased the card: a
    // card that stays readable never loses its records. A crash between the
    // two leaves a blank card with records in force, the safe side.
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok() || !HoldRooms(steps.Rooms)) {
        out.Error = transactionError();
        return out;
    }
    if (steps.Cancel && !steps.Cancel(&out.Error))
        return out;
    out.Status = steps.Erase();
    if (out.Status != KW_Done)
        return out;
    if (!t.commit()) {
        out.Error = transactionError();
        out.Status = CardWriteStop::NotRecorded;
    }
    return out;
}

bool OperatorMayWriteCard(const QString &permissionColumn, const QList<int> &rooms)
{
    const QString caption = Language().GetValue(MsgCaption);
    if (LockSystemInfo.GroupID != Permissions::SupervisorGroupID) {
        Permissions::TGroupRow row;
        QString error;
        if (!Permissions::ReadGroupRow(db(), LockSystemInfo.GroupID, &row, &error) ||
            !row.value(permissionColumn.toLower(), false)) {
            Prompt::instance().warn(caption, error.isEmpty() ? Language().GetValue(MsgCardNotPermitted) : error);
            return false;
        }
    }
    if (Permissions::RoomCheckExempt(LockSystemInfo.MakeUser, LockSystemInfo.GroupID))
        return true;
    // The group's rooms are checked eight at a time, as a card holds them.
    for (qsizetype at = 0; at < rooms.size(); at += 8) {
        std::array<int, 8> cardRooms{};
        for (qsizetype i = 0; i < 8 && at + i < rooms.size(); ++i)
            cardRooms[size_t(i)] = rooms.at(at + i);
        if (!Permissions::CheckOperatorPermission(db(), LockSystemInfo.GroupID, cardRooms)) {
            Prompt::instance().warn(caption, Language().GetValue(MsgNoRoomPermission));
            return false;
        }
    }
    return true;
}
