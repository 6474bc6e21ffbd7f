/*
 * Loads the station's settings from the program's INI files into plain records and writes back the
 * few values that change at run time. LoadConfiguration fills the two globals, LockSystemInfo and
 * RoomColors. Every other reader builds a new record on each call from a newly loaded IniFile, so
 * it sees the file as it is at that moment. Keys missing from the file, and values that do not
 * parse, fall back to the defaults written beside each read.
 */
#include "core/Info_Unit.h"

#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/UDebug.h"

#include <QFileInfo>
#include <QProcess>

// Default-constructed, with LSet false, until LoadConfiguration assigns it.
TLockSystemInfo LockSystemInfo;
TRoomColors RoomColors;

namespace {
// Each call loads the settings file afresh. privateFile makes any save through this object use
// ProgramPaths::privateFileMode for the file's permissions.
IniFile settingsFile()
{
    return IniFile(ProgramPaths::iniFile(), /*privateFile=*/true);
}
}  // namespace

bool LoadConfiguration()
{
    // LSet is set only after this assignment: ReadSystemInfo returns a record whose LSet is false,
    // so setting LSet first would be overwritten.
    LockSystemInfo = ReadSystemInfo();
    RoomColors = ReadRoomColors();
    LockSystemInfo.LSet = true;
    return true;
}

// Most keys come from SystemInfo, but ConnType and Recycle come from Client Config and LockType
// from Config.
TLockSystemInfo ReadSystemInfo()
{
    const IniFile ini = settingsFile();
    const QString &S = IniSection::SystemInfo;
    TLockSystemInfo r;
    r.HotelName = ini.readString(S, QStringLiteral("HotelName"));
    r.DayCount = ini.readInteger(S, QStringLiteral("DayCount"), 1);
    r.LeaveTime = ini.readTime(S, QStringLiteral("LeaveTime"), QTime(13, 0));
    r.TimeTolerance = ini.readInteger(S, QStringLiteral("TimeTolerance"), 0);
    r.Pass = ini.readString(S, QStringLiteral("Pass"));
    r.LanguageID = ini.readInteger(S, QStringLiteral("LanguageID"), 1033);
    // The narrowing cast keeps only the low byte, so Recycle=300 reads as 44.
    r.ConnType = uint8_t(ini.readInteger(IniSection::ClientConfig, QStringLiteral("ConnType"), 0));
    r.Recycle = uint8_t(ini.readInteger(IniSection::ClientConfig, QStringLiteral("Recycle"), 24));
    r.LockType = ini.readInteger(IniSection::Config, QStringLiteral("LockType"), 0);
    r.DataExtension = ini.readInteger(S, QStringLiteral("DataExtension"), 0);
    r.RoomExtension = ini.readInteger(S, QStringLiteral("RoomExtension"), 0);
    r.MoreGuestCards = ini.readInteger(S, QStringLiteral("MoreGuestCards"), 0);
    r.EncodeDirectly = ini.readInteger(S, QStringLiteral("EncodeDirectly"), 0);
    r.Lift = ini.readInteger(S, QStringLiteral("Lift"), 0);
    r.DeadboltOverride = ini.readInteger(S, QStringLiteral("DeadboltOverride"), 0);
    r.DoorAlarmSound = ini.readInteger(S, QStringLiteral("DoorAlarmSound"), 0);
    r.MotorInterval = ini.readInteger(S, QStringLiteral("MotorInterval"), 0);
    r.enNormalOPen = ini.readInteger(S, QStringLiteral("enNormalOPen"), 0);
    r.ServerIp = ini.readString(S, QStringLiteral("ServerIp"));
    // Not read from the file; it is always the fixed port.
    r.RmtPort = DefaultRmtPort;
    // The key is spelled "NetworkLock", unlike the field. IniFile matches keys without regard to
    // case.
    r.NetWorkLock = ini.readInteger(S, QStringLiteral("NetworkLock"), 0);
    r.LocalServer = ini.readInteger(S, QStringLiteral("LocalServer"), 1);
    r.DoorDelayTime = ini.readInteger(S, QStringLiteral("DoorDelayTime"), 0);
    r.DataSaveMode = ini.readInteger(S, QStringLiteral("DataSaveMode"), 0);
    r.HostilityBrushCard = ini.readInteger(S, QStringLiteral("HostilityBrushCard"), 0);
    r.OldIpAdress = ini.readString(S, QStringLiteral("OldIpAdress"));
    r.Subnetmask = ini.readString(S, QStringLiteral("Subnetmask"));
    r.Gateway = ini.readString(S, QStringLiteral("Gateway"));
    r.CheckDoorState = ini.readInteger(S, QStringLiteral("CheckDoorState"), 0);
    r.CheckMCDevice = ini.readInteger(S, QStringLiteral("CheckMCDevice"), 0);
    r.NetWorkSwitch = ini.readInteger(S, QStringLiteral("NetworkSwitch"), 0);
    return r;
}

TRoomColors ReadRoomColors()
{
    const IniFile ini = settingsFile();
    const QString &S = IniSection::RoomColor;
    // Reads through readInteger, so a colour may be written in decimal or as "$0772E8" or
    // "0x0772E8". Keys such as "Checked in" keep their inner space.
    auto c = [&](const char *key, uint32_t def) { return uint32_t(ini.readInteger(S, QLatin1String(key), int(def))); };
    TRoomColors r;
    r.Normal = c("Normal", 0xE6FFFF);
    r.CheckedIn = c("Checked in", 0x0772E8);
    r.Booked = c("Booked", 0xBDBD59);
    r.Reserved = c("Reserved", 0x07E8BD);
    r.Dirty = c("Dirty", 0x808080);
    r.Service = c("Service", 0x0AE1F2);
    return r;
}

TLock_Info ReadLockInfo()
{
    const IniFile ini = settingsFile();
    const QString &S = IniSection::Config;
    TLock_Info r;
    r.LockType = uint8_t(ini.readInteger(S, QStringLiteral("LockType"), 0));
    r.CommProt = uint8_t(ini.readInteger(S, QStringLiteral("CommProt"), 0));
    r.Sector = uint8_t(ini.readInteger(S, QStringLiteral("Sector"), 1));
    r.Block = uint8_t(ini.readInteger(S, QStringLiteral("Block"), 0));
    r.KeyType = uint8_t(ini.readInteger(S, QStringLiteral("KeyType"), 0));
    r.KeyStr = ini.readString(S, QStringLiteral("KeyStr"), DefaultMifareKey);
    return r;
}

TRoomStateNames ReadRoomStateNames(const QString &languageFile)
{
    // A plain IniFile on the given path. A state whose key is missing gets an empty name.
    const IniFile ini(languageFile);
    const QString S = QStringLiteral("RoomState");
    TRoomStateNames r;
    r.strOccupiedName = ini.readString(S, QStringLiteral("1006"));
    r.strNormalName = ini.readString(S, QStringLiteral("1001"));
    r.strReservedName = ini.readString(S, QStringLiteral("1004"));
    r.strBookedName = ini.readString(S, QStringLiteral("1003"));
    r.strDirtyName = ini.readString(S, QStringLiteral("1005"));
    r.strBadName = ini.readString(S, QStringLiteral("1002"));
    return r;
}

std::array<uint16_t, 4> ReadDefaultCommonDoors()
{
    const IniFile ini = settingsFile();
    std::array<uint16_t, 4> doors{};
    // Keys D0 to D3. Each value is cut to 16 bits, so 70000 reads as 4464.
    for (int i = 0; i < 4; ++i)
        doors[size_t(i)] = uint16_t(ini.readInteger(IniSection::DefaultCommonDoors, QStringLiteral("D%1").arg(i), 0));
    return doors;
}

QString ReadSaleInfo(int kind)
{
    static const char *const keys[] = {"Company", "Tel", "Web"};
    // kind picks keys[kind - 1], so 2 reads "Tel".
    if (kind < 1 || kind > 3)
        return {};
    const IniFile ini(ProgramPaths::path(QStringLiteral("db/Information.ini")));
    return ini.readString(QStringLiteral("Sale"), QLatin1String(keys[kind - 1]));
}

TClientConfig ReadClientConfig()
{
    const IniFile ini = settingsFile();
    const QString &S = IniSection::ClientConfig;
    TClientConfig r;
    r.ConnType = ini.readInteger(S, QStringLiteral("ConnType"), 0);
    r.ServerName = ini.readString(S, QStringLiteral("ServerName"), QStringLiteral("(local)"));
    r.UserName = ini.readString(S, QStringLiteral("UserName"));
    r.Pass = ini.readString(S, QStringLiteral("Pass"));
    r.DbPath = ProgramPaths::path(ini.readString(S, QStringLiteral("DbPath"), QStringLiteral("db/lock.db")));
    r.DbPassword = ini.readString(S, QStringLiteral("DbPassword"));
    r.Recycle = ini.readInteger(S, QStringLiteral("Recycle"), 24);
    QString backup = ProgramPaths::path(ini.readString(S, QStringLiteral("PathDatabaseBackup"), QStringLiteral("db/")));
    // The trailing slash lets callers append a backup file name directly.
    if (!backup.endsWith(QLatin1Char('/')))
        backup += QLatin1Char('/');
    r.PathDatabaseBackup = backup;
    r.TimeDatabaseBackup = ini.readTime(S, QStringLiteral("TimeDatabaseBackup"), QTime(12, 0));
    r.OldFileDatabaseBackup = ini.readString(S, QStringLiteral("OldFileDatabaseBackup"));
    r.PrintOrientation = ini.readInteger(S, QStringLiteral("PrintOrientation"), 0);
    r.PrinterIndex = ini.readInteger(S, QStringLiteral("PrinterIndex"), -1);
    return r;
}

TMainLayout ReadMainLayout()
{
    const IniFile ini(ProgramPaths::path(QStringLiteral("db/frmMain.ini")));
    const QString S = QStringLiteral("TreeViewWidth");
    TMainLayout r;
    r.RoomCompositor = ini.readInteger(S, QStringLiteral("RoomCompositor"), 0);
    r.treewidth = ini.readInteger(S, QStringLiteral("treewidth"), 177);
    r.MemInitDeive = ini.readInteger(S, QStringLiteral("MemInitDeive"), 0);
    return r;
}

bool WriteMainLayoutValue(const QString &key, int value)
{
    IniFile ini(ProgramPaths::path(QStringLiteral("db/frmMain.ini")));
    // The IniFile is local, so the error text of a failed save goes with it; only the false result
    // reaches the caller.
    return ini.writeInteger(QStringLiteral("TreeViewWidth"), key, value);
}

bool PrepareLocalServer()
{
    IniFile ini = settingsFile();
    if (ini.readInteger(IniSection::SystemInfo, QStringLiteral("LocalServer"), 0) != 1)
        return false;
    // Only the file changes. LockSystemInfo.ServerIp keeps its old value until ReadSystemInfo runs
    // again.
    ini.writeString(IniSection::SystemInfo, QStringLiteral("ServerIp"), QStringLiteral("127.0.0.1"));
    return true;
}

QString LocalServerProgram()
{
    return ProgramPaths::programFile(QStringLiteral("dorvask"));
}

bool StartLocalServer()
{
    const QString program = LocalServerProgram();
    const QFileInfo info(program);
    // A missing or non-executable program gives false without trying to start it.
    if (!info.isFile() || !info.isExecutable())
        return false;
    return QProcess::startDetached(program, {}, ProgramPaths::programFolder());
}
