/*
 * Checks the system-settings apply logic and its dialog against a temporary program folder. Each
 * test starts from the INI file written in init, loaded into the global LockSystemInfo record,
 * with prompts going to a scripted prompt so the messages can be inspected. The logic tests take
 * LoadSystemInfoValues as the stored values, change a copy and pass both to ApplySystemInfo. They
 * then compare the settings file, the language file and the reloaded record. The dialog tests find
 * TSystemInfo_Form's children by object name and check when apply is enabled, that an unchanged
 * apply leaves the file byte for byte, and that a bad field is named by its label.
 */
#include "core/IniFile.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "shell/SystemInfoLogic.h"
#include "shell/ui/SystemInfo_unit.h"
#include "support/PromptLog.h"
#include "support/TestHome.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QtTest>

// The system settings: what apply writes, what it refuses, and when the
// dialog lets the operator apply at all.
class TestSystemInfoForm : public QObject
{
    Q_OBJECT

    // Every "section/key=value" of an INI file, keys lower-cased.
    static QMap<QString, QString> entries(const QString &file)
    {
        // Section and key are both lower-cased, so a key matches whatever case the file spelt it
        // in; a repeated key overwrites the earlier entry in the map.
        QMap<QString, QString> out;
        const IniFile ini(file);
        for (const QString &s : ini.sections())
            for (const auto &kv : ini.readSectionValues(s))
                out.insert(s.toLower() + '/' + kv.first.toLower(), kv.second);
        return out;
    }

    // Holds the temporary folder; ProgramPaths points at it for as long as it lives.
    std::unique_ptr<TestHome> m_home;
    // Records each message the code under test shows, for the checks and for the failure text from
    // shownLog.
    std::shared_ptr<ScriptedPrompt> m_prompt;
    // Kept for the whole test so the scripted prompt is the one in use, and dropped in cleanup.
    std::unique_ptr<ScopedPrompt> m_scope;

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_home->copyLanguageFiles();
        // The file spells one key in odd case (enNormalOPen) and carries keys the settings do not
        // own (NetworkLock, Pass, DbPassword, [Unrelated]), so applyWritesExactlyItsKeys can check
        // they survive.
        m_home->writeFile("Tamberlyn.ini", "[SystemInfo]\r\nHotelName=Old Mill\r\nenNormalOPen=1\r\nNetworkLock=1\r\n"
                                           "Pass=1A2B3C4D\r\nLanguageID=1033\r\n[Client Config]\r\nConnType=0\r\n"
                                           "DbPassword=secret\r\n[Unrelated]\r\nKeep=me\r\n");
        // The language is reset before loading, then its id is set from what LoadConfiguration
        // read; the file gives 1033.
        Language().Reset();
        LoadConfiguration();
        Language().SetLanguageID(LockSystemInfo.LanguageID);
        // The operator name and group are set after loading so the tests can check that a reload
        // after apply keeps them.
        LockSystemInfo.MakeUser = "ANNA";
        LockSystemInfo.GroupID = 3;
        m_prompt = std::make_shared<ScriptedPrompt>();
        m_scope = std::make_unique<ScopedPrompt>(m_prompt);
    }
    void cleanup()
    {
        // The prompt scope is released first, then the folder, whose destructor clears the program
        // folder path.
        m_scope.reset();
        m_home.reset();
    }

    // Collects every key whose value changed or newly appeared and compares that set with exactly
    // the keys apply is expected to write.
    void applyWritesExactlyItsKeys()
    {
        const auto before = entries(ProgramPaths::iniFile());
        const QByteArray langBefore = m_home->readFile("Language/ENU.ini");
        const TSystemInfoValues stored = LoadSystemInfoValues();
        TSystemInfoValues shown = stored;
        shown.HotelName = "New Mill";
        // The padding checks trimming: the file must end up with "7" and the record with 7.
        shown.DoorDelayTimeText = " 7 ";
        shown.MotorInterval = 5;
        const TSystemInfoApply r = ApplySystemInfo(shown, stored, *m_prompt);
        QVERIFY(r.applied);
        QVERIFY(!r.terminate);
        // No message is expected, since neither a room-state name nor the lock type changed.
        QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));

        const auto after = entries(ProgramPaths::iniFile());
        QStringList written;
        // A key counts as written when it is new or its value differs; only keys present
        // afterwards are walked, so a removed key would not be listed.
        for (auto it = after.begin(); it != after.end(); ++it)
            if (before.value(it.key()) != it.value() || !before.contains(it.key()))
                written << it.key();
        // QMap iterates in sorted key order, so this list must stay sorted for the comparison to
        // hold.
        const QStringList expected = {"client config/pathdatabasebackup",
                                      "client config/timedatabasebackup",
                                      "config/block",
                                      "config/commprot",
                                      "config/keystr",
                                      "config/keytype",
                                      "config/locktype",
                                      "roomcolor/booked",
                                      "roomcolor/checked in",
                                      "roomcolor/dirty",
                                      "roomcolor/normal",
                                      "roomcolor/reserved",
                                      "roomcolor/service",
                                      "systeminfo/checkdoorstate",
                                      "systeminfo/checkmcdevice",
                                      "systeminfo/dataextension",
                                      "systeminfo/datasavemode",
                                      "systeminfo/daycount",
                                      "systeminfo/deadboltoverride",
                                      "systeminfo/dooralarmsound",
                                      "systeminfo/doordelaytime",
                                      "systeminfo/encodedirectly",
                                      "systeminfo/hostilitybrushcard",
                                      "systeminfo/hotelname",
                                      "systeminfo/leavetime",
                                      "systeminfo/lift",
                                      "systeminfo/localserver",
                                      "systeminfo/moreguestcards",
                                      "systeminfo/motorinterval",
                                      "systeminfo/roomextension",
                                      "systeminfo/serverip",
                                      "systeminfo/timetolerance",
                                      "systeminfo/useroomid"};
        // Unchanged stored values are also rewritten, which is why keys such as daycount appear
        // although the test only changes three values.
        QCOMPARE(written, expected);
        // The odd-case key must appear once: writing must not add a second copy in another case
        // beside enNormalOPen.
        QCOMPARE(QString(m_home->readFile("Tamberlyn.ini")).count("ennormalopen", Qt::CaseInsensitive), 1);
        // Keys it does not own keep their values, whatever case they were spelt in.
        for (const char *k : {"systeminfo/ennormalopen", "systeminfo/networklock", "systeminfo/pass",
                              "client config/dbpassword", "unrelated/keep"})
            QCOMPARE(after.value(k), before.value(k));
        QCOMPARE(after.value("systeminfo/hotelname"), QString("New Mill"));
        QCOMPARE(after.value("systeminfo/doordelaytime"), QString("7"));
        QCOMPARE(after.value("systeminfo/motorinterval"), QString("5"));
        QCOMPARE(m_home->readFile("Language/ENU.ini"), langBefore);  // names unchanged: not written

        // The record is reloaded, the operator stays logged on.
        QCOMPARE(LockSystemInfo.HotelName, QString("New Mill"));
        QCOMPARE(LockSystemInfo.DoorDelayTime, 7);
        QCOMPARE(LockSystemInfo.MakeUser, QString("ANNA"));
        QCOMPARE(LockSystemInfo.GroupID, 3);
    }

    // Each row gives the field identifier that badField must name and the text put into that
    // field.
    void badFieldWritesNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("door delay not a number") << SystemInfoField::DoorDelayTime << "4s";
        QTest::newRow("door delay empty") << SystemInfoField::DoorDelayTime << "";
        QTest::newRow("invalid swipes not a number") << SystemInfoField::HostilityBrushCard << "four";
        // Hour and minute are both out of range.
        QTest::newRow("check-out time") << SystemInfoField::LeaveTime << "25:61:00";
    }

    void badFieldWritesNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        const QByteArray before = m_home->readFile("Tamberlyn.ini");
        const TSystemInfoValues stored = LoadSystemInfoValues();
        TSystemInfoValues shown = stored;
        // A valid change alongside the bad field shows that nothing is written at all, not just
        // the bad value.
        shown.HotelName = "Changed";
        shown.LockType = 4;  // would end the program if anything were applied
        // Routes the row's text into the text member of the field it names.
        if (field == SystemInfoField::DoorDelayTime)
            shown.DoorDelayTimeText = text;
        else if (field == SystemInfoField::HostilityBrushCard)
            shown.HostilityBrushCardText = text;
        else
            shown.LeaveTimeText = text;
        const TSystemInfoApply r = ApplySystemInfo(shown, stored, *m_prompt);
        QCOMPARE(r.badField, field);
        QVERIFY(!r.applied && !r.terminate);
        // The file bytes and the global record are both unchanged, so neither a write nor a reload
        // took place.
        QCOMPARE(m_home->readFile("Tamberlyn.ini"), before);
        QCOMPARE(LockSystemInfo.HotelName, QString("Old Mill"));
    }

    // Two applies in a row, each changing one thing that ends the program, with the prompt cleared
    // between them.
    void restartMessages()
    {
        const TSystemInfoValues stored = LoadSystemInfoValues();
        TSystemInfoValues shown = stored;
        shown.Names.strDirtyName = "Needs cleaning";
        TSystemInfoApply r = ApplySystemInfo(shown, stored, *m_prompt);
        QVERIFY(r.applied && r.terminate);
        // Exactly one message is expected, in the current language.
        QVERIFY2(m_prompt->shownTexts() == QStringList{Language().GetValue(SystemInfoMsg::RoomStateNamesChanged)},
                 shownLog(*m_prompt));
        const IniFile lang(m_home->file("Language/ENU.ini"));
        // The new name goes into the language file under two keys, the second prefixed with a
        // common string, as read here.
        QCOMPARE(lang.readString("RoomState", "1005"), QString("Needs cleaning"));
        QCOMPARE(lang.readString("frm_EdtRoomState", "2005C"),
                 lang.readString("String_Common", "1139") + "Needs cleaning");

        m_prompt->clear();
        // Reloaded so the second apply starts from what the first wrote, leaving the lock type as
        // the only difference.
        const TSystemInfoValues stored2 = LoadSystemInfoValues();
        TSystemInfoValues shown2 = stored2;
        shown2.LockType = 4;
        r = ApplySystemInfo(shown2, stored2, *m_prompt);
        QVERIFY(r.applied && r.terminate);
        QVERIFY2(m_prompt->shownTexts() == QStringList{Language().GetValue(SystemInfoMsg::CardTechnologyChanged)},
                 shownLog(*m_prompt));
        // The new lock type is written even though apply asks for the program to end.
        QCOMPARE(IniFile(ProgramPaths::iniFile()).readInteger("Config", "LockType"), 4);
    }

    // DefaultSystemInfoValues builds the defaults from the loaded values and returns them; the
    // settings file must stay as it was.
    void restoreDefaultsProposesWithoutWriting()
    {
        const QByteArray before = m_home->readFile("Tamberlyn.ini");
        const TSystemInfoValues d = DefaultSystemInfoValues(LoadSystemInfoValues());
        QCOMPARE(d.DayCount, 3);
        QCOMPARE(d.TimeTolerance, 20);
        QCOMPARE(d.LeaveTimeText, QString("13:00:00"));
        QCOMPARE(d.ServerIp, QString("127.0.0.1"));
        QCOMPARE(d.LocalServer, 1);
        QCOMPARE(d.Colors.Dirty, 518333u);
        QCOMPARE(m_home->readFile("Tamberlyn.ini"), before);
    }

    // The apply button follows whether the shown values differ from the stored ones: changing the
    // time by a minute enables it, and changing it back disables it again.
    void dialogAppliesOnlyWhenChanged()
    {
        TSystemInfo_Form form;
        auto *apply = form.findChild<QPushButton *>("Button1");
        auto *time = form.findChild<QTimeEdit *>("DateTimePicker_DatabaseBackup");
        auto *hotel = form.findChild<QLineEdit *>("HotelName_Edit");
        QVERIFY(apply && time && hotel);
        QVERIFY(!apply->isEnabled());
        time->setTime(time->time().addSecs(60));
        QVERIFY(apply->isEnabled());
        time->setTime(time->time().addSecs(-60));
        QVERIFY(!apply->isEnabled());
        hotel->setText("Riverside");
        QVERIFY(apply->isEnabled());
        // After a successful apply the stored values equal the shown ones, so the button is
        // disabled again.
        apply->click();
        QVERIFY(!apply->isEnabled());
        QCOMPARE(IniFile(ProgramPaths::iniFile()).readString("SystemInfo", "HotelName"), QString("Riverside"));
    }

    // Every key the dialog shows, as a hotel's file holds it. Each row puts
    // one value of its own in; the dialog is opened, applied without a
    // change, and the file must come back byte for byte.
    void untouchedDialogKeepsTheFile_data()
    {
        // Rows include values the dialog could reformat: a short time "7:05", an out-of-range 9, a
        // negative tolerance and a non-ASCII name; each must come back unchanged.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const struct
        {
            const char *section, *key, *value;
        } rows[] = {
            {"SystemInfo", "HotelName", "Grand Hotel 大酒店"},
            {"SystemInfo", "LeaveTime", "12:30:00"},
            {"SystemInfo", "LeaveTime", "7:05"},
            {"SystemInfo", "DayCount", "14"},
            {"SystemInfo", "TimeTolerance", "-30"},
            {"SystemInfo", "CheckDoorState", "1"},
            {"SystemInfo", "CheckMCDevice", "1"},
            {"SystemInfo", "CheckMCDevice", "9"},
            {"SystemInfo", "DataExtension", "1"},
            {"SystemInfo", "Lift", "1"},
            {"SystemInfo", "EncodeDirectly", "1"},
            {"SystemInfo", "MoreGuestCards", "1"},
            {"SystemInfo", "enNormalOPen", "0"},
            {"SystemInfo", "DeadboltOverride", "1"},
            {"SystemInfo", "RoomExtension", "1"},
            {"SystemInfo", "MotorInterval", "63"},
            {"SystemInfo", "MotorInterval", "0"},
            {"SystemInfo", "DoorAlarmSound", "48"},
            {"SystemInfo", "DoorAlarmSound", "136"},
            {"SystemInfo", "ServerIp", "127.0.0.1"},
            {"SystemInfo", "ServerIp", "192.168.7.20"},
            {"SystemInfo", "LocalServer", "0"},
            {"SystemInfo", "HostilityBrushCard", "12"},
            {"SystemInfo", "DoorDelayTime", "25"},
            {"SystemInfo", "DataSaveMode", "1"},
            {"SystemInfo", "DataSaveMode", "7"},
            {"SystemInfo", "UseRoomID", "1"},
            {"Config", "LockType", "4"},
            {"Config", "CommProt", "3"},
            {"Config", "Block", "2"},
            {"Config", "KeyType", "1"},
            {"Config", "KeyStr", "A0A1A2A3A4A5"},
            {"RoomColor", "Normal", "255"},
            {"RoomColor", "Checked in", "65280"},
            {"RoomColor", "Booked", "16711680"},
            {"RoomColor", "Reserved", "1"},
            {"RoomColor", "Dirty", "2"},
            {"RoomColor", "Service", "3"},
            {"Client Config", "PathDatabaseBackup", "/srv/backup/"},
            {"Client Config", "TimeDatabaseBackup", "23:45:00"},
        };
        // Each row is named "key=value" so a failure shows which value was not kept.
        for (const auto &r : rows)
            QTest::addRow("%s=%s", r.key, r.value) << r.section << r.key << QString::fromUtf8(r.value);
    }

    void untouchedDialogKeepsTheFile()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A whole file of the dialog's keys, the row's value in its place.
        QMap<QString, QVector<QPair<QString, QString>>> file = {
            {"SystemInfo", {{"HotelName", "Old Mill"},   {"LeaveTime", "13:00:00"},
                            {"DayCount", "2"},           {"TimeTolerance", "5"},
                            {"CheckDoorState", "0"},     {"CheckMCDevice", "0"},
                            {"DataExtension", "0"},      {"Lift", "0"},
                            {"EncodeDirectly", "0"},     {"MoreGuestCards", "0"},
                            {"enNormalOPen", "1"},       {"DeadboltOverride", "0"},
                            {"RoomExtension", "0"},      {"MotorInterval", "5"},
                            {"DoorAlarmSound", "16"},    {"ServerIp", "10.0.0.5"},
                            {"NetworkLock", "1"},        {"LocalServer", "1"},
                            {"HostilityBrushCard", "4"}, {"DoorDelayTime", "4"},
                            {"DataSaveMode", "0"},       {"UseRoomID", "0"},
                            {"Pass", "1A2B3C4D"},        {"LanguageID", "1033"}}},
            {"Config",
             {{"LockType", "1"},
              {"CommProt", "0"},
              {"Sector", "1"},
              {"Block", "0"},
              {"KeyType", "0"},
              {"KeyStr", "FFFFFFFFFFFF"}}},
            {"RoomColor",
             {{"Normal", "15138815"},
              {"Checked in", "488168"},
              {"Booked", "12434777"},
              {"Reserved", "518333"},
              {"Dirty", "8421504"},
              {"Service", "713202"}}},
            {"Client Config", {{"ConnType", "0"}, {"PathDatabaseBackup", "db/"}, {"TimeDatabaseBackup", "12:00:00"}}},
        };
        // Sections come out in QMap key order and keys in their listed order, each line ending in
        // CRLF.
        QByteArray bytes;
        for (auto s = file.begin(); s != file.end(); ++s) {
            bytes += '[' + s.key().toUtf8() + "]\r\n";
            // The row's value replaces only the key of the same name in the row's section.
            for (const auto &kv : s.value())
                bytes += kv.first.toUtf8() + '=' +
                         (kv.first == key && s.key() == section ? value : kv.second).toUtf8() + "\r\n";
        }
        m_home->writeFile("Tamberlyn.ini", bytes);
        // Reloaded so the dialog reads this file rather than the one from init.
        LoadConfiguration();
        const QByteArray langBefore = m_home->readFile("Language/ENU.ini");

        TSystemInfo_Form form;
        // The action is used here: it starts disabled because nothing changed, so it is enabled by
        // hand to force an apply without any change.
        auto *apply = form.findChild<QAction *>("Action1");
        QVERIFY(apply);
        QVERIFY(!apply->isEnabled());
        apply->setEnabled(true);
        apply->trigger();
        QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));
        // Compared as text so a failure shows readable lines.
        QCOMPARE(QString::fromUtf8(m_home->readFile("Tamberlyn.ini")), QString::fromUtf8(bytes));
        QCOMPARE(m_home->readFile("Language/ENU.ini"), langBefore);
    }

    // Start-up writes the local server's address after the settings were
    // read; the dialog shows the file's address and keeps it.
    void localServerAddressSurvivesTheDialog()
    {
        // The file has no ServerIp at first; PrepareLocalServer writes it after the settings were
        // read.
        m_home->writeFile("Tamberlyn.ini", "[SystemInfo]\r\nNetworkLock=1\r\nLocalServer=1\r\nLanguageID=1033\r\n");
        LoadConfiguration();
        QVERIFY(PrepareLocalServer());
        const QByteArray before = m_home->readFile("Tamberlyn.ini");
        QVERIFY(before.contains("ServerIp=127.0.0.1\r\n"));

        TSystemInfo_Form form;
        // The dialog shows the address now in the file, not the one in the record loaded before it
        // was written.
        QCOMPARE(form.findChild<QLineEdit *>("edt_IpAdder")->text(), QString("127.0.0.1"));
        form.findChild<QLineEdit *>("HotelName_Edit")->setText("Riverside");
        form.findChild<QPushButton *>("Button1")->click();
        const IniFile ini(ProgramPaths::iniFile());
        QCOMPARE(ini.readString("SystemInfo", "ServerIp"), QString("127.0.0.1"));
        QCOMPARE(ini.readString("SystemInfo", "HotelName"), QString("Riverside"));
    }

    // Every page's tab is in view in both languages, with the network and
    // handset pages shown too; with LOCKDESK_SCREENSHOT_DIR set each page is
    // saved there.
    void allTabsFitInBothLanguages_data()
    {
        // Language ids for the English and Chinese rows.
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 1033;
        QTest::newRow("Chinese") << 2052;
    }
    void allTabsFitInBothLanguages()
    {
        QFETCH(int, language);
        // Network settings are switched on so their pages are present.
        LockSystemInfo.LanguageID = language;
        LockSystemInfo.NetWorkLock = 1;
        LockSystemInfo.NetWorkSwitch = 1;
        // Restores English for the next test even when a check returns early.
        auto reset = qScopeGuard([] {
            Language().SetLanguageID(1033);
            LockSystemInfo.LanguageID = 1033;
        });
        TSystemInfo_Form form;
        form.SetHandsetAttached(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *pages = form.findChild<QTabWidget *>("PageControl1");
        // Six pages are expected while the network and handset pages are shown.
        QCOMPARE(pages->count(), 6);
        for (int i = 0; i < pages->count(); ++i)
            QVERIFY2(pages->isTabVisible(i), qPrintable(pages->tabText(i)));
        QTabBar *bar = pages->tabBar();
        const QRect last = bar->tabRect(pages->count() - 1);
        // The last tab must end inside the bar and the bar must fit inside the tab widget, so no
        // tab is cut off.
        QVERIFY2(last.right() <= bar->width() && bar->width() <= pages->width(),
                 qPrintable(QString("tabs end at %1, the bar is %2 wide").arg(last.right()).arg(bar->width())));
        // The whole dialog must fit a 1280 by 800 screen.
        QVERIFY(form.width() <= 1280 && form.height() <= 800);

        const QString dir = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        // Files are named by page number from 1 and the language abbreviation.
        const QString abr = TxLanguage::LanguageAbbreviation(language);
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            // Lets the newly current page lay out and paint before it is grabbed.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().save(QString("%1/SystemInfo_Form.page%2.%3.png").arg(dir).arg(i + 1).arg(abr)));
        }
    }

    // An invalid door delay stops apply with a single message naming the field, and focus moves to
    // that field.
    void dialogNamesTheBadField()
    {
        TSystemInfo_Form form;
        // The edit is found by the same identifier that ApplySystemInfo returns as badField.
        auto *delay = form.findChild<QLineEdit *>(SystemInfoField::DoorDelayTime);
        auto *hotel = form.findChild<QLineEdit *>("HotelName_Edit");
        QVERIFY(delay && hotel);
        const QByteArray before = m_home->readFile("Tamberlyn.ini");
        hotel->setText("Riverside");
        delay->setText("x");
        form.findChild<QPushButton *>("Button1")->click();
        QCOMPARE(m_home->readFile("Tamberlyn.ini"), before);
        QVERIFY2(m_prompt->shown().size() == 1, shownLog(*m_prompt));
        // The operator reads the field's label, never the control's name.
        const QString label = form.findChild<QLabel *>("Label32")->text();
        QVERIFY(!label.isEmpty());
        QVERIFY2(m_prompt->shown().first().text.contains(label), shownLog(*m_prompt));
        QVERIFY2(!m_prompt->shown().first().text.contains(SystemInfoField::DoorDelayTime), shownLog(*m_prompt));
        // Focus is moved to the rejected field.
        QCOMPARE(form.focusWidget(), delay);
    }
};

// Creates the application the widgets need and runs every private slot as a test.
QTEST_MAIN(TestSystemInfoForm)
#include "tst_systeminfoform.moc"
