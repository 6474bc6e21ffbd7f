#pragma once

#include <QString>
#include <QTime>
#include <array>
#include <cstdint>

// Settings of this station, read from Tamberlyn.ini in the program folder.
// Section and key names, types and defaults are those that every installation
// of the lock system has always used; the odd ones are kept on purpose (see the
// readers below).

namespace IniSection {
inline const QString SystemInfo = QStringLiteral("SystemInfo");
inline const QString Config = QStringLiteral("Config");
inline const QString ClientConfig = QStringLiteral("Client Config");
inline const QString RoomColor = QStringLiteral("RoomColor");
inline const QString DefaultCommonDoors = QStringLiteral("Default Common doors");
}  // namespace IniSection

struct TLockSystemInfo
{
    QString HotelName;
    int32_t DayCount = 0;
    QTime LeaveTime;
    int32_t TimeTolerance = 0;
    QString MakeUser;              // set at logon
    int32_t GroupID = 0;           // set at logon
    bool MustHaveCardOut = false;  // set at logon
    QString Pass;                  // hotel code, eight hex digits
    int32_t LanguageID = 0;
    bool LSet = false;       // forms are translated only while set
    bool UseRoomID = false;  // never loaded
    uint8_t ConnType = 0;    // 0 embedded file, 1 database server
    uint8_t Recycle = 0;
    int32_t LockType = 0;  // card technology (TLock_Info)
    int32_t DataExtension = 0;
    int32_t RoomExtension = 0;
    int32_t MoreGuestCards = 0;
    int32_t EncodeDirectly = 0;
    int32_t Lift = 0;
    int32_t DeadboltOverride = 0;
    int32_t DoorAlarmSound = 0;
    int32_t MotorInterval = 0;
    int32_t enNormalOPen = 0;
    QString ServerIp;
    int32_t RmtPort = 0;
    int32_t NetWorkLock = 0;
    int32_t LocalServer = 0;
    int32_t DoorDelayTime = 0;
    int32_t DataSaveMode = 0;
    int32_t HostilityBrushCard = 0;
    QString OldIpAdress;
    QString Subnetmask;
    QString Gateway;
    int32_t CheckDoorState = 0;
    int32_t CheckMCDevice = 0;
    int32_t NetWorkSwitch = 0;
};

// Six colours, Windows colour values (0x00BBGGRR), in this order.
struct TRoomColors
{
    uint32_t Normal = 0;
    uint32_t CheckedIn = 0;
    uint32_t Booked = 0;
    uint32_t Reserved = 0;
    uint32_t Dirty = 0;
    uint32_t Service = 0;
};

// Card technology and the encoder's sector settings.
struct TLock_Info
{
    uint8_t LockType = 0;  // 0 TM, 1 IC, 2 AT, 3 TI, 4 Mifare, 5 CPU
    uint8_t CommProt = 0;  // 0..3 = COM1..COM4
    uint8_t Sector = 0;
    uint8_t Block = 0;
    uint8_t KeyType = 0;  // 0 KEY A, 1 KEY B
    QString KeyStr;       // sector key, 12 hex digits
};

namespace CardTechnology {
enum : int { TM = 0, IC = 1, AT = 2, TI = 3, Mifare = 4, CPU = 5 };
}

// Room-state names; they live in the language file, section RoomState.
struct TRoomStateNames
{
    QString strOccupiedName;  // key 1006
    QString strNormalName;    // key 1001
    QString strReservedName;  // key 1004
    QString strBookedName;    // key 1003
    QString strDirtyName;     // key 1005
    QString strBadName;       // key 1002
};

// The database settings of section "Client Config".
struct TClientConfig
{
    int ConnType = 0;
    QString ServerName;
    QString UserName;
    QString Pass;
    QString DbPath;      // absolute
    QString DbPassword;  // only where the engine supports one
    int Recycle = 24;
    QString PathDatabaseBackup;  // absolute, with a trailing slash
    QTime TimeDatabaseBackup;
    QString OldFileDatabaseBackup;
    int PrintOrientation = 0;
    int PrinterIndex = -1;
};

// Db/frmMain.ini, section TreeViewWidth.
struct TMainLayout
{
    int RoomCompositor = 0;
    int treewidth = 177;
    int MemInitDeive = 0;
};

// Fixed port of the device server.
inline constexpr int32_t DefaultRmtPort = 2008;
// Factory transport key of Mifare Classic cards.
inline const QString DefaultMifareKey = QStringLiteral("FFFFFFFFFFFF");

extern TLockSystemInfo LockSystemInfo;
extern TRoomColors RoomColors;

// Start-up: ReadSystemInfo, ReadRoomColors, LSet := true, then the encoder is
// initialised with the path of Tamberlyn.ini. Returns true.
bool LoadConfiguration();

TLockSystemInfo ReadSystemInfo();
TRoomColors ReadRoomColors();
TLock_Info ReadLockInfo();
TRoomStateNames ReadRoomStateNames(const QString &languageFile);
std::array<uint16_t, 4> ReadDefaultCommonDoors();
// 1 Company, 2 Tel, 3 Web (Db/Information.ini); anything else gives "".
QString ReadSaleInfo(int kind);
TClientConfig ReadClientConfig();
TMainLayout ReadMainLayout();
bool WriteMainLayoutValue(const QString &key, int value);

// Reads LocalServer with default 0 (unlike the record, whose default is 1):
// when it is 1, ServerIp becomes 127.0.0.1 and the result is true.
bool PrepareLocalServer();
// Starts the device server, detached, when it is there (its working folder is
// the program folder).
bool StartLocalServer();
// The device server's program: in the program folder of a build tree, beside
// the other programs of an installed copy (ProgramPaths::programFile).
QString LocalServerProgram();

// Windows colour value (0x00BBGGRR) to and from 0xRRGGBB.
inline uint32_t WinColorToRgb(uint32_t c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline uint32_t RgbToWinColor(uint32_t rgb)
{
    return WinColorToRgb(rgb);
}
