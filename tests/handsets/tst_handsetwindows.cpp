// The windows over the handset and the reader: the main window's status
// panels follow plugging and unplugging, the settings dialog's handset page
// sends to the handset, and the breakfast reader window collects and lists.

#include "SimDevices.h"

#include "core/Prompt.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "handsets/LA168.h"
#include "handsets/LMA.h"
#include "handsets/ui/Zi168_Unit.h"
#include "shell/Logon.h"
#include "shell/ShellTestDb.h"
#include "shell/ui/Main.h"
#include "shell/ui/SystemInfo_unit.h"
#include "support/PromptLog.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

// Drives the main window, the settings dialog and the breakfast reader window against simulated
// devices. Each device is a file in SimulatedHandsetFolder() that plug() creates, value() reads
// back and QFile::remove() unplugs. init() builds a SQLite shell database, logs on as SYSTEM,
// fixes LockSystemInfo.Pass, points the default HID transport at the simulated folder and installs
// a scripted prompt that records message boxes instead of showing them; cleanup() undoes these.
// Each test presses buttons found by object name, then checks status panels, tab visibility,
// prompt texts and the keys the windows wrote into the device files.
class TestHandsetWindows : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void panelsFollowPlugAndUnplug();
    void settingsPageSendsToTheHandset();
    void readerWindowCollectsAndLists();

private:
    // One name always maps to <folder>/<name>.hid, so plug(), value() and the file removal that
    // stands for unplugging all reach the same device.
    QString deviceFile(const QString &name) const
    {
        return SimulatedHandsetFolder() + QLatin1Char('/') + name + QStringLiteral(".hid");
    }
    void plug(const QString &name, simhid::Kind kind, const QString &product)
    {
        // The folder may not exist before the first plug; if create() fails, the test fails with
        // the error text it reported.
        QDir().mkpath(SimulatedHandsetFolder());
        QString error;
        QVERIFY2(simhid::DeviceFile::create(deviceFile(name), kind, product, &error), qPrintable(error));
    }
    QString value(const QString &name, const QString &key)
    {
        simhid::DeviceFile f(deviceFile(name));
        // A file that cannot be opened gives an empty string, which the tests read the same way as
        // a key that was never written.
        return f.open() ? f.value(key) : QString();
    }
    static void screenshot(QWidget *w, const QString &name)
    {
        // Screenshots are taken only when LOCKDESK_SCREENSHOT_DIR is set; otherwise the widget is
        // not even shown. processEvents() lets the shown widget lay out and paint before grab().
        const QString dir = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        w->show();
        QCoreApplication::processEvents();
        QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    std::unique_ptr<ShellTestDb> m_db;
    std::unique_ptr<SimulatedHidTransport> m_transport;
    // The test keeps its own reference to queue answers and read the shown texts, while m_scope
    // keeps the prompt installed until cleanup() resets it.
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ScopedPrompt> m_scope;
};

void TestHandsetWindows::init()
{
    m_db = std::make_unique<ShellTestDb>(ShellTestDb::SQLite);
    QVERIFY(m_db->ok());
    QVERIFY(dm().ConnectDatabase());
    const auto r = CheckLogon(dm().conn(), QStringLiteral("SYSTEM"), ShellTestDb::systemPassword());
    QVERIFY(r);
    ApplyLogon(*r);
    // This pass is what the settings page sends to the handset's "hotel" key and what the reader
    // window shows in edtKey.
    LockSystemInfo.Pass = QStringLiteral("A1B2C3D4");
    // Only the simulated devices of this program folder, whatever the machine has attached.
    m_transport = std::make_unique<SimulatedHidTransport>(SimulatedHandsetFolder());
    SetDefaultHidTransport(m_transport.get());
    m_prompt = std::make_shared<ScriptedPrompt>();
    m_scope = std::make_unique<ScopedPrompt>(m_prompt);
}

void TestHandsetWindows::cleanup()
{
    SetMessageBoxReceiver(nullptr);
    // m_transport is only replaced, and so destroyed, by the next init(), so the default transport
    // is unset here first.
    SetDefaultHidTransport(nullptr);
    m_scope.reset();
    // The connection is closed before m_db is destroyed, which holds the database the connection
    // used.
    dm().CloseDatabase();
    m_db.reset();
}

void TestHandsetWindows::panelsFollowPlugAndUnplug()
{
    TMainForm form;
    form.show();
    // With no device files present, no handset is found and panels 4 and 5, for the handset and
    // the reader, stay empty.
    QVERIFY(!form.Handset()->HasHandset());
    QCOMPARE(form.statusPanel(4)->text(), QString());
    QCOMPARE(form.statusPanel(5)->text(), QString());

    // The dialog shares the main window's handset and reader objects, so its handset tab
    // (TabSheet5) and reader button (BitBtn12) follow the same plug events; with no handset, the
    // tab is hidden.
    TSystemInfo_Form settings(&form);
    settings.SetHandsets(form.Handset(), form.Reader());
    auto *tabs = settings.findChild<QTabWidget *>("PageControl1");
    auto *page = settings.findChild<QWidget *>("TabSheet5");
    auto *readerButton = settings.findChild<QPushButton *>("BitBtn12");
    QVERIFY(!tabs->isTabVisible(tabs->indexOf(page)));

    // Plugged in: the watch on the devices' folder rescans both devices.
    plug("desk", simhid::Kind::Handset, "LMA Handset");
    // The rescan starts from a folder watch, not from this call, so the panel is polled for up to
    // 5000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(form.statusPanel(4)->text(), QStringLiteral("LMA Handset"), 5000);
    QCOMPARE(form.statusPanel(5)->text(), QString());
    // With only a handset plugged, the handset tab appears but the reader button stays hidden.
    QVERIFY(tabs->isTabVisible(tabs->indexOf(page)));
    QVERIFY(readerButton->isHidden());

    plug("breakfast", simhid::Kind::Reader, "ZI168 Reader");
    QTRY_COMPARE_WITH_TIMEOUT(form.statusPanel(5)->text(), QStringLiteral("ZI168 Reader"), 5000);
    QVERIFY(!readerButton->isHidden());
    screenshot(&form, QStringLiteral("handsets_mainwindow_panels"));

    QFile::remove(deviceFile("desk"));
    QTRY_COMPARE_WITH_TIMEOUT(form.statusPanel(4)->text(), QString(), 5000);
    // Unplugging the handset leaves the reader's panel as it was.
    QCOMPARE(form.statusPanel(5)->text(), QStringLiteral("ZI168 Reader"));
    QVERIFY(!tabs->isTabVisible(tabs->indexOf(page)));
    QVERIFY(!form.Handset()->HasHandset());

    // The main window's action opens the reader window.
    QVERIFY(form.action("A_Zi168"));
    QCOMPARE(form.action("A_Zi168")->text(), QStringLiteral("Breakfast reader"));
}

void TestHandsetWindows::settingsPageSendsToTheHandset()
{
    // The device file must exist before TLMA is built, so HasHandset() is true straight away, with
    // no wait for a rescan.
    plug("desk", simhid::Kind::Handset, "LMA Handset");
    TLMA lma;
    TLA168 reader;
    QVERIFY(lma.HasHandset());
    TSystemInfo_Form settings;
    settings.SetHandsets(&lma, &reader);
    auto *tabs = settings.findChild<QTabWidget *>("PageControl1");
    tabs->setCurrentWidget(settings.findChild<QWidget *>("TabSheet5"));
    auto *password = settings.findChild<QLineEdit *>("edtHDPassword");

    // BitBtn3 writes a "clock" key; BitBtn2 writes LockSystemInfo.Pass into the "hotel" key.
    settings.findChild<QPushButton *>("BitBtn3")->click();
    QVERIFY(!value("desk", "clock").isEmpty());
    settings.findChild<QPushButton *>("BitBtn2")->click();
    QCOMPARE(value("desk", "hotel"), QStringLiteral("A1B2C3D4"));

    // Three characters: message 6 and nothing sent.
    password->setText("12a");
    // The earlier clicks may have shown prompts, so the list is cleared to make message 6 the only
    // text expected.
    m_prompt->clear();
    settings.findChild<QPushButton *>("BitBtn1")->click();
    QCOMPARE(m_prompt->shownTexts(), QStringList({Language().GetValue(6)}));
    QVERIFY(value("desk", "password").isEmpty());
    password->setText("12aF");
    settings.findChild<QPushButton *>("BitBtn1")->click();
    // Only the start of the encoded value is checked; on failure the stored value and the prompt
    // log are shown together.
    QVERIFY2(value("desk", "password").startsWith("01020A0F00000000AA"),
             qPrintable(value("desk", "password") + shownLog(*m_prompt)));
    // An empty password is accepted and stored as 64 zeros, followed by a "Done." prompt.
    password->clear();
    settings.findChild<QPushButton *>("BitBtn1")->click();
    QCOMPARE(value("desk", "password"), QString(64, '0'));
    QCOMPARE(m_prompt->shownTexts().last(), QStringLiteral("Done."));
    screenshot(&settings, QStringLiteral("handsets_settings_page"));
}

void TestHandsetWindows::readerWindowCollectsAndLists()
{
    plug("breakfast", simhid::Kind::Reader, "ZI168 Reader");
    {
        simhid::DeviceFile f(deviceFile("breakfast"));
        QVERIFY(f.open());
        // Five records from 07:10 today, 75 seconds apart, for rooms 1201 to 1205, all with the
        // same card bytes.
        const QDateTime t(QDate::currentDate(), QTime(7, 10));
        for (int i = 0; i < 5; ++i)
            QVERIFY(f.appendRecord(
                simhid::packReaderRecord(t.addSecs(i * 75), 4, 1201 + i, QByteArray::fromHex("C0FFEE00"))));
    }
    TLA168 reader;
    Tfrm_Zi168 form(&reader);
    // The window reads the record count when it is built and fills the key from
    // LockSystemInfo.Pass and the ID with 1.
    QCOMPARE(form.findChild<QLabel *>("lbRecordCount")->text(), QStringLiteral("5"));
    QCOMPARE(form.edtKey->text(), QStringLiteral("A1B2C3D4"));
    QCOMPARE(form.seID->value(), 1);
    screenshot(&form, QStringLiteral("handsets_zi168_system"));

    // Equal sectors: message 133, nothing sent.
    form.seHotelSector->setValue(2);
    form.seConsumeSector->setValue(2);
    form.findChild<QPushButton *>("btnSetSector")->click();
    QCOMPARE(m_prompt->shownTexts(), QStringList({Language().GetValue(133)}));
    // The hotel sector keeps its earlier value of 1, so nothing was written.
    QCOMPARE(value("breakfast", "hotel-sector"), QStringLiteral("1"));
    // An empty key: message 131.
    form.edtKey->clear();
    m_prompt->clear();
    form.findChild<QPushButton *>("btnSetKey")->click();
    QCOMPARE(m_prompt->shownTexts(), QStringList({Language().GetValue(131)}));

    // btnRecords switches to the records page (index 1); btnRead stores the five records and then
    // empties the reader, which leaves record-count at 0.
    form.findChild<QPushButton *>("btnRecords")->click();
    QCOMPARE(form.PageControl1->currentIndex(), 1);
    form.findChild<QPushButton *>("btnRead")->click();
    QCOMPARE(form.DBGrid1->rowCount(), 5);
    QCOMPARE(form.DBGrid1->item(4, 1)->text(), QStringLiteral("1205"));
    QCOMPARE(form.DBGrid1->item(4, 2)->text(), QStringLiteral("C0FFEE00"));
    // Panel1 shows message 45 followed by the number of rows read.
    QCOMPARE(form.Panel1->text(), Language().GetValue(45) + QStringLiteral("5"));
    QCOMPARE(value("breakfast", "record-count"), QStringLiteral("0"));
    form.edtRoom->setText("1203");
    form.findChild<QPushButton *>("btnQuery")->click();
    QCOMPARE(form.DBGrid1->rowCount(), 1);
    // Querying again with no room brings back the full list before the screenshot.
    form.edtRoom->clear();
    form.findChild<QPushButton *>("btnQuery")->click();
    screenshot(&form, QStringLiteral("handsets_zi168_records"));

    // The clear asks for confirmation first, so a Yes is queued for it.
    m_prompt->setNextAnswer(Prompt::Yes);
    form.findChild<QPushButton *>("btnClear")->click();
    QCOMPARE(form.DBGrid1->rowCount(), 0);
}

QTEST_MAIN(TestHandsetWindows)
#include "tst_handsetwindows.moc"
