#include "cards/InstallCard.h"

#include "cards/Encoder.h"
#include "cards/OpenDoorMessagePositions.h"
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/MessagePositions.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"

namespace {

using Record = std::array<int16_t, Keywright::PdaRecordWords>;
constexpr int16_t Invalid = 0xFF;

QString caption()
{
    return Language().GetValue(MsgCaption);
}

Record record(int address, const std::array<int16_t, Keywright::PdaRecordWords - 2> &data)
{
    Record r{};
    r[0] = int16_t((address >> 8) & 0xFF);
    r[1] = int16_t(address & 0xFF);
    std::copy(data.begin(), data.end(), r.begin() + 2);
    return r;
}

Record marker(int16_t value)
{
    Record r = record(ProgrammingUnitMemory::Marker, {});
    std::fill(r.begin() + 2, r.end(), value);
    return r;
}

bool fitsByte(int v)
{
    return v >= 0 && v <= 255;
}

// Sends the records in order; the first failure stops with its text.
bool sendAll(const QVector<Record> &records, UnitTransferResult *result, Prompt &prompt,
             const std::function<void(int index)> &before = {})
{
    for (int i = 0; i < records.size(); ++i) {
        if (before)
            before(i);
        Record r = records[i];
        result->Status = Encoder::PDA_SetRoomNumber(r);
        if (result->Status != KW_Done) {
            prompt.warn(caption(), Language().MakeCardText(result->Status));
            return false;
        }
    }
    return true;
}

}  // namespace

LockParameterSettings ReadLockParameterSettings()
{
    const IniFile ini(ProgramPaths::iniFile());
    const QString s = IniSection::SystemInfo;
    LockParameterSettings p;
    p.DoorAlarmSound = ini.readInteger(s, QStringLiteral("DoorAlarmSound"), 136);
    p.enOpeningMusic = ini.readInteger(s, QStringLiteral("enOpeningMusic"), 0);
    p.OpenRecordUnit = ini.readInteger(s, QStringLiteral("OpenRecordUnit"), 0);
    p.OpenRecordCounts = ini.readInteger(s, QStringLiteral("OpenRecordCounts"), 0);
    p.LockEepType = ini.readInteger(s, QStringLiteral("LockEepType"), 2);
    p.MotorInterval = ini.readInteger(s, QStringLiteral("MotorInterval"), 0);
    return p;
}

int RoomParameterByte(const LockParameterSettings &s)
{
    int b = 0;
    if (s.DoorAlarmSound == 0 || s.DoorAlarmSound == 16 || s.DoorAlarmSound == 32 || s.DoorAlarmSound == 48)
        b = s.DoorAlarmSound;
    if (s.enOpeningMusic == 1)
        b |= 0x40;
    if (s.OpenRecordUnit == 0 || s.OpenRecordUnit == 4 || s.OpenRecordUnit == 8)
        b |= s.OpenRecordUnit;
    if (s.OpenRecordCounts >= 0 && s.OpenRecordCounts <= 3)
        b |= s.OpenRecordCounts;
    if (s.LockEepType == 8)
        b |= 0x80;
    return b;
}

int MotorByte(const LockParameterSettings &s)
{
    return (s.MotorInterval & 0x3F) | 0x40;
}

UnitTransferResult SendRoomsToUnit(const QVector<UnitRoom> &rooms, const LockParameterSettings &settings,
                                   Prompt &prompt, const std::function<void(const QString &)> &status)
{
    using namespace ProgrammingUnitMemory;
    UnitTransferResult result;
    QStringList outOfRange;
    for (const UnitRoom &r : rooms)
        if (r.Room < 0 || r.Room > 0xFFFF || !fitsByte(r.Building) || !fitsByte(r.Floor) || !fitsByte(r.District))
            outOfRange << QString::number(r.Room);
    if (!outOfRange.isEmpty()) {
        prompt.warn(caption(), TxLanguage::FormatMessage(Language().GetValue(MsgUnitRoomOutOfRange),
                                                         outOfRange.join(QStringLiteral(", "))));
        return result;
    }
    const int count = int(std::min<qsizetype>(rooms.size(), MaxRooms));
    for (int i = count; i < rooms.size(); ++i)
        result.LeftOut << rooms[i].Room;
    if (!result.LeftOut.isEmpty()) {
        QStringList names;
        for (int room : std::as_const(result.LeftOut))
            names << QString::number(room);
        const QString text =
            TxLanguage::FormatMessage(Language().GetValue(MsgUnitRoomsLeftOut), QString::number(MaxRooms)) +
            QLatin1Char('\n') + names.join(QStringLiteral(", "));
        if (!prompt.askOkCancel(caption(), text, Prompt::Warning))
            return result;
    }

    const int16_t parameter = int16_t(RoomParameterByte(settings)), motor = int16_t(MotorByte(settings));
    QVector<Record> records{marker(Invalid)};
    for (int i = 0; i < count; ++i) {
        const UnitRoom &r = rooms[i];
        records << record(Table + EntryBytes * i,
                          {int16_t(r.Building), int16_t(r.Room / 256), int16_t(r.Room % 256), int16_t(r.Floor),
                           int16_t(r.District), parameter, 0, motor, 0});
    }
    records << record(Table + EntryBytes * count, {}) << marker(0);
    const bool ok = sendAll(records, &result, prompt, [&](int i) {
        if (i >= 1 && i <= count && status)
            status(Language().GetValue(MsgSendingRoom) + QString::number(rooms[i - 1].Room));
    });
    result.Sent = ok ? count : 0;
    if (ok) {
        if (status)
            status(QStringLiteral("[%1]").arg(count) + Language().GetValue(MsgRecordsSent));
        prompt.inform(caption(), Language().MakeCardText(result.Status));
    }
    return result;
}

UnitTransferResult SendCommonDoorsToUnit(const LockParameterSettings &settings, Prompt &prompt)
{
    using namespace ProgrammingUnitMemory;
    UnitTransferResult result;
    const int16_t parameter = int16_t(RoomParameterByte(settings)), motor = int16_t(MotorByte(settings));
    QVector<Record> records{marker(Invalid)};
    for (int n = 1; n <= CommonDoors; ++n)
        records << record(Table + EntryBytes * (n - 1),
                          {Invalid, Invalid, Invalid, Invalid, Invalid, parameter, int16_t(n), motor, Invalid});
    records << record(Table + EntryBytes * CommonDoors, {}) << marker(0);
    if (sendAll(records, &result, prompt)) {
        result.Sent = CommonDoors;
        prompt.inform(caption(), Language().MakeCardText(result.Status));
    }
    return result;
}

int16_t SendTimeToUnit(const QDateTime &now, Prompt &prompt)
{
    TEncoderDateTime t{int16_t(now.date().year()), int16_t(now.date().month()), int16_t(now.date().day()),
                       int16_t(now.time().hour()), int16_t(now.time().minute()), int16_t(now.time().second())};
    const int16_t r = Encoder::PDA_SetTime(t);
    if (r == KW_Done)
        prompt.inform(caption(), Language().MakeCardText(r));
    else
        prompt.warn(caption(), Language().MakeCardText(r));
    return r;
}
