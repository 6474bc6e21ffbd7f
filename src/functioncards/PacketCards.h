#pragma once

#include "cards/GuestCheckIn.h"
#include "cards/LockMake.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>
#include <optional>

// Packets (a named group of rooms, tables Packet_Info and Packet_Rooms) and
// the packet card, one guest card that opens every room of a packet. What
// the packet dialogs decide, without the dialogs; questions and messages go
// through the prompt service.

// A packet holds at most this many rooms: four in the card's first room
// words, the rest from word 16 on.
inline constexpr int PacketRoomsMax = 76;
inline constexpr int PacketFirstRoomWords = 4;
// Width of the packet's text columns.
inline constexpr int PacketTextWidth = 255;
// The packet ID is written into one signed word of the record's image.
inline constexpr int PacketIdMax = 32767;
// Operation of the card journal's rows of packet cards.
inline const QString PacketCardOperation = QStringLiteral("packetcard");

struct TPacketInfo
{
    int packet_info_id = 0;  // 0: not saved yet
    int packet_id = 0;
    QString packet_name;
    QString Remarks;
};

// Every packet, by packet_id.
bool ReadPackets(QVector<TPacketInfo> *packets, QString *error);
std::optional<TPacketInfo> PacketOfInfoId(int packetInfoId, QString *error);
// The first packet (by packet_info_id) with that packet_id.
std::optional<TPacketInfo> PacketOfId(int packetId, QString *error);
// The packet's rooms, ascending.
bool ReadPacketRooms(int packetInfoId, QList<int> *rooms, QString *error);

// Saves a packet (inserts it when packet_info_id is 0 and fills that in).
// A packet_id outside 1..32767 (224) or a text longer than its column (225)
// is refused with its message; a database error is shown. True when saved.
bool SavePacket(TPacketInfo *packet);
// Deletes the packet and its rooms in one transaction; an error is shown.
bool DeletePacket(int packetInfoId);

// What adding a room did.
enum class TPacketRoomAdd { Added, Full, Duplicate, NoRoom, Failed };
// Adds a room unless the packet is full (144) or holds it already (145, the
// room in place of %s); a room that is not in roominfo is refused with 142.
// Count, check and insert run under the write lock, so two desks cannot
// fill a packet past its limit.
TPacketRoomAdd AddPacketRoom(int packetInfoId, int room);
// Removes one room of the packet; an error is shown. True when removed.
bool RemovePacketRoom(int packetInfoId, int room);

// The search button: the index of the first packet whose packet_id is the
// typed ID or whose name is the typed name (both trimmed). -1 when there is
// nothing to search (no text typed, or one packet or none); otherwise, when
// nothing matches, message 146 is shown and 0 (the first packet) returned.
int SearchPacket(const QVector<TPacketInfo> &packets, const QString &id, const QString &name);

// The dialog's input for one card.
struct TPacketCardRequest
{
    int PacketInfoID = 0;
    QDateTime Start;  // as entered; the tolerance is applied here
    QDateTime End;
    bool Override = false;
    bool Passage = false;
    bool Deadbolt = false;
    bool AutoCommonDoors = true;
    TCommonDoorMask CommonDoors{};
    TLiftEntries Lift{};
};

// Defaults of the dialog: start now, end today + DayCount at LeaveTime.
struct TPacketCardDefaults
{
    QDateTime Start;
    QDateTime End;
};
TPacketCardDefaults PacketCardDefaults();

// The image written on the card (a guest card: the first four rooms in
// words 0..3, the rest from word 16).
TLock_Make PacketCardImage(const TPacketCardRequest &request, const QList<int> &rooms);

struct TPacketCardResult
{
    int Status = 0;   // KW_Done, an encoder status, a FunctionCardStop or BackupCardStop value
    TLock_Make Card;  // the image written
    QString Rom;
    QString Holder;   // as recorded
    QString Explain;  // the packet_id
};

// "Encode": checks the packet, prepares the card on the encoder, records
// the card (type 6, Explain the packet ID, marked as a packet card) with a
// card-journal intent, writes it with its lift data and the packet name as
// display text, and takes the record back only when the write failed and
// the card is known to be blank.
TPacketCardResult MakePacketCard(const TPacketCardRequest &request, QObject *receiver = nullptr);
