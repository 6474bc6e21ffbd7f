/*
 * Keeps packets, which are numbered and named sets of rooms held in packet_info with their rooms
 * in packet_rooms, and issues the guest-type card that opens a packet's rooms. The read functions
 * clear their outputs and error text first, so a miss with an empty error means the row is simply
 * absent, not that the database failed. Changes show their own messages and return false or a
 * TPacketRoomAdd value. Those that take several statements run in a CardRecordTransaction and
 * commit only after every statement succeeded. MakePacketCard validates the request, loads the
 * packet and its rooms, reads a blank card and writes it through WriteRecordedCard, recording it
 * as a marked district-type row.
 */
#include "functioncards/PacketCards.h"

#include "cards/CardIntent.h"
#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/MifareSectors.h"
#include "core/Clock.h"
#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/BackupPacketMessages.h"
#include "functioncards/FailSafeCards.h"
#include "functioncards/FunctionCardMessages.h"
#include "functioncards/FunctionCardRecording.h"
#include "functioncards/FunctionCardSupport.h"
#include "functioncards/FunctionCards.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace FunctionCardSupport;

namespace {

// Every failed change is reported the same way: the "packet not changed" text followed by the
// database or transaction error.
void showChangeError(const QString &error)
{
    Prompt::instance().error(msg(MsgCaption), msg(MsgPacketNotChanged) + QLatin1Char(' ') + error);
}

// Reads the columns by position, so the column order of PacketColumns and these indices must
// change together.
TPacketInfo packetOfRow(const QSqlQuery &q)
{
    TPacketInfo p;
    p.packet_info_id = q.value(0).toInt();
    p.packet_id = q.value(1).toInt();
    p.packet_name = q.value(2).toString();
    p.Remarks = q.value(3).toString();
    return p;
}

// The trailing space lets a where or order clause be appended directly.
const QString PacketColumns =
    QStringLiteral("select packet_info_id, packet_id, packet_name, remarks from packet_info ");

// Returns the row with the lowest packet_info_id when several match, for example two rows sharing
// one packet_id. A nullopt with an empty error means no such row; with error text it means the
// query failed.
std::optional<TPacketInfo> onePacket(const QString &where, int value, QString *error)
{
    error->clear();
    QSqlQuery q(db());
    if (!ExecBound(q, PacketColumns + where + QStringLiteral(" order by packet_info_id"), {value})) {
        *error = dbFailure(QStringLiteral("Packets"), q);
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return packetOfRow(q);
}

}  // namespace

bool ReadPackets(QVector<TPacketInfo> *packets, QString *error)
{
    packets->clear();
    error->clear();
    QSqlQuery q(db());
    // packet_info_id breaks ties between packets that share a packet_id, so the order is stable.
    if (!ExecBound(q, PacketColumns + QStringLiteral("order by packet_id, packet_info_id"))) {
        *error = dbFailure(QStringLiteral("Packets"), q);
        return false;
    }
    while (q.next())
        packets->append(packetOfRow(q));
    return true;
}

std::optional<TPacketInfo> PacketOfInfoId(int packetInfoId, QString *error)
{
    return onePacket(QStringLiteral("where packet_info_id = ?"), packetInfoId, error);
}

std::optional<TPacketInfo> PacketOfId(int packetId, QString *error)
{
    return onePacket(QStringLiteral("where packet_id = ?"), packetId, error);
}

bool ReadPacketRooms(int packetInfoId, QList<int> *rooms, QString *error)
{
    rooms->clear();
    error->clear();
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select room from packet_rooms where packet_info_id = ? order by room"),
                   {packetInfoId})) {
        *error = dbFailure(QStringLiteral("Packet rooms"), q);
        return false;
    }
    while (q.next())
        rooms->append(q.value(0).toInt());
    return true;
}

bool SavePacket(TPacketInfo *p)
{
    p->packet_name = p->packet_name.trimmed();
    p->Remarks = p->Remarks.trimmed();
    // The ID must lie in 1..PacketIdMax, and both texts are checked after trimming.
    if (p->packet_id < 1 || p->packet_id > PacketIdMax) {
        info(TxLanguage::FormatMessage(msg(MsgPacketIdInvalid), QString::number(PacketIdMax)));
        return false;
    }
    if (p->packet_name.size() > PacketTextWidth || p->Remarks.size() > PacketTextWidth) {
        info(TxLanguage::FormatMessage(msg(MsgPacketTextTooLong), QString::number(PacketTextWidth)));
        return false;
    }
    QSqlQuery q(db());
    // A packet_info_id of 0 marks a packet not yet stored. It is inserted, and its new ID is read
    // back as the largest packet_info_id within the same transaction. p gets that ID only after
    // the commit, so on failure it stays 0 and a later save inserts again.
    if (p->packet_info_id == 0) {
        CardRecordTransaction t(CardRecordTransaction::HoldWrites);
        if (!t.ok()) {
            showChangeError(LastCardRecordError());
            return false;
        }
        if (!ExecBound(q, QStringLiteral("insert into packet_info (packet_id, packet_name, remarks) values (?, ?, ?)"),
                       {p->packet_id, p->packet_name, p->Remarks})) {
            showChangeError(dbFailure(QStringLiteral("Save packet"), q));
            return false;
        }
        QSqlQuery id(db());
        if (!ExecBound(id, QStringLiteral("select max(packet_info_id) from packet_info")) || !id.next()) {
            showChangeError(dbFailure(QStringLiteral("Save packet"), id));
            return false;
        }
        const int newId = id.value(0).toInt();
        id.finish();
        if (!t.commit()) {
            showChangeError(db().lastError().text());
            return false;
        }
        p->packet_info_id = newId;
        return true;
    }
    if (!ExecBound(q,
                   QStringLiteral("update packet_info set packet_id = ?, packet_name = ?, remarks = ? where "
                                  "packet_info_id = ?"),
                   {p->packet_id, p->packet_name, p->Remarks, p->packet_info_id})) {
        showChangeError(dbFailure(QStringLiteral("Save packet"), q));
        return false;
    }
    return true;
}

bool DeletePacket(int packetInfoId)
{
    // A packet without its rooms, or rooms without their packet, would be
    // half a deletion: both go together or neither does.
    CardRecordTransaction t;
    if (!t.ok()) {
        showChangeError(LastCardRecordError());
        return false;
    }
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("delete from packet_rooms where packet_info_id = ?"), {packetInfoId}) ||
        !ExecBound(q, QStringLiteral("delete from packet_info where packet_info_id = ?"), {packetInfoId})) {
        showChangeError(dbFailure(QStringLiteral("Delete packet"), q));
        return false;
    }
    if (!t.commit()) {
        showChangeError(db().lastError().text());
        return false;
    }
    return true;
}

TPacketRoomAdd AddPacketRoom(int packetInfoId, int room)
{
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok()) {
        showChangeError(LastCardRecordError());
        return TPacketRoomAdd::Failed;
    }
    QSqlQuery q(db());
    // One query gives both the room count of the packet and how many of its rows equal the room.
    if (!ExecBound(q,
                   QStringLiteral("select count(*), sum(case when room = ? then 1 else 0 end) from packet_rooms "
                                  "where packet_info_id = ?"),
                   {room, packetInfoId}) ||
        !q.next()) {
        showChangeError(dbFailure(QStringLiteral("Packet rooms"), q));
        return TPacketRoomAdd::Failed;
    }
    const int count = q.value(0).toInt();
    const bool held = q.value(1).toInt() > 0;
    q.finish();
    // The duplicate test comes before the size test, so a full packet that already holds the room
    // reports Duplicate, not Full.
    if (held) {
        info(TxLanguage::FormatMessage(msg(MsgRoomInPacket), QString::number(room)));
        return TPacketRoomAdd::Duplicate;
    }
    if (count >= PacketRoomsMax) {
        info(msg(MsgPacketFull));
        return TPacketRoomAdd::Full;
    }
    TCheckInRoom found;
    QString error;
    // The card holds each room in one signed word.
    if (room <= 0 || room > INT16_MAX || !LookupCheckInRoom(room, &found, &error)) {
        // An empty error after a failed lookup means the room does not exist (NoRoom), and so does
        // a room outside 1..INT16_MAX, which never reaches the lookup. Any error text means the
        // lookup failed (Failed).
        if (!error.isEmpty())
            showChangeError(error);
        else
            info(msg(MsgRoomMissing));
        return error.isEmpty() ? TPacketRoomAdd::NoRoom : TPacketRoomAdd::Failed;
    }
    if (!ExecBound(q, QStringLiteral("insert into packet_rooms (packet_info_id, room) values (?, ?)"),
                   {packetInfoId, room})) {
        showChangeError(dbFailure(QStringLiteral("Packet rooms"), q));
        return TPacketRoomAdd::Failed;
    }
    if (!t.commit()) {
        showChangeError(db().lastError().text());
        return TPacketRoomAdd::Failed;
    }
    return TPacketRoomAdd::Added;
}

bool RemovePacketRoom(int packetInfoId, int room)
{
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("delete from packet_rooms where packet_info_id = ? and room = ?"),
                   {packetInfoId, room})) {
        showChangeError(dbFailure(QStringLiteral("Packet rooms"), q));
        return false;
    }
    // Returns false both when the delete failed, which is shown, and when the packet held no such
    // room, which is silent.
    return q.numRowsAffected() > 0;
}

int SearchPacket(const QVector<TPacketInfo> &packets, const QString &id, const QString &name)
{
    const QString wantedId = id.trimmed();
    const QString wantedName = name.trimmed();
    // -1 means nothing was searched: both fields are blank, or the list has at most one packet.
    if ((wantedId.isEmpty() && wantedName.isEmpty()) || packets.size() <= 1)
        return -1;
    for (int i = 0; i < packets.size(); ++i) {
        const TPacketInfo &p = packets.at(i);
        // The ID is compared as decimal text, so "7" finds packet 7 but "07" does not. The name
        // must match exactly after both sides are trimmed.
        if ((!wantedId.isEmpty() && QString::number(p.packet_id) == wantedId) ||
            (!wantedName.isEmpty() && p.packet_name.trimmed() == wantedName))
            return i;
    }
    // After the message, index 0 is returned, the same value as a match on the first packet.
    info(msg(MsgNoPacketMatches));
    return 0;
}

TPacketCardDefaults PacketCardDefaults()
{
    const TCheckInDefaults d = CheckInDefaults();
    return {d.CheckIn, d.CheckOut};
}

TLock_Make PacketCardImage(const TPacketCardRequest &r, const QList<int> &rooms)
{
    TLock_Make m = OptionCardImage(CardType::Guest, r.Start, r.End, r.Override, r.Passage, r.Deadbolt);
    for (int i = 0; i < rooms.size() && i < PacketRoomsMax; ++i) {
        // The first PacketFirstRoomWords rooms fill Room[0] onward, and the rest continue at
        // CardRoom::ExtraGuestRooms. The room at position PacketFirstRoomWords + 1 goes to word
        // ExtraGuestRooms + 1. Rooms beyond PacketRoomsMax are dropped.
        const int word = i < PacketFirstRoomWords ? i : CardRoom::ExtraGuestRooms + i - PacketFirstRoomWords;
        m.Room[size_t(word)] = int16_t(rooms.at(i));
    }
    PutCommonDoors(m, r.AutoCommonDoors, r.CommonDoors);
    return m;
}

TPacketCardResult MakePacketCard(const TPacketCardRequest &r, QObject *receiver)
{
    TPacketCardResult result;
    // The end must be strictly after the start; equal times are refused.
    if (!r.Start.isValid() || !r.End.isValid() || r.End <= r.Start) {
        info(msg(MsgValidityEndNotAfterStart));
        result.Status = FunctionCardStop::InvalidInput;
        return result;
    }
    QString error;
    const std::optional<TPacketInfo> packet = PacketOfInfoId(r.PacketInfoID, &error);
    QList<int> rooms;
    // A failed packet read and a failed room read both leave text in error. A packet that simply
    // does not exist leaves it empty and ends below as NoRooms.
    if (packet && !ReadPacketRooms(packet->packet_info_id, &rooms, &error))
        rooms.clear();
    if (!error.isEmpty()) {
        Prompt::instance().error(msg(MsgCaption), error);
        result.Status = FunctionCardStop::NotRecorded;
        return result;
    }
    if (!packet || rooms.isEmpty()) {
        info(msg(MsgPacketHasNoRooms));
        result.Status = BackupCardStop::NoRooms;
        return result;
    }
    if (!OperatorMayWriteCard(QStringLiteral("PacketCard"), rooms)) {
        result.Status = FunctionCardStop::NoPermission;
        return result;
    }
    // Only the first room is looked up: it is the room later handed to WriteLiftAndDisplay.
    TCheckInRoom first;
    if (!LookupCheckInRoom(rooms.first(), &first, &error)) {
        if (!error.isEmpty())
            Prompt::instance().error(msg(MsgCaption), error);
        else
            info(msg(MsgRoomMissing));
        result.Status = BackupCardStop::RoomMissing;
        return result;
    }

    TLock_Make card;
    // Any status other than KW_Done from reading the encoder card is returned unchanged as the
    // result.
    if ((result.Status = ReadBlankCardForWriting(&card, receiver)) != KW_Done)
        return result;

    TLock_Make image = PacketCardImage(r, rooms);
    // The image takes the serial of the card on the encoder, so the record and the written card
    // name the same card.
    image.Rom = card.Rom;
    const QString rom = RomText(card);
    const QString name = packet->packet_name.trimmed();

    // The record: a district-type row named by the packet, its ID in the
    // first room word and in Explain, the daily window of the pickers, and
    // the mark that tells district look-ups it is no district card. A packet
    // without a name is recorded too, under its ID, so that its card can be
    // found and cancelled.
    TLock_Make recorded = image;
    recorded.FlagBit[0] = CardType::District;
    recorded.Room[0] = int16_t(packet->packet_id);
    // The daily window is taken from the times of day of the validity: a start of 14:30 and an end
    // of 12:00 give {14, 30, 12, 0}.
    recorded.TimeWindow = {int16_t(r.Start.time().hour()), int16_t(r.Start.time().minute()),
                           int16_t(r.End.time().hour()), int16_t(r.End.time().minute())};
    recorded.GuestCourse = PacketCardMark;
    result.Explain = QString::number(packet->packet_id);
    // An unnamed packet with ID 12 is recorded with holder "12". The holder is cut to HolderWidth
    // characters.
    result.Holder = (name.isEmpty() ? result.Explain : name).left(HolderWidth);

    TLock_Make written = image;
    // The database gets the district-type recorded image with the holder and Explain. The lambda
    // writes the guest image to the encoder and then the lift data and display, using the first
    // room.
    const int status = WriteRecordedCard(
        recorded, result.Holder, result.Explain, 0, PacketCardOperation, card, image,
        [&] { return WriteLiftAndDisplay(Encoder::MakeGuestCard(written), first, image, r.Lift, name); },
        QStringLiteral("Packet card"));
    if (status != KW_Done) {
        result.Status = status;
        return result;
    }
    result.Status = KW_Done;
    // Card returns the image that was written, not the district-type image that was recorded.
    result.Card = image;
    result.Rom = rom;
    Language().MakeCardMsgBox(KW_Done);
    return result;
}
