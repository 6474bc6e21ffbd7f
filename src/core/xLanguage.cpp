/*
 * Holds the current language and turns numbers into texts from its language file. SetLanguageID
 * builds the file name from the identifier's three-letter abbreviation and caches section
 * String_Common for GetValue. Named lists and event texts are read from the file on demand; event
 * texts go through one shared parsed copy in ReadKey, which is renewed whenever the file changes.
 * Result codes from the encoder, handset, doors and device server are mapped to numbered keys of
 * their own sections. Free functions build and apply the language menu, post handset texts to a
 * registered window, pick a language from the system locale and check the capture code by hash.
 */
#include "core/xLanguage.h"

#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <memory>

#include <sodium.h>

namespace {

// Section and key names inside each language file; key ID of section LanguageInfo holds the
// identifier a file claims, which GetLanguageList checks against the file's name.
const QString SectionLanguageInfo = QStringLiteral("LanguageInfo");
const QString SectionMessages = QStringLiteral("String_Common");
const QString SectionMakeCard = QStringLiteral("MakeCardEvent");
const QString SectionHandset = QStringLiteral("LMA");
const QString SectionCardEvent = QStringLiteral("CardEvent");
const QString SectionControl = QStringLiteral("ControlEvent");
const QString KeyID = QStringLiteral("ID");

// The identifier the constructor switches to.
constexpr int StartLanguageID = 2052;
// What SystemLanguageID returns for a locale that has no case below.
constexpr int FallbackLanguageID = 1033;

// Language identifiers this program knows: identifier, file name (three
// letters), display name in the language itself.
struct LanguageEntry
{
    int id;
    const char *abbreviation;
    const char *name;
};
constexpr LanguageEntry LanguageTable[] = {
    {1025, "ARA", "العربية"},
    {1028, "CHT", "中文(繁體)"},
    {1031, "DEU", "Deutsch"},
    {1033, "ENU", "English"},
    {1034, "ESP", "Español"},
    {1036, "FRA", "Français"},
    {1040, "ITA", "Italiano"},
    {1041, "JPN", "日本語"},
    {1042, "KOR", "한국어"},
    {1043, "NLD", "Nederlands"},
    {1046, "PTB", "Português (Brasil)"},
    {1049, "RUS", "Русский"},
    {1054, "THA", "ไทย"},
    {1055, "TRK", "Türkçe"},
    {1057, "IND", "Bahasa Indonesia"},
    {1066, "VIT", "Tiếng Việt"},
    {2052, "CHS", "中文(简体)"},
    {3076, "ZHH", "中文(香港)"},
    {3082, "ESN", "Español (moderno)"},
};

// Linear search over the table; null for an identifier it lacks, so callers then return an empty
// abbreviation or name.
const LanguageEntry *findLanguage(int id)
{
    for (const LanguageEntry &e : LanguageTable)
        if (e.id == id)
            return &e;
    return nullptr;
}

// Encoder results 1, -1 .. -15 have keys 1001 .. 1016; anything else 1017.
constexpr int MakeCardFirstKey = 1001;
constexpr int MakeCardOtherKey = 1017;
constexpr int MakeCardLowestCode = -15;
// Handset results -1 .. 8 have keys 1001 .. 1010; anything else 1011.
constexpr int HandsetKeyBase = 1002;
constexpr int HandsetLowestCode = -1;
constexpr int HandsetHighestCode = 8;
constexpr int HandsetOtherKey = 1011;
// Door events are the characters '0' .. '?'; '3' names the operator.
constexpr int CardEventFirstCode = 48;
constexpr int CardEventLastCode = 63;
constexpr int CardEventOperatorCode = 51;
constexpr int CardEventKeyBase = 953;
// Device-server results in the order of keys 1001 ...
constexpr int ControlCodes[] = {0, 1, 2, 3, 4, 5, 6, 9, 15, 20, 21, 22, 35, 36, 37, 38, 40, 41, 60, 61, 62};
constexpr int ControlFirstKey = 1001;

// The window that receives posted handset texts, under its own mutex because handset threads read
// it; the QPointer turns null when that object is destroyed.
QMutex g_receiverMutex;
QPointer<QObject> g_receiver;

}  // namespace

// FLanguageID starts at -1, which no table entry has, so this SetLanguageID always passes its
// equality check and loads the messages.
TxLanguage::TxLanguage()
{
    FLanguageDir = ProgramPaths::path(QStringLiteral("Language")) + QLatin1Char('/');
    SetLanguageID(StartLanguageID);
}

// With FLanguageID back at -1, the next SetLanguageID for any table identifier reloads instead of
// returning early.
void TxLanguage::Reset()
{
    QMutexLocker lock(&FLock);
    FLanguageDir = ProgramPaths::path(QStringLiteral("Language")) + QLatin1Char('/');
    FLanguageID = -1;
    FLanguageFileName.clear();
    FMessageValueList.clear();
}

void TxLanguage::SetLanguageID(int id)
{
    QMutexLocker lock(&FLock);
    if (id == FLanguageID)
        return;
    FLanguageID = id;
    // For example, 1033 gives the folder plus ENU.ini.
    FLanguageFileName = FLanguageDir + LanguageAbbreviation(id) + QStringLiteral(".ini");
    // Without a file the messages of the previous language stay: some text
    // is better than none until a form reports the missing file.
    LoadSectionValues(SectionMessages, FMessageValueList);
}

int TxLanguage::LanguageID() const
{
    QMutexLocker lock(&FLock);
    return FLanguageID;
}

QString TxLanguage::LanguageFileName() const
{
    QMutexLocker lock(&FLock);
    return FLanguageFileName;
}

QString TxLanguage::LanguageDir() const
{
    QMutexLocker lock(&FLock);
    return FLanguageDir;
}

bool TxLanguage::LanguageFileExists() const
{
    // LanguageFileName takes FLock again; FLock is recursive, so this also works from
    // LoadSectionValues, which already holds it.
    return QFileInfo(LanguageFileName()).isFile();
}

QString TxLanguage::GetValue(int position) const
{
    QMutexLocker lock(&FLock);
    // Negative or too large positions give an empty string, also while nothing has been loaded.
    if (position < 0 || position >= FMessageValueList.size())
        return {};
    return FMessageValueList.at(position);
}

// FLock is held for the whole read, so SetLanguageID cannot swap the file name halfway. Only the
// values are kept and the keys are dropped, so a list index is a value's position in its section,
// not its key.
QStringList TxLanguage::LoadSectionValues(const QString &section, QStringList &list) const
{
    QMutexLocker lock(&FLock);
    if (!LanguageFileExists())
        return list;
    const IniFile ini(FLanguageFileName);
    QStringList values;
    for (const auto &kv : ini.readSectionValues(section))
        values << kv.second;
    list = values;
    return list;
}

// Each getter rereads its section into its own member and returns a copy; when the file is missing
// it returns what the member held before.
QStringList TxLanguage::GetAlarmDetect()
{
    return LoadSectionValues(QStringLiteral("AlarmDetect"), FAlarmDetect);
}
QStringList TxLanguage::GetCardType()
{
    return LoadSectionValues(QStringLiteral("CardType"), FCardType);
}
QStringList TxLanguage::GetDataSaveMode()
{
    return LoadSectionValues(QStringLiteral("DataSaveMode"), FDataSaveMode);
}
QStringList TxLanguage::GetKeykind()
{
    return LoadSectionValues(QStringLiteral("Keykind"), FKeykind);
}
QStringList TxLanguage::GetLeaveRoom()
{
    return LoadSectionValues(QStringLiteral("LeaveRoom"), FLeaveRoom);
}
QStringList TxLanguage::GetLocktype()
{
    return LoadSectionValues(QStringLiteral("Locktype"), FLocktype);
}
QStringList TxLanguage::GetMoreRoomCardType()
{
    return LoadSectionValues(QStringLiteral("MoreRoomCardType"), FMoreRoomCardType);
}
QStringList TxLanguage::GetNetworkDevice()
{
    return LoadSectionValues(QStringLiteral("NetworkDevice"), FNetworkDevice);
}
QStringList TxLanguage::GetRoomState()
{
    return LoadSectionValues(QStringLiteral("RoomState"), FRoomState);
}
QStringList TxLanguage::GetRoomType()
{
    return LoadSectionValues(QStringLiteral("RoomType"), FRoomType);
}
QStringList TxLanguage::GetSortRoomType()
{
    return LoadSectionValues(QStringLiteral("SortRoomType"), FSortRoomType);
}
QStringList TxLanguage::GetSwitchRecord()
{
    return LoadSectionValues(QStringLiteral("SwitchRecord"), FSwitchRecord);
}
QStringList TxLanguage::GetSystemMenu()
{
    return LoadSectionValues(QStringLiteral("SystemMenu"), FSystemMenu);
}

// Rebuilt from scratch at each call by scanning every *.ini in the folder; Unsorted keeps the
// directory's order.
QStringList TxLanguage::GetLanguageList()
{
    QMutexLocker lock(&FLock);
    FLanguageList.clear();
    const QDir dir(FLanguageDir);
    for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Unsorted)) {
        // A file without LanguageInfo/ID reads 0, which the table lacks, so it is skipped. For
        // example, enu.ini with ID 1033 counts because case is ignored, but ENU.ini claiming 1031
        // does not.
        const int id = IniFile(fi.absoluteFilePath()).readInteger(SectionLanguageInfo, KeyID, 0);
        const QString abbreviation = LanguageAbbreviation(id);
        // A file counts only when it really is the file of the language it claims.
        if (!abbreviation.isEmpty() && fi.completeBaseName().toLower() == abbreviation.toLower())
            FLanguageList << QString::number(id);
    }
    return FLanguageList;
}

QString TxLanguage::GetLanguageExt(int id)
{
    const LanguageEntry *e = findLanguage(id);
    // The display name is decoded as UTF-8; it is empty for an unknown identifier.
    return e ? QString::fromUtf8(e->name) : QString();
}

QString TxLanguage::LanguageAbbreviation(int id)
{
    const LanguageEntry *e = findLanguage(id);
    return e ? QString::fromLatin1(e->abbreviation) : QString();
}

QString TxLanguage::ReadKey(const QString &section, const QString &key) const
{
    // The file is read again whenever it changed (an edited language file
    // takes effect at once), not for every text: lock events look their
    // texts up by the thousand.
    struct Snapshot
    {
        QString path;
        QDateTime modified, changed;
        qint64 size = -1;
        std::shared_ptr<const IniFile> ini;
    };
    // Function-level statics: one snapshot shared by every TxLanguage object and thread, guarded
    // by its own mutex rather than FLock.
    static QMutex mutex;
    static Snapshot last;
    const QString file = LanguageFileName();
    const QFileInfo info(file);
    if (!info.isFile())
        return {};
    std::shared_ptr<const IniFile> ini;
    {
        QMutexLocker lock(&mutex);
        const QDateTime modified = info.lastModified(), changed = info.metadataChangeTime();
        // A change in path, modification time, metadata change time or size re-parses the file.
        // The shared_ptr lets a reader keep its older copy while another thread replaces last.
        if (!last.ini || last.path != file || last.modified != modified || last.changed != changed ||
            last.size != info.size())
            last = {file, modified, changed, info.size(), std::make_shared<const IniFile>(file)};
        ini = last.ini;
    }
    // The read runs outside the mutex on the captured copy, so parallel lookups do not wait on
    // each other here.
    return ini->readString(section, key);
}

// Code 1 gives key 1001, and codes -1 to -15 give 1001 - code (for example, -3 gives 1004); 0, 2
// or -16 give 1017.
QString TxLanguage::MakeCardText(int16_t code) const
{
    int key = MakeCardOtherKey;
    if (code == 1)
        key = MakeCardFirstKey;
    else if (code < 0 && code >= MakeCardLowestCode)
        key = MakeCardFirstKey - code;
    return ReadKey(SectionMakeCard, QString::number(key));
}

QString TxLanguage::MakeCardMsgBox(int16_t code)
{
    const QString text = MakeCardText(code);
    // Shows the text in a Prompt box titled ApplicationTitle with the information icon, then
    // returns it as well.
    Prompt::instance().message(ApplicationTitle, text, Prompt::Information, Prompt::Ok, Prompt::Ok);
    return text;
}

// Only one placeholder is replaced, and %s is tried before %d wherever each stands. 'Room %d: %s'
// with 'full' becomes 'Room %d: full', 'Card %d lost' with '7' becomes 'Card 7 lost', and text
// with neither comes back unchanged.
QString TxLanguage::FormatMessage(QString text, const QString &value)
{
    for (const QLatin1String mark : {QLatin1String("%s"), QLatin1String("%d")}) {
        const qsizetype at = text.indexOf(mark);
        if (at >= 0)
            return text.replace(at, 2, value);
    }
    return text;
}

QString TxLanguage::HandsetEvtMsg(int16_t code)
{
    // Inside -1..8 the key is 1002 + code, so -1 gives 1001 and 8 gives 1010; any other code gives
    // 1011.
    const int key = (code >= HandsetLowestCode && code <= HandsetHighestCode) ? HandsetKeyBase + code : HandsetOtherKey;
    const QString text = ReadKey(SectionHandset, QString::number(key));
    // With a receiver registered, the text is posted and Qt takes ownership of the event, so this
    // returns at once; otherwise Prompt shows it here.
    if (QObject *receiver = MessageBoxReceiver())
        QCoreApplication::postEvent(receiver, new TShowMessageEvent(text));
    else
        Prompt::instance().message(ApplicationTitle, text, Prompt::Information, Prompt::Ok, Prompt::Ok);
    return text;
}

QString TxLanguage::CardEvtMsg(int16_t code) const
{
    // Codes 48..63 are the characters '0'..'?', and the key is 953 + code, so '0' gives 1001 and
    // '?' gives 1016. Any other code gives an empty string.
    if (code < CardEventFirstCode || code > CardEventLastCode)
        return {};
    // '3' returns the operator name from LockSystemInfo instead of a text from the file.
    if (code == CardEventOperatorCode)
        return LockSystemInfo.MakeUser;
    return ReadKey(SectionCardEvent, QString::number(CardEventKeyBase + code));
}

// The key is 1001 plus the code's index in ControlCodes: code 9 sits at index 7 and reads key
// 1008. Codes absent from the list, such as 7, give an empty string.
QString TxLanguage::ControlMsg(int16_t code) const
{
    int key = ControlFirstKey;
    for (int c : ControlCodes) {
        if (c == code)
            return ReadKey(SectionControl, QString::number(key));
        ++key;
    }
    return {};
}

TxLanguage &Language()
{
    // Function-local static: created on the first call, with initialisation guarded by C++ rules,
    // and kept until the program exits.
    static TxLanguage language;
    return language;
}

TRoomStateNames ReadRoomStateNames()
{
    // Passes the current file name to the overload that takes a path.
    return ReadRoomStateNames(Language().LanguageFileName());
}

QEvent::Type TShowMessageEvent::eventType()
{
    // Registered on the first call only, so every event of this kind shares one type number.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void SetMessageBoxReceiver(QObject *receiver)
{
    QMutexLocker lock(&g_receiverMutex);
    g_receiver = receiver;
}

QObject *MessageBoxReceiver()
{
    QMutexLocker lock(&g_receiverMutex);
    return g_receiver.data();
}

void ShowPostedMessage(const TShowMessageEvent &event)
{
    // Only ErrorIconFlag is tested; any other flags, InformationIconFlag included, give the
    // information icon.
    const Prompt::Icon icon =
        (event.flags() & TShowMessageEvent::ErrorIconFlag) ? Prompt::Critical : Prompt::Information;
    Prompt::instance().message(ApplicationTitle, event.text(), icon, Prompt::Ok, Prompt::Ok);
}

int SystemLanguageID()
{
    const QLocale locale = QLocale::system();
    switch (locale.language()) {
    case QLocale::Chinese:
        // Traditional script or territory Taiwan gives 1028 and other Chinese gives 2052. Spanish
        // maps to 3082, and languages without a case get the fallback 1033.
        if (locale.script() == QLocale::TraditionalChineseScript || locale.territory() == QLocale::Taiwan)
            return 1028;
        return 2052;
    case QLocale::English:
        return 1033;
    case QLocale::German:
        return 1031;
    case QLocale::French:
        return 1036;
    case QLocale::Spanish:
        return 3082;
    case QLocale::Italian:
        return 1040;
    case QLocale::Japanese:
        return 1041;
    case QLocale::Korean:
        return 1042;
    case QLocale::Dutch:
        return 1043;
    case QLocale::Portuguese:
        return 1046;
    case QLocale::Russian:
        return 1049;
    case QLocale::Thai:
        return 1054;
    case QLocale::Turkish:
        return 1055;
    case QLocale::Indonesian:
        return 1057;
    case QLocale::Vietnamese:
        return 1066;
    case QLocale::Arabic:
        return 1025;
    default:
        return FallbackLanguageID;
    }
}

QVector<TLanguageMenuEntry> LanguageSelectMenu()
{
    QVector<TLanguageMenuEntry> entries;
    const QStringList ids = Language().GetLanguageList();
    for (int i = 0; i < ids.size(); ++i) {
        TLanguageMenuEntry e;
        // Tags count from 1 so that tag 0 stays free for the system language in LanguageMenuClick.
        e.Tag = i + 1;
        e.ID = ids.at(i).toInt();
        e.Caption = TxLanguage::GetLanguageExt(e.ID);
        // Compares with LockSystemInfo.LanguageID, the saved setting, not with
        // Language().LanguageID().
        e.Checked = e.ID == LockSystemInfo.LanguageID;
        entries << e;
    }
    return entries;
}

bool LanguageMenuClick(int tag)
{
    TxLanguage &language = Language();
    int id = SystemLanguageID();
    if (tag > 0) {
        // The list is re-read here, so tag n picks entry n-1 of the current directory scan; a tag
        // past its end returns false.
        const QStringList ids = language.GetLanguageList();
        if (tag > ids.size())
            return false;
        id = ids.at(tag - 1).toInt();
    }
    if (id == language.LanguageID())
        return false;
    language.SetLanguageID(id);
    LockSystemInfo.LanguageID = id;
    // The identifier is written only when positive. A failed write is reported with message 0 as
    // the caption, but the switch stays and true is still returned.
    if (id > 0) {
        IniFile ini(ProgramPaths::iniFile(), /*privateFile=*/true);
        if (!ini.writeInteger(IniSection::SystemInfo, QStringLiteral("LanguageID"), id))
            Prompt::instance().error(language.Msg(0), ini.lastError());
    }
    return true;
}

QString CaptureCode()
{
    // Read anew from the private ini file at each call, with DefaultCaptureCode as the default
    // value.
    return IniFile(ProgramPaths::iniFile(), /*privateFile=*/true)
        .readString(IniSection::SystemInfo, QStringLiteral("CaptureCode"), DefaultCaptureCode);
}

bool CaptureCodeMatches(const QString &entered)
{
    // If sodium_init fails, every entered code is rejected.
    if (sodium_init() < 0)
        return false;
    // Digests of equal length let sodium_memcmp compare in constant time
    // without revealing the length of the code.
    auto digest = [](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        // Both digests have crypto_generichash_BYTES bytes whatever the text lengths, so one
        // length suits sodium_memcmp for both; no key is used.
        QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
        crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                           reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()), nullptr,
                           0);
        return out;
    };
    const QByteArray a = digest(entered);
    const QByteArray b = digest(CaptureCode());
    return sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}
