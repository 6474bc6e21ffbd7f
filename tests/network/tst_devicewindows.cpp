// The networked locks in the main window, offscreen, against a real dorvask
// on 127.0.0.1: the online poller turns a cell offline, a card user reaches
// the lock and its swipe is stored and listed once, the popup holds a door
// open, a card handed while the server is down waits in the pending list and
// "执    行" sends it once the server is back. The address window on its own.
// With LOCKDESK_SCREENSHOT_DIR set the steps are also written there as PNGs.

#include "DorvaskProcess.h"
#include "cards/CardTestDb.h"
#include "core/WindowMessages.h"
#include "masterdata/DemoHotel.h"
#include "network/CardCommands.h"
#include "network/LockLists.h"
#include "network/RmtClient.h"
#include "network/dm_rmt.h"
#include "network/ui/DeviceCommands.h"
#include "network/ui/unt_readcontroldata.h"
#include "network/ui/unt_setportipadder.h"
#include "network/ui/unt_waitmakecard.h"
#include "network/unt_checkcontrolonline.h"
#include "network/unt_controls.h"
#include "reports/ReportTestTools.h"
#include "roomboard/ui/RoomBoard.h"
#include "shell/Logon.h"
#include "shell/ui/Main.h"
#include "shell/ui/MainRoomBoard.h"
#include "support/PromptLog.h"
#include "support/Screenshot.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QtTest>

namespace {

constexpr int Guest = 3943194;   // 003C2B1A
constexpr int Second = 1193046;  // 00123456

// The demo hotel with networked locks (and power switches when asked) on
// the local device server, run by SYSTEM of group 1; `extra` settings on top.
bool openNetworkedHotel(CardTestDb &db, bool switches, QVector<QPair<QString, QString>> extra = {})
{
    if (!db.ok())
        return false;
    TRoomSettings rs;
    rs.NetWorkLock = true;
    rs.NetWorkSwitch = switches;
    if (!DemoHotel::Create(db.db(), dm().dialect(), rs).ok())
        return false;
    extra << qMakePair(QStringLiteral("NetWorkLock"), QStringLiteral("1"))
          << qMakePair(QStringLiteral("LocalServer"), QStringLiteral("1"));
    if (switches)
        extra << qMakePair(QStringLiteral("NetWorkSwitch"), QStringLiteral("1"));
    if (!IniFile(ProgramPaths::iniFile(), true).writeStrings(IniSection::SystemInfo, extra))
        return false;
    LoadConfiguration();
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    LockSystemInfo.GroupID = 1;
    return true;
}

void shot(QWidget *w, const QString &name)
{
    const QByteArray dir = qgetenv("LOCKDESK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QVERIFY(settledForScreenshot(w));
    QVERIFY(w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png")));
}

quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

TTCPIPLockInfos cardUsers(int room, int card)
{
    TTCPIPLockInfos locks = LocksOfRooms({room}, QString::number(card));
    for (TNetworkLockInfo &e : locks) {
        e.UserCardType = 4;
        e.BegDateTime = QDateTime::currentDateTime().addSecs(-60);
        e.EndDateTime = QDateTime::currentDateTime().addDays(1);
    }
    return locks;
}

// Acts on the result window as soon as it is open (it runs modally, so the
// test looks for it from a timer instead of waiting for it).
void whenResultWindowOpens(std::function<void(Tfrm_waitmakecard *)> act)
{
    auto *t = new QTimer;
    t->setInterval(20);
    QObject::connect(t, &QTimer::timeout, [t, act] {
        if (Tfrm_waitmakecard *w = Tfrm_waitmakecard::ResultWindow()) {
            t->stop();
            t->deleteLater();
            act(w);
        }
    });
    t->start();
}

QStringList roomsAndStates(const Tfrm_waitmakecard *w)
{
    QStringList out;
    for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i)
        out << w->ListView1->topLevelItem(i)->text(0) + QLatin1Char(' ') + w->ListView1->topLevelItem(i)->text(6);
    return out;
}

}  // namespace

class TestDeviceWindows : public QObject
{
    Q_OBJECT

private slots:
    // First: it needs a command thread that no earlier server left waiting.
    void oneSwitchEventIsOneLogRow();
    void guestDoorAndPendingCardThroughTheMainWindow();
    void powerButtonsSwitchAndLogWhatHappened();
    void addressWindowFollowsItsBoxes();
    void boardPopupLocksTheBuildingDown();
};

void TestDeviceWindows::guestDoorAndPendingCardThroughTheMainWindow()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(openNetworkedHotel(db, false, {{QStringLiteral("HotelName"), QStringLiteral("Harbour View")}}));
    QVERIFY(RefreshLookupTitles(db.db(), CurrentLookupTitles(), true));
    const QString pic = qEnvironmentVariable("LOCKDESK_SOURCE_DIR") + QStringLiteral("/pic/build");
    QDir().mkpath(db.home().file(QStringLiteral("pic/build")));
    for (const QString &f : QDir(pic).entryList(QDir::Files))
        QFile::copy(pic + QLatin1Char('/') + f, db.home().file(QStringLiteral("pic/build/") + f));
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);

    // The board listens where dorvask reports.
    const quint16 statusPort = freeUdpPort();
    TRoomBoardPanel::SetListenerPort(statusPort);
    DorvaskProcess server;
    QVERIFY(server.start(0, statusPort));
    QVERIFY(ConnectRmtServer(*prompt, {}));

    TMainForm form;
    form.InitializeItem();
    form.resize(1280, 860);
    TRoomBoardPanel *board = InstallRoomBoard(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const TRoomBoard &rooms = board->FxdRoomGrid()->board();
    auto lockOf = [&rooms](int room) { return rooms.FindRoom(room)->NetworkLock(); };

    // The poller finds the five networked locks, and one taken offline.
    QVERIFY(board->poller());
    QTRY_COMPARE_WITH_TIMEOUT(lockOf(1101)->NLockConnect(), on, 3000);
    RmtClient control(QStringLiteral("127.0.0.1"), server.port());
    QCOMPARE(control.ConfigureDevice(QStringLiteral("0A0B1105"), QStringLiteral("Online"), 0), 0);
    QTRY_COMPARE_WITH_TIMEOUT(lockOf(1105)->NLockConnect(), OFF, 3000);

    // A card user for 1101 through the card windows' seam: the result list
    // opens once, with the card loaded.
    QStringList results;
    whenResultWindowOpens([&](Tfrm_waitmakecard *w) {
        results = roomsAndStates(w);
        shot(w, QStringLiteral("network-result-loaded"));
        w->accept();
    });
    QCOMPARE(SendCardCommand(LockControlMessage::AdderUser, cardUsers(1101, Guest), &form), 1);
    QCOMPARE(results, QStringList({QStringLiteral("1101 Succeeded")}));
    // A wait tick still queued when the wait ended leaves the result shown.
    const QString result = form.statusPanel(1)->text();
    QVERIFY(!result.isEmpty());
    PostMainWindowMessage(WindowMessage::WaitTick, QStringLiteral("14"), 1021);
    QCoreApplication::processEvents();
    QCOMPARE(form.statusPanel(1)->text(), result);

    // The guest's swipe: listed once under the board and stored once.
    int32_t event = 0;
    QCOMPARE(control.InjectSwipe(QStringLiteral("0A0B1101"), Guest, QDateTime(), event), 0);
    QCOMPARE(event, 0x32);
    QTRY_COMPARE(form.EventList()->topLevelItemCount(), 1);
    QCOMPARE(form.EventList()->topLevelItem(0)->text(1), QStringLiteral("1101"));
    QTRY_COMPARE(db.value(QStringLiteral("select count(*) from brushcardlog where Room = 1101")).toInt(), 1);

    // The popup's "常开" on the picked room holds the door open; the board
    // shows it after its next refresh.
    QTest::mouseClick(board->FxdRoomGrid()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      rooms.FindRoom(1101)->Rect().center());
    board->PopupMenu1Popup();
    form.PopupMenu2()->adjustSize();
    shot(form.PopupMenu2(), QStringLiteral("network-popup"));
    QAction *holdOpen = form.PopupMenu2()->findChild<QAction *>(QStringLiteral("menuLongopendoor"));
    QVERIFY(holdOpen && holdOpen->isEnabled());
    holdOpen->trigger();
    QString status;
    QTRY_VERIFY((control.DeviceStatus(QStringLiteral("0A0B1101"), status), status.contains("mode=held-open")));
    QTRY_COMPARE(db.value(QStringLiteral("select Longopendoor from roominfo where room = 1101")).toInt(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(lockOf(1101)->NLockOpenDoor(), Always, 5000);
    shot(&form, QStringLiteral("network-main-window"));

    // The list's popup: the export writes what the list shows, under its
    // headings; "清除" empties the list but not the store, and an empty list
    // is not exported (no file is asked for).
    QTemporaryDir out;
    auto *exportEvents = form.EventList()->findChild<QAction *>(QStringLiteral("antExportToexcel"));
    auto *clearEvents = form.EventList()->findChild<QAction *>(QStringLiteral("atnClearMonitorData"));
    QVERIFY(exportEvents && clearEvents && form.EventList()->actions().contains(exportEvents));
    prompt->setNextFileName(out.filePath(QStringLiteral("events")));
    exportEvents->trigger();
    int sheetRows = 0;
    const QHash<QString, XlsxCell> cells = xlsxCells(out.filePath(QStringLiteral("events.xlsx")), &sheetRows);
    QCOMPARE(sheetRows, 2);
    QCOMPARE(cells.value(QStringLiteral("B1")).value, form.EventList()->headerItem()->text(1));
    QCOMPARE(cells.value(QStringLiteral("B2")).value, QStringLiteral("1101"));
    QCOMPARE(cells.value(QStringLiteral("H2")).value, form.EventList()->topLevelItem(0)->text(7));
    clearEvents->trigger();
    QCOMPARE(form.EventList()->topLevelItemCount(), 0);
    prompt->setNextFileName(out.filePath(QStringLiteral("empty.xlsx")));
    exportEvents->trigger();
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("empty.xlsx"))));
    prompt->saveFileName({}, {}, {});  // the unused answer
    QCOMPARE(db.value(QStringLiteral("select count(*) from brushcardlog where Room = 1101")).toInt(), 1);

    // The server goes down; the next guest's card waits in the pending list.
    server.stop();
    results.clear();
    whenResultWindowOpens([&](Tfrm_waitmakecard *w) {
        results = roomsAndStates(w);
        shot(w, QStringLiteral("network-result-failed"));
        w->accept();
    });
    QCOMPARE(SendCardCommand(LockControlMessage::AdderUser, cardUsers(1102, Second), &form), 1);
    QCOMPARE(results, QStringList({QStringLiteral("1102 Failed")}));
    QVERIFY2(!prompt->shown().isEmpty() && prompt->shown().last().icon == Prompt::Critical, shownLog(*prompt));
    // Said in the operator's language, without the program's inner names.
    QVERIFY2(prompt->shown().last().text.startsWith(Language().GetValue(429) + QLatin1Char('\n')) &&
                 !prompt->shown().last().text.contains(QStringLiteral("TOperateControl")),
             shownLog(*prompt));
    QCOMPARE(db.value(QStringLiteral("select count(*) from waitmakecard where room = 1102 and cardstatus = 0")).toInt(),
             1);

    // Back up: "发卡失败列表"; "执    行" without a row says so; with the row
    // the card opens 1102 and the outcome shows in the same window (no
    // second one).
    QVERIFY(server.start(server.port(), statusPort));
    QStringList before, after, windows;
    QString outcome;
    prompt->clear();
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<Tfrm_waitmakecard *>(QApplication::activeModalWidget());
        if (!w)
            return;
        before = roomsAndStates(w);
        shot(w, QStringLiteral("network-pending-list"));
        w->btnExecute->click();
        after << QString::number(prompt->shown().size());
        if (w->ListView1->topLevelItemCount() > 0)
            w->ListView1->topLevelItem(0)->setSelected(true);
        whenResultWindowOpens([&](Tfrm_waitmakecard *r) {
            if (r != w)
                windows << r->objectName();
        });
        w->btnExecute->click();
        after << QString::number(w->ListView1->topLevelItemCount());
        outcome = w->lblOutcome->text();
        shot(w, QStringLiteral("network-pending-list-executed"));
        w->accept();
    });
    form.action(QStringLiteral("A_waitmakecard"))->trigger();
    QCOMPARE(before, QStringList({QStringLiteral("1102 Failed")}));
    QCOMPARE(after, QStringList({QStringLiteral("1"), QStringLiteral("0")}));
    QVERIFY2(prompt->shownTexts().value(0) == Language().GetValue(430), shownLog(*prompt));
    QCOMPARE(outcome, QStringLiteral("1102 Succeeded"));
    QVERIFY(windows.isEmpty());
    RmtClient again(QStringLiteral("127.0.0.1"), server.port());
    QCOMPARE(again.InjectSwipe(QStringLiteral("0A0B1102"), Second, QDateTime(), event), 0);
    QCOMPARE(event, 0x32);

    TRoomBoardPanel::SetListenerPort(StatusListenerPort);
}

void TestDeviceWindows::powerButtonsSwitchAndLogWhatHappened()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(openNetworkedHotel(db, true));
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    TRoomBoardPanel::SetListenerPort(0);
    DorvaskProcess server;
    QVERIFY(server.start());

    TMainForm form;
    form.InitializeItem();
    TRoomBoardPanel *board = InstallRoomBoard(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TRoom *room = board->FxdRoomGrid()->board().FindRoom(1101);
    QVERIFY(room && room->RoomSwitch());
    room->RoomSwitch()->SetSwitchState(ssOFF);
    room->RoomSwitch()->SetCommandState(csHandOperator);
    QTest::mouseClick(board->FxdRoomGrid()->viewport(), Qt::LeftButton, Qt::ControlModifier, room->Rect().center());
    QVERIFY(board->spdOn()->isEnabled());
    QVERIFY(!board->spdOff()->isEnabled());

    board->spdOn()->click();
    RmtClient control(QStringLiteral("127.0.0.1"), server.port());
    QString status;
    QCOMPARE(control.DeviceStatus(QStringLiteral("0C0D1101"), status), 0);
    QVERIFY2(status.contains(QStringLiteral("circuitry1=1")), qPrintable(status + shownLog(*prompt)));
    // The board may have been read again meanwhile: the room is looked up anew.
    room = board->FxdRoomGrid()->board().FindRoom(1101);
    QCOMPARE(room->RoomSwitch()->SwitchState(), ssON);
    QVERIFY(board->spdOff()->isEnabled());
    QCOMPARE(db.value(QStringLiteral("select OperatorMode from NetworkSwitchOperator where Room = 1101")).toString(),
             QStringLiteral("手动开电"));

    // The switch out of reach: "断    电" fails, the board keeps showing the
    // power on, and the log says nothing was switched off.
    server.stop();
    board->spdOff()->click();
    room = board->FxdRoomGrid()->board().FindRoom(1101);
    QCOMPARE(room->RoomSwitch()->SwitchState(), ssON);
    QCOMPARE(room->RoomSwitch()->CommandState(), csHandOperator);
    QVERIFY2(prompt->shownTexts().join(QLatin1Char('|')).contains(QStringLiteral("1101")), shownLog(*prompt));
    QCOMPARE(db.value(QStringLiteral("select count(*) from NetworkSwitchOperator where Room = 1101")).toInt(), 1);
    TRoomBoardPanel::SetListenerPort(StatusListenerPort);
}

// The board's popup holds every online networked lock closed (1057) and
// gives the doors back; a lock found offline is left alone.
void TestDeviceWindows::boardPopupLocksTheBuildingDown()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(openNetworkedHotel(db, false));
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    TRoomBoardPanel::SetListenerPort(0);
    DorvaskProcess server;
    QVERIFY(server.start());
    QVERIFY(ConnectRmtServer(*prompt, {}));

    TMainForm form;
    form.InitializeItem();
    TRoomBoardPanel *board = InstallRoomBoard(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const TRoomBoard &rooms = board->FxdRoomGrid()->board();
    RmtClient control(QStringLiteral("127.0.0.1"), server.port());
    QCOMPARE(control.ConfigureDevice(QStringLiteral("0A0B1105"), QStringLiteral("Online"), 0), 0);
    for (int room : {1101, 1102, 1103, 1104})
        QTRY_COMPARE_WITH_TIMEOUT(rooms.FindRoom(room)->NetworkLock()->NLockConnect(), on, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(rooms.FindRoom(1105)->NetworkLock()->NLockConnect(), OFF, 3000);
    auto mode = [&control](const char *mac) {
        QString status;
        control.DeviceStatus(QLatin1String(mac), status);
        return status;
    };

    QTest::mouseClick(board->FxdRoomGrid()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      rooms.FindRoom(1101)->Rect().center());
    board->PopupMenu1Popup();
    form.PopupMenu2()->adjustSize();
    shot(form.PopupMenu2(), QStringLiteral("network-popup-all-doors"));
    for (const char *name : {"mi_AllLongOpen", "mi_CancelLongOpen", "mi_AllClose", "mi_CancelClose"}) {
        QAction *a = form.action(QLatin1String(name));
        QVERIFY2(a && a->isVisible() && a->isEnabled() && !a->text().isEmpty(), name);
    }
    form.action(QStringLiteral("mi_AllClose"))->trigger();
    // The command thread may still be busy with an earlier window's work.
    constexpr int ThreadBusyMs = 15000;
    for (const char *mac : {"0A0B1101", "0A0B1102", "0A0B1103", "0A0B1104"})
        QTRY_VERIFY2_WITH_TIMEOUT(mode(mac).contains(QStringLiteral("mode=held-closed")), mac, ThreadBusyMs);
    QVERIFY2(!mode("0A0B1105").contains(QStringLiteral("held-closed")), qPrintable(mode("0A0B1105")));

    // The all-doors commands reach the locks that answered the last probe:
    // on a loaded machine one may have missed a probe meanwhile.
    for (int room : {1101, 1104})
        QTRY_COMPARE_WITH_TIMEOUT(rooms.FindRoom(room)->NetworkLock()->NLockConnect(), on, ThreadBusyMs);
    form.action(QStringLiteral("mi_CancelClose"))->trigger();
    for (const char *mac : {"0A0B1101", "0A0B1104"})
        QTRY_VERIFY2_WITH_TIMEOUT(mode(mac).contains(QStringLiteral("mode=normal")), mac, ThreadBusyMs);
    QVERIFY2(prompt->shown().isEmpty(), shownLog(*prompt));
    TRoomBoardPanel::SetListenerPort(StatusListenerPort);
}

// A card put into a room's power switch once is one row of the switch log,
// in the window and on the command line's query alike.
void TestDeviceWindows::oneSwitchEventIsOneLogRow()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(openNetworkedHotel(db, true));
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    const quint16 statusPort = freeUdpPort();
    TRoomBoardPanel::SetListenerPort(statusPort);
    DorvaskProcess server;
    QVERIFY(server.start(0, statusPort));
    QVERIFY(ConnectRmtServer(*prompt, {}));
    // The switches start under automatic control, as after a start.
    SwitchStateItems().Clear();

    // A guest card in force for 1101, as a check-in leaves it.
    db.exec(QStringLiteral("insert into makecardrecord (room, rom, building, floor, district, cardtype, makeuser, "
                           "starttime, endtime, holder, inputtime, cardstatus) "
                           "values (1101, ?, 1, 1, 1, 4, 'SYSTEM', ?, ?, 'Ada Byron', ?, 0)"),
            {QStringLiteral("00003C2B1A"), Dialect::dateValue(QDateTime::currentDateTime().addSecs(-3600)),
             Dialect::dateValue(QDateTime::currentDateTime().addDays(1)),
             Dialect::dateValue(QDateTime::currentDateTime())});

    TMainForm form;
    form.InitializeItem();
    TRoomBoardPanel *board = InstallRoomBoard(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(board->FxdRoomGrid()->board().FindRoom(1101)->RoomSwitch());

    RmtClient control(QStringLiteral("127.0.0.1"), server.port());
    QCOMPARE(control.InjectSwitchCard(QStringLiteral("0C0D1101"), Guest, true), 0);
    QTRY_VERIFY(db.value(QStringLiteral("select count(*) from NetworkSwitchOperator where Room = 1101")).toInt() >= 1);
    QString status;
    QTRY_VERIFY((control.DeviceStatus(QStringLiteral("0C0D1101"), status), status.contains("circuitry1=1")));
    QCoreApplication::processEvents();

    Tfrm_SwitchOperatorRecord log(&form);
    log.BitBtn1->click();
    QStringList shownRows;
    for (int i = 0; i < log.DBGrid1->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << log.DBGrid1->topLevelItem(i)->text(c);
        shownRows << cells.join(QLatin1Char('|'));
    }
    QVERIFY2(log.DBGrid1->topLevelItemCount() == 1, qPrintable(shownRows.join(QLatin1String(" / "))));
    // The mode in the operator's language, not as the log keeps it.
    QCOMPARE(log.DBGrid1->topLevelItem(0)->text(3), Language().GetValue(425));
    QVERIFY(!log.DBGrid1->topLevelItem(0)->text(3).isEmpty());
    TRoomBoardPanel::SetListenerPort(StatusListenerPort);
}

void TestDeviceWindows::addressWindowFollowsItsBoxes()
{
    TestHome home;
    home.copyLanguageFiles();
    IniFile(ProgramPaths::iniFile(), true)
        .writeStrings(IniSection::SystemInfo, {{QStringLiteral("ServerIp"), QStringLiteral("127.0.0.1")},
                                               {QStringLiteral("NetWorkLock"), QStringLiteral("1")},
                                               {QStringLiteral("LocalServer"), QStringLiteral("0")}});
    // A port nobody serves: the connection fails at once.
    IniFile(ProgramPaths::iniFile(), true).writeStrings(Rmt::Setting::Section, {{Rmt::Setting::Port, "9"}});
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    Tfrm_setportipadder form;
    form.show();
    QVERIFY(form.chk_networklock->isChecked());
    QVERIFY(!form.chk_localserver->isChecked());
    QVERIFY(form.edt_ipadder->isEnabled());
    form.edt_ipadder->setText(QStringLiteral("127.0.0.2"));
    form.chk_localserver->setChecked(true);
    QCOMPARE(form.edt_ipadder->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(!form.edt_ipadder->isEnabled());
    form.chk_localserver->setChecked(false);
    QCOMPARE(form.edt_ipadder->text(), QStringLiteral("127.0.0.1"));
    form.chk_networklock->setChecked(false);
    QVERIFY(!form.chk_localserver->isEnabled() && !form.edt_ipadder->isEnabled());
    form.chk_networklock->setChecked(true);
    shot(&form, QStringLiteral("network-address-window"));

    // Ok: the settings are written, the failed connection is told.
    form.BitBtn1->click();
    QVERIFY2(!prompt->shown().isEmpty() && prompt->shown().last().text == RmtConnectFailedText, shownLog(*prompt));
    QVERIFY(form.isVisible());
    const IniFile ini(ProgramPaths::iniFile());
    QCOMPARE(ini.readString(IniSection::SystemInfo, QStringLiteral("ServerIp")), QStringLiteral("127.0.0.1"));
    QCOMPARE(ini.readInteger(IniSection::SystemInfo, QStringLiteral("LocalServer"), -1), 0);
    form.BitBtn2->click();
    QVERIFY(form.Terminate());
}

QTEST_MAIN(TestDeviceWindows)
#include "tst_devicewindows.moc"
