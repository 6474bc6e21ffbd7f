#pragma once

#include "cards/KeywrightAbi.h"
#include "cards/LockMake.h"

#include <QString>
#include <array>

// The card encoder, reached through libkeywright.so: in the program folder of
// a build tree, in the root-owned folders of an installed copy
// (ProgramPaths::encoderLibrary()). The library is opened on first use and stays open; when the program folder
// changes (tests, tools with --home) the next call opens the library of the new
// folder. A missing library or function makes the call return KW_Missing (-15).
// The three task-card calls open the library, call and release it each time, so
// an encoder library installed while the program runs is picked up for them.
//
// All calls run on the main thread, synchronously, as the card dialogs expect.
namespace Encoder {

// File name of the library, and the full path it is loaded from.
QString libraryFileName();
QString libraryPath();

// Which encoder is attached.
enum class Kind {
    Missing,    // no library, or not loadable
    Simulated,  // the project's own stand-in (it describes itself)
    Vendor,     // a library of the same interface without the self-description
};
Kind kind();
// The simulated library's own description; empty for the other kinds.
QString description();
// Why the library could not be loaded (empty when it was).
QString loadError();

// Closes the library; the next call opens it again.
void unload();

// iniPath: full path of Tamberlyn.ini. Paths longer than 255 bytes are refused
// with KW_InvalidData rather than cut short (a cut path names another file).
int16_t EncodeInit(const QString &iniPath);
// Start-up: hands the encoder the station's settings file (card folder,
// hotel code). A failure is logged only: the card dialogs report the
// encoder's status when they use it. Returns the encoder's status.
int16_t InitStationEncoder();

int16_t MakeGuestCard(TLock_Make &m);
int16_t MakeTimeCard(TLock_Make &m);
int16_t MakeEmergentCard(TLock_Make &m);
int16_t MakeFloorCard(TLock_Make &m);
int16_t MakeCleanDistrictCard(TLock_Make &m);
int16_t MakeFailSafeCard(TLock_Make &m);
int16_t MakeBuildingCard(TLock_Make &m);
int16_t MakeLongOpenCard(TLock_Make &m);
int16_t MakeChiefCard(TLock_Make &m);
int16_t MakeInstallCard(TLock_Make &m);
int16_t MakeLostCard(TLock_Make &m);
int16_t MakeDataCard(TLock_Make &m);
int16_t MakeGuestLeaveCard(TLock_Make &m);
// The writer of a card type code (guest, time, ... check-out); KW_WrongCardKind
// for a code without one (1, 13, 16 and above).
int16_t MakeCardOfType(int16_t cardType, TLock_Make &m);

int16_t ReadCard(TLock_Make &m);
int16_t ClearCardData(TLock_Make &m);
int16_t ReadCardSnEx(std::array<int16_t, Keywright::SerialExWords> &buffer, int16_t count = 7);
int16_t ReadSystemPas(std::array<int16_t, Keywright::SerialExWords> &buffer);

int16_t ReadDataCard(std::array<int16_t, Keywright::DataCardSerialWords> &serial);
// One opening record of the data card read last.
struct TOpenRecord
{
    std::array<int16_t, 4> unused{};
    std::array<int16_t, 2> roomPair{};  // high, low: room = high * 256 + low
    int16_t keyKind = 0;
    std::array<int16_t, Keywright::RecordTimeWords> openTime{};
};
int16_t ReadOneOpenDoorRecord(TOpenRecord &record, std::array<int16_t, Keywright::DataCardSerialWords> &serial);
int16_t MF_EraseA1208Eep();

int16_t PDA_SetTime(TEncoderDateTime &dateTime);
int16_t PDA_SetRoomNumber(std::array<int16_t, Keywright::PdaRecordWords> &record);

using TM1Block = std::array<int16_t, Keywright::M1BlockWords>;
int16_t M1ReadCommonData(TM1Block &block);
int16_t M1WriteCommonData(TM1Block &block);
int16_t M1WriteLCDData(TM1Block &block);

int16_t MakeGuestS70Card(TOneCardMoreRoom &card);
int16_t ReadS70Card(TOneCardMoreRoom &card);
using TS70Records = std::array<int16_t, Keywright::S70RecordBufferWords>;
int16_t ReadS70StaffRecordCard(std::array<int16_t, Keywright::RomWords> &serial, int16_t &count, TS70Records &records);

}  // namespace Encoder
