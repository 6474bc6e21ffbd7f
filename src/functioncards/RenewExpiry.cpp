/*
 * Renews cards laid on the encoder one at a time, and lists the in-force records that are due.
 * RenewCardOnEncoder reads the card and stops early for a blank card, an unknown holder, an
 * unticked type or an end that is not yet due. It can also ask the operator. It then fills a
 * CardRewriteSteps for RewriteCardThroughPipeline. That pipeline's Record callback, recordRenewal,
 * replaces the card's rows and moves its open stays, and leaves an undo object. After a successful
 * rewrite, the card's networked locks are handed the new validity. The accept-list functions query
 * the due records and shape them for the window and the printed list.
 */
#include "functioncards/RenewExpiry.h"

#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardRewrite.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/StayStates.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/BackupPacketMessages.h"
#include "functioncards/FunctionCardSupport.h"

#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace FunctionCardSupport;

namespace {

// Explain given to the copied rows whose old Explain is not a scope text, as decided by
// explainIsScope.
const QString RenewExplain = QStringLiteral("Renew expiry");
// fixCentury adds this to a year below it, so a card year of 25 becomes 2025.
constexpr int CenturyBase = 2000;

// Columns a renewed card's rows take over unchanged from the rows they
// replace. The end, the Explain of cards whose Explain says nothing about
// their scope, the issue time and user, the override and passage columns
// and the status are the new card's.
const char *const CopiedColumns[] = {"room",         "rom",         "building",    "floor",
                                     "district",     "cardtype",    "starttime",   "holder",
                                     "door_id",      "room_str",    "guestcourse", "timebegintable",
                                     "timeendtable", "CommonDoors", "GuestCode",   "Deadboltoverride",
                                     "override",     "Picture"};

// Scope cards name their floors, districts or buildings in Explain, a
// packet card its packet and a card of several rooms its rooms: that text
// stays, look-ups depend on it.
bool explainIsScope(int type, const QString &explain)
{
    // Floor, district and building cards keep their Explain whatever it says.
    if (type == CardType::Floor || type == CardType::District || type == CardType::Building)
        return true;
    // A guest card keeps its Explain only when, after trimming, it is neither empty nor "OK";
    // otherwise the copy gets RenewExplain.
    const QString e = explain.trimmed();
    return type == CardType::Guest && !e.isEmpty() && e != QLatin1String("OK");
}

// The parts of one in-force row needed later: the ID to copy from, type and Explain for
// explainIsScope, and room and building for the lock look-up.
struct TOldRow
{
    qint64 ID = 0;
    int Type = 0;
    int Room = 0;
    int Building = 0;
    QString Explain;
};

// Appends, without clearing, each in-force row of the rom in ID order; on a failed query it sets
// *error and appends nothing.
bool readOldRows(const QString &rom, QVector<TOldRow> *rows, QString *error)
{
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select ID, cardtype, room, building, explain from makecardrecord where rom = ? and "
                                  "cardstatus = ? order by ID"),
                   {rom, CardStatus::InForce})) {
        *error = dbFailure(QStringLiteral("Renew expiry"), q);
        return false;
    }
    while (q.next())
        rows->append({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                      q.value(4).toString()});
    return true;
}

// Inside the pipeline's transaction: the rows in force now (not those seen
// before the card was laid on: another desk may have changed them) are
// cancelled and copied with the new end, and the open stays this card
// opened get the new leaving time; a newer guest's stay of the same room is
// not this card's to move. *undo says how to put them back.
bool recordRenewal(const QString &rom, const QDateTime &newEnd, TAlwaysOpen open, QVector<TOldRow> *rows,
                   QJsonObject *undo, QString *error)
{
    const Dialect &d = dm().dialect();
    // Cleared because readOldRows appends; the caller reads *rows after the pipeline for the
    // networked locks.
    rows->clear();
    if (!readOldRows(rom, rows, error))
        return false;
    // The undo keeps each old row's ID with its Explain, and each open stay's ID with its old
    // leaving time, all read before anything changes.
    QJsonArray oldRecords, oldStays;
    for (const TOldRow &row : std::as_const(*rows))
        oldRecords.append(QJsonArray{row.ID, row.Explain});
    QSqlQuery q(db());
    // Only stays of this rom that are still open (enoverride equal to StayOpen) are moved.
    if (!ExecBound(q, QStringLiteral("select ID, guestleavetime from guestinrecord where rom = ? and enoverride = ?"),
                   {rom, StayOpen})) {
        *error = dbFailure(QStringLiteral("Renew expiry"), q);
        return false;
    }
    QList<qint64> stays;
    while (q.next()) {
        oldStays.append(UndoEntry(q.value(0).toLongLong(), q.value(1)));
        stays << q.value(0).toLongLong();
    }
    // Releases the select's result before the same query object runs the inserts and updates.
    q.finish();
    undo->insert(QStringLiteral("kind"), QStringLiteral("replace"));
    undo->insert(QStringLiteral("records"), oldRecords);
    undo->insert(QStringLiteral("stays"), oldStays);

    // The cancel runs before any copy is inserted, so whatever it does by rom reaches only the old
    // rows and never the new ones.
    if (!CancelCardRecords(rom)) {
        *error = LastCardRecordError();
        return false;
    }
    QStringList copied;
    for (const char *c : CopiedColumns)
        copied << QLatin1String(c);
    // Both lists start equal, so the insert-select copies each CopiedColumns column from the
    // source row under its own name.
    QStringList columns = copied;
    QStringList values = copied;
    // The five further columns are bound per row, in this order: new end, Explain, issue time,
    // status, and enoverride 1. The two dates use the dialect's date placeholder.
    columns << QStringLiteral("endtime") << QStringLiteral("explain") << QStringLiteral("inputtime")
            << QStringLiteral("cardstatus") << QStringLiteral("enoverride");
    values << d.dateParam() << QStringLiteral("?") << d.dateParam() << QStringLiteral("?") << QStringLiteral("?");
    // With no MakeUser configured, the select copies the old row's makeuser and binds nothing. The
    // bound list must follow the placeholders' order, with row.ID last.
    const bool ownUser = !LockSystemInfo.MakeUser.isEmpty();
    columns << QStringLiteral("makeuser");
    values << (ownUser ? QStringLiteral("?") : QStringLiteral("makeuser"));
    columns << QStringLiteral("Passagemode");
    // Keep copies the old Passagemode; Set and Remove bind true or false.
    values << (open == TAlwaysOpen::Keep ? QStringLiteral("Passagemode") : QStringLiteral("?"));
    // With a user and Keep, each row binds seven values: newEnd, Explain, now, InForce, 1,
    // MakeUser and the row's ID.
    const QString sql = QStringLiteral("insert into makecardrecord (%1) select %2 from makecardrecord where ID = ?")
                            .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
    // One copy per old row, each from its own ID, so a card of several rooms or a scope card keeps
    // every row it had.
    for (const TOldRow &row : std::as_const(*rows)) {
        QVariantList bound{Dialect::dateValue(newEnd),
                           explainIsScope(row.Type, row.Explain) ? row.Explain : RenewExplain,
                           Dialect::dateValue(Clock::now()), CardStatus::InForce, 1};
        if (ownUser)
            bound << LockSystemInfo.MakeUser;
        if (open != TAlwaysOpen::Keep)
            bound << d.boolValue(open == TAlwaysOpen::Set);
        bound << row.ID;
        if (!ExecBound(q, sql, bound)) {
            *error = dbFailure(QStringLiteral("Renew expiry"), q);
            return false;
        }
    }
    // Each stay collected above gets newEnd as its leaving time; stays of other roms are not
    // touched.
    for (qint64 id : std::as_const(stays)) {
        if (!ExecBound(q,
                       QStringLiteral("update guestinrecord set guestleavetime = %1 where ID = ?").arg(d.dateParam()),
                       {Dialect::dateValue(newEnd), id})) {
            *error = dbFailure(QStringLiteral("Renew expiry"), q);
            return false;
        }
    }
    return true;
}

// Years at or above CenturyBase and every other field stay as they are.
void fixCentury(TEncoderDateTime &dt)
{
    if (dt[0] < CenturyBase)
        dt[0] = int16_t(dt[0] + CenturyBase);
}

// The stored "yyyy-MM-dd HH:mm:ss" read digit by digit: the accept list
// reads three date-times a row, and the general parser would take longer
// than the query itself. Anything else goes to the general one.
QDateTime storedDateTime(const QVariant &v)
{
    // Only strings are read here; any other type, such as a date-time from the driver, goes to
    // Dialect::toDateTime.
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString();
        // The length and the '-' and ' ' at positions 4 and 10 pick out the stored form; the other
        // separators are skipped, not checked.
        if (s.size() == 19 && s.at(4) == QLatin1Char('-') && s.at(10) == QLatin1Char(' ')) {
            // Returns -1 on a non-digit. That makes the QDate or QTime invalid, so the value falls
            // through to the general parser. Example: "2024-03-05 14:07:09" gives 2024-3-5 and
            // 14:7:9.
            auto number = [&](int at, int n) {
                int value = 0;
                for (int i = at; i < at + n; ++i) {
                    const int digit = s.at(i).digitValue();
                    if (digit < 0)
                        return -1;
                    value = value * 10 + digit;
                }
                return value;
            };
            const QDate date(number(0, 4), number(5, 2), number(8, 2));
            const QTime time(number(11, 2), number(14, 2), number(17, 2));
            if (date.isValid() && time.isValid())
                return QDateTime(date, time);
        }
    }
    return Dialect::toDateTime(v);
}

// tail is a message ID; the line reads number, type title, then that message.
QString lineOf(const QString &number, const QString &title, int tail)
{
    return msg(MsgRenewCardNumber) + number + msg(MsgRenewCardType) + title + msg(tail);
}

}  // namespace

// ExpiryBefore is today. NewExpiry is the same day next year at the current hour and minute, with
// seconds dropped. Every type in RenewTypes is ticked; AlwaysOpen Keep and AutoConfirm come from
// the struct.
TRenewSettings RenewDefaults()
{
    TRenewSettings s;
    const QDateTime now = Clock::now();
    s.ExpiryBefore = now.date();
    s.NewExpiry = QDateTime(now.date().addYears(1), QTime(now.time().hour(), now.time().minute()));
    for (const TRenewType &t : RenewTypes)
        s.Types << t.Code;
    return s;
}

// Any status other than KW_Done counts as no card; a blank card that reads fine counts as lying
// there.
bool CardOnEncoder()
{
    TLock_Make card;
    return Encoder::ReadCard(card) == KW_Done;
}

TRenewStep RenewCardOnEncoder(const TRenewSettings &s, QObject *receiver)
{
    TRenewStep step;
    TLock_Make card;
    // A type word of 0 is taken as blank. An unreadable or blank card returns the default NoCard
    // outcome with only the line set.
    if (Encoder::ReadCard(card) != KW_Done || card.FlagBit[0] == 0) {
        step.Line = msg(MsgRenewNoCard);
        return step;
    }
    const QString rom = RomText(card);
    step.CardNumber = rom;
    step.Holder = GetCardHolder(rom);
    step.Type = card.FlagBit[0];
    step.TypeTitle = cardTypeTitle(step.Type);
    step.Card = card;
    // A card with no holder on record is reported and never written.
    if (step.Holder == UnauthorizedCardHolder) {
        step.Outcome = TRenewOutcome::Unauthorised;
        step.Line = lineOf(rom, step.TypeTitle, MsgRenewUnauthorised);
        return step;
    }
    // Preset so that the early return for an unticked type reports NotAccepted.
    step.Line = lineOf(rom, step.TypeTitle, MsgRenewNotAccepted);
    step.Outcome = TRenewOutcome::NotAccepted;
    if (!s.Types.contains(step.Type))
        return step;

    // image is the card to be written: the read card with enOverride 1 and, below, its passage bit
    // and end changed.
    TLock_Make image = card;
    image.enOverride = 1;
    // Only the passage bit follows the choice; deadbolt and the rest stay.
    if (s.AlwaysOpen == TAlwaysOpen::Set)
        image.FlagBit[1] = int16_t(image.FlagBit[1] | CardFlag::Passage);
    else if (s.AlwaysOpen == TAlwaysOpen::Remove)
        image.FlagBit[1] = int16_t(image.FlagBit[1] & ~CardFlag::Passage);

    // Compared by day only. With ExpiryBefore 2025-06-30, a card ending 2025-06-30 23:00 is due
    // and one ending 2025-07-01 is not. An invalid end date also counts as NotDue.
    TEncoderDateTime endRead = card.EndTime;
    fixCentury(endRead);
    const QDate end(endRead[0], endRead[1], endRead[2]);
    if (!end.isValid() || end > s.ExpiryBefore) {
        step.Outcome = TRenewOutcome::NotDue;
        step.Line = msg(MsgRenewNotDue);
        return step;
    }
    // Without AutoConfirm each due card is asked about; No leaves card and records untouched.
    if (!s.AutoConfirm) {
        const QString text = msg(MsgRenewConfirm) + QLatin1Char('\n') + msg(MsgRenewConfirmNumber) + rom +
                             QLatin1Char('\n') + msg(MsgRenewConfirmType) + step.TypeTitle + QLatin1Char('\n') +
                             msg(MsgRenewConfirmHolder) + step.Holder;
        if (!Prompt::instance().askYesNo(msg(MsgRenewConfirmCaption), text)) {
            step.Outcome = TRenewOutcome::Declined;
            return step;
        }
    }
    // Only the end changes; the start stays as read.
    image.EndTime = ToEncoderDateTime(s.NewExpiry);
    step.Line = msg(MsgRenewEncoding);

    // renewed is the century-corrected copy, used for the recorded end, step.Card and the locks'
    // start; image is what the encoder writes.
    TLock_Make renewed = image;
    fixCentury(renewed.StartTime);
    fixCentury(renewed.EndTime);
    // The recorded end is taken after the round trip through the encoder's date form, so records
    // and locks get the end as the card carries it.
    const QDateTime newEnd = FromEncoderDateTime(renewed.EndTime);

    // The records change first, while the card's rooms are held; the card
    // follows, and goes back as it was read (with its rows as they were)
    // when its write fails.
    step.ListRow = true;
    // Filled by recordRenewal inside the pipeline through the lambda's reference, and read
    // afterwards for the networked locks.
    QVector<TOldRow> rows;
    CardRewriteSteps rewriteSteps;
    rewriteSteps.Operation = QStringLiteral("renewal");
    rewriteSteps.Rom = rom;
    rewriteSteps.CardType = step.Type;
    rewriteSteps.Rooms = InForceRoomsOfCard(rom, 8);
    // Lying and Read are the card as read; Changed is the renewed image.
    rewriteSteps.Lying = card;
    rewriteSteps.Changed = image;
    rewriteSteps.Read = card;
    // Both writes use the card's own type. The pipeline hands WriteBack the read card to restore
    // it.
    rewriteSteps.WriteChanged = [&](TLock_Make &c) { return Encoder::MakeCardOfType(int16_t(step.Type), c); };
    rewriteSteps.WriteBack = rewriteSteps.WriteChanged;
    // Only the type word and end time are compared to tell whether a card still matches the one
    // read.
    rewriteSteps.MatchesRead = [&](const TLock_Make &c) {
        return c.FlagBit[0] == card.FlagBit[0] && c.EndTime == card.EndTime;
    };
    // The pipeline's record ID is not used; recordRenewal fills rows and the undo.
    rewriteSteps.Record = [&](qint64, QJsonObject *undo, QString *error) {
        return recordRenewal(rom, newEnd, s.AlwaysOpen, &rows, undo, error);
    };
    const CardRewriteOutcome rewrite = RewriteCardThroughPipeline(rewriteSteps);
    if (rewrite.Status != KW_Done) {
        step.Outcome = TRenewOutcome::Failed;
        // RecordsGone, NotRecorded and encoder statuses each get their own line; every failure
        // returns Failed.
        if (rewrite.Status == RewriteStop::RecordsGone) {
            step.Line = msg(MsgRenewFailed) + QLatin1Char(' ') + msg(MsgCardRecordsGone);
        } else if (rewrite.Status == CardWriteStop::NotRecorded) {
            // A card that could not be recorded is logged, shown in a message box and also put in
            // the line.
            DebugLog().SaveError(QStringLiteral("Renew expiry: card %1 not recorded: ").arg(rom) + rewrite.Error);
            Prompt::instance().error(msg(MsgCaption), msg(MsgCardNotRecorded) + QLatin1Char(' ') + rewrite.Error);
            step.Line = msg(MsgRenewFailed) + QLatin1Char(' ') + rewrite.Error;
        } else {
            // Any other status is an encoder status, turned into text by MakeCardText. When AsRead
            // is false the card is not known to be back as read, so the text warns that it may be
            // blank.
            step.EncoderText = Language().MakeCardText(int16_t(rewrite.Status));
            if (!rewrite.AsRead)
                step.EncoderText += QStringLiteral(" / ") + msg(MsgCardMayBeBlank);
            step.Line = msg(MsgRenewFailed) + QLatin1Char(' ') + step.EncoderText;
        }
        return step;
    }
    step.Card = renewed;
    step.Outcome = TRenewOutcome::Renewed;
    step.Line = msg(MsgRenewFinished);

    // Locks are handed a command only for a networked installation with rows read. The first row's
    // building, and its Explain when it is a scope text, choose the locks.
    if (LockSystemInfo.NetWorkLock == 1 && !rows.isEmpty()) {
        TTCPIPLockInfos locks = NetworkLocksForCard(
            rom, QString::number(rows.first().Building),
            explainIsScope(rows.first().Type, rows.first().Explain) ? rows.first().Explain : QString());
        const QDateTime start = FromEncoderDateTime(renewed.StartTime);
        // Deadbolt is set for types that open every room, or when the written card carries the
        // deadbolt-override bit.
        const bool deadbolt = OpensEveryRoom(rows.first().Type) || (image.FlagBit[1] & CardFlag::DeadboltOverride);
        for (TNetworkLockInfo &e : locks) {
            e.BegDateTime = start;
            e.EndDateTime = newEnd;
            e.DeadboltId = deadbolt ? 1 : 0;
        }
        if (!locks.isEmpty()) {
            // The command is sent and also kept in step.Commands, so the window sees what was
            // handed.
            SendCardCommand(LockControlMessage::AdderUser, locks, receiver);
            THandedCardCommand handed;
            handed.Command = LockControlMessage::AdderUser;
            handed.Entries = locks;
            handed.Receiver = receiver;
            step.Commands.append(handed);
        }
    }
    return step;
}

// rows and error are cleared first; an empty type list runs no query and returns true with no
// rows.
bool AcceptList(const QList<int> &types, const QDate &before, QVector<TAcceptRow> *rows, QString *error)
{
    rows->clear();
    error->clear();
    if (types.isEmpty())
        return true;
    const Dialect &d = dm().dialect();
    QStringList marks;
    // Bound in order: status, cutoff, then each type for the in-list. With before 2025-06-30 the
    // cutoff is 2025-07-01 00:00, so an end of 2025-06-30 23:59 is listed.
    QVariantList values{CardStatus::InForce, Dialect::dateValue(QDateTime(before.addDays(1), QTime(0, 0)))};
    for (int t : types) {
        marks << QStringLiteral("?");
        values << t;
    }
    // "Ends on or before the day" as "ends before the next day begins", so
    // that the end column is compared as it is stored.
    QSqlQuery q(db());
    // The rows are read once, front to back.
    q.setForwardOnly(true);
    if (!ExecBound(q,
                   QStringLiteral("select C.C_Title, M.Rom, M.Holder, M.Building, M.MakeUser, M.Room, M.InputTime, "
                                  "M.Floor, M.District, M.StartTime, M.EndTime, M.Explain, M.enOverride, "
                                  "M.cardstatus from makecardrecord M inner join cardtype C on M.cardtype = C.ID "
                                  "where M.cardstatus = ? and M.endtime < %1 and M.cardtype in (%2) order by M.ID")
                       .arg(d.dateParam(), marks.join(QLatin1Char(','))),
                   values)) {
        *error = dbFailure(QStringLiteral("Accept list"), q);
        return false;
    }
    while (q.next()) {
        TAcceptRow r;
        r.Title = q.value(0).toString();
        r.Rom = q.value(1).toString();
        r.Holder = q.value(2).toString();
        r.Building = q.value(3).toInt();
        r.MakeUser = q.value(4).toString();
        r.Room = q.value(5).toInt();
        // The three time columns go through storedDateTime, which avoids the general parser for
        // the usual stored form.
        r.InputTime = storedDateTime(q.value(6));
        r.Floor = q.value(7).toInt();
        r.District = q.value(8).toInt();
        r.StartTime = storedDateTime(q.value(9));
        r.EndTime = storedDateTime(q.value(10));
        r.Explain = q.value(11).toString();
        r.EnOverride = q.value(12).toInt();
        r.CardStatus = q.value(13).toInt();
        rows->append(r);
    }
    return true;
}

// The order must match AcceptRowTexts; changing one needs the same change in the other.
QStringList AcceptListColumns()
{
    return {QStringLiteral("Card type"),  QStringLiteral("Card number"), QStringLiteral("Holder"),
            QStringLiteral("Building"),   QStringLiteral("Made by"),     QStringLiteral("Room"),
            QStringLiteral("Issued"),     QStringLiteral("Floor"),       QStringLiteral("District"),
            QStringLiteral("Start"),      QStringLiteral("End"),         QStringLiteral("Explain"),
            QStringLiteral("enOverride"), QStringLiteral("Status")};
}

QStringList AcceptRowTexts(const TAcceptRow &r)
{
    // All three times use the dialect's date format.
    const QString f = Dialect::dateFormat();
    return {r.Title,
            r.Rom,
            r.Holder,
            QString::number(r.Building),
            r.MakeUser,
            QString::number(r.Room),
            r.InputTime.toString(f),
            QString::number(r.Floor),
            QString::number(r.District),
            r.StartTime.toString(f),
            r.EndTime.toString(f),
            r.Explain,
            QString::number(r.EnOverride),
            QString::number(r.CardStatus)};
}

// Nine of the row's columns only; building, floor, district, enOverride and status are left out.
// Each row's values follow the column order, with room as a number and the three times as
// date-times.
ReportTable AcceptListTable(const QVector<TAcceptRow> &rows)
{
    ReportTable t;
    t.columns = {{QStringLiteral("C_Title"), QStringLiteral("Card type")},
                 {QStringLiteral("Rom"), QStringLiteral("Card number")},
                 {QStringLiteral("Holder"), QStringLiteral("Holder")},
                 {QStringLiteral("MakeUser"), QStringLiteral("Made by")},
                 {QStringLiteral("room"), QStringLiteral("Room"), CellKind::Number},
                 {QStringLiteral("InputTime"), QStringLiteral("Issued"), CellKind::DateTime},
                 {QStringLiteral("StartTime"), QStringLiteral("Start"), CellKind::DateTime},
                 {QStringLiteral("EndTime"), QStringLiteral("End"), CellKind::DateTime},
                 {QStringLiteral("Explain"), QStringLiteral("Explain")}};
    for (const TAcceptRow &r : rows)
        t.rows.append({r.Title, r.Rom, r.Holder, r.MakeUser, r.Room, r.InputTime, r.StartTime, r.EndTime, r.Explain});
    return t;
}
