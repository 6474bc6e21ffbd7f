/*
 * Builds, reads and audits task cards on the encoder, and supplies the room lists and the kind and
 * day helpers their window uses. CreateMoreRoomCard checks what the setters left in the members,
 * reads the card lying on the encoder, fills the FFOneCardMoreRoom image and hands record, write
 * and undo steps to the card pipeline. recordTaskCard writes the rows that the pipeline's Record
 * step asks for. ReadMoreRoomCard and ReadOpenDoorRecord go the other way, turning card words back
 * into the members the getters expose. Room names come from RoomInfo through selectRooms, which
 * binds a set of rooms as a single JSON array parameter.
 */
#include "cards/Task.h"

#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/OpenDoorMessagePositions.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

// Indexed by the kind list's entry: entry 0 gives 2, entry 1 gives 11, entry 2 gives 4;
// TaskKindCode and TaskKindEntry translate both ways through this one table.
constexpr int KindCodes[] = {2, 11, 4};

// Six words per card time: year, month, day, hour, minute and a zero, so seconds are dropped;
// 14:37:59 is stored as 14:37.
void putTime(int16_t *words, const QDateTime &t)
{
    words[0] = int16_t(t.date().year());
    words[1] = int16_t(t.date().month());
    words[2] = int16_t(t.date().day());
    words[3] = int16_t(t.time().hour());
    words[4] = int16_t(t.time().minute());
    words[5] = 0;
}

// Date and hour:minute of five words; invalid for a date the card cannot mean.
QDateTime timeOf(const int16_t *w)
{
    // Reads only the first five words; in an opening record the sixth word is the door number, not
    // part of the time.
    const QDate d(w[0], w[1], w[2]);
    if (!d.isValid() || !QTime::isValid(w[3], w[4], 0))
        return {};
    return QDateTime(d, QTime(w[3], w[4]));
}

QString jsonInts(const QList<int> &values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    // Rooms 101 and 102 become the text [101,102], bound as one parameter into the dialect's set
    // placeholder.
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

bool selectRooms(const QString &where, const QList<int> &values, QVector<TMoreRoomItems> *rooms, QString *error)
{
    QSqlQuery q(dm().conn());
    q.setForwardOnly(true);
    // The where text is appended as given; an empty one selects every room, and ORDER BY Room
    // keeps the chooser sorted by number.
    if (!q.prepare(QStringLiteral("SELECT Room, room_str, Floor FROM RoomInfo") + where +
                   QStringLiteral(" ORDER BY Room"))) {
        *error = q.lastError().text();
        return false;
    }
    // Only a WHERE clause carries the set placeholder, so the bind is skipped when none is given.
    if (!where.isEmpty())
        q.addBindValue(jsonInts(values));
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        const int room = q.value(0).toInt();
        const QString name = q.value(1).toString();
        // A room without room_str is shown by its number; rows are appended, so whatever the
        // caller already put in rooms stays in front.
        rooms->append({name.isEmpty() ? QString::number(room) : name, room, q.value(2).toInt()});
    }
    return true;
}

// One in-force row per room of a task card, marked so that the look-ups of
// guests (card limits, stays, occupancy) do not take it for a guest's key.
bool recordTaskCard(const QString &rom, const TTask &task, QString *error)
{
    const Dialect &d = dm().dialect();
    // The dialect's date placeholder appears three times, for inputtime, starttime and endtime,
    // each bound through Dialect::dateValue.
    const QString sql =
        QStringLiteral(
            "insert into makecardrecord (rom, enoverride, holder, explain, cardtype, makeuser, inputtime, "
            "guestcourse, room, starttime, endtime, cardstatus) values (?, ?, ?, ?, ?, ?, %1, ?, ?, %1, %1, ?)")
            .arg(d.dateParam());
    const QVariant now = Dialect::dateValue(Clock::now());
    // With no operator name the holder reads "Task card" and makeuser is bound as NULL.
    const QString holder = LockSystemInfo.MakeUser.isEmpty() ? QStringLiteral("Task card") : LockSystemInfo.MakeUser;
    // One insert per room in the task's order; the first failing insert stops the loop and returns
    // its error with the "Task card: " prefix.
    for (int room : task.Rooms()) {
        QSqlQuery q(dm().conn());
        if (!ExecBound(q, sql,
                       {rom, 0, holder, QStringLiteral("Task card"), task.CardType(),
                        LockSystemInfo.MakeUser.isEmpty() ? QVariant() : QVariant(LockSystemInfo.MakeUser), now,
                        TaskCardMark, room, Dialect::dateValue(task.StartTime()), Dialect::dateValue(task.EndTime()),
                        CardStatus::InForce})) {
            *error = QStringLiteral("Task card: ") + q.lastError().text();
            return false;
        }
    }
    return true;
}

}  // namespace

int TaskKindCode(int entry)
{
    // An entry outside 0..2 falls back to the first code, so entry 5 gives 2.
    return entry >= 0 && entry < int(std::size(KindCodes)) ? KindCodes[entry] : KindCodes[0];
}

int TaskKindEntry(int code)
{
    const auto *it = std::find(std::begin(KindCodes), std::end(KindCodes), code);
    // Code 4 gives entry 2; a code missing from the table, such as 3, gives -1.
    return it == std::end(KindCodes) ? -1 : int(it - std::begin(KindCodes));
}

QDate TaskEndOfDays(const QDate &start, int days)
{
    // The inverse of TaskDaysBetween: a start plus 3 days gives a date whose TaskDaysBetween from
    // that start is 3; negative days go backwards.
    return start.addDays(days);
}

int TaskDaysBetween(const QDate &start, const QDate &end)
{
    return int(start.daysTo(end));
}

bool TaskRoomsToChoose(const QList<int> &chosen, QVector<TMoreRoomItems> *rooms, QString *error)
{
    // With nothing chosen there is no WHERE at all, so no empty set is ever bound.
    if (chosen.isEmpty())
        return selectRooms({}, {}, rooms, error);
    return selectRooms(QStringLiteral(" WHERE NOT (Room IN (%1))").arg(dm().dialect().intSetParam()), chosen, rooms,
                       error);
}

bool TaskRoomItems(const QList<int> &numbers, QVector<TMoreRoomItems> *rooms, QString *error)
{
    // Nothing is queried and rooms is left untouched for an empty list.
    if (numbers.isEmpty())
        return true;
    QVector<TMoreRoomItems> found;
    if (!selectRooms(QStringLiteral(" WHERE Room IN (%1)").arg(dm().dialect().intSetParam()), numbers, &found, error))
        return false;
    // Walks the caller's numbers rather than the query result, so the order given is kept and a
    // number listed twice shows twice; a missing room gets floor 0.
    for (int n : numbers) {
        const auto it =
            std::find_if(found.cbegin(), found.cend(), [n](const TMoreRoomItems &r) { return r.RoomNumber == n; });
        rooms->append(it != found.cend() ? *it : TMoreRoomItems{QString::number(n), n, 0});
    }
    return true;
}

bool AcceptTaskRooms(int chosen, Prompt &prompt)
{
    // Exactly MaxRooms is still accepted; one more shows the limit message.
    if (chosen <= TTask::MaxRooms)
        return true;
    prompt.warn(Language().GetValue(MsgCaption), Language().GetValue(MsgTaskCardRoomLimit));
    return false;
}

TTask::TTask()
{
    // Reserved once to the most records a card can report, so reading openings does not
    // reallocate.
    FOpenDoorRecord.reserve(MaxRecords);
}

int16_t TTask::CreateMoreRoomCard(Prompt &prompt)
{
    const QString caption = Language().GetValue(MsgCaption);
    // The checks run in this order and each returns KW_InvalidData before the encoder is read.
    if (FRoomNuber.isEmpty()) {
        prompt.warn(caption, Language().GetValue(MsgTaskCardNoRooms));
        return KW_InvalidData;
    }
    if (!AcceptTaskRooms(int(FRoomNuber.size()), prompt))
        return KW_InvalidData;
    if (!FStartTime.isValid() || !FEndTime.isValid() || FEndTime <= FStartTime) {
        prompt.warn(caption, Language().GetValue(MsgTaskCardEndBeforeStart));
        return KW_InvalidData;
    }
    // Card rooms are 16-bit words: a room of 0, a negative one or one above INT16_MAX could not be
    // written and is refused.
    const bool roomsFit =
        std::all_of(FRoomNuber.cbegin(), FRoomNuber.cend(), [](int r) { return r > 0 && r <= INT16_MAX; });
    if (!roomsFit) {
        prompt.warn(caption, Language().MakeCardText(KW_InvalidData));
        return KW_InvalidData;
    }
    // A task card opens every room it names: the check-in right, in the
    // operator's rooms.
    if (!OperatorMayWriteCard(QStringLiteral("checkin"), FRoomNuber))
        return KW_InvalidData;

    // The card on the encoder gives its serial; one whose records are still
    // in force is cancelled first, as every other card path asks.
    TOneCardMoreRoom lying{};
    // Any read status other than KW_Done is shown with its card text and returned unchanged.
    const int16_t read = Encoder::ReadS70Card(lying);
    if (read != KW_Done) {
        prompt.warn(caption, Language().MakeCardText(read));
        return read;
    }
    const QString rom = RomText(lying.Rom);
    // A non-zero type means the card still has rows in force; the operator is told its type title,
    // or the type number when no title exists.
    if (const int type = GetCardTypeOfCard(rom); type != 0) {
        const QString title = dm().GetCardTypeTitle(type);
        prompt.warn(caption, Language().GetValue(MsgCardInForceAs) + (title.isEmpty() ? QString::number(type) : title) +
                                 Language().GetValue(MsgCancelItFirst));
        return KW_InvalidData;
    }

    TOneCardMoreRoom &c = FFOneCardMoreRoom;
    // Reset first, so unused room words and everything not set below are zero.
    c = TOneCardMoreRoom{};
    putTime(c.StartTime, FStartTime);
    putTime(c.EndTime, FEndTime);
    // The records hold the times as the card holds them (to the minute).
    FStartTime = timeOf(c.StartTime);
    FEndTime = timeOf(c.EndTime);
    c.enOverride = 0;
    c.FlagBit[0] = int16_t(FCardType);
    c.FlagBit[1] = 0;
    // Bounded by AcceptTaskRooms above, so the index stays below MaxRooms.
    for (int i = 0; i < FRoomNuber.size(); ++i)
        c.Room[i] = int16_t(FRoomNuber[i]);

    // Recorded like every card that opens rooms, one row per room, before it
    // exists: a card that opens 224 rooms must be found and cancellable.
    CardWriteSteps steps;
    steps.Intent = {rom, FCardType, FRoomNuber, QStringLiteral("taskcard"), {}, {}};
    steps.Record = [&](qint64, QString *error) { return recordTaskCard(rom, *this, error); };
    steps.Write = [&] { return Encoder::MakeGuestS70Card(c); };
    steps.CarriesNothing = [&] {
        TOneCardMoreRoom back{};
        // Succeeds only while the same card still lies on the encoder; a swapped or unreadable
        // card is reported as not cleared.
        if (Encoder::ReadS70Card(back) != KW_Done || RomText(back.Rom) != rom)
            return false;
        // A zero kind word means the card carries no task, so there is nothing to erase.
        if (back.FlagBit[0] == 0)
            return true;
        // The erase image carries only the card's Rom.
        TLock_Make erase;
        std::copy(std::begin(back.Rom), std::end(back.Rom), erase.Rom.begin());
        return Encoder::ClearCardData(erase) == KW_Done;
    };
    const CardWriteOutcome outcome = WriteCardThroughPipeline(steps);
    // Nothing was written when the rows could not be recorded, so only the database error is
    // shown.
    if (outcome.Status == CardWriteStop::NotRecorded) {
        prompt.error(caption, Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + outcome.Error);
        return KW_InvalidData;
    }
    const int16_t r = int16_t(outcome.Status);
    if (r == KW_Done) {
        FCardNumber = RomText(c.Rom);
        prompt.inform(caption, Language().MakeCardText(r));
    } else {
        // The database error is added only when the pipeline did not take the card back and left
        // error text.
        if (!outcome.TakenBack && !outcome.Error.isEmpty())
            prompt.error(caption, Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + outcome.Error);
        prompt.warn(caption, Language().MakeCardText(r));
    }
    return r;
}

int16_t TTask::ReadMoreRoomCard()
{
    // Reads into a local image, so on failure every member keeps its earlier value.
    TOneCardMoreRoom c{};
    const int16_t r = Encoder::ReadS70Card(c);
    if (r != KW_Done)
        return r;
    FFOneCardMoreRoom = c;
    FCardNumber = RomText(c.Rom);
    FCardType = c.FlagBit[0];
    FStartTime = timeOf(c.StartTime);
    FEndTime = timeOf(c.EndTime);
    FRoomNuber.clear();
    // Room words of 0 or below are empty slots and are skipped.
    for (int16_t room : c.Room)
        if (room > 0)
            FRoomNuber.append(room);
    return r;
}

int16_t TTask::ReadOpenDoorRecord()
{
    std::array<int16_t, Keywright::RomWords> serial{};
    int16_t count = 0;
    // The record buffer is allocated on the heap and zero-filled before the read.
    auto records = std::make_unique<Encoder::TS70Records>();
    records->fill(0);
    const int16_t r = Encoder::ReadS70StaffRecordCard(serial, count, *records);
    // Cleared before the status is checked, so a failed read leaves no openings and zero counts.
    FOpenDoorRecord.clear();
    FRecordCount = 0;
    FLeftOut = 0;
    if (r != KW_Done)
        return r;
    FCardNumber = RomText(serial.data());
    // The count comes from the card: a damaged one must not send the reading
    // past the buffer.
    const int n = std::clamp(int(count), 0, MaxRecords);
    // For example a count of 3 with one record in month 0 gives two openings, FLeftOut 1 and
    // FRecordCount 2.
    for (int i = 0; i < n; ++i) {
        // Each record takes S70RecordWords words: five time words, then the door number in w[5].
        const int16_t *w = records->data() + i * Keywright::S70RecordWords;
        const QDateTime t = timeOf(w);
        if (!t.isValid()) {
            ++FLeftOut;
            continue;
        }
        FOpenDoorRecord.append({t, w[5]});
    }
    FRecordCount = int(FOpenDoorRecord.size());
    return r;
}
