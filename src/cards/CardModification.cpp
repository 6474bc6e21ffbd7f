/*
 * Changes the end time of a card already on the encoder and, for floor, district and building
 * cards, also its scope and daily window. ReadCardForModification reads the card first,
 * ModifyRequestOfCard fills a request from it, and ModifyCard takes both. ModifyCard checks the
 * request and builds the changed image. It then reads the card again and passes the write and the
 * recording to RewriteCardThroughPipeline. Inside that step, recordModification updates the rows
 * in force and keeps an undo of kind "end". After a successful write on networked locks, it works
 * out which locks get the card and which lose it, and sends both lists as card commands.
 */
#include "cards/CardModification.h"

#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardRewrite.h"
#include "cards/CardRom.h"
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

// The daily window's words of the card image.
constexpr int WindowEndHour = 2;
constexpr int WindowEndMinute = 3;
// Access kept the daily window as a bare time on this day.
const QDate TimeOnlyDate(1899, 12, 30);
// Floor words typed by the operator run from 1 to 255; district and building words may go up to
// 32767.
constexpr int HighestFloor = 255;
constexpr int HighestScopeNumber = 32767;

QSqlDatabase db()
{
    return dm().conn();
}

void tell(const QString &text, Prompt::Icon icon = Prompt::Information)
{
    Prompt::instance().message(Language().GetValue(MsgCaption), text, icon, Prompt::Ok, Prompt::Ok);
}

bool isScopeType(int code)
{
    return code == CardType::Floor || code == CardType::District || code == CardType::Building;
}

// Every word must lie in 0..highest and at least one must be nonzero: with highest 255, {3,0,0,0}
// fits, while {0,0,0,0} and {3,0,256,0} do not.
bool scopeFits(const TScopeWords &words, int highest)
{
    bool any = false;
    for (int w : words) {
        if (w < 0 || w > highest)
            return false;
        any = any || w != 0;
    }
    return any;
}

// Copies the query's error text so a caller can end with return fail(error, q).
bool fail(QString *error, const QSqlQuery &q)
{
    *error = q.lastError().text();
    return false;
}

// The card's rows in force and a guest card's open stays take the new end
// (a scope card its new scope and daily window too), inside the pipeline's
// transaction; *undo keeps what they held.
bool recordModification(const TModifyCard &read, const TLock_Make &image, const QString &explain, QJsonObject *undo,
                        QString *error)
{
    // All rows are gathered before any is updated, so the undo holds every old value even if an
    // update fails part way.
    const Dialect &d = dm().dialect();
    const bool scope = isScopeType(read.CardType);
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select ID, endtime, explain, timeendtable from makecardrecord "
                                  "where rom = ? and cardstatus = ?"),
                   {read.Rom, CardStatus::InForce}))
        return fail(error, q);
    QJsonArray records, stays;
    QList<qint64> recordIDs, stayIDs;
    while (q.next()) {
        // The entry is [ID, old end]; a scope card appends its old explain and old daily-window
        // end, giving the four-element form UndoCardRewrite restores.
        QJsonArray entry = UndoEntry(q.value(0).toLongLong(), q.value(1));
        if (scope) {
            entry.append(q.value(2).toString());
            entry.append(UndoEntry(0, q.value(3)).at(1));
        }
        records.append(entry);
        recordIDs << q.value(0).toLongLong();
    }
    // The select is closed before the updates run on the same connection; the updates use only the
    // IDs gathered above.
    q.finish();
    const QVariant end = Dialect::dateValue(FromEncoderDateTime(image.EndTime));
    for (qint64 id : std::as_const(recordIDs)) {
        QSqlQuery u(db());
        bool ok = false;
        if (scope) {
            // The window end is stored as a time on TimeOnlyDate, the way the daily window is kept
            // as a bare time.
            const QTime windowEnd(image.TimeWindow[WindowEndHour], image.TimeWindow[WindowEndMinute]);
            ok = ExecBound(u,
                           QStringLiteral("update makecardrecord set endtime = %1, explain = ?, timeendtable = %1 "
                                          "where ID = ?")
                               .arg(d.dateParam()),
                           {end, explain, Dialect::dateValue(QDateTime(TimeOnlyDate, windowEnd)), id});
        } else {
            ok = ExecBound(u, QStringLiteral("update makecardrecord set endtime = %1 where ID = ?").arg(d.dateParam()),
                           {end, id});
        }
        if (!ok)
            return fail(error, u);
    }
    // Only a guest card's open stays (StayOpen, no leave time yet) take the new end as their leave
    // time; their old leave times go into the undo's "stays".
    if (read.CardType == CardType::Guest) {
        if (!ExecBound(q,
                       QStringLiteral("select ID, guestleavetime from guestinrecord where rom = ? and enoverride = ? "
                                      "and leavetime is null"),
                       {read.Rom, StayOpen}))
            return fail(error, q);
        while (q.next()) {
            stays.append(UndoEntry(q.value(0).toLongLong(), q.value(1)));
            stayIDs << q.value(0).toLongLong();
        }
        q.finish();
        for (qint64 id : std::as_const(stayIDs))
            if (!SetStayLeaveTime(id, end, error))
                return false;
    }
    // Kind "end" tells UndoCardRewrite to put the old ends back on the same rows rather than
    // delete rows after the mark.
    undo->insert(QStringLiteral("kind"), QStringLiteral("end"));
    undo->insert(QStringLiteral("records"), records);
    undo->insert(QStringLiteral("stays"), stays);
    return true;
}

// The networked locks that hold the card as its rows now describe it.
TTCPIPLockInfos locksOfCard(const QString &rom)
{
    // Without a guest-info row for the card there are no locks; otherwise its building and explain
    // select them.
    const std::unique_ptr<TGuestInfo> info = LoadGuestInfo(rom);
    if (!info)
        return {};
    return NetworkLocksForCard(rom, QString::number(info->FBuilding), info->FExplain);
}

bool sameLock(const TNetworkLockInfo &a, const TNetworkLockInfo &b)
{
    // Only room, MAC and IP count, so a lock whose times or deadbolt change is still the same
    // lock.
    return a.Room == b.Room && a.Mac == b.Mac && a.IpAdder == b.IpAdder;
}

}  // namespace

bool IsRewritableCardType(int code)
{
    // Any card type not listed here stops ModifyCard with NotRewritable before anything is
    // written.
    switch (code) {
    case CardType::Emergency:
    case CardType::Guest:
    case CardType::Floor:
    case CardType::District:
    case CardType::Building:
    case CardType::LongOpen:
    case CardType::Master:
    case CardType::Installation:
    case CardType::Lost:
    case CardType::Data:
    case CardType::CheckOut:
        return true;
    default:
        return false;
    }
}

TModifyCard ReadCardForModification()
{
    // On a failed read only Status is set. The type comes from FlagBit[0], and Recorded becomes
    // true only when guest info exists for the serial.
    TModifyCard c;
    c.Status = Encoder::ReadCard(c.Card);
    if (c.Status != KW_Done)
        return c;
    c.Rom = RomText(c.Card);
    c.CardType = c.Card.FlagBit[0];
    c.Holder = GetCardHolder(c.Rom);
    c.Start = FromEncoderDateTime(c.Card.StartTime);
    c.End = FromEncoderDateTime(c.Card.EndTime);
    if (const std::unique_ptr<TGuestInfo> info = LoadGuestInfo(c.Rom)) {
        c.Recorded = true;
        c.InputTime = info->FInputDateTime;
    }
    return c;
}

TModifyRequest ModifyRequestOfCard(const TModifyCard &card)
{
    // Building cards keep their building numbers in the Floor words, so those go to Buildings;
    // other cards' Floor words go to Floors. District words are always copied.
    TModifyRequest r;
    r.End = card.End;
    for (size_t i = 0; i < 4; ++i) {
        r.Districts[i] = card.Card.District[i];
        if (card.CardType == CardType::Building)
            r.Buildings[i] = card.Card.Floor[i];
        else
            r.Floors[i] = card.Card.Floor[i];
    }
    r.WindowEnd = QTime(card.Card.TimeWindow[WindowEndHour], card.Card.TimeWindow[WindowEndMinute]);
    return r;
}

QString ScopeExplain(const TScopeWords &words, bool floorNames)
{
    // Zero words are skipped, and on floor cards the ground-floor code shows as "G":
    // {GroundFloorCode,3,0,5} gives "G,3,5".
    QStringList parts;
    for (int w : words)
        if (w != 0)
            parts << (floorNames && w == GroundFloorCode ? QStringLiteral("G") : QString::number(w));
    return parts.join(QLatin1Char(','));
}

// Empty parts are dropped, so "g, 2,,7" gives {GroundFloorCode,2,7,0}. More than four parts, a
// non-number, or a floor outside 1..255 fails; empty text gives all zeros and true.
bool ParseFloorList(const QString &text, TScopeWords *words)
{
    *words = {};
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() > int(words->size()))
        return false;
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts.at(i).trimmed();
        if (p.compare(QLatin1String("G"), Qt::CaseInsensitive) == 0) {
            (*words)[size_t(i)] = GroundFloorCode;
            continue;
        }
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || n < 1 || n > HighestFloor)
            return false;
        (*words)[size_t(i)] = n;
    }
    return true;
}

TModifyResult ModifyCard(const TModifyCard &read, const TModifyRequest &request, QObject *receiver)
{
    TModifyResult result;
    // Checks run cheapest first: the card's type, its record, the operator's right, then the
    // dates. Each check returns before the encoder is touched.
    if (read.Status != KW_Done || !IsRewritableCardType(read.CardType)) {
        // Checked before anything is erased: such a card stays as it is.
        Language().MakeCardMsgBox(0);
        result.Status = ModifyStop::NotRewritable;
        return result;
    }
    if (!read.Recorded) {
        tell(Language().GetValue(MsgModifyNoRecord));
        result.Status = ModifyStop::NotRecorded;
        return result;
    }
    // The permission check looks at up to eight rooms the card has in force.
    if (!OperatorMayWriteCard(QStringLiteral("ModifyCard"), InForceRoomsOfCard(read.Rom, 8))) {
        result.Status = ModifyStop::NotPermitted;
        return result;
    }
    // An end before the card's start is refused only when the start is known; an invalid end is
    // always refused.
    if (!request.End.isValid() || (read.Start.isValid() && request.End < read.Start)) {
        tell(Language().GetValue(MsgExtensionBeforeCheckIn), Prompt::Warning);
        result.Status = ModifyStop::InvalidInput;
        return result;
    }

    TLock_Make image = read.Card;
    image.EndTime = ToEncoderDateTime(request.End);
    if (isScopeType(read.CardType)) {
        // Without a valid window end in the request, the window runs to 23:59.
        const QTime windowEnd = request.WindowEnd.isValid() ? request.WindowEnd : QTime(23, 59);
        image.TimeWindow[WindowEndHour] = int16_t(windowEnd.hour());
        image.TimeWindow[WindowEndMinute] = int16_t(windowEnd.minute());
        // The card type picks the words: floors for a floor card, districts for a district card,
        // and buildings otherwise. A building card's words then go into the Floor words.
        const TScopeWords &words = read.CardType == CardType::Floor      ? request.Floors
                                   : read.CardType == CardType::District ? request.Districts
                                                                         : request.Buildings;
        if (!scopeFits(words, read.CardType == CardType::Floor ? HighestFloor : HighestScopeNumber)) {
            tell(Language().GetValue(MsgModifyScopeInvalid), Prompt::Warning);
            result.Status = ModifyStop::InvalidInput;
            return result;
        }
        for (size_t i = 0; i < 4; ++i) {
            if (read.CardType == CardType::District)
                image.District[i] = int16_t(words[i]);
            else
                image.Floor[i] = int16_t(words[i]);
        }
        result.Explain = ScopeExplain(words, read.CardType == CardType::Floor);
    }

    // The card is read again just before writing, because it may have been changed since
    // ReadCardForModification; a different serial stops with CardSwapped.
    TLock_Make now;
    const int16_t again = Encoder::ReadCard(now);
    if (again != KW_Done) {
        Language().MakeCardMsgBox(again);
        result.Status = again;
        return result;
    }
    if (!SameCardSerial(now, read.Card)) {
        Prompt::instance().message(Language().GetValue(MsgNotice) + QString::number(ModifyStop::CardSwapped),
                                   Language().GetValue(MsgOtherCardPlaced), Prompt::Warning, Prompt::Ok, Prompt::Ok);
        result.Status = ModifyStop::CardSwapped;
        return result;
    }

    const bool networked = LockSystemInfo.NetWorkLock == 1;
    // The locks are taken before the rewrite, while the rows still describe the old card; they are
    // compared later with the locks after it.
    const TTCPIPLockInfos before = networked ? locksOfCard(read.Rom) : TTCPIPLockInfos{};
    CardRewriteSteps steps;
    steps.Operation = QStringLiteral("modify");
    steps.Rom = read.Rom;
    steps.CardType = read.CardType;
    steps.Rooms = InForceRoomsOfCard(read.Rom, 8);
    steps.Lying = now;
    steps.Changed = image;
    steps.Read = read.Card;
    // One writer serves for both the changed image and the image written back, each made with the
    // card's own type.
    steps.WriteChanged = [&](TLock_Make &card) { return Encoder::MakeCardOfType(int16_t(read.CardType), card); };
    steps.WriteBack = steps.WriteChanged;
    // A card counts as still holding the read data when its type, end, floor and district words
    // match; the time window is not compared.
    steps.MatchesRead = [&](const TLock_Make &card) {
        return card.FlagBit[0] == read.CardType && card.EndTime == read.Card.EndTime && card.Floor == read.Card.Floor &&
               card.District == read.Card.District;
    };
    // The mark argument is not used; the old values come from the rows themselves.
    steps.Record = [&](qint64, QJsonObject *undo, QString *error) {
        return recordModification(read, image, result.Explain, undo, error);
    };
    const CardRewriteOutcome rewrite = RewriteCardThroughPipeline(steps);
    // RecordsGone, NotRecorded and any other failed status each return with their own message;
    // only KW_Done goes on.
    if (rewrite.Status == RewriteStop::RecordsGone) {
        tell(Language().GetValue(MsgCardRecordsGone), Prompt::Warning);
        result.Status = ModifyStop::RecordsGone;
        return result;
    }
    if (rewrite.Status == CardWriteStop::NotRecorded) {
        DebugLog().SaveError(QStringLiteral("Modification not recorded: ") + rewrite.Error);
        Prompt::instance().error(Language().GetValue(MsgCaption),
                                 Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + rewrite.Error);
        result.Status = ModifyStop::NotRecorded;
        return result;
    }
    if (rewrite.Status != KW_Done) {
        Language().MakeCardMsgBox(int16_t(rewrite.Status));
        // AsRead picks the message: the old data was written back, or the card may now be blank.
        tell(Language().GetValue(rewrite.AsRead ? MsgCardWrittenBack : MsgCardMayBeBlank), Prompt::Warning);
        result.Status = rewrite.AsRead ? ModifyStop::WrittenBack : ModifyStop::MayBeBlank;
        return result;
    }
    result.Status = KW_Done;
    result.Card = image;

    if (networked) {
        result.Loaded = locksOfCard(read.Rom);
        // Each lock to load gets the card's start and the new end; cards that open every room use
        // deadbolt 1, others the card's own override.
        for (TNetworkLockInfo &e : result.Loaded) {
            e.BegDateTime = read.Start;
            e.EndDateTime = request.End;
            e.DeadboltId = OpensEveryRoom(read.CardType) ? 1 : read.Card.rDeadboltoverride;
        }
        // Locks held before but not found among the loaded ones by sameLock are removed.
        for (const TNetworkLockInfo &old : before) {
            const bool kept = std::any_of(result.Loaded.begin(), result.Loaded.end(),
                                          [&](const TNetworkLockInfo &e) { return sameLock(e, old); });
            if (!kept)
                result.Removed << old;
        }
    }
    if (!result.Removed.isEmpty())
        SendCardCommand(LockControlMessage::DeleteUser, result.Removed, receiver);
    // With no locks to load, the done message is shown here; otherwise the add command goes to the
    // receiver.
    if (result.Loaded.isEmpty())
        Language().MakeCardMsgBox(KW_Done);
    else
        SendCardCommand(LockControlMessage::AdderUser, result.Loaded, receiver);
    return result;
}
