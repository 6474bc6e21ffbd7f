#pragma once

#include "cards/LockMake.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>

class Prompt;

// Task cards: one card opening up to 224 rooms for a period, which also
// collects the openings made with it. A task card is recorded like every
// card that opens rooms, one row per room (guestcourse TaskCardMark, so that
// the guests' look-ups of those rooms leave it out), through the card
// pipeline, and needs the check-in right in the operator's rooms.

// "卡类" entries 0, 1, 2 and their kind codes.
int TaskKindCode(int entry);
// The entry of a kind code read from a card; -1 for a code the list lacks.
int TaskKindEntry(int code);

// "Days" and the two dates kept in step.
QDate TaskEndOfDays(const QDate &start, int days);
int TaskDaysBetween(const QDate &start, const QDate &end);

// A room the chooser and the read-back list show.
struct TMoreRoomItems
{
    QString RoomName;
    int RoomNumber = 0;
    int Floor = 0;
};

// The rooms of RoomInfo in room order, without those given (the chooser's
// left list); false with *error when the database failed.
bool TaskRoomsToChoose(const QList<int> &chosen, QVector<TMoreRoomItems> *rooms, QString *error);
// The rooms named, in the order given, in one query; a number RoomInfo no
// longer has shows with its number only.
bool TaskRoomItems(const QList<int> &numbers, QVector<TMoreRoomItems> *rooms, QString *error);

// The chooser's "确定": more than 224 rooms shows message 257 and refuses.
bool AcceptTaskRooms(int chosen, Prompt &prompt);

struct TTaskOpening
{
    QDateTime OpenDoorTime;
    int DoorNumber = 0;
};

class TTask
{
public:
    static constexpr int MaxRooms = Keywright::S70RoomWords;
    static constexpr int MaxRecords = Keywright::S70MaxRecords;

    TTask();

    void SetCardType(int code) { FCardType = code; }
    void SetStartTime(const QDateTime &t) { FStartTime = t; }
    void SetEndTime(const QDateTime &t) { FEndTime = t; }
    void SetRooms(const QList<int> &rooms) { FRoomNuber = rooms; }

    int CardType() const { return FCardType; }
    QString CardNumber() const { return FCardNumber; }
    QDateTime StartTime() const { return FStartTime; }
    QDateTime EndTime() const { return FEndTime; }
    const QList<int> &Rooms() const { return FRoomNuber; }
    int RecordCount() const { return FRecordCount; }
    const QVector<TTaskOpening> &OpenDoorRecords() const { return FOpenDoorRecord; }
    // Records left out for an impossible date.
    int LeftOut() const { return FLeftOut; }

    // Writes the card: kind, validity without margins, the rooms in order.
    // No rooms, more than 224 or an end before the start are refused with
    // their text (KW_InvalidData) before the encoder is touched.
    int16_t CreateMoreRoomCard(Prompt &prompt);
    // Kind, number, validity and the non-zero rooms of the card.
    int16_t ReadMoreRoomCard();
    // The openings the card collected; the count the card reports is held
    // to 0..650 before the records are read.
    int16_t ReadOpenDoorRecord();

private:
    int FCardType = 2;
    QString FCardNumber;
    QDateTime FStartTime;
    QDateTime FEndTime;
    QList<int> FRoomNuber;
    TOneCardMoreRoom FFOneCardMoreRoom{};
    int FRecordCount = 0;
    QVector<TTaskOpening> FOpenDoorRecord;
    int FLeftOut = 0;
};
