#include "cards/CardCopies.h"

#include "cards/CardIntent.h"
#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/GuestCheckIn.h"
#include "core/Clock.h"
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

const QString CopyExplainPrefix = QStringLiteral("Copy of ");
// GuestID of a stay whose guest gave no identity number.
const QString EmptyGuestID = QStringLiteral("Empty");

QSqlDatabase db()
{
    return dm().conn();
}

void showError(const QString &text)
{
    Prompt::instance().error(Language().GetValue(MsgCaption), text);
}

void inform(const QString &text)
{
    Prompt::instance().message(Language().GetValue(MsgCaption), text, Prompt::Information, Prompt::Ok, Prompt::Ok);
}

bool fail(QString *error, const QSqlQuery &q)
{
    *error = q.lastError().text();
    return false;
}

// Whether the stay is still open; false with *error when the database refused.
bool stayOpen(qint64 stayID, bool *open, QString *error)
{
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select count(*) from guestinrecord where ID = ? and "
                                  "(enoverride = ? or enoverride is null) and leavetime is null"),
                   {stayID, StayOpen}) ||
        !q.next())
        return fail(error, q);
    *open = q.value(0).toInt() > 0;
    return true;
}

// Records the copy and its journal row while the room is held. KW_Done,
// CopyStop::NoOpenStay, CopyStop::RoomFull or CopyStop::NotRecorded.
int recordCopy(const TOpenStayLine &stay, const TLock_Make &card, qint64 *intentID, QString *error)
{
    if (!EnsureCardIntentTable(error))
        return CopyStop::NotRecorded;
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok() || !HoldRooms({stay.Room})) {
        *error = LastCardRecordError();
        return CopyStop::NotRecorded;
    }
    bool open = false;
    if (!stayOpen(stay.StayID, &open, error))
        return CopyStop::NotRecorded;
    if (!open)
        return CopyStop::NoOpenStay;
    TCardRooms rooms{};
    rooms[0] = stay.Room;
    const int full = CheckRoomCardLimit(rooms);
    if (full > 0)
        return CopyStop::RoomFull;
    if (full < 0) {
        *error = LastCardRecordError();
        return CopyStop::NotRecorded;
    }
    try {
        RecordIssuedCard(card, stay.GuestName, CopyExplain(stay.Rom), stay.Room);
    } catch (const TCardRecordError &e) {
        *error = e.message();
        return CopyStop::NotRecorded;
    }
    *intentID = RecordCardIntent({RomText(card), CardType::Guest, {stay.Room}, QStringLiteral("copy")}, error);
    if (*intentID < 0)
        return CopyStop::NotRecorded;
    if (!t.commit()) {
        *error = db().lastError().text();
        return CopyStop::NotRecorded;
    }
    return KW_Done;
}

bool undoCopy(const QString &rom, qint64 intentID, QString *error)
{
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok()) {
        *error = LastCardRecordError();
        return false;
    }
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("delete from makecardrecord where rom = ? and cardstatus = ?"),
                   {rom, CardStatus::InForce}))
        return fail(error, q);
    if (!ForgetCardIntent(intentID, error))
        return false;
    return t.commit();
}

}  // namespace

bool OpenStayLines(int room, QVector<TOpenStayLine> *lines, QString *error)
{
    lines->clear();
    QString sql = QStringLiteral(
        "select g.ID, i.room, i.building, i.floor, t.price, t.title, s.state_title, g.rom, g.guestname, g.guestid, "
        "g.guestintime, g.guestleavetime, g.inputuser, g.inputtime "
        "from guestinrecord g join roominfo i on i.room = g.room "
        "left join roomtype t on t.ID = i.roomtype left join roomstatetype s on s.ID = i.roomstate "
        "where (g.enoverride = ? or g.enoverride is null) and g.leavetime is null");
    QVariantList values{StayOpen};
    if (room > 0) {
        sql += QStringLiteral(" and i.room = ?");
        values << room;
    }
    sql += QStringLiteral(" order by i.building, i.floor, i.room, g.ID");
    QSqlQuery q(db());
    if (!ExecBound(q, sql, values))
        return fail(error, q);
    while (q.next()) {
        TOpenStayLine l;
        l.StayID = q.value(0).toLongLong();
        l.Room = q.value(1).toInt();
        l.Building = q.value(2).toInt();
        l.Floor = q.value(3).toInt();
        l.Price = q.value(4).toString();
        l.RoomTypeTitle = q.value(5).toString();
        l.RoomState = q.value(6).toString();
        l.Rom = q.value(7).toString();
        l.GuestName = q.value(8).toString();
        l.GuestID = q.value(9).toString();
        l.GuestInTime = Dialect::toDateTime(q.value(10));
        l.GuestLeaveTime = Dialect::toDateTime(q.value(11));
        l.InputUser = q.value(12).toString();
        l.InputTime = Dialect::toDateTime(q.value(13));
        lines->append(l);
    }
    return true;
}

QString CopyExplain(const QString &originalRom)
{
    return CopyExplainPrefix + originalRom;
}

TCopyResult MakeCopyCard(const TOpenStayLine &stay, bool applyOverride, QObject *receiver)
{
    TCopyResult result;
    QString error;
    bool open = false;
    if (!stayOpen(stay.StayID, &open, &error)) {
        showError(error);
        result.Status = CopyStop::NotRecorded;
        return result;
    }
    if (!open) {
        inform(Language().GetValue(MsgNoOpenStay).replace(QStringLiteral("%s"), QString::number(stay.Room)));
        result.Status = CopyStop::NoOpenStay;
        return result;
    }
    TCardRooms limitRooms{};
    limitRooms[0] = stay.Room;
    if (CheckRoomCardLimit(limitRooms) != 0) {
        result.Status = CopyStop::RoomFull;
        return result;
    }

    const TBlankCard blank = PrepareBlankCard(receiver);
    result.OldCardLocks = blank.OldCardLocks;
    if (blank.Status != KW_Done) {
        result.Status = blank.Status == BlankCardStop::Declined        ? CopyStop::Declined
                        : blank.Status == BlankCardStop::RecordsFailed ? CopyStop::NotRecorded
                        : blank.Status == BlankCardStop::CardInForce   ? CopyStop::CardInForce
                                                                       : blank.Status;
        return result;
    }
    const TLock_Make &card = blank.Card;
    const QString rom = RomText(card);

    TLock_Make image;
    image.Rom = card.Rom;
    image.StartTime = ToEncoderDateTime(stay.GuestInTime);
    image.EndTime = ToEncoderDateTime(stay.GuestLeaveTime);
    image.enOverride = applyOverride ? 0 : 1;
    image.rOverride = applyOverride ? 1 : 0;
    image.Room[0] = int16_t(stay.Room);
    image.FlagBit[0] = CardType::Guest;
    if (stay.GuestID != EmptyGuestID)
        image.GuestCode = stay.GuestID.trimmed();
    TLock_Make written = image;
    if (!RoomNumbersToIds(written)) {
        showError(LastCardRecordError());
        result.Status = CopyStop::NotRecorded;
        return result;
    }

    qint64 intentID = -1;
    const int recorded = recordCopy(stay, image, &intentID, &error);
    if (recorded != KW_Done) {
        if (recorded == CopyStop::NotRecorded) {
            DebugLog().SaveError(QStringLiteral("Copy not recorded: ") + error);
            showError(Language().GetValue(MsgCardNotRecorded) + QLatin1Char(' ') + error);
        } else if (recorded == CopyStop::NoOpenStay) {
            inform(Language().GetValue(MsgNoOpenStay).replace(QStringLiteral("%s"), QString::number(stay.Room)));
        }
        result.Status = recorded;
        return result;
    }

    const int16_t status = Encoder::MakeGuestCard(written);
    if (status != KW_Done) {
        // Only a card known to be blank loses its record; one that may open
        // the room keeps it, so that it can be checked out.
        TLock_Make back;
        const int16_t again = Encoder::ReadCard(back);
        const bool blank = again == KW_Done && RomText(back) == rom && back.FlagBit[0] == 0;
        if (blank) {
            if (!undoCopy(rom, intentID, &error))
                DebugLog().SaveError(QStringLiteral("Copy not taken back: ") + error);
        } else {
            DebugLog().SaveError(QStringLiteral("Copy %1 may be written; its record stays in force").arg(rom));
            ForgetCardIntent(intentID, &error);
        }
        Language().MakeCardMsgBox(status);
        result.Status = status;
        return result;
    }
    if (!ForgetCardIntent(intentID, &error))
        DebugLog().SaveError(QStringLiteral("Copy journal: ") + error);
    result.Status = KW_Done;
    result.Rom = rom;

    if (LockSystemInfo.NetWorkLock == 1) {
        result.NetworkedRooms = NetworkLocksForCard(rom, QString::number(stay.Building), CopyExplain(stay.Rom));
        for (TNetworkLockInfo &e : result.NetworkedRooms) {
            e.BegDateTime = stay.GuestInTime;
            e.EndDateTime = stay.GuestLeaveTime;
        }
    }
    if (result.NetworkedRooms.isEmpty())
        Language().MakeCardMsgBox(KW_Done);
    else
        SendCardCommand(LockControlMessage::AdderUser, result.NetworkedRooms, receiver);
    return result;
}

bool CancelCopiesOfCard(const QString &originalRom, TTCPIPLockInfos *locks, QString *error)
{
    locks->clear();
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select distinct rom, building from makecardrecord where explain = ? and "
                                  "cardstatus = ? and cardtype = ?"),
                   {CopyExplain(originalRom), CardStatus::InForce, int(CardType::Guest)}))
        return fail(error, q);
    QList<QPair<QString, QString>> copies;
    while (q.next())
        copies.append({q.value(0).toString(), q.value(1).toString()});
    q.finish();
    CardRecordTransaction t;
    if (!t.ok()) {
        *error = LastCardRecordError();
        return false;
    }
    for (const auto &copy : std::as_const(copies)) {
        if (LockSystemInfo.NetWorkLock == 1)
            *locks += NetworkLocksForCard(copy.first, copy.second, CopyExplain(originalRom));
        if (!CancelCardRecords(copy.first)) {
            *error = LastCardRecordError();
            return false;
        }
    }
    if (!t.commit()) {
        *error = db().lastError().text();
        return false;
    }
    return true;
}
