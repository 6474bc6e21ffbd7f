/*
 * Issues backup (fail-safe) cards and finds the backup cards that a lost card should void.
 * MakeBackupCard checks, in order, the holder, validity dates, room, operator permission and the
 * room's word width. It then reads a blank card through ReadBlankCardForWriting, writes and
 * records the card through WriteRecordedCard, and finally counts the room's in-force backup cards.
 * BackupCardsToVoid takes the newest in-force lost card flagged with FailSafeCardFlag and counts
 * the in-force backup cards issued from a minute after it. OfferBackupCardVoiding shows that count
 * as an OK/Cancel question.
 */
#include "functioncards/FailSafeCards.h"

#include "cards/CardIntent.h"
#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/MifareSectors.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/BackupPacketMessages.h"
#include "functioncards/FunctionCardMessages.h"
#include "functioncards/FunctionCardRecording.h"
#include "functioncards/FunctionCardSupport.h"
#include "functioncards/FunctionCards.h"
#include "network/CardCommands.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace FunctionCardSupport;

namespace {

// Backup cards issued within a minute of the voiding lost card belong to it.
constexpr qint64 VoidedWithinSeconds = 60;
// Proposed start of the next lost card, one hour after the newest backup card.
constexpr qint64 LostCardAfterSeconds = 3600;

}  // namespace

TBackupCardDefaults BackupCardDefaults()
{
    const QDateTime now = Clock::now();
    // Seconds and milliseconds are dropped, so 14:37:52 becomes 14:37:00; the end is the same
    // minute BackupCardYears later.
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()));
    return {minute, minute.addYears(BackupCardYears)};
}

TLock_Make BackupCardImage(const TBackupCardRequest &r)
{
    TLock_Make m = OptionCardImage(CardType::Backup, r.Start, r.End, r.Override, r.Passage, r.Deadbolt);
    m.GuestCode = BackupGuestCode;
    // The room goes into the first room slot as a 16-bit word; MakeBackupCard rejects rooms above
    // INT16_MAX before this cast.
    m.Room[0] = int16_t(r.Room);
    PutCommonDoors(m, r.AutoCommonDoors, r.CommonDoors);
    return m;
}

int CountBackupCards(int room, QString *error)
{
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select count(*) from makecardrecord where room = ? and cardstatus = ? and "
                                  "cardtype = ?"),
                   {room, CardStatus::InForce, CardType::Backup}) ||
        !q.next()) {
        const QString text = dbFailure(QStringLiteral("Backup cards"), q);
        if (error)
            *error = text;
        // Returns -1 so a failed query can be told apart from a room with no backup cards, which
        // returns 0.
        return -1;
    }
    return q.value(0).toInt();
}

int ReadBlankCardForWriting(TLock_Make *card, QObject *receiver)
{
    {
        // First looks at any card already on the encoder. A card in force as any type except guest
        // needs the operator's OK before it is overwritten. If this read fails, the code goes on
        // without asking.
        TLock_Make lying;
        if (Encoder::ReadCard(lying) == KW_Done) {
            const int type = GetCardTypeOfCard(RomText(lying));
            if (type != 0 && type != CardType::Guest &&
                !Prompt::instance().askOkCancel(msg(MsgCaption),
                                                msg(MsgCardInForceAs) + cardTypeTitle(type) + msg(MsgOverwriteAnyway)))
                return FunctionCardStop::Declined;
        }
    }
    // Maps the prepare result onto function-card stop codes; any other value passes through
    // unchanged as the result.
    const int prepared = PrepareCardOnEncoder();
    if (prepared != PrepareResult::MayWrite)
        return prepared == PrepareResult::Declined        ? FunctionCardStop::Declined
               : prepared == PrepareResult::RecordsFailed ? FunctionCardStop::NotRecorded
                                                          : prepared;
    // The command thread runs commands in order: the old card leaves the
    // locks before anything else reaches them.
    if (LockSystemInfo.NetWorkLock == 1 && !PreparedCardLocks().isEmpty())
        SendCardCommand(LockControlMessage::DeleteUser, PreparedCardLocks(), receiver);
    // Reads the card again after preparation. This read fills the caller's card, and the written
    // image takes its Rom.
    const int16_t read = Encoder::ReadCard(*card);
    if (read != KW_Done) {
        Language().MakeCardMsgBox(read);
        return read;
    }
    // After preparation, any card type still found stops the write, guest cards included.
    if (const int type = GetCardTypeOfCard(RomText(*card)); type != 0) {
        info(msg(MsgCardInForceAs) + cardTypeTitle(type) + msg(MsgCancelItFirst));
        return FunctionCardStop::CardInForce;
    }
    return KW_Done;
}

TBackupCardResult MakeBackupCard(const TBackupCardRequest &request, QObject *receiver)
{
    TBackupCardRequest r = request;
    r.Holder = r.Holder.trimmed();
    TBackupCardResult result;

    // The length is checked after trimming, so surrounding spaces do not count.
    if (r.Holder.size() > HolderWidth) {
        info(TxLanguage::FormatMessage(msg(MsgHolderTooLong), QString::number(HolderWidth)));
        result.Status = FunctionCardStop::InvalidInput;
        return result;
    }
    if (!r.Start.isValid() || !r.End.isValid() || r.End <= r.Start) {
        info(msg(MsgValidityEndNotAfterStart));
        result.Status = FunctionCardStop::InvalidInput;
        return result;
    }
    TCheckInRoom room;
    QString error;
    // A room number out of range leaves error empty and shows the room-missing message; only a
    // failed look-up shows its error text.
    if (r.Room <= 0 || r.Room > BackupRoomMax || !LookupCheckInRoom(r.Room, &room, &error)) {
        if (!error.isEmpty())
            Prompt::instance().error(msg(MsgCaption), error);
        else
            info(msg(MsgRoomMissing));
        result.Status = BackupCardStop::RoomMissing;
        return result;
    }
    if (!OperatorMayWriteCard(QStringLiteral("FailSafeCard"), {r.Room})) {
        result.Status = FunctionCardStop::NoPermission;
        return result;
    }

    // The card holds the room in one signed word.
    if (r.Room > INT16_MAX) {
        Language().MakeCardMsgBox(KW_InvalidData);
        result.Status = KW_InvalidData;
        return result;
    }

    TLock_Make card;
    // Any code other than KW_Done, whether a read error or a stop code, becomes the result's
    // status.
    if ((result.Status = ReadBlankCardForWriting(&card, receiver)) != KW_Done)
        return result;

    TLock_Make image = BackupCardImage(r);
    image.Rom = card.Rom;
    const QString rom = RomText(card);

    // Recorded before it exists: a backup card opens its room for two years,
    // and one that nobody can find cannot be voided.
    TLock_Make written = image;
    // The encoder gets the copy written, while image stays as the card that is recorded and
    // returned.
    const int status = WriteRecordedCard(
        image, r.Holder, QStringLiteral("OK"), r.Room, BackupCardOperation, card, image,
        [&] { return WriteLiftAndDisplay(Encoder::MakeFailSafeCard(written), room, image, r.Lift, r.Holder); },
        QStringLiteral("Backup card"));
    if (status != KW_Done) {
        result.Status = status;
        return result;
    }

    result.Status = KW_Done;
    result.Card = image;
    result.Rom = rom;
    // Counted without an error pointer, so a failed count puts -1 in Count while the card is still
    // reported as done.
    result.Count = CountBackupCards(r.Room);
    Language().MakeCardMsgBox(KW_Done);
    return result;
}

bool BackupCardsToVoid(TBackupVoiding *out, QString *error)
{
    *out = {};
    // Both outputs are reset first; error must not be null.
    error->clear();
    QSqlQuery lost(db());
    if (!ExecBound(lost,
                   QStringLiteral("select max(starttime) from makecardrecord where cardtype = ? and cardstatus = ? "
                                  "and explain = ?"),
                   {CardType::Lost, CardStatus::InForce, FailSafeCardFlag}) ||
        !lost.next()) {
        *error = dbFailure(QStringLiteral("Backup cards"), lost);
        return false;
    }
    // With no flagged lost card, LostSince stays invalid and every in-force backup card is
    // counted.
    if (!lost.value(0).isNull())
        out->LostSince = Dialect::toDateTime(lost.value(0));
    QString sql = QStringLiteral("select count(*), max(starttime) from makecardrecord where cardtype = ? and "
                                 "cardstatus = ?");
    QVariantList values{CardType::Backup, CardStatus::InForce};
    if (out->LostSince.isValid()) {
        sql += QStringLiteral(" and starttime >= ") + dm().dialect().dateParam();
        // The lower bound is the lost card's start plus 60 seconds: a lost card from 09:00:00
        // counts backup cards from 09:01:00 onward.
        values << Dialect::dateValue(out->LostSince.addSecs(VoidedWithinSeconds));
    }
    QSqlQuery backups(db());
    if (!ExecBound(backups, sql, values) || !backups.next()) {
        *error = dbFailure(QStringLiteral("Backup cards"), backups);
        return false;
    }
    out->Count = backups.value(0).toInt();
    if (!backups.value(1).isNull())
        out->NewestBackup = Dialect::toDateTime(backups.value(1));
    // If a backup card exists, the start is the newest one plus an hour, so 10:15 gives 11:15;
    // otherwise the start is now. The end is one year after the start.
    out->ProposedStart = out->NewestBackup.isValid() ? out->NewestBackup.addSecs(LostCardAfterSeconds) : Clock::now();
    out->ProposedEnd = out->ProposedStart.addYears(1);
    return true;
}

bool OfferBackupCardVoiding(TBackupVoiding *voiding)
{
    QString error;
    if (!BackupCardsToVoid(voiding, &error)) {
        Prompt::instance().error(msg(MsgCaption), error);
        return false;
    }
    // Returns false without asking when there is nothing to void. A failed query also returns
    // false, after showing its error, so false alone does not say which happened.
    if (voiding->Count == 0)
        return false;
    return Prompt::instance().askOkCancel(msg(MsgCaption), msg(MsgBackupCardsToVoid));
}
