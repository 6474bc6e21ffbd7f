// The board inside the main window: the tree, legend and counts after
// InstallRoomBoard, the tree's check boxes, the double-click to check-in and
// the room's re-read afterwards. With LOCKDESK_SCREENSHOT_DIR set it also
// writes roomboard-ENU.png and roomboard-CHS.png of the demo hotel there.
#include "masterdata/DemoHotel.h"
#include "masterdata/MasterDataTestDb.h"
#include "roomboard/ui/RoomBoard.h"
#include "shell/Logon.h"
#include "shell/ui/Main.h"
#include "shell/ui/MainRoomBoard.h"
#include "support/Screenshot.h"

#include <QDir>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>

namespace {

// Prepares sql, binds values by position and runs it. A failure only logs the SQL as a warning and
// does not fail the test, so a broken setup shows up later as a wrong count.
void exec(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        qWarning("%s", qPrintable(sql));
}

// Every state on the first floor, guests in two rooms, a pending card.
void dressHotel(MasterDataTestDb &t)
{
    const Dialect &d = t.dialect();
    const QDateTime now = QDateTime::currentDateTime();
    // Two rooms are Dirty (1105, 2101) and two are Engross (1201, 1202), and boardInMainWindow
    // checks these figures in the legend as " 2".
    const std::pair<int, TRoomState> states[] = {{1102, Bad},     {1103, Booked},  {1104, Reserved}, {1105, Dirty},
                                                 {1201, Engross}, {1202, Engross}, {2101, Dirty},    {2305, Bad}};
    for (const auto &[room, state] : states)
        exec(t.db(), QStringLiteral("update roominfo set roomstate=? where room=?"), {int(state), room});
    // Room 1201 gets two guest cards and 1101 one. Each is valid from now until tomorrow, so all
    // are in force while the test runs, and 1201's GuestCount is 2.
    for (const auto &[room, rom, holder] : {std::tuple{1201, "7A3C2B1A", "Alice"}, std::tuple{1201, "7A3C2B1B", "Bob"},
                                            std::tuple{1101, "7A3C2B1C", "Carol"}}) {
        exec(t.db(),
             QStringLiteral("insert into makecardrecord(room, rom, holder, cardtype, cardstatus, makeuser, starttime, "
                            "endtime, inputtime) values (?, ?, ?, 4, 0, 'SYSTEM', ") +
                 d.dateParam() + ',' + d.dateParam() + ',' + d.dateParam() + ')',
             {room, QLatin1String(rom), QLatin1String(holder), Dialect::dateValue(now),
              Dialect::dateValue(now.addDays(1)), Dialect::dateValue(now)});
    }
    // Times are bound as values with the dialect's date placeholders, so the same text runs on
    // whichever engine t uses.
    for (int room : {1201, 1101})
        exec(t.db(),
             QStringLiteral("insert into guestinrecord(room, rom, guestintime, guestleaveTime, enoverride, inputtime) "
                            "values (?, 'X', ") +
                 d.dateParam() + ',' + d.dateParam() + QStringLiteral(", 0, ") + d.dateParam() + ')',
             {room, Dialect::dateValue(now), Dialect::dateValue(now.addDays(1)), Dialect::dateValue(now)});
    exec(t.db(), QStringLiteral("insert into waitmakecard(room, rom, cardtype, cardstatus) values (1103, 'AB', 4, 0)"));
}

}  // namespace

class tst_BoardWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TRoomBoardPanel::SetListenerPort(0); }

    void boardInMainWindow_data()
    {
        QTest::addColumn<int>("language");
        // The row tags name the two languages, and the later text checks treat 1033 as English.
        QTest::newRow("ENU") << 1033;
        QTest::newRow("CHS") << 2052;
    }
    void boardInMainWindow()
    {
        QFETCH(int, language);
        MasterDataTestDb t(QStringLiteral("sqlite"), {{QStringLiteral("NetWorkLock"), QStringLiteral("1")},
                                                      {QStringLiteral("NetWorkSwitch"), QStringLiteral("1")},
                                                      {QStringLiteral("CheckDoorState"), QStringLiteral("1")},
                                                      {QStringLiteral("LocalServer"), QStringLiteral("1")}});
        QVERIFY(t.ok());
        TRoomSettings rs;
        // These settings match the NetWorkLock and NetWorkSwitch keys passed to the database
        // above.
        rs.NetWorkLock = rs.NetWorkSwitch = true;
        QVERIFY(DemoHotel::Create(t.db(), t.dialect(), rs).ok());
        dressHotel(t);
        // LoadConfiguration reads back the language and hotel name that are written here, so the
        // order of these two steps matters.
        IniFile(ProgramPaths::iniFile(), true)
            .writeStrings(IniSection::SystemInfo, {{QStringLiteral("LanguageID"), QString::number(language)},
                                                   {QStringLiteral("HotelName"), QStringLiteral("Harbour View")}});
        LoadConfiguration();
        Language().SetLanguageID(language);
        // As after a logon: titles in the operator's language, the pictures.
        QVERIFY(RefreshLookupTitles(t.db(), CurrentLookupTitles(), true));
        // The board's pictures are copied from the source tree into the test's home folder.
        const QString pic = qEnvironmentVariable("LOCKDESK_SOURCE_DIR") + QStringLiteral("/pic/build");
        QDir().mkpath(t.home().file(QStringLiteral("pic/build")));
        for (const QString &f : QDir(pic).entryList(QDir::Files))
            QFile::copy(pic + '/' + f, t.home().file(QStringLiteral("pic/build/") + f));
        // The operator and group are set as a logon would set them, before the main form is built.
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
        LockSystemInfo.GroupID = 1;
        SwitchStateItems().Clear();

        TMainForm form;
        form.InitializeItem();
        form.resize(1280, 860);
        TRoomBoardPanel *board = InstallRoomBoard(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.boardWidget(), board);
        // Filled before the window had its size, the board lays itself out
        // again on the shown width.
        QTRY_VERIFY(board->FxdRoomGrid()->board().ColCount() > 1);
        // After the layout the column count is exactly the whole cells that fit in the viewport
        // width.
        QCOMPARE(board->FxdRoomGrid()->board().ColCount(), board->FxdRoomGrid()->viewport()->width() / CellWidth);

        QTreeWidget *tree = form.TreeRoom();
        QCOMPARE(tree->topLevelItemCount(), 3);
        const TRoomBoard &rooms = board->FxdRoomGrid()->board();
        // The demo hotel has 60 rooms, and the room-count label ends with that number.
        QCOMPARE(rooms.RoomCount(), 60);
        QVERIFY2(board->pnlRoomCount()->text().endsWith(QStringLiteral("60")),
                 qPrintable(board->pnlRoomCount()->text()));
        QVERIFY(form.findChild<QLabel *>(QStringLiteral("pnlDirtyColor"))->text().endsWith(QStringLiteral(" 2")));
        QVERIFY(form.findChild<QLabel *>(QStringLiteral("pnlEgtColor"))->text().endsWith(QStringLiteral(" 2")));
        QCOMPARE(rooms.FindRoom(1201)->GuestCount(), 2);

        // A few live states a user would see: lock online and opened by card,
        // switch on with the door open, a lock held open.
        if (auto *lock = rooms.FindRoom(1101)->NetworkLock()) {
            lock->SetNLockConnect(on);
            lock->SetNLockOpenDoor(Card);
        }
        if (auto *lock = rooms.FindRoom(1102)->NetworkLock()) {
            lock->SetNLockConnect(on);
            lock->SetNLockOpenDoor(Always);
        }
        rooms.FindRoom(1101)->RoomSwitch()->SetSwitchState(ssON);
        rooms.FindRoom(1103)->RoomSwitch()->SetSwitchState(ssOFF);

        // The screenshot is taken only when the variable is set. The file name comes from the data
        // tag, so each language writes its own file.
        if (const QByteArray dir = qgetenv("LOCKDESK_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QVERIFY(settledForScreenshot(&form));
            const QString file = QString::fromLocal8Bit(dir) +
                                 QStringLiteral("/roomboard-%1.png").arg(QLatin1String(QTest::currentDataTag()));
            QVERIFY(form.grab().save(file));
        }

        // The popup menu follows the picked rooms: nothing picked, nothing to
        // change; a picked lock held open offers closing, not opening.
        QMenu *popup = form.PopupMenu2();
        auto enabled = [popup](const char *name) {
            return popup->findChild<QAction *>(QLatin1String(name))->isEnabled();
        };
        // With no room picked, the room-state item is disabled.
        board->PopupMenu1Popup();
        QVERIFY(!enabled("mi_EdtRoomState"));
        TxdRoomGrid *picker = board->FxdRoomGrid();
        // Ctrl-clicks pick both 1101 and 1102. Because 1102's lock is held open, the menu offers
        // closing and refuses a remote opening.
        for (int room : {1101, 1102})
            QTest::mouseClick(picker->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              rooms.FindRoom(room)->Rect().center());
        board->PopupMenu1Popup();
        QVERIFY(enabled("mi_EdtRoomState"));
        QVERIFY(enabled("menuClosedoor"));
        QVERIFY(!enabled("menuRmtOpenDoor"));
        QVERIFY(enabled("menuReadData"));
        // Its items and the switch panel speak the chosen language.
        const bool english = language == 1033;
        QCOMPARE(popup->findChild<QAction *>(QStringLiteral("menuReadData"))->text(),
                 english ? QStringLiteral("Opening records") : QStringLiteral("开门记录"));
        QCOMPARE(board->findChild<QPushButton *>(QStringLiteral("spdOn"))->text(),
                 english ? QStringLiteral("Power on") : QStringLiteral("通    电"));

        // Unticking the room-state root empties the board.
        QTreeWidgetItem *statesRoot = nullptr;
        // The state root is found by its UserRole tag, not by its position among the three roots.
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toInt() == TtRoomState)
                statesRoot = tree->topLevelItem(i);
        QVERIFY(statesRoot);
        // The state root has one child per room state. Unticking it hides every room, and ticking
        // it again brings all 60 back.
        QCOMPARE(statesRoot->childCount(), RoomStateCount);
        statesRoot->setCheckState(0, Qt::Unchecked);
        QCOMPARE(rooms.RoomCount(), 0);
        statesRoot->setCheckState(0, Qt::Checked);
        QCOMPARE(rooms.RoomCount(), 60);

        // Double-click opens check-in for the room, then the board re-reads it.
        int checkedIn = 0;
        // The runner replaces the check-in dialog. It records the room and sets state 5, so the
        // board's re-read afterwards can be seen as Engross.
        TRoomBoardPanel::SetCheckInRunner([&](int room, QWidget *) {
            checkedIn = room;
            exec(t.db(), QStringLiteral("update roominfo set roomstate=5 where room=?"), {room});
        });
        TxdRoomGrid *grid = board->FxdRoomGrid();
        const QRect cell = rooms.FindRoom(1104)->Rect();
        // The single click first picks the cell, and the double-click on the same point then
        // starts check-in.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        // The runner is cleared because the lambda captures locals by reference, which are gone
        // once the test function returns.
        TRoomBoardPanel::SetCheckInRunner({});
        QCOMPARE(checkedIn, 1104);
        QCOMPARE(rooms.FindRoom(1104)->RoomState(), Engross);
    }
};

QTEST_MAIN(tst_BoardWindow)
#include "tst_boardwindow.moc"
