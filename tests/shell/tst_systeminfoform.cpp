#include "core/IniFile.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "shell/SystemInfoLogic.h"
#include "shell/ui/SystemInfo_unit.h"
#include "support/PromptLog.h"
#include "support/TestHome.h"

#include <QLineEdit>
#include <QPushButton>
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
        QMap<QString, QString> out;
        const IniFile ini(file);
        for (const QString &s : ini.sections())
            for (const auto &kv : ini.readSectionValues(s))
                out.insert(s.toLower() + '/' + kv.first.toLower(), kv.second);
        return out;
    }

    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ScopedPrompt> m_scope;

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_home->copyLanguageFiles();
        m_home->writeFile("Tamberlyn.ini", "[SystemInfo]\r\nHotelName=Old Mill\r\nenNormalOPen=1\r\nNetworkLock=1\r\n"
                                           "Pass=1A2B3C4D\r\nLanguageID=1033\r\n[Client Config]\r\nConnType=0\r\n"
                                           "DbPassword=secret\r\n[Unrelated]\r\nKeep=me\r\n");
        Language().Reset();
        LoadConfiguration();
        Language().SetLanguageID(LockSystemInfo.LanguageID);
        LockSystemInfo.MakeUser = "ANNA";
        LockSystemInfo.GroupID = 3;
        m_prompt = std::make_shared<ScriptedPrompt>();
        m_scope = std::make_unique<ScopedPrompt>(m_prompt);
    }
    void cleanup()
    {
        m_scope.reset();
        m_home.reset();
    }

    void applyWritesExactlyItsKeys()
    {
        const auto before = entries(ProgramPaths::iniFile());
        const QByteArray langBefore = m_home->readFile("Language/ENU.ini");
        const TSystemInfoValues stored = LoadSystemInfoValues();
        TSystemInfoValues shown = stored;
        shown.HotelName = "New Mill";
        shown.DoorDelayTimeText = " 7 ";
        shown.MotorInterval = 5;
        const TSystemInfoApply r = ApplySystemInfo(shown, stored, *m_prompt);
        QVERIFY(r.applied);
        QVERIFY(!r.terminate);
        QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));

        const auto after = entries(ProgramPaths::iniFile());
        QStringList written;
        for (auto it = after.begin(); it != after.end(); ++it)
            if (before.value(it.key()) != it.value() || !before.contains(it.key()))
                written << it.key();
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
        QCOMPARE(written, expected);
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

    void badFieldWritesNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("door delay not a number") << SystemInfoField::DoorDelayTime << "4s";
        QTest::newRow("door delay empty") << SystemInfoField::DoorDelayTime << "";
        QTest::newRow("invalid swipes not a number") << SystemInfoField::HostilityBrushCard << "four";
        QTest::newRow("check-out time") << SystemInfoField::LeaveTime << "25:61:00";
    }

    void badFieldWritesNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        const QByteArray before = m_home->readFile("Tamberlyn.ini");
        const TSystemInfoValues stored = LoadSystemInfoValues();
        TSystemInfoValues shown = stored;
        shown.HotelName = "Changed";
        shown.LockType = 4;  // would end the program if anything were applied
        if (field == SystemInfoField::DoorDelayTime)
            shown.DoorDelayTimeText = text;
        else if (field == SystemInfoField::HostilityBrushCard)
            shown.HostilityBrushCardText = text;
        else
            shown.LeaveTimeText = text;
        const TSystemInfoApply r = ApplySystemInfo(shown, stored, *m_prompt);
        QCOMPARE(r.badField, field);
        QVERIFY(!r.applied && !r.terminate);
        QCOMPARE(m_home->readFile("Tamberlyn.ini"), before);
        QCOMPARE(LockSystemInfo.HotelName, QString("Old Mill"));
    }

    void restartMessages()
    {
        const TSystemInfoValues stored = LoadSystemInfoValues();
        TSystemInfoValues shown = stored;
        shown.Names.strDirtyName = "Needs cleaning";
        TSystemInfoApply r = ApplySystemInfo(shown, stored, *m_prompt);
        QVERIFY(r.applied && r.terminate);
        QVERIFY2(m_prompt->shownTexts() == QStringList{Language().GetValue(SystemInfoMsg::RoomStateNamesChanged)},
                 shownLog(*m_prompt));
        const IniFile lang(m_home->file("Language/ENU.ini"));
        QCOMPARE(lang.readString("RoomState", "1005"), QString("Needs cleaning"));
        QCOMPARE(lang.readString("frm_EdtRoomState", "2005C"),
                 lang.readString("String_Common", "1139") + "Needs cleaning");

        m_prompt->clear();
        const TSystemInfoValues stored2 = LoadSystemInfoValues();
        TSystemInfoValues shown2 = stored2;
        shown2.LockType = 4;
        r = ApplySystemInfo(shown2, stored2, *m_prompt);
        QVERIFY(r.applied && r.terminate);
        QVERIFY2(m_prompt->shownTexts() == QStringList{Language().GetValue(SystemInfoMsg::CardTechnologyChanged)},
                 shownLog(*m_prompt));
        QCOMPARE(IniFile(ProgramPaths::iniFile()).readInteger("Config", "LockType"), 4);
    }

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
        apply->click();
        QVERIFY(!apply->isEnabled());
        QCOMPARE(IniFile(ProgramPaths::iniFile()).readString("SystemInfo", "HotelName"), QString("Riverside"));
    }

    void dialogNamesTheBadField()
    {
        TSystemInfo_Form form;
        auto *delay = form.findChild<QLineEdit *>(SystemInfoField::DoorDelayTime);
        auto *hotel = form.findChild<QLineEdit *>("HotelName_Edit");
        QVERIFY(delay && hotel);
        const QByteArray before = m_home->readFile("Tamberlyn.ini");
        hotel->setText("Riverside");
        delay->setText("x");
        form.findChild<QPushButton *>("Button1")->click();
        QCOMPARE(m_home->readFile("Tamberlyn.ini"), before);
        QVERIFY2(m_prompt->shown().size() == 1, shownLog(*m_prompt));
        QVERIFY2(m_prompt->shown().first().text.contains(form.fieldCaption(SystemInfoField::DoorDelayTime)),
                 shownLog(*m_prompt));
        QCOMPARE(form.focusWidget(), delay);
    }
};

QTEST_MAIN(TestSystemInfoForm)
#include "tst_systeminfoform.moc"
