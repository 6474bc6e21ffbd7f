/*
 * Keeps the issued-card rows of makecardrecord, the guest stays of guestinrecord and the room
 * states of roominfo in step with what the encoder writes and erases, and answers which cards,
 * holders and network locks belong to a serial or a room. Every query runs on the one connection
 * of dm(). CardRecordTransaction nests through a shared depth counter, so only the outermost
 * object commits or rolls back, and failures leave their reason in the shared g_lastError.
 * PrepareCardOnEncoder reads the card and collects its network locks while its rows are still in
 * force. It then cancels the rows and erases the card through the erase pipeline, and stores the
 * locks in PreparedCardLocks; PrepareBlankCard runs it first, sends those locks a delete and reads
 * the card again.
 */
#include "cards/CardRecords.h"

#include "cards/CardPipeline.h"
#include "cards/CardRom.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/RoomStates.h"
#include "core/StayStates.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/DbErrors.h"
#include "database/Schema.h"
#include "database/dm_unit.h"
#include "network/CardCommands.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>

namespace {

// Lock types of roominfo: 0 none, 1 networked over TCP.
constexpr int NoLock = 0;
// Guest keys reach only rooms whose lock is of this type; scope cards take any lock other than
// NoLock.
constexpr int TcpLock = 1;

// Access kept the daily window as a bare time; a time on that day is what
// older databases hold in timebegintable / timeendtable.
const QDate TimeOnlyDate(1899, 12, 30);

// Indexes of the card image used here.
constexpr int ScopeWord = 0;        // Room[0]: floor, district or building of a scope card
constexpr int InstallDoorWord = 8;  // Room[8]: common door of an installation card
constexpr int RoomIdWords = 7;      // Room[0..6] carry room IDs with UseRoomID
// TimeWindow holds start hour, start minute, end hour and end minute; RecordIssuedCard turns each
// pair into a time on TimeOnlyDate, e.g. {8, 0, 18, 30} gives 08:00 and 18:30 on 1899-12-30.
constexpr int TimeWindowStartHour = 0;
constexpr int TimeWindowStartMinute = 1;
constexpr int TimeWindowEndHour = 2;
constexpr int TimeWindowEndMinute = 3;

// The reason of the latest failure given to fail() or of a failed erase in PrepareCardOnEncoder;
// it is set but never reset here, so after a success it still holds an older reason.
// LastCardRecordError hands it out.
QString g_lastError;

// Number of CardRecordTransaction objects alive that began successfully; the one made at 0 owns
// the real transaction, the ones made inside it only count.
int g_transactionDepth = 0;

QSqlDatabase db()
{
    return dm().conn();
}

const Dialect &dialect()
{
    return dm().dialect();
}

// Keeps the reason for LastCardRecordError and the debug log and returns false, so a caller can
// write return fail(...).
bool fail(const QString &what, const QSqlError &error)
{
    g_lastError = what + QStringLiteral(": ") + error.text();
    DebugLog().SaveError(g_lastError);
    return false;
}

bool fail(const QString &what, const QSqlQuery &q)
{
    return fail(what, q.lastError());
}

// For 3 gives "?,?,?"; for 0 an empty string, which the callers avoid by returning before an empty
// list reaches an IN clause.
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

// An hour or minute out of range (for instance 24:00) gives a null QDateTime instead of a time.
QDateTime timeOfDay(int hour, int minute)
{
    const QTime t(hour, minute);
    return t.isValid() ? QDateTime(TimeOnlyDate, t) : QDateTime();
}

// Width and height of a JPEG from its frame header; false when the bytes hold
// no frame header with both above 0.
bool jpegHasSize(const QByteArray &jpeg)
{
    // Walks from segment to segment: each starts with 0xFF and a marker byte, followed by a
    // big-endian length that counts its own two bytes but not the marker.
    const auto *p = reinterpret_cast<const uchar *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    // A JPEG begins with the start-of-image marker FF D8; fewer than four bytes cannot hold that
    // and one more marker.
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return false;
        const uchar marker = p[i + 1];
        // FF bytes may pad before a marker; each is skipped on its own.
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        const int length = (p[i + 2] << 8) | p[i + 3];
        // Start-of-frame markers are C0 to CF except C4, C8 and CC, which the JPEG standard gives
        // to Huffman tables, a reserved extension and arithmetic-coding conditioning.
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            // Behind the marker come length (2 bytes), precision (1), height (2) and width (2), so
            // the width's last byte is at i + 8; with the frame at i = 2, height comes from bytes
            // 7 and 8 and width from 9 and 10.
            if (i + 9 > n)
                return false;
            const int height = (p[i + 5] << 8) | p[i + 6];
            const int width = (p[i + 7] << 8) | p[i + 8];
            return width > 0 && height > 0;
        }
        // A length under 2 cannot cover its own bytes, so the bytes are taken as no image rather
        // than walked further.
        if (length < 2)
            return false;
        // Skips the marker and the segment; e.g. FF E0 with length 16 at i = 2 moves i to 20.
        i += 2 + length;
    }
    return false;
}

// Reads a row of "select locktype, ipadder, mac, room from roominfo": by
// position, since a look-up by name copies the row's description per value.
TNetworkLockInfo lockEntry(const QSqlQuery &q, const QString &cardNumber, int userCardType)
{
    // The card-side fields are the same for every entry: the network-lock user type and door, with
    // the card's recorded type kept apart in UserCardType.
    TNetworkLockInfo e;
    e.DeviceType = q.value(0).toInt();
    e.IpAdder = q.value(1).toString();
    e.Mac = q.value(2).toString();
    e.Room = q.value(3).toInt();
    e.CardNumber = cardNumber;
    e.CardType = NetworkLockUserCardType;
    e.DoorNumber = NetworkLockUserDoor;
    e.UserCardType = userCardType;
    return e;
}

// where is spliced into the statement as given and values bind its placeholders; entries come in
// room order. A failed query is logged and yields an empty list, the same result as a scope
// without locks.
TTCPIPLockInfos roomLocks(const QString &where, const QVariantList &values, const QString &rom, int userCardType)
{
    TTCPIPLockInfos out;
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select locktype, ipadder, mac, room from roominfo where ") + where +
                       QStringLiteral(" order by room"),
                   values)) {
        fail(QStringLiteral("NetworkLocksForCard"), q);
        return out;
    }
    const QString cardNumber = CardNumberText(rom);
    while (q.next())
        out.append(lockEntry(q, cardNumber, userCardType));
    return out;
}

QVariantList toVariants(const QList<int> &numbers)
{
    QVariantList out;
    for (int n : numbers)
        out << n;
    return out;
}

// Closes the stays of the guest rooms the serial holds, room by room, and leaves its rows in
// force; cancelRecords cancels them afterwards.
bool releaseRooms(const QString &rom)
{
    QSqlQuery rows(db());
    if (!ExecBound(
            rows,
            QStringLiteral(
                "select room, cardtype, guestcourse from makecardrecord where rom = ? and cardstatus = ? order by ID"),
            {rom, CardStatus::InForce}))
        return fail(QStringLiteral("ReleaseRoomsOfCard"), rows);
    QList<int> rooms;
    // Rows are taken in ID order and the first row that is not a guest key (another type, or a
    // task card) ends the collection; rows without a room are skipped. E.g. guest rows for 101, 0
    // and 102 give [101, 102].
    while (rows.next()) {
        // Only a guest's key holds a stay; a task card opens rooms it does not occupy.
        if (rows.value(1).toInt() != CardType::Guest || rows.value(2).toString() == TaskCardMark)
            break;
        if (rows.value(0).isNull() || rows.value(0).toInt() == 0)
            continue;
        rooms << rows.value(0).toInt();
    }
    // Ends the read of the result set before further statements run on the same connection.
    rows.finish();
    // Counted while the rooms are held: another desk's further card must not
    // join a stay this check-out is closing.
    if (!HoldRooms(rooms))
        return false;

    // One leave time for every room this call closes.
    const QVariant leaveTime = Dialect::dateValue(Clock::now());
    for (int room : rooms) {
        // Other guest keys in force for the room, with task cards and this serial not counted;
        // while one is left, the stay goes on and the room keeps its state.
        QSqlQuery others(db());
        if (!ExecBound(others,
                       QStringLiteral("select count(*) from makecardrecord where cardstatus = ? and cardtype = ? "
                                      "and room = ? and rom <> ? and " NOT_TASK_CARD),
                       {CardStatus::InForce, int(CardType::Guest), room, rom, TaskCardMark}) ||
            !others.next())
            return fail(QStringLiteral("ReleaseRoomsOfCard"), others);
        if (others.value(0).toInt() > 0)
            continue;
        QSqlQuery close(db());
        // Closes every open stay of the room, whichever serial opened it, and the room goes back
        // to FstNormal below.
        if (!ExecBound(close,
                       QStringLiteral(
                           "update guestinrecord set enoverride = ?, leavetime = %1 where room = ? and enoverride = ?")
                           .arg(dialect().dateParam()),
                       {StayClosed, leaveTime, room, StayOpen}))
            return fail(QStringLiteral("ReleaseRoomsOfCard"), close);
        QSqlQuery state(db());
        if (!ExecBound(state, QStringLiteral("update roominfo set roomstate = ? where room = ?"), {FstNormal, room}))
            return fail(QStringLiteral("ReleaseRoomsOfCard"), state);
    }
    return true;
}

bool cancelRecords(const QString &rom)
{
    // The row's explain is replaced by the revoke prefix and the time in the dialect's date
    // format; only rows still in force change, so a second call changes no row and still returns
    // true.
    const QString note = RevokeTimePrefix + Clock::now().toString(Dialect::dateFormat());
    QSqlQuery q(db());
    if (!ExecBound(
            q, QStringLiteral("update makecardrecord set cardstatus = ?, explain = ? where rom = ? and cardstatus = ?"),
            {CardStatus::Cancelled, note, rom, CardStatus::InForce}))
        return fail(QStringLiteral("CancelCardRecords"), q);
    return true;
}

bool releaseAndCancel(const QString &rom)
{
    // The order matters: releaseRooms finds the rooms through the serial's in-force rows, which
    // cancelRecords would already have turned to cancelled.
    return releaseRooms(rom) && cancelRecords(rom);
}

// Runs work inside a (possibly nested) transaction; rolls back when it fails.
template <typename Work> bool inTransaction(const QString &what, Work work)
{
    // Inside an outer CardRecordTransaction this one is not the owner: its commit only marks it
    // done, and after a failed work the outer owner's own commit or rollback decides what stays.
    CardRecordTransaction t;
    if (!t.ok())
        return fail(what, db().lastError());
    // A failing work has set g_lastError itself; leaving t uncommitted makes its destructor roll
    // back when it owns the transaction.
    if (!work())
        return false;
    if (!t.commit())
        return fail(what, db().lastError());
    return true;
}

// DbErrors::forOperator turns the raw database text into what the operator sees, under the common
// caption.
void showError(const QString &text)
{
    Prompt::instance().error(Language().GetValue(MsgCaption), DbErrors::forOperator(text));
}

}  // namespace

// Only the object made at depth 0 begins a real transaction; nested ones report ok at once and
// share it. The depth rises only on success and the destructor lowers it only then, so the two
// stay paired.
CardRecordTransaction::CardRecordTransaction(Mode mode)
    : m_db(db())
{
    m_owner = g_transactionDepth == 0;
    if (!m_owner) {
        m_ok = true;
    } else if (mode == HoldWrites && dialect().engine() == Dialect::SQLite) {
        // QSQLITE's commit and rollback are plain COMMIT / ROLLBACK, so the
        // transaction may be begun by hand.
        QSqlQuery begin(m_db);
        // BEGIN IMMEDIATE takes SQLite's write lock when the transaction begins, so two desks
        // cannot both read the rows and then both write; on other engines HoldRooms locks the room
        // rows instead.
        m_ok = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!m_ok)
            fail(QStringLiteral("Transaction"), begin);
    } else {
        m_ok = m_db.transaction();
    }
    if (m_ok)
        ++g_transactionDepth;
}

CardRecordTransaction::~CardRecordTransaction()
{
    // An object that never began holds nothing and never raised the depth.
    if (!m_ok)
        return;
    --g_transactionDepth;
    // An owner that was never committed rolls back, keeping the connection's error; a failed
    // commit has already rolled back and set m_done, so this does not run a second time.
    if (m_owner && !m_done)
        DbErrors::rollBackKeepingError(m_db);
}

bool CardRecordTransaction::commit()
{
    // A second commit, or one on a transaction that never began, returns false.
    if (!m_ok || m_done)
        return false;
    m_done = true;
    // A nested commit only marks itself done; the changes become final when the owner commits.
    if (!m_owner)
        return true;
    if (m_db.commit())
        return true;
    // The connection's error stays the commit's own ("database or disk is
    // full"), which is what the caller shows.
    DbErrors::rollBackKeepingError(m_db);
    return false;
}

// Locks the roominfo rows of the rooms until the current transaction ends, so another desk's check
// of the same rooms waits. SQLite needs nothing more, since BEGIN IMMEDIATE already holds its
// write lock; an empty list locks nothing, and rooms missing from roominfo are simply not locked.
bool HoldRooms(const QList<int> &rooms)
{
    if (dialect().engine() == Dialect::SQLite || rooms.isEmpty())
        return true;
    QList<int> ordered = rooms;
    // Sorted so that any two callers take the row locks in the same order; duplicates stay, which
    // an IN list tolerates.
    std::sort(ordered.begin(), ordered.end());
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select room from roominfo where room in (%1) order by room for update")
                       .arg(placeholders(ordered.size())),
                   toVariants(ordered)))
        return fail(QStringLiteral("HoldRooms"), q);
    return true;
}

QString LastCardRecordError()
{
    return g_lastError;
}

// Builds the insert column by column, so a column is left out when it has nothing (a blank holder,
// no logged-on maker, an unusable picture) and date columns get the dialect's own placeholder. A
// failed insert is logged and thrown as TCardRecordError, not returned.
void RecordIssuedCard(const TLock_Make &card, const QString &holder, const QString &explain, int room)
{
    const Dialect &d = dialect();
    const int type = card.FlagBit[0];
    QStringList columns;
    QStringList marks;
    QVariantList values;
    auto add = [&](const QString &column, const QVariant &value, const QString &mark = QStringLiteral("?")) {
        columns << column;
        marks << mark;
        values << value;
    };

    add(QStringLiteral("rom"), RomText(card));
    add(QStringLiteral("enoverride"), int(card.enOverride));
    if (!holder.trimmed().isEmpty())
        add(QStringLiteral("holder"), holder);
    add(QStringLiteral("explain"), explain);
    add(QStringLiteral("cardtype"), type);
    if (!LockSystemInfo.MakeUser.isEmpty())
        add(QStringLiteral("makeuser"), LockSystemInfo.MakeUser);
    add(QStringLiteral("inputtime"), Dialect::dateValue(Clock::now()), d.dateParam());
    add(QStringLiteral("Deadboltoverride"), d.boolValue(card.rDeadboltoverride != 0));
    add(QStringLiteral("override"), d.boolValue(card.rOverride != 0));
    add(QStringLiteral("Passagemode"), d.boolValue(card.rPasswordmode != 0));
    add(QStringLiteral("GuestCode"), card.GuestCode);
    add(QStringLiteral("guestcourse"), card.GuestCourse);
    // An installation card names its common doors from Room[8]; every other type from the card's
    // common-door data.
    add(QStringLiteral("CommonDoors"), type == CardType::Installation
                                           ? InstallCardCommonDoorsText(card.Room[InstallDoorWord])
                                           : CommonDoorsText(card));
    // The picture is stored only for a guest card, and only when the bytes parse as a JPEG with a
    // frame of non-zero width and height.
    if (type == CardType::Guest && jpegHasSize(card.Picture))
        add(QStringLiteral("Picture"), card.Picture);

    // Where the scope goes: a room for guest, backup and installation cards; building and floor
    // from Room[0] for a floor card; district or building from Room[0] for the other scope cards.
    // Other types record no scope column.
    switch (type) {
    case CardType::Guest:
    case CardType::Backup:
    case CardType::Installation:
        add(QStringLiteral("room"), room);
        break;
    case CardType::Floor:
        add(QStringLiteral("building"), int(card.Building));
        add(QStringLiteral("floor"), int(card.Room[ScopeWord]));
        break;
    case CardType::District:
        add(QStringLiteral("district"), int(card.Room[ScopeWord]));
        break;
    case CardType::Building:
        add(QStringLiteral("building"), int(card.Room[ScopeWord]));
        break;
    default:
        break;
    }
    // Only the three scope types carry a daily window; a pair out of range goes in as a null
    // QDateTime.
    if (type == CardType::Floor || type == CardType::District || type == CardType::Building) {
        add(QStringLiteral("timebegintable"),
            Dialect::dateValue(timeOfDay(card.TimeWindow[TimeWindowStartHour], card.TimeWindow[TimeWindowStartMinute])),
            d.dateParam());
        add(QStringLiteral("timeendtable"),
            Dialect::dateValue(timeOfDay(card.TimeWindow[TimeWindowEndHour], card.TimeWindow[TimeWindowEndMinute])),
            d.dateParam());
    }
    // An authorisation card records neither start nor end, and a time card records no end.
    if (type != CardType::Authorisation)
        add(QStringLiteral("starttime"), Dialect::dateValue(FromEncoderDateTime(card.StartTime)), d.dateParam());
    if (type != CardType::Authorisation && type != CardType::Time)
        add(QStringLiteral("endtime"), Dialect::dateValue(FromEncoderDateTime(card.EndTime)), d.dateParam());

    QSqlQuery q(db());
    const QString sql = QStringLiteral("insert into makecardrecord (%1) values (%2)")
                            .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (!ExecBound(q, sql, values)) {
        fail(QStringLiteral("RecordIssuedCard"), q);
        throw TCardRecordError(q.lastError().text());
    }
}

// Runs in the caller's transaction, if any; it opens none of its own, unlike ReleaseAndCancelCard.
bool CancelCardRecords(const QString &rom)
{
    return cancelRecords(rom);
}

bool ReleaseRoomsOfCard(const QString &rom)
{
    return inTransaction(QStringLiteral("ReleaseRoomsOfCard"), [&] { return releaseRooms(rom); });
}

bool ReleaseAndCancelCard(const QString &rom)
{
    return inTransaction(QStringLiteral("ReleaseAndCancelCard"), [&] { return releaseAndCancel(rom); });
}

// The room text is read as a number after trimming (" 12 " is 12); text that is no number matches
// no room and succeeds at once. Every serial in force for that room and holder is released and
// cancelled in one transaction, and the first failure stops the loop.
bool CancelHolderCards(const QString &room, const QString &holder)
{
    bool numeric = false;
    const int roomNumber = room.trimmed().toInt(&numeric);
    if (!numeric)
        return true;  // no room of that number, so no card of it
    return inTransaction(QStringLiteral("CancelHolderCards"), [&] {
        QSqlQuery q(db());
        if (!ExecBound(q,
                       QStringLiteral(
                           "select distinct rom from makecardrecord where room = ? and holder = ? and cardstatus = ?"),
                       {roomNumber, holder, CardStatus::InForce}))
            return fail(QStringLiteral("CancelHolderCards"), q);
        QStringList roms;
        while (q.next())
            roms << q.value(0).toString();
        // The serials are gathered and the read ended first, since releaseAndCancel runs its own
        // statements on the same connection.
        q.finish();
        for (const QString &rom : roms)
            if (!releaseAndCancel(rom))
                return false;
        return true;
    });
}

// Runs PrepareCardOnEncoder first, then sends a delete-user command to the locks held in
// PreparedCardLocks and reads the card again for the image the caller writes to. The decline and
// record-failure results become BlankCardStop values; an encoder status passes through unchanged.
TBlankCard PrepareBlankCard(QObject *receiver)
{
    TBlankCard blank;
    const int prepared = PrepareCardOnEncoder();
    if (prepared != PrepareResult::MayWrite) {
        blank.Status = prepared == PrepareResult::Declined        ? BlankCardStop::Declined
                       : prepared == PrepareResult::RecordsFailed ? BlankCardStop::RecordsFailed
                                                                  : prepared;
        return blank;
    }
    blank.OldCardLocks = PreparedCardLocks();
    SendCardCommand(LockControlMessage::DeleteUser, blank.OldCardLocks, receiver);

    const int16_t read = Encoder::ReadCard(blank.Card);
    if (read != KW_Done) {
        Language().MakeCardMsgBox(read);
        blank.Status = read;
        return blank;
    }
    // A serial that still has rows in force is refused, for instance a card of the rewritable type
    // whose rows are not a guest's, which PrepareCardOnEncoder lets through without erasing. The
    // message names the type's title, or its number when the title is empty.
    if (const int type = GetCardTypeOfCard(RomText(blank.Card)); type != 0) {
        const QString title = dm().GetCardTypeTitle(type);
        Prompt::instance().message(Language().GetValue(MsgCaption),
                                   Language().GetValue(MsgCardInForceAs) +
                                       (title.isEmpty() ? QString::number(type) : title) +
                                       Language().GetValue(MsgCancelItFirst),
                                   Prompt::Information, Prompt::Ok, Prompt::Ok);
        blank.Status = BlankCardStop::CardInForce;
        return blank;
    }
    blank.Status = KW_Done;
    return blank;
}

// One list for the whole process: PrepareCardOnEncoder fills it and PrepareBlankCard sends it the
// delete; each prepare that goes on to erase a card empties it first.
TTCPIPLockInfos &PreparedCardLocks()
{
    static TTCPIPLockInfos locks;
    return locks;
}

// Makes the card on the encoder reusable: a read failure is shown and returned; a card of the
// rewritable type whose rows are not a guest's is accepted untouched; otherwise a guest card's
// reuse is confirmed, the card's locks are collected, and its rows are released and cancelled in
// the same erase pipeline that clears the card.
int PrepareCardOnEncoder()
{
    TLock_Make card;
    const int16_t status = Encoder::ReadCard(card);
    if (status != KW_Done) {
        Language().MakeCardMsgBox(status);
        return status;
    }
    const QString rom = RomText(card);
    const int recordedType = GetCardTypeOfCard(rom);
    // Here the card is written over without erasing, and PreparedCardLocks is left as it was.
    if (recordedType != CardType::Guest && card.FlagBit[0] == CardType::Rewritable)
        return PrepareResult::MayWrite;

    // The oldest in-force row stands for the card; without one there are no rooms, no locks and
    // nothing to cancel, but the card is still cleared below.
    const std::unique_ptr<TGuestInfo> info = LoadGuestInfo(rom);
    const QList<int> rooms = info ? InForceRoomsOfCard(rom) : QList<int>();
    if (info && info->FCardType == CardType::Guest) {
        QStringList roomTexts;
        for (int r : rooms)
            roomTexts << QString::number(r);
        // The in-force rooms are listed in the question, e.g. "101,102"; a cancel leaves card and
        // rows as they were.
        const QString text =
            TxLanguage::FormatMessage(Language().GetValue(MsgReuseGuestCard), roomTexts.join(QLatin1Char(',')));
        if (!Prompt::instance().askOkCancel(Language().GetValue(MsgCaption), text))
            return PrepareResult::Declined;
    }

    // Emptied before the erase and filled only after it succeeded, so a failed erase leaves no
    // locks to delete.
    PreparedCardLocks().clear();
    TTCPIPLockInfos locks;
    // Collected before the cancellation, because NetworkLocksForCard finds the card's type through
    // its rows in force, which the erase pipeline cancels.
    if (info && LockSystemInfo.NetWorkLock == 1)
        locks = NetworkLocksForCard(rom, QString::number(info->FBuilding), info->FExplain);

    // The records are cancelled and kept only when the card could be cleared
    // too, so a card that stays readable never loses its records.
    CardEraseSteps erase;
    erase.Rom = rom;
    erase.Rooms = rooms;
    // Runs inside the pipeline's transaction while the rooms are held; without info there are no
    // rows, so nothing is cancelled.
    erase.Cancel = [&](QString *error) {
        if (!info || releaseAndCancel(rom))
            return true;
        *error = g_lastError;
        return false;
    };
    erase.Erase = [&] { return Encoder::ClearCardData(card); };
    const CardEraseOutcome erased = EraseCardThroughPipeline(erase);
    // NotRecorded covers a transaction that would not begin, a failed cancellation and a commit
    // that failed after a successful erase; in the last case the card is blank while its rows stay
    // in force.
    if (erased.Status == CardWriteStop::NotRecorded) {
        g_lastError = erased.Error;
        showError(erased.Error);
        return PrepareResult::RecordsFailed;
    }
    // An encoder failure leaves the transaction uncommitted, so the rows stay in force while the
    // card stays readable.
    if (erased.Status != KW_Done) {
        Language().MakeCardMsgBox(int16_t(erased.Status));
        return erased.Status;
    }

    PreparedCardLocks() = locks;
    // Only the first TRoomStateChange::Slots rooms go into the refresh message.
    if (info && !rooms.isEmpty()) {
        TRoomStateChange change;
        for (int i = 0; i < rooms.size() && i < TRoomStateChange::Slots; ++i)
            change.Rooms[size_t(i)] = rooms.at(i);
        PostMainWindowMessage(WindowMessage::RoomStateRefresh, QVariant::fromValue(change));
    }
    return PrepareResult::MayWrite;
}

// Guest keys in force for the room, task cards excluded; a failed query also gives 0.
int CountGuestCards(int room)
{
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select count(*) from makecardrecord where cardstatus = ? and cardtype = ? and room "
                                  "= ? and " NOT_TASK_CARD),
                   {CardStatus::InForce, int(CardType::Guest), room, TaskCardMark})) {
        fail(QStringLiteral("CountGuestCards"), q);
        return 0;
    }
    return q.next() ? q.value(0).toInt() : 0;
}

// Returns 0 when every non-zero room is under its room type's card quantity, -1 after a shown
// database failure, otherwise a positive count for the first room at its limit. E.g. cardqty 2
// with two guest keys in force gives 2 >= 2 and returns 2; cardqty 0 with no key gives 0 >= 0 and
// returns qMax(0, 1) = 1.
int CheckRoomCardLimit(const TCardRooms &rooms)
{
    const Dialect &d = dialect();
    for (int room : rooms) {
        if (room == 0)
            continue;
        QSqlQuery type(db());
        // The dialect names the room type's unlimited flag column; a true flag skips the count.
        if (!ExecBound(type,
                       QStringLiteral("select t.%1, t.cardqty from roominfo r join roomtype t on t.ID = r.roomtype "
                                      "where r.room = ?")
                           .arg(d.limitColumn()),
                       {room})) {
            fail(QStringLiteral("CheckRoomCardLimit"), type);
            showError(g_lastError);
            return -1;
        }
        if (!type.next())
            continue;  // a room without a room type has no limit to check
        const bool unlimited = type.value(0).toBool();
        const int allowed = type.value(1).toInt();
        if (unlimited)
            continue;
        QSqlQuery count(db());
        if (!ExecBound(
                count,
                QStringLiteral("select count(*) from makecardrecord where cardstatus = ? and cardtype = ? and room = ? "
                               "and " NOT_TASK_CARD),
                {CardStatus::InForce, int(CardType::Guest), room, TaskCardMark}) ||
            !count.next()) {
            fail(QStringLiteral("CheckRoomCardLimit"), count);
            showError(g_lastError);
            return -1;
        }
        const int cards = count.value(0).toInt();
        if (cards >= allowed) {
            Prompt::instance().message(
                Language().GetValue(MsgCaption),
                TxLanguage::FormatMessage(Language().GetValue(MsgRoomCardLimit), QString::number(room)),
                Prompt::Information, Prompt::Ok, Prompt::Ok);
            return qMax(cards, 1);
        }
    }
    return 0;
}

QString GetCardHolder(const TLock_Make &card)
{
    return GetCardHolder(RomText(card));
}

// A failed query ends the search at once with UnauthorizedCardHolder, without trying the second
// form; each form takes the holder of the oldest in-force row.
QString GetCardHolder(const QString &rom)
{
    // The card's own rom first; then the lock card number, the last six
    // digits of the serial, which is all a lock or a switch reports. Both
    // are index look-ups, whatever the number of cards in force.
    QList<QPair<QString, QString>> searches{{QStringLiteral("rom = ?"), rom}};
    // A serial shorter than the lock card number is looked up only whole.
    if (rom.size() >= Schema::LockCardNumberDigits)
        searches.append({Schema::lockCardNumberOf(dialect(), QStringLiteral("rom")) + QStringLiteral(" = ?"),
                         rom.right(Schema::LockCardNumberDigits)});
    for (const auto &[condition, value] : searches) {
        QSqlQuery q(db());
        if (!ExecBound(q,
                       QStringLiteral("select holder from makecardrecord where cardstatus = ? and ") + condition +
                           QStringLiteral(" order by ID") + dialect().firstRowOnly(),
                       {CardStatus::InForce, value})) {
            fail(QStringLiteral("GetCardHolder"), q);
            return UnauthorizedCardHolder;
        }
        if (q.next())
            return q.value(0).toString();
    }
    return UnauthorizedCardHolder;
}

std::unique_ptr<TGuestInfo> LoadGuestInfo(const TLock_Make &card)
{
    return LoadGuestInfo(RomText(card));
}

// Fills every field from the oldest in-force row of the serial; the later rows only add their room
// names. Returns null on a failed query or when the serial has no row in force.
std::unique_ptr<TGuestInfo> LoadGuestInfo(const QString &rom)
{
    QSqlQuery q(db());
    if (!ExecBound(
            q,
            QStringLiteral("select A.*, B.room_str as RoomName, B.building as RoomBuilding, B.floor as RoomFloor "
                           "from makecardrecord A left join roominfo B on A.room = B.room "
                           "where A.rom = ? and A.cardstatus = ? order by A.ID"),
            {rom, CardStatus::InForce})) {
        fail(QStringLiteral("LoadGuestInfo"), q);
        return nullptr;
    }
    if (!q.next())
        return nullptr;

    auto info = std::make_unique<TGuestInfo>();
    // Building and floor come from roominfo when the row names a room found there; otherwise, as
    // for scope cards, from the row's own columns.
    const bool hasRoom = !q.value(QStringLiteral("room")).isNull() && q.value(QStringLiteral("room")).toInt() != 0;
    info->FRoomNo = q.value(QStringLiteral("room")).toInt();
    info->FRom = q.value(QStringLiteral("rom")).toString();
    info->FCardType = q.value(QStringLiteral("cardtype")).toInt();
    info->FCardHolder = q.value(QStringLiteral("holder")).toString();
    info->FGuestCourse = q.value(QStringLiteral("guestcourse")).toString();
    info->FGuestID = q.value(QStringLiteral("GuestCode")).toString();
    if (hasRoom && !q.value(QStringLiteral("RoomBuilding")).isNull()) {
        info->FBuilding = q.value(QStringLiteral("RoomBuilding")).toInt();
        info->FFloor = q.value(QStringLiteral("RoomFloor")).toInt();
    } else {
        info->FBuilding = q.value(QStringLiteral("building")).toInt();
        info->FFloor = q.value(QStringLiteral("floor")).toInt();
    }
    info->FStartTime = Dialect::toDateTime(q.value(QStringLiteral("starttime")));
    info->FEndTime = Dialect::toDateTime(q.value(QStringLiteral("endtime")));
    info->FExplain = q.value(QStringLiteral("explain")).toString();
    info->FrOverride = q.value(QStringLiteral("override")).toBool();
    info->FrPassagemode = q.value(QStringLiteral("Passagemode")).toBool();
    // The Passagemode column fills both passage and password mode, the counterpart of
    // RecordIssuedCard storing rPasswordmode there; the deadbolt pair is filled the same way.
    info->FrPasswordmode = info->FrPassagemode;
    info->FrDeadboltoverride = q.value(QStringLiteral("Deadboltoverride")).toBool();
    info->FDeadbolt = info->FrDeadboltoverride;
    info->FCommondoors = q.value(QStringLiteral("CommonDoors")).toString();
    info->Ftimebegtable = Dialect::toDateTime(q.value(QStringLiteral("timebegintable")));
    info->Ftimeendtable = Dialect::toDateTime(q.value(QStringLiteral("timeendtable")));
    info->FMakeuser = q.value(QStringLiteral("makeuser")).toString();
    info->Fcardstatus = q.value(QStringLiteral("cardstatus")).toInt();
    info->FInputDateTime = Dialect::toDateTime(q.value(QStringLiteral("inputtime")));
    const QByteArray picture = q.value(QStringLiteral("Picture")).toByteArray();
    if (!picture.isEmpty())
        info->FPicture = picture;

    // A row whose room is not in roominfo adds an empty name, so rooms 101, an unknown one and 103
    // give "101,,103".
    QStringList names{q.value(QStringLiteral("RoomName")).toString()};
    while (q.next())
        names << q.value(QStringLiteral("RoomName")).toString();
    info->FRoomName = names.join(QLatin1Char(','));
    return info;
}

int GetCardTypeOfCard(const TLock_Make &card)
{
    return GetCardTypeOfCard(RomText(card));
}

// The type of the oldest in-force row; 0 both for a serial with no row in force and for a failed
// query, which callers such as PrepareBlankCard read as no records.
int GetCardTypeOfCard(const QString &rom)
{
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select cardtype from makecardrecord where rom = ? and cardstatus = ? order by ID") +
                       dialect().firstRowOnly(),
                   {rom, CardStatus::InForce})) {
        fail(QStringLiteral("GetCardTypeOfCard"), q);
        return 0;
    }
    return q.next() ? q.value(0).toInt() : 0;
}

bool IsGuestCard(const TLock_Make &card)
{
    return GetCardTypeOfCard(card) == CardType::Guest;
}

// Rooms of the in-force rows in ID order; rows with room 0 or none are skipped and do not count
// toward limit. E.g. rows 0, 101, 102, 103 with limit 2 give [101, 102].
QList<int> InForceRoomsOfCard(const QString &rom, int limit)
{
    QList<int> rooms;
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select room from makecardrecord where rom = ? and cardstatus = ? order by ID"),
                   {rom, CardStatus::InForce})) {
        fail(QStringLiteral("InForceRoomsOfCard"), q);
        return rooms;
    }
    while (q.next() && rooms.size() < limit)
        if (q.value(0).toInt() != 0)
            rooms << q.value(0).toInt();
    return rooms;
}

// Collects every in-force card that opens the room, as network-lock entries: the room's own rows,
// the scope cards whose list names its district, building or floor, and master, long-open and
// emergency cards, which are taken whatever their scope.
TTCPIPLockInfos CardsValidForRoom(int room)
{
    TTCPIPLockInfos out;
    // The scope cards name their floors, districts and buildings in Explain
    // as a comma-separated list, matched item by item as the deletes of
    // NetworkLocksForCard read it: district 1 is not in "11", and a floor is
    // named as the card shows it (127 is "G"), so the ground floor finds
    // "G,1,2" and floor 1 does not find 11.
    const QString inList = QStringLiteral("((',' || replace(upper(explain), ' ', '') || ',') like ?)");
    // The room's own cards and the cards that open it by their scope are
    // looked up apart, so each half can use its own index; an ORDER BY on
    // the union would make the engine walk the whole table instead, so the
    // entries are put in table order here.
    const QString columns = QStringLiteral("select ID, rom, room, starttime, endtime, deadboltoverride, cardtype "
                                           "from makecardrecord where (cardstatus = ?) and ");
    // The second half takes master, long-open and emergency cards as they are, district cards
    // whose list has the room's district and that are not packet cards, building cards with its
    // building, and floor cards with its floor whose building equals the room's. UNION also drops
    // a row found by both halves.
    const QString sql =
        columns + QStringLiteral("(room = ?) union ") + columns +
        QStringLiteral("(cardtype in (%1, %2, %3, %4, %6, %7)) and ((cardtype in (%1, %2, %3)) "
                       "or ((cardtype = %4) and %5 and ((guestcourse is null) or (guestcourse <> ?))) "
                       "or ((cardtype = %6) and %5) "
                       "or ((cardtype = %7) and %5 and ((select building from roominfo where room = ?) = building)))")
            .arg(int(CardType::Master))
            .arg(int(CardType::LongOpen))
            .arg(int(CardType::Emergency))
            .arg(int(CardType::District))
            .arg(inList)
            .arg(int(CardType::Building))
            .arg(int(CardType::Floor));

    QSqlQuery lock(db());
    if (!ExecBound(lock, QStringLiteral("select * from roominfo where room = ?"), {room})) {
        fail(QStringLiteral("CardsValidForRoom"), lock);
        return out;
    }
    const bool haveRoom = lock.next();
    // The pattern that finds one item in a list; a room that is not there is
    // in no list.
    const auto item = [&](const QString &name) {
        // With the room found, an explain " g, 1,2" becomes ",G,1,2," and the ground floor's
        // pattern "%,G,%" matches it; without the room the pattern "," matches no wrapped list,
        // which is always at least ",,".
        return haveRoom ? QStringLiteral("%,") + name + QStringLiteral(",%") : QStringLiteral(",");
    };
    const QString districtItem = item(QString::number(lock.value(QStringLiteral("district")).toInt()));
    const QString buildingItem = item(QString::number(lock.value(QStringLiteral("building")).toInt()));
    const QString floorItem = item(FloorName(lock.value(QStringLiteral("floor")).toInt()));

    QSqlQuery q(db());
    // A packet card is recorded with the district card's type and its packet
    // ID in Explain: the mark keeps it from passing for a district.
    if (!ExecBound(q, sql,
                   {CardStatus::InForce, room, CardStatus::InForce, districtItem, PacketCardMark, buildingItem,
                    floorItem, room})) {
        fail(QStringLiteral("CardsValidForRoom"), q);
        return out;
    }
    QVector<QPair<qlonglong, TNetworkLockInfo>> rows;
    while (q.next()) {
        TNetworkLockInfo e;
        // A room missing from roominfo still gets entries, with empty device fields.
        if (haveRoom) {
            e.DeviceType = lock.value(QStringLiteral("locktype")).toInt();
            e.IpAdder = lock.value(QStringLiteral("ipadder")).toString();
            e.Mac = lock.value(QStringLiteral("mac")).toString();
        }
        e.Room = room;
        e.CardNumber = CardNumberText(q.value(1).toString());
        e.BegDateTime = Dialect::toDateTime(q.value(3));
        e.EndDateTime = Dialect::toDateTime(q.value(4));
        e.DeadboltId = q.value(5).toBool() ? 1 : 0;
        e.UserCardType = q.value(6).toInt();
        e.CardType = NetworkLockUserCardType;
        e.DoorNumber = NetworkLockUserDoor;
        rows.append({q.value(0).toLongLong(), e});
    }
    // Puts the entries back in makecardrecord ID order, which the union leaves unspecified.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &row : rows)
        out.append(row.second);
    return out;
}

namespace {

// A packet card's record carries the district card's type; its Explain is a
// packet ID, not a list of districts.
bool isPacketCard(const QString &rom)
{
    // A failed count is taken as a packet card, so the district card is given no locks.
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = ? and "
                                  "cardtype = ? and guestcourse = ?"),
                   {rom, CardStatus::InForce, CardType::District, PacketCardMark}) ||
        !q.next()) {
        fail(QStringLiteral("NetworkLocksForCard"), q);
        return true;
    }
    return q.value(0).toInt() > 0;
}

}  // namespace

TTCPIPLockInfos NetworkLocksForCard(const QString &rom, const QString &building, const QString &explain)
{
    // The type comes from the serial's rows in force, which is why PrepareCardOnEncoder calls this
    // before it cancels them.
    const int type = GetCardTypeOfCard(rom);
    const QList<int> scope = ExplainNumbers(explain);
    const QString anyLock = QStringLiteral("(locktype <> %1)").arg(NoLock);

    // A card that opens every room reaches every lock that is not NoLock, whatever its type.
    if (OpensEveryRoom(type))
        return roomLocks(anyLock, {}, rom, type);

    switch (type) {
    case CardType::Guest: {
        QSqlQuery stays(db());
        if (!ExecBound(stays, QStringLiteral("select count(*) from guestinrecord where rom = ? and enoverride = ?"),
                       {rom, StayOpen}) ||
            !stays.next()) {
            fail(QStringLiteral("NetworkLocksForCard"), stays);
            return {};
        }
        // A guest key with open stays reaches the rooms of those stays, otherwise the rooms of its
        // in-force rows; only TcpLock locks are taken.
        const QString roomsOf =
            stays.value(0).toInt() > 0
                ? QStringLiteral("select room from guestinrecord where rom = ? and enoverride = ?")
                : QStringLiteral("select room from makecardrecord where rom = ? and cardstatus = ?");
        return roomLocks(QStringLiteral("(locktype = %1) and room in (%2)").arg(TcpLock).arg(roomsOf),
                         {rom, stays.value(0).toInt() > 0 ? StayOpen : CardStatus::InForce}, rom, type);
    }
    case CardType::Floor: {
        if (scope.isEmpty())
            return {};
        // The building text is trimmed and read as a number; text that is no number gives building
        // 0. E.g. building "2" and scope [3, 4] bind 2, 3, 4.
        QVariantList values{building.trimmed().toInt()};
        values += toVariants(scope);
        return roomLocks(anyLock +
                             QStringLiteral(" and (building = ?) and (floor in (%1))").arg(placeholders(scope.size())),
                         values, rom, type);
    }
    case CardType::District:
    case CardType::Building: {
        // A packet card's explain is a packet ID, not districts, so it reaches no lock.
        if (scope.isEmpty() || (type == CardType::District && isPacketCard(rom)))
            return {};
        const QString column = type == CardType::District ? QStringLiteral("district") : QStringLiteral("building");
        return roomLocks(anyLock + QStringLiteral(" and (%1 in (%2))").arg(column, placeholders(scope.size())),
                         toVariants(scope), rom, type);
    }
    default:
        return {};
    }
}

// A zero serial is never valid. A scope card whose oldest in-force row ends in the future is valid
// at any switch; any other card needs an in-force row ending in the future for a room whose
// roominfo row names this switch. A row without an end never counts.
bool IsCardValidAtSwitch(const QString &switchMac, const QString &rom)
{
    if (!RomIsNonZero(rom))
        return false;
    QSqlQuery first(db());
    if (!ExecBound(first,
                   QStringLiteral(
                       "select cardtype, endtime from makecardrecord where rom = ? and cardstatus = ? order by ID") +
                       dialect().firstRowOnly(),
                   {rom, CardStatus::InForce})) {
        fail(QStringLiteral("IsCardValidAtSwitch"), first);
        return false;
    }
    if (!first.next())
        return false;
    const QDateTime firstEnd = Dialect::toDateTime(first.value(1));
    if (IsScopeCard(first.value(0).toInt()) && firstEnd.isValid() && firstEnd > Clock::now())
        return true;

    QSqlQuery room(db());
    if (!ExecBound(room,
                   QStringLiteral("select endtime from makecardrecord where cardstatus = ? and rom = ? "
                                  "and room in (select room from roominfo where switchmac = ?)"),
                   {CardStatus::InForce, rom, switchMac})) {
        fail(QStringLiteral("IsCardValidAtSwitch"), room);
        return false;
    }
    while (room.next()) {
        const QDateTime end = Dialect::toDateTime(room.value(0));
        if (end.isValid() && end > Clock::now())
            return true;
    }
    return false;
}

namespace {

// Maps the non-zero words Room[0..6] through a roominfo column pair.
bool translateRooms(TLock_Make &card, const QString &from, const QString &to)
{
    // Does nothing unless UseRoomID is set. Each non-zero word of Room[0..6] is looked up and one
    // not found becomes 0; a failed query stops the loop with the words before it already
    // translated.
    if (!LockSystemInfo.UseRoomID)
        return true;
    for (int i = 0; i < RoomIdWords; ++i) {
        int16_t &word = card.Room[size_t(i)];
        if (word == 0)
            continue;
        QSqlQuery q(db());
        if (!ExecBound(q, QStringLiteral("select %1 from roominfo where %2 = ?").arg(to, from), {int(word)}))
            return fail(QStringLiteral("Room ID translation"), q);
        // A room (or ID) that no longer exists is dropped rather than
        // written as a number that means something else to the lock.
        word = q.next() ? int16_t(q.value(0).toInt()) : int16_t(0);
    }
    return true;
}

}  // namespace

// Room numbers to roominfo IDs, the form the card carries with UseRoomID.
bool RoomNumbersToIds(TLock_Make &card)
{
    return translateRooms(card, QStringLiteral("room"), QStringLiteral("ID"));
}

// The reverse: IDs on a card image back to room numbers.
bool RoomIdsToNumbers(TLock_Make &card)
{
    return translateRooms(card, QStringLiteral("ID"), QStringLiteral("room"));
}
