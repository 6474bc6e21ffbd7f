// Keeps the installed language files whole: both carry the same sections and
// keys in the same order, every message position, list and event text the
// program uses is there, and every registered form finds a key for each of
// its tags.

#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/xLanguage.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "support/TestHome.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// The installed files every per-file check walks; fileIdentifiersMatchTheirNames expects their
// identifiers to be 1033 and 2052.
const QStringList LanguageFiles = {"ENU.ini", "CHS.ini"};

// Every message position the program shows.
const QList<int> UsedPositions = {
    0,   1,   2,   3,   4,   5,   6,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,
    26,  27,  28,  32,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,
    53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  68,  69,  70,  71,  72,  73,  74,  75,  78,
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  96,  97,  98,  99,  100, 101, 102, 103,
    105, 106, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135,
    136, 137, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 152, 153, 154, 155, 157, 158, 159, 160, 161, 415,
    420, 421, 422, 423, 424, 425, 426, 427, 428, 429, 430, 431, 432, 433, 434, 435, 436,
};

// Joins LOCKDESK_APP_DIR, "/Language/" and the name, e.g. "<dir>/Language/CHS.ini"; with the
// variable unset the path becomes "/Language/<name>".
QString installedFile(const QString &name)
{
    return QString::fromLocal8Bit(qgetenv("LOCKDESK_APP_DIR")) + "/Language/" + name;
}

// Keeps only the values, in the order readSectionValues gives them; the String_Common checks take
// an entry's index in this list as its message position.
QStringList valuesOf(const IniFile &ini, const QString &section)
{
    QStringList out;
    for (const auto &kv : ini.readSectionValues(section))
        out << kv.second;
    return out;
}

// The printf-style placeholders of a text, in order.
QStringList placeholders(const QString &text)
{
    // A percent sign, any run of '-', digits and '.', then one conversion letter: "%-5.2f of %s"
    // yields "%-5.2f" and "%s", while a "%1" followed by a space has no letter and is not matched.
    // Static, so it is compiled once for all calls.
    static const QRegularExpression re(QStringLiteral("%[-0-9.]*[sdxXuf]"));
    QStringList out;
    for (const auto &m : re.globalMatch(text))
        out << m.captured();
    return out;
}

}  // namespace

// QTest runs initTestCase first, then the other private slots in declaration order; each _data
// slot fills the rows for the slot of the same name, which then runs once per row.
class TestLanguageFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bothFilesCarryTheSameSectionsAndKeys();
    void fileIdentifiersMatchTheirNames();
    void usedMessagePositionsHaveTexts();
    void placeholdersAgreeBetweenLanguages();
    void namedLists_data();
    void namedLists();
    void eventSections_data();
    void eventSections();
    void registeredFormsFindTheirKeys();
    void registeredFormsTranslateInBothLanguages();
    void registeredFormsFitTheScreen_data();
    void registeredFormsFitTheScreen();
    void registeredWindowsCloseWithEscape();
};

// If initTestCase fails QTest runs no other slot, so a missing install is reported once, with its
// full path, instead of as many unrelated failures.
void TestLanguageFiles::initTestCase()
{
    for (const QString &name : LanguageFiles)
        QVERIFY2(QFileInfo::exists(installedFile(name)), qPrintable(installedFile(name) + " is not installed"));
}

// Sections are compared in order, then each section's keys in order, so a key added to one file
// only, or at another place, fails.
void TestLanguageFiles::bothFilesCarryTheSameSectionsAndKeys()
{
    const IniFile enu(installedFile("ENU.ini"));
    const IniFile chs(installedFile("CHS.ini"));
    QCOMPARE(chs.sections(), enu.sections());
    for (const QString &section : enu.sections()) {
        const QStringList keys = enu.readSection(section);
        QVERIFY2(chs.readSection(section) == keys, qPrintable("keys of [" + section + "] differ"));
        // A section written twice would hide the second copy's keys.
        QCOMPARE(enu.sections().count(section), 1);
    }
}

// TxLanguage lists the languages it finds in the throwaway home; sorting makes the result
// independent of directory order.
void TestLanguageFiles::fileIdentifiersMatchTheirNames()
{
    TestHome home;
    home.copyLanguageFiles();
    TxLanguage lang;
    QStringList ids = lang.GetLanguageList();
    ids.sort();
    QCOMPARE(ids, QStringList({"1033", "2052"}));
}

// For each file every used position must exist and hold non-blank text, and then each key must
// equal its own position.
void TestLanguageFiles::usedMessagePositionsHaveTexts()
{
    for (const QString &name : LanguageFiles) {
        const IniFile ini(installedFile(name));
        const QStringList keys = ini.readSection("String_Common");
        const QStringList messages = valuesOf(ini, "String_Common");
        for (int position : UsedPositions) {
            // Checked before at(), so a short section is reported by position rather than read
            // past its end.
            QVERIFY2(position < messages.size(), qPrintable(QString("%1: no message %2").arg(name).arg(position)));
            QVERIFY2(!messages.at(position).trimmed().isEmpty(),
                     qPrintable(QString("%1: message %2 is empty").arg(name).arg(position)));
        }
        // Keys are the positions, so a line lost from both files cannot shift
        // every later message unnoticed.
        for (int i = 0; i < keys.size(); ++i)
            if (keys.at(i) != "1139")
                QVERIFY2(keys.at(i) == QString::number(i),
                         qPrintable(QString("%1: key %2 stands at position %3").arg(name, keys.at(i)).arg(i)));
        // Key 1139 is also read by name; where it stands no message may be expected.
        const int at = keys.indexOf("1139");
        QVERIFY2(at >= 0, qPrintable(name + ": no key 1139"));
        // E.g. keys "0".."6", "1139", "8" put 1139 at position 7, which is not a used position, so
        // that layout passes; at position 6 it would fail.
        QVERIFY(!UsedPositions.contains(at));
        QVERIFY(!ini.readString("String_Common", "1139").isEmpty());
    }
}

// Messages are paired by position, so a translation keeps the placeholders' count, order and
// letters: "%d rooms" against "%s rooms" fails. The sizes are compared first so c[i] exists for
// every i of e.
void TestLanguageFiles::placeholdersAgreeBetweenLanguages()
{
    const IniFile enu(installedFile("ENU.ini"));
    const IniFile chs(installedFile("CHS.ini"));
    const QStringList e = valuesOf(enu, "String_Common");
    const QStringList c = valuesOf(chs, "String_Common");
    QCOMPARE(c.size(), e.size());
    for (int i = 0; i < e.size(); ++i)
        QVERIFY2(placeholders(e[i]) == placeholders(c[i]), qPrintable(QString("message %1").arg(i)));
}

// Each row is a list section and its exact entry count, checked in both files, so an extra entry
// fails as much as a missing one.
void TestLanguageFiles::namedLists_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("count");
    QTest::newRow("CardType") << "CardType" << 14;
    QTest::newRow("RoomState") << "RoomState" << 6;
    QTest::newRow("Locktype") << "Locktype" << 4;
    QTest::newRow("DataSaveMode") << "DataSaveMode" << 2;
    QTest::newRow("Keykind") << "Keykind" << 9;
    QTest::newRow("AlarmDetect") << "AlarmDetect" << 4;
    QTest::newRow("NetworkDevice") << "NetworkDevice" << 2;
    QTest::newRow("SystemMenu") << "SystemMenu" << 46;
    QTest::newRow("LeaveRoom") << "LeaveRoom" << 7;
    QTest::newRow("MoreRoomCardType") << "MoreRoomCardType" << 3;
    QTest::newRow("SwitchRecord") << "SwitchRecord" << 6;
    QTest::newRow("RoomType") << "RoomType" << 4;
    QTest::newRow("SortRoomType") << "SortRoomType" << 4;
}

void TestLanguageFiles::namedLists()
{
    QFETCH(QString, section);
    QFETCH(int, count);
    for (const QString &name : LanguageFiles) {
        const IniFile ini(installedFile(name));
        const QStringList values = valuesOf(ini, section);
        QCOMPARE(values.size(), count);
        for (const QString &v : values)
            QVERIFY2(!v.trimmed().isEmpty(), qPrintable(name + ": empty entry in " + section));
        // Card type titles go into a column with a unique index.
        if (section == "CardType")
            QCOMPARE(QSet<QString>(values.begin(), values.end()).size(), values.size());
    }
    // Also runs the program's own reader on the English copy in a throwaway home; each of the six
    // names it fills must be non-empty.
    if (section == "RoomState") {
        TestHome home;
        home.copyLanguageFiles();
        const TRoomStateNames names = ReadRoomStateNames(home.file("Language/ENU.ini"));
        for (const QString &n : {names.strNormalName, names.strBadName, names.strBookedName, names.strReservedName,
                                 names.strDirtyName, names.strOccupiedName})
            QVERIFY(!n.isEmpty());
    }
}

// Each row is an event section and the last key of its run; e.g. LMA needs keys 1001 to 1011,
// eleven texts, in each file.
void TestLanguageFiles::eventSections_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("lastKey");
    QTest::newRow("encoder") << "MakeCardEvent" << 1017;
    QTest::newRow("handset") << "LMA" << 1011;
    QTest::newRow("door events") << "CardEvent" << 1016;
    QTest::newRow("device server") << "ControlEvent" << 1021;
}

void TestLanguageFiles::eventSections()
{
    QFETCH(QString, section);
    QFETCH(int, lastKey);
    for (const QString &name : LanguageFiles) {
        const IniFile ini(installedFile(name));
        for (int key = 1001; key <= lastKey; ++key)
            QVERIFY2(!ini.readString(section, QString::number(key)).isEmpty(),
                     qPrintable(QString("%1: [%2] %3 is missing").arg(name, section).arg(key)));
    }
}

// Each registered form is built in English and FormLanguageValues tells which keys of its section
// it uses; each must be in both installed files. A form that cannot be built stops the test at
// once.
void TestLanguageFiles::registeredFormsFindTheirKeys()
{
    TestHome home;
    home.copyLanguageFiles();
    LockSystemInfo = TLockSystemInfo();
    LockSystemInfo.LanguageID = 1033;
    Language().Reset();
    Language().SetLanguageID(1033);
    QStringList terminatedBy;
    QString building;
    // While forms are built, a missing language file calls this handler in place of the program's
    // own reaction; it notes the form under construction, so the verdict names each one.
    SetLanguageFileMissingHandler([&] { terminatedBy << building; });
    const IniFile enu(installedFile("ENU.ini"));
    const IniFile chs(installedFile("CHS.ini"));
    const QStringList forms = RegisteredForms();
    qInfo("%lld registered forms", qlonglong(forms.size()));
    // All gaps at once, so that whoever adds a form sees every key to write.
    QStringList missing;
    for (const QString &name : forms) {
        building = name;
        std::unique_ptr<QWidget> form(CreateRegisteredForm(name));
        QVERIFY2(form, qPrintable(name + " could not be built"));
        const QString section = FormLanguageSection(form.get());
        // Each gap becomes one line of file, section and key, e.g. "CHS.ini [<section>] Title".
        for (const auto &kv : FormLanguageValues(form.get()))
            for (const IniFile *ini : {&enu, &chs})
                if (!ini->valueExists(section, kv.first))
                    missing << QString("%1 [%2] %3").arg(QFileInfo(ini->fileName()).fileName(), section, kv.first);
    }
    // Cleared before the verdicts, so the handler, which captures terminatedBy and building by
    // reference, does not stay set once this function's locals are gone.
    SetLanguageFileMissingHandler(nullptr);
    QVERIFY2(terminatedBy.isEmpty(), qPrintable("no language file while building " + terminatedBy.join(", ")));
    QVERIFY2(missing.isEmpty(), qPrintable("missing keys:\n" + missing.join('\n')));
}

// Also makes the screenshots for translators: with LOCKDESK_SCREENSHOT_DIR set,
// each form is saved there as <section>.<ABR>.png in each language.
void TestLanguageFiles::registeredFormsTranslateInBothLanguages()
{
    TestHome home;
    home.copyLanguageFiles();
    // Counts calls of the missing-file handler over both languages; any call fails the test at the
    // end.
    int terminations = 0;
    SetLanguageFileMissingHandler([&] { ++terminations; });
    const QString shots = QString::fromLocal8Bit(qgetenv("LOCKDESK_SCREENSHOT_DIR"));
    for (int id : {1033, 2052}) {
        // Each language starts from a fresh system info with LSet true and a reset language
        // object; the title check reads the copy in the throwaway home named by the identifier's
        // abbreviation.
        LockSystemInfo = TLockSystemInfo();
        LockSystemInfo.LSet = true;
        LockSystemInfo.LanguageID = id;
        Language().Reset();
        const IniFile ini(home.file("Language/" + TxLanguage::LanguageAbbreviation(id) + ".ini"));
        for (const QString &name : RegisteredForms()) {
            std::unique_ptr<QWidget> form(CreateRegisteredForm(name));
            QVERIFY(form);
            QVERIFY(TranslateForm(form.get()));
            const QString section = FormLanguageSection(form.get());
            QCOMPARE(form->windowTitle(), ini.readString(section, "Title"));
            if (!shots.isEmpty()) {
                QDir().mkpath(shots);
                form->grab().save(shots + "/" + section + "." + TxLanguage::LanguageAbbreviation(id) + ".png");
            }
        }
    }
    SetLanguageFileMissingHandler(nullptr);
    QCOMPARE(terminations, 0);
}

void TestLanguageFiles::registeredFormsFitTheScreen_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QSize>("screen");
    QTest::newRow("English, 1024x768") << 1033 << QSize(1024, 768);
    QTest::newRow("Chinese, 1024x768") << 2052 << QSize(1024, 768);
}

// Every window opens whole on the smallest screen a desk has: the size it
// opens with (its own or the one its layout asks for) and the least its
// layout allows both fit, a title bar and a task bar left over.
void TestLanguageFiles::registeredFormsFitTheScreen()
{
    QFETCH(int, language);
    QFETCH(QSize, screen);
    constexpr int TitleAndTaskBar = 60;
    // E.g. 1024x768 less 60 leaves 1024x708, the room both sizes below must fit in.
    const QSize room(screen.width(), screen.height() - TitleAndTaskBar);
    TestHome home;
    home.copyLanguageFiles();
    // An empty handler: missing texts are ignored, since only sizes are judged here.
    SetLanguageFileMissingHandler([] {});
    LockSystemInfo = TLockSystemInfo();
    LockSystemInfo.LSet = true;
    LockSystemInfo.LanguageID = language;
    Language().Reset();
    QStringList tooBig;
    for (const QString &name : RegisteredForms()) {
        if (name == QLatin1String("TMainForm"))
            continue;  // maximised, its least size is 800x600
        std::unique_ptr<QWidget> form(CreateRegisteredForm(name));
        QVERIFY(form);
        // Translated before measuring, because each language's text lengths feed the layout's
        // hints.
        TranslateForm(form.get());
        // Applies style and font first, so the hints read below match those of the shown window.
        form->ensurePolished();
        // An explicitly resized window (WA_Resized) opens at its size; otherwise at the size hint
        // grown to both minimums, e.g. hint 600x400 with minimum 700x300 gives 700x400.
        const QSize opens = form->testAttribute(Qt::WA_Resized)
                                ? form->size()
                                : form->sizeHint().expandedTo(form->minimumSize()).expandedTo(form->minimumSizeHint());
        // Each size that overflows adds a line such as "<form> needs 1100x500".
        const QSize least = form->minimumSizeHint().expandedTo(form->minimumSize());
        for (const auto &[what, size] : {std::pair{"opens at", opens}, std::pair{"needs", least}})
            if (size.width() > room.width() || size.height() > room.height())
                tooBig << QStringLiteral("%1 %2 %3x%4")
                              .arg(name, QLatin1String(what))
                              .arg(size.width())
                              .arg(size.height());
    }
    SetLanguageFileMissingHandler(nullptr);
    QVERIFY2(tooBig.isEmpty(), qPrintable(tooBig.join('\n')));
}

// Escape closes every window but the main one (which goes to the tray).
void TestLanguageFiles::registeredWindowsCloseWithEscape()
{
    TestHome home;
    home.copyLanguageFiles();
    // Missing texts are ignored; only the window's reaction to Escape matters.
    SetLanguageFileMissingHandler([] {});
    LockSystemInfo = TLockSystemInfo();
    LockSystemInfo.LanguageID = 1033;
    Language().Reset();
    QStringList stayed;
    for (const QString &name : RegisteredForms()) {
        if (name == QLatin1String("TMainForm"))
            continue;
        std::unique_ptr<QWidget> form(CreateRegisteredForm(name));
        QVERIFY(form);
        // Shown first: an unshown window is never visible, so the check after the key press would
        // pass whatever Escape did.
        form->show();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        if (form->isVisible())
            stayed << name;
    }
    SetLanguageFileMissingHandler(nullptr);
    QVERIFY2(stayed.isEmpty(), qPrintable(stayed.join(", ")));
}

QTEST_MAIN(TestLanguageFiles)
#include "tst_languagefiles.moc"
