/*
 * Backs the system settings dialog: it loads the stored values from the settings file, the lock
 * settings, the in-memory room colours and the language file, proposes reset values, compares
 * shown values with stored ones, and writes the changes back. ApplySystemInfo checks the three
 * text fields first. It then turns both the shown and the stored values into key texts through the
 * same settingsTexts, so it writes only keys whose text changed or that the file lacks. Afterwards
 * it reloads the global LockSystemInfo and RoomColors, so the rest of the program reads the new
 * settings from those globals.
 */
#include "shell/SystemInfoLogic.h"

#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"

namespace {

// Language-file section that gets all six room-state names; the editor section below gets five of
// them again as button captions behind a prefix.
const QString RoomStateSection = QStringLiteral("RoomState");
const QString RoomStateEditorSection = QStringLiteral("frm_EdtRoomState");
// String_Common key whose text precedes each name on the room-state editor's buttons.
const QString RoomStateButtonPrefixKey = QStringLiteral("1139");

QString backupPathDefault()
{
    return QStringLiteral("db/");
}

QString num(int v)
{
    return QString::number(v);
}

QString colorText(uint32_t c)
{
    // The unsigned colour is written as a signed int, so a value above 0x7FFFFFFF comes out
    // negative (0xFFFFFFFF gives "-1"); shown and stored colours go through the same conversion
    // before they are compared.
    return QString::number(int(c));
}

bool sameColors(const TRoomColors &a, const TRoomColors &b)
{
    return a.Normal == b.Normal && a.CheckedIn == b.CheckedIn && a.Booked == b.Booked && a.Reserved == b.Reserved &&
           a.Dirty == b.Dirty && a.Service == b.Service;
}

}  // namespace

TSystemInfoValues LoadSystemInfoValues()
{
    // The file, not the record: start-up writes the local server's address
    // after the record was read, and a dialog showing the older value would
    // write it over the newer one.
    const TLockSystemInfo s = ReadSystemInfo();
    // Card technology, protocol, sector, block and key come from the lock settings, not from the
    // system record.
    const TLock_Info lock = ReadLockInfo();
    const IniFile ini(ProgramPaths::iniFile(), true);
    TSystemInfoValues v;
    v.HotelName = s.HotelName;
    v.LeaveTimeText = IniFile::formatTime(s.LeaveTime);
    v.DayCount = s.DayCount;
    v.TimeTolerance = s.TimeTolerance;
    v.LockType = lock.LockType;
    v.CommProt = lock.CommProt;
    v.CheckDoorState = s.CheckDoorState;
    v.CheckMCDevice = s.CheckMCDevice;
    v.DataExtension = s.DataExtension;
    v.Lift = s.Lift;
    v.EncodeDirectly = s.EncodeDirectly;
    v.MoreGuestCards = s.MoreGuestCards;
    v.EnNormalOpen = s.enNormalOPen;
    v.DeadboltOverride = s.DeadboltOverride;
    v.RoomExtension = s.RoomExtension;
    v.MotorInterval = s.MotorInterval;
    v.DoorAlarmSound = s.DoorAlarmSound;
    // Colours come from the in-memory RoomColors, which ApplySystemInfo refreshes after each
    // write; names come from the language file in use.
    v.Colors = RoomColors;
    v.Names = ReadRoomStateNames(Language().LanguageFileName());
    v.ServerIp = s.ServerIp;
    v.LocalServer = s.LocalServer;
    // Kept as text because the dialog edits them as text; InvalidSystemInfoField checks them again
    // before anything is written.
    v.HostilityBrushCardText = num(s.HostilityBrushCard);
    v.DoorDelayTimeText = num(s.DoorDelayTime);
    v.DataSaveMode = s.DataSaveMode;
    // Backup path and time are read only from ClientConfig, with "db/" and noon when the keys are
    // missing.
    v.PathDatabaseBackup =
        ini.readString(IniSection::ClientConfig, QStringLiteral("PathDatabaseBackup"), backupPathDefault());
    v.TimeDatabaseBackup = ini.readTime(IniSection::ClientConfig, QStringLiteral("TimeDatabaseBackup"), QTime(12, 0));
    // Sector is loaded for display only: SettingsDiffer does not compare it and settingsTexts
    // writes no key for it.
    v.Sector = lock.Sector;
    v.Block = lock.Block;
    v.KeyType = lock.KeyType;
    v.KeyStr = lock.KeyStr;
    // The record never loads it; the hidden box still has to show what the file holds.
    v.UseRoomID = ini.readBool(IniSection::SystemInfo, QStringLiteral("UseRoomID"), false);
    return v;
}

TSystemInfoValues DefaultSystemInfoValues(const TSystemInfoValues &shown)
{
    // Starting from the shown values keeps everything the reset does not set, CheckDoorState
    // included, as the operator sees it.
    TSystemInfoValues v = shown;
    v.DataExtension = v.Lift = v.EncodeDirectly = v.MoreGuestCards = v.EnNormalOpen = v.DeadboltOverride = 0;
    // DoorAlarmCodes[0] is 0, the first alarm entry; MotorInterval 1 is the first motor entry
    // (combo entry + 1).
    v.DoorAlarmSound = DoorAlarmCodes[0];
    v.MotorInterval = 1;
    v.RoomExtension = 0;
    v.CommProt = 0;
    v.HotelName.clear();
    v.LeaveTimeText = QStringLiteral("13:00:00");
    v.DayCount = 3;
    v.TimeTolerance = 20;
    v.LocalServer = 1;
    v.ServerIp = QStringLiteral("127.0.0.1");
    v.HostilityBrushCardText = QStringLiteral("4");
    v.DoorDelayTimeText = QStringLiteral("4");
    v.DataSaveMode = 0;
    v.CheckMCDevice = 0;
    // The proposals of the reset, which are not all the defaults of missing keys.
    v.Colors.CheckedIn = 488168;
    v.Colors.Normal = 0xE6FFFF;
    v.Colors.Booked = 12434777;
    v.Colors.Dirty = 518333;
    v.Colors.Service = 8421504;
    v.Colors.Reserved = 713202;
    return v;
}

bool SettingsDiffer(const TSystemInfoValues &a, const TSystemInfoValues &b)
{
    // Room-state names and the two backup keys have their own functions below; Sector is compared
    // nowhere.
    return a.HotelName != b.HotelName || a.LeaveTimeText != b.LeaveTimeText || a.DayCount != b.DayCount ||
           a.TimeTolerance != b.TimeTolerance || a.LockType != b.LockType || a.CommProt != b.CommProt ||
           a.CheckDoorState != b.CheckDoorState || a.CheckMCDevice != b.CheckMCDevice ||
           a.DataExtension != b.DataExtension || a.Lift != b.Lift || a.EncodeDirectly != b.EncodeDirectly ||
           a.MoreGuestCards != b.MoreGuestCards || a.EnNormalOpen != b.EnNormalOpen ||
           a.DeadboltOverride != b.DeadboltOverride || a.RoomExtension != b.RoomExtension ||
           a.MotorInterval != b.MotorInterval || a.DoorAlarmSound != b.DoorAlarmSound ||
           !sameColors(a.Colors, b.Colors) || a.ServerIp != b.ServerIp || a.LocalServer != b.LocalServer ||
           a.HostilityBrushCardText != b.HostilityBrushCardText || a.DoorDelayTimeText != b.DoorDelayTimeText ||
           a.DataSaveMode != b.DataSaveMode || a.Block != b.Block || a.KeyType != b.KeyType || a.KeyStr != b.KeyStr ||
           a.UseRoomID != b.UseRoomID;
}

bool RoomStateNamesDiffer(const TRoomStateNames &a, const TRoomStateNames &b)
{
    return a.strOccupiedName != b.strOccupiedName || a.strNormalName != b.strNormalName ||
           a.strReservedName != b.strReservedName || a.strBookedName != b.strBookedName ||
           a.strDirtyName != b.strDirtyName || a.strBadName != b.strBadName;
}

bool BackupTimeDiffers(const TSystemInfoValues &shown, const TSystemInfoValues &stored)
{
    return shown.TimeDatabaseBackup != stored.TimeDatabaseBackup;
}

bool BackupPathDiffers(const TSystemInfoValues &shown, const TSystemInfoValues &stored)
{
    // Case is ignored, so "DB/" against "db/" counts as unchanged for the changed flag, although
    // apply compares the backup texts exactly.
    return shown.PathDatabaseBackup.compare(stored.PathDatabaseBackup, Qt::CaseInsensitive) != 0;
}

QString InvalidSystemInfoField(const TSystemInfoValues &shown)
{
    // The fields are trimmed and tried in the order leave time, door delay, hostility, and only
    // the first bad one is named.
    QTime t;
    if (!IniFile::parseTime(shown.LeaveTimeText.trimmed(), &t))
        return SystemInfoField::LeaveTime;
    int n = 0;
    if (!IniFile::parseInteger(shown.DoorDelayTimeText.trimmed(), &n))
        return SystemInfoField::DoorDelayTime;
    if (!IniFile::parseInteger(shown.HostilityBrushCardText.trimmed(), &n))
        return SystemInfoField::HostilityBrushCard;
    return {};
}

namespace {

using KeyTexts = QVector<QPair<QString, QString>>;

// The texts apply writes for a set of values, section by section. Called for
// the shown and for the stored values alike, so that both are spelt the same.
struct SettingsTexts
{
    KeyTexts config, systemInfo, colors, backup;
};

SettingsTexts settingsTexts(const TSystemInfoValues &v)
{
    // Parse results are ignored here: apply checks the shown values beforehand, and stored values
    // that fail keep 0 or a null QTime.
    QTime leaveTime;
    IniFile::parseTime(v.LeaveTimeText.trimmed(), &leaveTime);
    int doorDelay = 0, hostility = 0;
    IniFile::parseInteger(v.DoorDelayTimeText.trimmed(), &doorDelay);
    IniFile::parseInteger(v.HostilityBrushCardText.trimmed(), &hostility);
    SettingsTexts t;
    t.config = {{QStringLiteral("LockType"), num(v.LockType)},
                {QStringLiteral("CommProt"), num(v.CommProt)},
                {QStringLiteral("Block"), num(v.Block)},
                {QStringLiteral("KeyType"), num(v.KeyType)},
                {QStringLiteral("KeyStr"), v.KeyStr}};
    // LeaveTime is re-formatted from the parsed time, and LocalServer and CheckDoorState are cut
    // down to 0 or 1. Two spellings of one value (times that parse alike, or LocalServer 2 and 1)
    // therefore give the same text and do not count as a change.
    t.systemInfo = {{QStringLiteral("DataExtension"), num(v.DataExtension)},
                    {QStringLiteral("RoomExtension"), num(v.RoomExtension)},
                    {QStringLiteral("Lift"), num(v.Lift)},
                    {QStringLiteral("EncodeDirectly"), num(v.EncodeDirectly)},
                    {QStringLiteral("MoreGuestCards"), num(v.MoreGuestCards)},
                    {QStringLiteral("EnNormalOpen"), num(v.EnNormalOpen)},
                    {QStringLiteral("DoorAlarmSound"), num(v.DoorAlarmSound)},
                    {QStringLiteral("MotorInterval"), num(v.MotorInterval)},
                    {QStringLiteral("DeadboltOverride"), num(v.DeadboltOverride)},
                    {QStringLiteral("HotelName"), v.HotelName},
                    {QStringLiteral("DayCount"), num(v.DayCount)},
                    {QStringLiteral("LeaveTime"), IniFile::formatTime(leaveTime)},
                    {QStringLiteral("TimeTolerance"), num(v.TimeTolerance)},
                    {QStringLiteral("UseRoomID"), v.UseRoomID ? QStringLiteral("1") : QStringLiteral("0")},
                    {QStringLiteral("ServerIp"), v.ServerIp},
                    {QStringLiteral("LocalServer"), num(v.LocalServer ? 1 : 0)},
                    {QStringLiteral("DoorDelayTime"), num(doorDelay)},
                    {QStringLiteral("HostilityBrushCard"), num(hostility)},
                    {QStringLiteral("DataSaveMode"), num(v.DataSaveMode)},
                    {QStringLiteral("CheckDoorState"), num(v.CheckDoorState ? 1 : 0)},
                    {QStringLiteral("CheckMCDevice"), num(v.CheckMCDevice)}};
    t.colors = {{QStringLiteral("Normal"), colorText(v.Colors.Normal)},
                {QStringLiteral("Checked in"), colorText(v.Colors.CheckedIn)},
                {QStringLiteral("Booked"), colorText(v.Colors.Booked)},
                {QStringLiteral("Reserved"), colorText(v.Colors.Reserved)},
                {QStringLiteral("Dirty"), colorText(v.Colors.Dirty)},
                {QStringLiteral("Service"), colorText(v.Colors.Service)}};
    t.backup = {{QStringLiteral("TimeDatabaseBackup"), IniFile::formatTime(v.TimeDatabaseBackup)},
                {QStringLiteral("PathDatabaseBackup"), v.PathDatabaseBackup}};
    return t;
}

// What of `shown` has to reach the file: a key the operator left as it was
// keeps its line as the file spells it ("7:30" stays "7:30"); a key the file
// lacks is written so that the file names every setting afterwards.
KeyTexts changedTexts(const IniFile &ini, const QString &section, const KeyTexts &shown, const KeyTexts &stored)
{
    KeyTexts out;
    // Pairs shown and stored by index, which holds because both lists come from settingsTexts for
    // the same section. Example: the stored LeaveTime formats to the same text as the shown one
    // and the key exists, so it is left out and the file keeps its own spelling.
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i].second != stored[i].second || !ini.valueExists(section, shown[i].first))
            out << shown[i];
    return out;
}

}  // namespace

TSystemInfoApply ApplySystemInfo(const TSystemInfoValues &v, const TSystemInfoValues &stored, Prompt &prompt)
{
    TSystemInfoApply result;
    // Validation comes first, so a bad field leaves every file untouched.
    result.badField = InvalidSystemInfoField(v);
    if (!result.badField.isEmpty())
        return result;

    const SettingsTexts shownTexts = settingsTexts(v);
    const SettingsTexts storedTexts = settingsTexts(stored);
    IniFile ini(ProgramPaths::iniFile(), true);
    // Records the writer's last error and shows it under the dialog caption. It returns with
    // applied still false; sections written by earlier steps stay written, and terminate keeps any
    // value an earlier step set.
    auto fail = [&](const IniFile &f) {
        result.error = f.lastError();
        prompt.error(Language().GetValue(SystemInfoMsg::Caption), result.error);
        return result;
    };
    // With no changed or missing key, the file is not written and the step counts as done.
    auto write = [&](const QString &section, const KeyTexts &shownKeys, const KeyTexts &storedKeys) {
        const KeyTexts changed = changedTexts(ini, section, shownKeys, storedKeys);
        return changed.isEmpty() || ini.writeStrings(section, changed);
    };

    // 1. settings
    if (!write(IniSection::Config, shownTexts.config, storedTexts.config))
        return fail(ini);
    if (!write(IniSection::SystemInfo, shownTexts.systemInfo, storedTexts.systemInfo))
        return fail(ini);

    // 2. colours
    if (!write(IniSection::RoomColor, shownTexts.colors, storedTexts.colors))
        return fail(ini);

    // 3. room-state names, into the language file; they take effect at the next start
    if (RoomStateNamesDiffer(v.Names, stored.Names)) {
        // The prefix is read from String_Common on every apply, so the captions follow what the
        // language file holds.
        IniFile lang(Language().LanguageFileName());
        const QString prefix = lang.readString(QStringLiteral("String_Common"), RoomStateButtonPrefixKey);
        const TRoomStateNames &n = v.Names;
        // The occupied name goes only to RoomState; the other five also become editor captions,
        // prefix plus name.
        if (!lang.writeStrings(RoomStateSection, {{QStringLiteral("1006"), n.strOccupiedName},
                                                  {QStringLiteral("1001"), n.strNormalName},
                                                  {QStringLiteral("1004"), n.strReservedName},
                                                  {QStringLiteral("1003"), n.strBookedName},
                                                  {QStringLiteral("1005"), n.strDirtyName},
                                                  {QStringLiteral("1002"), n.strBadName}}) ||
            !lang.writeStrings(RoomStateEditorSection, {{QStringLiteral("2003C"), prefix + n.strNormalName},
                                                        {QStringLiteral("2002C"), prefix + n.strReservedName},
                                                        {QStringLiteral("2001C"), prefix + n.strBookedName},
                                                        {QStringLiteral("2005C"), prefix + n.strDirtyName},
                                                        {QStringLiteral("2004C"), prefix + n.strBadName}}))
            return fail(lang);
        prompt.message(Language().GetValue(SystemInfoMsg::Caption),
                       Language().GetValue(SystemInfoMsg::RoomStateNamesChanged), Prompt::Information, Prompt::Ok,
                       Prompt::Ok);
        // The names only take effect at the next start, so the caller must end the program; the
        // later steps still run.
        result.terminate = true;
    }

    // 4. backup
    if (!write(IniSection::ClientConfig, shownTexts.backup, storedTexts.backup))
        return fail(ini);

    // 5. a new card technology needs a restart
    if (v.LockType != LockSystemInfo.LockType) {
        // Compared with the running LockSystemInfo rather than with stored, so any difference from
        // the technology in use asks for a restart.
        prompt.message(Language().GetValue(SystemInfoMsg::Caption),
                       Language().GetValue(SystemInfoMsg::CardTechnologyChanged), Prompt::Information, Prompt::Ok,
                       Prompt::Ok);
        result.terminate = true;
    }

    // 6. reload, keeping the logged-on operator
    const TLockSystemInfo previous = LockSystemInfo;
    // The reload replaces the whole record, so MakeUser, GroupID and MustHaveCardOut are copied
    // back from the copy taken just before it.
    LockSystemInfo = ReadSystemInfo();
    LockSystemInfo.MakeUser = previous.MakeUser;
    LockSystemInfo.GroupID = previous.GroupID;
    LockSystemInfo.MustHaveCardOut = previous.MustHaveCardOut;
    LockSystemInfo.LSet = true;
    // Reloaded as well, so the next LoadSystemInfoValues shows the colours just written.
    RoomColors = ReadRoomColors();
    result.applied = true;
    return result;
}
