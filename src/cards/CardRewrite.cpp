/*
 * Rewrites a card lying on the encoder with a changed image, alone or inside the card pipeline.
 * RewriteCardOnEncoder erases and writes the card; on failure it reads the card to see whether it
 * came out blank, writes the read image back only then, and reads once more to confirm.
 * RewriteCardThroughPipeline gives WriteCardThroughPipeline closures that capture the steps, a
 * local undo object and the rewrite result by reference, so they are valid only during that call.
 */
#include "cards/CardRewrite.h"

#include "cards/CardIntent.h"
#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "core/Dialect.h"
#include "core/StayStates.h"
#include "database/dm_unit.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

// Only Rom[0..3] are compared, so images that differ past the fourth word still count as the same
// card.
bool SameCardSerial(const TLock_Make &a, const TLock_Make &b)
{
    for (size_t i = 0; i < 4; ++i)
        if (a.Rom[i] != b.Rom[i])
            return false;
    return true;
}

TCardRewrite RewriteCardOnEncoder(const TLock_Make &lying, const TLock_Make &changed, const TLock_Make &read,
                                  const std::function<int16_t(TLock_Make &)> &writeChanged,
                                  const std::function<int16_t(TLock_Make &)> &writeBack,
                                  const std::function<bool(const TLock_Make &)> &matchesRead)
{
    // Status comes from the first step that does not return KW_Done: a failed erase skips
    // writeChanged and keeps the erase status.
    TCardRewrite r;
    // The encoder calls take a non-const image, so they work on copies and the const inputs stay
    // as passed.
    TLock_Make erase = lying;
    r.Status = Encoder::ClearCardData(erase);
    TLock_Make written = changed;
    if (r.Status == KW_Done)
        r.Status = writeChanged(written);
    // On success AsRead and Erased stay false, so TakeBack() is false and the records keep the
    // change.
    if (r.Status == KW_Done)
        return r;
    // The card goes back as it was read. One that may carry either image is
    // recorded in both cases, so its records keep the change.
    TLock_Make back;
    // Erased needs a successful read of the same serial with FlagBit[0] at 0; a failed read or
    // another card on the encoder leaves it false.
    r.Erased = Encoder::ReadCard(back) == KW_Done && back.FlagBit[0] == 0 && SameCardSerial(back, read);
    TLock_Make original = read;
    // Only a card found erased is written back. Otherwise restored is true without a write, so a
    // card still holding the read image after a failed erase can still count as AsRead below.
    const bool restored = !r.Erased || writeBack(original) == KW_Done;
    TLock_Make check;
    // The serial alone does not prove the image, so the caller's matchesRead must also accept the
    // card read back.
    r.AsRead = restored && Encoder::ReadCard(check) == KW_Done && SameCardSerial(check, read) && matchesRead(check);
    return r;
}

bool SetStayLeaveTime(qlonglong stayId, const QVariant &leave, QString *error)
{
    // The placeholder comes from the dialect's dateParam, and leave is bound before stayId in the
    // order of the placeholders.
    QSqlQuery u(dm().conn());
    if (ExecBound(
            u,
            QStringLiteral("update guestinrecord set guestleavetime = %1 where ID = ?").arg(dm().dialect().dateParam()),
            {leave, stayId}))
        return true;
    *error = u.lastError().text();
    return false;
}

QJsonArray UndoEntry(qint64 id, const QVariant &date)
{
    const QDateTime t = Dialect::toDateTime(date);
    // A date that Dialect cannot turn into a valid QDateTime becomes an empty string, giving [id,
    // ""].
    return {id, t.isValid() ? t.toString(Dialect::dateFormat()) : QString()};
}

namespace {

// The card's records still in force, and a guest card's stay still open: a
// rewrite of a card whose records another desk cancelled meanwhile would
// make a working key without a record.
int recordsStillInForce(const CardRewriteSteps &s, QString *error)
{
    QSqlQuery q(dm().conn());
    if (!ExecBound(q, QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = ?"),
                   {s.Rom, CardStatus::InForce}) ||
        !q.next()) {
        *error = q.lastError().text();
        // A failed query or empty result reports NotRecorded with the query's error text, not
        // RecordsGone.
        return CardWriteStop::NotRecorded;
    }
    if (q.value(0).toInt() == 0)
        return RewriteStop::RecordsGone;
    // Cards other than guest cards need only records in force; 0 lets the pipeline go on.
    if (s.CardType != CardType::Guest)
        return 0;
    // finish() releases the first result before the same query object runs again.
    q.finish();
    if (!ExecBound(q,
                   QStringLiteral("select count(*) from guestinrecord g where g.enoverride = ? and g.room in "
                                  "(select room from makecardrecord where rom = ? and cardstatus = ?)"),
                   {StayOpen, s.Rom, CardStatus::InForce}) ||
        !q.next()) {
        *error = q.lastError().text();
        return CardWriteStop::NotRecorded;
    }
    // With an in-force record but no stay whose enoverride equals StayOpen in its rooms, the guest
    // card counts as gone.
    return q.value(0).toInt() > 0 ? 0 : RewriteStop::RecordsGone;
}

}  // namespace

CardRewriteOutcome RewriteCardThroughPipeline(const CardRewriteSteps &s)
{
    CardRewriteOutcome out;
    QJsonObject undo;
    TCardRewrite rewrite;
    CardWriteSteps steps;
    steps.Intent.Rom = s.Rom;
    steps.Intent.CardType = s.CardType;
    steps.Intent.Rooms = s.Rooms;
    steps.Intent.Operation = s.Operation;
    steps.Intent.Written = CardImageFingerprint(s.Changed);
    steps.Recheck = [&](QString *error) { return recordsStillInForce(s, error); };
    steps.Record = [&](qint64 mark, QString *error) {
        // When Record fails, "before" is not added and undo holds only what Record wrote.
        if (!s.Record(mark, &undo, error))
            return false;
        undo.insert(QStringLiteral("before"), CardImageFingerprint(s.Read));
        return true;
    };
    // The text reflects undo as Record left it, including the "before" fingerprint of the read
    // image.
    steps.UndoAfterRecord = [&] { return QString::fromUtf8(QJsonDocument(undo).toJson(QJsonDocument::Compact)); };
    steps.Write = [&] {
        // rewrite is kept outside the closure so CarriesNothing and out.AsRead see it. If Write
        // never runs, its defaults make TakeBack() and AsRead false.
        rewrite = RewriteCardOnEncoder(s.Lying, s.Changed, s.Read, s.WriteChanged, s.WriteBack, s.MatchesRead);
        return rewrite.Status;
    };
    // Only a card without the change gets its rows as they were.
    steps.CarriesNothing = [&] { return rewrite.TakeBack(); };
    // The undo object filled by Record is the one replayed here, together with the mark the
    // pipeline passes.
    steps.TakeBack = [&](qint64 mark, QString *error) { return UndoCardRewrite(s.Rom, mark, undo, error); };
    const CardWriteOutcome w = WriteCardThroughPipeline(steps);
    out.Status = w.Status;
    out.Error = w.Error;
    out.TakenBack = w.TakenBack;
    out.AsRead = rewrite.AsRead;
    return out;
}
