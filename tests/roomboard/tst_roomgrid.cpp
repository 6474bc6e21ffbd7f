// The room grid on its own: layout, painting, picking, wheel and repaints,
// and the power-switch decisions of the status listener.
#include "roomboard/RoomQueries.h"
#include "roomboard/SwitchDecision.h"
#include "roomboard/ui/xsRoomGrid.h"

#include "core/Clock.h"

#include <QPaintEvent>
#include <QScrollBar>
#include <QtTest>

namespace {

// The six colours installed as the board's Colors in init. The state tests compare a cell's
// painted pixel against them, with alpha masked off, so each value must differ from the others for
// a state to be recognisable.
constexpr uint32_t Back = 0xFFFFFF, Service = 0x808080, Reserved_ = 0x00FFFF, Egt = 0xFF0000, DirtyC = 0x808000,
                   BookedC = 0x00FF00;

// The room's name is its number and its type is a long fixed string. iconsOfACell relies on that
// string, since it expects the type text cut to its first ten characters.
std::unique_ptr<TRoom> makeRoom(int no, TRoomState state, int guests = 0)
{
    auto r = std::make_unique<TRoom>();
    r->SetRoomNo(no);
    r->SetRoomName(QString::number(no));
    r->SetRoomType(QStringLiteral("Standard double room"));
    r->SetRoomState(state);
    r->SetGuestCount(guests);
    return r;
}

// A grid of n rooms, all in `state`, 400 pixels wide.
void fill(TxdRoomGrid &grid, const QList<std::pair<TRoomState, int>> &rooms)
{
    // The board is cleared and its count set before any room is added. AddRoom puts each room at
    // the fill cursor, so rooms fill row 0 from column 0 in list order. Numbering starts at 101,
    // so entry k (from zero) is room 101 + k; the click tests rely on this, e.g. the fourth entry
    // is room 104.
    grid.board().ClearRoom();
    grid.SetRoomCount(int(rooms.size()));
    int no = 101;
    for (const auto &[state, guests] : rooms)
        grid.board().AddRoom(makeRoom(no++, state, guests));
}

// Grabs the whole viewport and reads one pixel at an offset inside cell (col, row). With the
// 80-by-60 cells the layout test expects, cell (1, 1) is sampled at (150, 115).
QColor pixelOf(TxdRoomGrid &grid, int col, int row, QPoint inCell = QPoint(70, 55))
{
    const QImage img = grid.viewport()->grab().toImage();
    return img.pixelColor(col * CellWidth + inCell.x(), row * CellHeight + inCell.y());
}

// Paints what updates are pending now, so that a spy installed afterwards sees
// only what comes later, and a check that nothing was painted needs no wait.
void flushPaints()
{
    // Sends the queued UpdateRequest and UpdateLater events at once, so pending repaints run now.
    // processEvents then handles whatever those paints posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::processEvents();
}

// Records the rectangles the viewport is asked to paint.
class PaintSpy : public QObject
{
public:
    // Every paint rectangle, in arrival order; the repaint test reads the first.
    QList<QRect> rects;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(e)->rect();
        // Returning false passes the event on, so the viewport still paints while the spy watches.
        return false;
    }
};

}  // namespace

// Registers both structs with the meta-type system so addColumn and QFETCH can carry them as test
// data.
Q_DECLARE_METATYPE(TSwitchSituation)
Q_DECLARE_METATYPE(TSwitchDecision)

class tst_RoomGrid : public QObject
{
    Q_OBJECT

private:
    // A fresh widget for each test: init creates it and cleanup destroys it, so no picks or scroll
    // position carry over.
    std::unique_ptr<TxdRoomGrid> grid;

private slots:
    void init()
    {
        grid = std::make_unique<TxdRoomGrid>();
        grid->resize(400, 300);
        // The colours are set before show, so the first paint already uses the test values.
        grid->board().Colors = {Back, Service, Reserved_, Egt, DirtyC, BookedC};
        grid->show();
        // Waiting for exposure makes grab() and the simulated clicks act on a mapped, painted
        // viewport.
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    }
    void cleanup() { grid.reset(); }

    void layout_data()
    {
        QTest::addColumn<int>("rooms");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        // The expected counts follow columns = width / 80, at least 1, and rows = rooms / columns
        // + 1. For example, 45 / 5 + 1 = 10, 3 rooms at 50 pixels give 1 column and 3 + 1 = 4
        // rows, and 1 / 5 + 1 = 1.
        QTest::newRow("45 rooms on 400 pixels") << 45 << 400 << 5 << 10;
        QTest::newRow("narrower than a cell") << 3 << 50 << 1 << 4;
        QTest::newRow("exactly one row's worth") << 5 << 400 << 5 << 2;
        QTest::newRow("one room") << 1 << 400 << 5 << 1;
    }
    void layout()
    {
        QFETCH(int, rooms);
        QFETCH(int, width);
        QFETCH(int, cols);
        QFETCH(int, rows);
        TRoomBoard board;
        board.SetRoomCount(rooms, width);
        QCOMPARE(board.ColCount(), cols);
        QCOMPARE(board.RowCount(), rows);
        for (int i = 0; i < rooms; ++i)
            QVERIFY(board.AddRoom(makeRoom(100 + i, FstNormal)));
        // The last room sits where the fill cursor put it.
        const TRoom *last = board.GetRoom(rooms - 1);
        // The cursor walks row by row, so room i sits at column i % cols and row i / cols. With 45
        // rooms, index 44 lands at column 4, row 8.
        QCOMPARE(last->Col(), (rooms - 1) % cols);
        QCOMPARE(last->Row(), (rooms - 1) / cols);
        QCOMPARE(last->Rect(), QRect(last->Col() * 80, last->Row() * 60, 80, 60));
        QCOMPARE(board.RoomCount(), rooms);
        // n = 0 keeps the layout.
        board.SetRoomCount(0, 10);
        QCOMPARE(board.ColCount(), cols);
    }

    void addRoomIntoTakenCell()
    {
        TRoomBoard board;
        // With one column the row count is 1 / 1 + 1 = 2, so exactly two cells exist.
        board.SetRoomCount(1, 80);  // one column, two rows
        QVERIFY(board.AddRoom(makeRoom(1, FstNormal)));
        QVERIFY(board.AddRoom(makeRoom(2, FstNormal)));
        // The cursor wrapped to the first cell, which is taken.
        QVERIFY(!board.AddRoom(makeRoom(3, FstNormal)));
        QCOMPARE(board.RoomCount(), 2);
        QCOMPARE(board.FindRoom(3), nullptr);
    }

    void backgroundByState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("guests");
        QTest::addColumn<uint>("color");
        // Six rows map a state to its own colour. The last three show that a guest count above
        // zero wins over the state, so even a normal or dirty room takes the occupied colour.
        QTest::newRow("normal") << int(FstNormal) << 0 << uint(Back);
        QTest::newRow("under repair") << int(Bad) << 0 << uint(Service);
        QTest::newRow("booked") << int(Booked) << 0 << uint(BookedC);
        QTest::newRow("own use") << int(Reserved) << 0 << uint(Reserved_);
        QTest::newRow("dirty") << int(Dirty) << 0 << uint(DirtyC);
        QTest::newRow("occupied without guests") << int(Engross) << 0 << uint(Egt);
        QTest::newRow("guest in a normal room") << int(FstNormal) << 1 << uint(Egt);
        QTest::newRow("guest in a dirty room") << int(Dirty) << 2 << uint(Egt);
    }
    void backgroundByState()
    {
        QFETCH(int, state);
        QFETCH(int, guests);
        QFETCH(uint, color);
        fill(*grid, {{TRoomState(state), guests}});
        // Masks off the alpha byte so the pixel compares against the 24-bit constants.
        QCOMPARE(pixelOf(*grid, 0, 0).rgb() & 0xFFFFFF, color);
    }

    void iconsOfACell()
    {
        TRoomBoard board;
        board.SetRoomCount(1, 400);
        board.AddRoom(makeRoom(1, Engross, 0));
        TRoom &room = *board.GetRoom(0);
        // Occupied with no guests: coloured, but no icon at all.
        TCellPlan plan = PlanCell(board, room, false);
        QVERIFY(plan.icons.isEmpty());
        // With no guests there is no icon but still two texts. The guest case below makes "x" plus
        // the count the last text.
        QCOMPARE(plan.texts.size(), 2);

        room.SetGuestCount(3);
        plan = PlanCell(board, room, false);
        QCOMPARE(plan.icons.size(), 1);
        QCOMPARE(plan.icons[0].icon, TCellPlan::Guest);
        QCOMPARE(plan.texts.last().text, QStringLiteral("x3"));

        // Name and type are cut to ten characters.
        QCOMPARE(plan.texts[1].text, QStringLiteral("Standard d"));

        // A networked lock online with a pending card, door state shown.
        auto lock = std::make_unique<TTCPNetworkLock>();
        lock->SetLockType(lkTCPNetworkLock);
        lock->SetNLockConnect(on);
        lock->SetNLockOpenDoor(omOpen);
        room.SetLock(std::move(lock));
        room.SetExistfailedCard(1);
        // Door-state icons are expected only when CheckDoorState is set. The pending failed card
        // makes "!" the last text, replacing the guest count.
        board.CheckDoorState = true;
        plan = PlanCell(board, room, false);
        QList<TCellPlan::Icon> icons;
        for (const auto &i : plan.icons)
            icons << i.icon;
        // The expected order is guest, network online, then the lock's open door.
        QCOMPARE(icons, (QList<TCellPlan::Icon>{TCellPlan::Guest, TCellPlan::ntOnline, TCellPlan::ntOpenDoor}));
        QCOMPARE(plan.texts.last().text, QStringLiteral("!"));

        // With a switch and the switch's door contact chosen, the lock's
        // door is not drawn; the switch's is, once the switch is connected.
        auto sw = std::make_unique<TRoomSwitch>(&room);
        sw->SetSwitchState(ssON);
        sw->SetMCState(1);
        room.SetRoomSwitch(std::move(sw));
        room.SetSwitchVisible(true);
        // With the network-switch door contact chosen, the lock's door icon drops out. The
        // switch's on and open-door icons come right after the guest icon, ahead of the online
        // icon.
        board.CheckMCDevice = cmcNetWorkSwitch;
        plan = PlanCell(board, room, false);
        icons.clear();
        for (const auto &i : plan.icons)
            icons << i.icon;
        QCOMPARE(icons, (QList<TCellPlan::Icon>{TCellPlan::Guest, TCellPlan::ssOn, TCellPlan::SwitchOpenDoor,
                                                TCellPlan::ntOnline}));
    }

    void twoPickedRoomsPaintTheRestInBackColor()
    {
        fill(*grid, {{Dirty, 0}, {Booked, 0}, {Bad, 0}, {FstNormal, 2}});
        // Before picking, cell 2 shows its own state colour. This proves the back colour checked
        // after the picks comes from the picking.
        QCOMPARE(pixelOf(*grid, 2, 0).rgb() & 0xFFFFFF, Service);
        // With 80-pixel cells, x = 10 and x = 90 fall in columns 0 and 1, so rooms 101 and 102 are
        // picked in click order.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(90, 10));
        QCOMPARE(grid->board().SelectRoom().size(), 2);
        QCOMPARE(grid->board().SelectRoom().at(1)->RoomNo(), 102);
        QCOMPARE(grid->board().SelCount(), 2);
        const QColor highlight = grid->palette().color(QPalette::Highlight);
        QCOMPARE(pixelOf(*grid, 0, 0), highlight);
        QCOMPARE(pixelOf(*grid, 1, 0), highlight);
        // With two rooms picked, unpicked cells drop their state colour and draw in the back
        // colour.
        QCOMPARE(pixelOf(*grid, 2, 0).rgb() & 0xFFFFFF, Back);
        QCOMPARE(pixelOf(*grid, 3, 0).rgb() & 0xFFFFFF, Back);

        // Ctrl-clicking a picked room drops it again.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
        QCOMPARE(grid->board().SelectRoom().size(), 1);

        // A plain click picks only the clicked room; the others get their colours back.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 10));
        QCOMPARE(grid->board().SelectRoom().size(), 1);
        QCOMPARE(grid->CurrentRoom()->RoomNo(), 104);
        QCOMPARE(pixelOf(*grid, 0, 0).rgb() & 0xFFFFFF, DirtyC);
        QCOMPARE(pixelOf(*grid, 3, 0), highlight);
    }

    void onlyTheChangedCellRepaints()
    {
        // Twenty rooms in 5 columns put room 107 (index 6) at column 1, row 1, whose cell is (80,
        // 60, 80, 60).
        QList<std::pair<TRoomState, int>> rooms(20, {FstNormal, 0});
        fill(*grid, rooms);
        // Paints caused by fill are run before the spy is installed, so it records only the state
        // change.
        flushPaints();
        PaintSpy spy;
        grid->viewport()->installEventFilter(&spy);
        // Only the state setter is called; the test expects the grid to repaint that cell with no
        // explicit update.
        grid->board().FindRoom(107)->SetRoomState(Dirty);  // column 1, row 1
        // Retries because the repaint arrives through the event loop, not inside the setter.
        QTRY_VERIFY(!spy.rects.isEmpty());
        QCOMPARE(spy.rects.first(), QRect(80, 60, 80, 60));
        QCOMPARE(pixelOf(*grid, 1, 1).rgb() & 0xFFFFFF, DirtyC);
        // The same state again paints nothing.
        spy.rects.clear();
        grid->board().FindRoom(107)->SetRoomState(Dirty);
        flushPaints();
        // Setting the same state again must schedule nothing. flushPaints makes the empty check
        // conclusive without waiting.
        QVERIFY(spy.rects.isEmpty());
    }

    void wheelScrollsOneLine()
    {
        // Sixty rooms in 5 columns give 60 / 5 + 1 = 13 rows of 60 pixels, more than the 300-pixel
        // widget, so the scroll bar gets a range.
        QList<std::pair<TRoomState, int>> rooms(60, {FstNormal, 0});
        fill(*grid, rooms);
        QVERIFY(grid->verticalScrollBar()->maximum() > 0);
        // An angle delta of -120 is one notch downward. The grid is expected to scroll by exactly
        // one cell height.
        QWheelEvent down(QPointF(10, 10), grid->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid->viewport(), &down);
        QCOMPARE(grid->verticalScrollBar()->value(), CellHeight);
        // A click below the fold picks the room of that row.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(grid->CurrentRoom()->RoomNo(), 106);
    }

    // A right-click picks the room under the pointer before the popup opens;
    // on a room among several picked ones the picked rooms stay.
    void rightClickPicksTheRoomUnderThePointer()
    {
        fill(*grid, {{FstNormal, 0}, {FstNormal, 0}, {FstNormal, 0}, {FstNormal, 0}});
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // x = 170 is column 2, room 103. It replaces the earlier pick of 101 and becomes the
        // current room.
        QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(170, 10));
        QCOMPARE(grid->CurrentRoom()->RoomNo(), 103);
        QCOMPARE(grid->board().SelectRoom().size(), 1);
        QCOMPARE(grid->board().SelectRoom().first()->RoomNo(), 103);

        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
        QCOMPARE(grid->board().SelectRoom().size(), 2);
        // Room 101 is one of two picked rooms, so the pick stays and only the current room moves.
        QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(grid->board().SelectRoom().size(), 2);
        QCOMPARE(grid->CurrentRoom()->RoomNo(), 101);
        // Outside the rooms nothing changes.
        QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(10, 250));
        QCOMPARE(grid->board().SelectRoom().size(), 2);
    }

    // The layout keeps a spare row under the rooms; scrolling to the end shows
    // the last row of rooms at the bottom, not an empty row.
    void scrollingEndsAtTheLastRoom_data()
    {
        QTest::addColumn<int>("rooms");
        QTest::newRow("last row full") << 40;
        QTest::newRow("last row part full") << 43;
    }
    void scrollingEndsAtTheLastRoom()
    {
        QFETCH(int, rooms);
        fill(*grid, QList<std::pair<TRoomState, int>>(rooms, {FstNormal, 0}));
        const int cols = grid->board().ColCount();
        const int roomRows = (rooms + cols - 1) / cols;
        // The maximum counts only rows holding rooms, rounded up, minus the viewport height. In 5
        // columns, 43 rooms need 9 rows (540 pixels). 40 rooms need 8 rows (480 pixels), although
        // the layout holds 40 / 5 + 1 = 9 rows.
        QCOMPARE(grid->verticalScrollBar()->maximum(), roomRows * CellHeight - grid->viewport()->height());
    }

    // The tree lists a building's floors by number, the ground floor first,
    // whatever order the rooms' data gives them in.
    void floorsInTreeOrder()
    {
        // 12 sorts before 21 and 21 before 130, so the order is numeric, with GroundFloor first.
        QCOMPARE(FloorsInTreeOrder({130, 12, GroundFloor, 2, 1, 21}), (QVector<int>{GroundFloor, 1, 2, 12, 21, 130}));
        QStringList captions;
        for (int floor : FloorsInTreeOrder({3, GroundFloor, 1}))
            captions << FloorCaption(floor);
        QCOMPARE(captions, (QStringList{"G", "F1", "F3"}));
    }

    void roomSwitchTimer()
    {
        TRoomBoard board;
        board.SetRoomCount(1, 80);
        board.AddRoom(makeRoom(1101, FstNormal));
        TRoom *room = board.GetRoom(0);
        room->SetRoomSwitch(std::make_unique<TRoomSwitch>(room));
        TRoomSwitch *sw = room->RoomSwitch();
        sw->SetMac(QStringLiteral("0C0D1101"));
        const QDateTime t0(QDate(2026, 12, 12), QTime(10, 0));
        QDateTime now = t0;
        // While this scope lives, the clock returns the local now, so reassigning it moves time
        // for the switch.
        Clock::ScopedNow scoped([&now] { return now; });
        sw->SetSwitchState(ssON);
        sw->SetBegTime(t0);
        sw->SetOperatorTime(10);
        sw->SetEnabled(true);
        QVERIFY(sw->TimerActive());
        // An operator time of 10 yields an end 600 seconds after the begin time.
        QCOMPARE(sw->EndTime(), t0.addSecs(600));
        QSignalSpy off(sw, &TRoomSwitch::powerOffRequested);
        sw->TimerTick();
        // A tick before the end time requests nothing.
        QCOMPARE(off.count(), 0);
        now = t0.addSecs(600);
        // A tick at exactly the end time fires, so the end time itself counts as reached.
        sw->TimerTick();
        QCOMPARE(off.count(), 1);
        // The signal carries the room number first and the switch's MAC second.
        QCOMPARE(off.first().at(0).toInt(), 1101);
        QCOMPARE(off.first().at(1).toString(), QStringLiteral("0C0D1101"));
        // Firing also switches the state off, disables the switch, stops its timer and zeroes the
        // operator time.
        QCOMPARE(sw->SwitchState(), ssOFF);
        QVERIFY(!sw->Enabled());
        QVERIFY(!sw->TimerActive());
        QCOMPARE(sw->OperatorTime(), 0);
    }

    void switchStateItems()
    {
        TSwitchStateItems items;
        items.AddDevice({csAutoOperator, ssOFF, {}, 0, {}, false, QStringLiteral("A")});
        items.AddDevice({csHandOperator, ssON, {}, 0, {}, false, QStringLiteral("A")});
        // A second AddDevice with the same key "A" is ignored: the count stays 1 and the first
        // command state remains.
        QCOMPARE(items.DeviceCount(), 1);
        QCOMPARE(items.FindSwitch(QStringLiteral("A"))->CommandState, csAutoOperator);
        // UpdataOperatorMode changes the existing entry found by its key.
        items.UpdataOperatorMode({csHandOperator, ssON, {}, 5, {}, true, QStringLiteral("A")});
        QCOMPARE(items.FindSwitch(QStringLiteral("A"))->OperatorTime, 5);
        items.DelDevice(QStringLiteral("A"));
        QCOMPARE(items.FindSwitch(QStringLiteral("A")), nullptr);
    }

    void switchDecisions_data()
    {
        QTest::addColumn<TSwitchSituation>("s");
        QTest::addColumn<TSwitchDecision>("d");
        using D = TSwitchDecision;
        // Builds a situation with no operator record unless info is given. The row names state
        // what each status and circuitry value means in that case.
        auto sit = [](bool onBoard, bool hasSwitch, TCommandState mode, TSwitchState state, uint8_t status, uint8_t c1,
                      bool valid, bool info = false, TSwitchState infoState = ssDisconnect) {
            TSwitchSituation s;
            s.onBoard = onBoard;
            s.hasSwitch = hasSwitch;
            s.mode = mode;
            s.state = state;
            s.status = status;
            s.circuitry1 = c1;
            s.cardValid = valid;
            s.hasTimeInfo = info;
            s.timeInfoState = infoState;
            return s;
        };
        // Every flag defaults to false. newState is only compared when setState is true.
        auto dec = [](D::Power p, bool set = false, TSwitchState st = ssDisconnect, bool log = false,
                      bool store = false, bool clear = false, bool repaint = false) {
            D d;
            d.power = p;
            d.setState = set;
            d.newState = st;
            d.writeLog = log;
            d.storeCard = store;
            d.clearCard = clear;
            d.repaintGrid = repaint;
            return d;
        };
        // Room not on the board: only an inserted card counts.
        QTest::newRow("off board, valid card, power off")
            << sit(false, false, csAutoOperator, ssDisconnect, 3, 0, true) << dec(D::PowerOn);
        // Off the board, only the card and circuitry1 decide. A valid card powers on when
        // circuitry1 is 0 and does nothing when it is 1, an invalid card with power gets PowerOff,
        // and status 2 leads to no action.
        QTest::newRow("off board, valid card, powered")
            << sit(false, false, csAutoOperator, ssDisconnect, 3, 1, true) << dec(D::NoPower);
        QTest::newRow("off board, invalid card, powered")
            << sit(false, false, csAutoOperator, ssDisconnect, 3, 1, false) << dec(D::PowerOff);
        QTest::newRow("off board, no card")
            << sit(false, false, csAutoOperator, ssDisconnect, 2, 1, false) << dec(D::NoPower);
        // On the board but without a switch, nothing happens, even with a valid card.
        QTest::newRow("on board without switch")
            << sit(true, false, csAutoOperator, ssDisconnect, 3, 0, true) << dec(D::NoPower);
        // Automatic control.
        QTest::newRow("auto offline") << sit(true, true, csAutoOperator, ssON, 1, 1, false)
                                      << dec(D::NoPower, true, ssDisconnect, false, false, true);
        // Automatic mode sets the offline state only when the switch is not already in it, but
        // clears the card either way.
        QTest::newRow("auto offline, already") << sit(true, true, csAutoOperator, ssDisconnect, 1, 0, false)
                                               << dec(D::NoPower, false, ssDisconnect, false, false, true);
        QTest::newRow("auto card out, powered")
            << sit(true, true, csAutoOperator, ssON, 2, 1, false) << dec(D::PowerOff, true, ssOFF, false, false, true);
        QTest::newRow("auto card out, unpowered") << sit(true, true, csAutoOperator, ssOFF, 2, 0, false)
                                                  << dec(D::NoPower, false, ssDisconnect, false, false, true);
        // A valid card in an unpowered room powers on, sets ON, writes a log and stores the card.
        // If the switch is already on, only the card is stored.
        QTest::newRow("auto valid card in")
            << sit(true, true, csAutoOperator, ssOFF, 3, 0, true) << dec(D::PowerOn, true, ssON, true, true);
        QTest::newRow("auto valid card, already on")
            << sit(true, true, csAutoOperator, ssON, 3, 1, true) << dec(D::NoPower, false, ssDisconnect, false, true);
        QTest::newRow("auto invalid card, powered")
            << sit(true, true, csAutoOperator, ssON, 3, 1, false) << dec(D::PowerOff, true, ssOFF, false, false, true);
        // Hand control follows the operator's last command.
        QTest::newRow("hand offline") << sit(true, true, csHandOperator, ssON, 1, 1, true)
                                      << dec(D::NoPower, true, ssDisconnect);
        // Hand mode ignores the card. Power changes only when the operator's recorded state
        // differs from the switch, and then the grid repaints.
        QTest::newRow("hand, operator said off, switch on")
            << sit(true, true, csHandOperator, ssON, 3, 1, true, true, ssOFF)
            << dec(D::PowerOff, true, ssOFF, false, false, false, true);
        QTest::newRow("hand, operator said on, switch off")
            << sit(true, true, csHandOperator, ssOFF, 2, 0, false, true, ssON)
            << dec(D::PowerOn, true, ssON, false, false, false, true);
        // An agreeing record with a disconnected switch only adopts the record's state, with no
        // power command.
        QTest::newRow("hand, agreeing, state follows")
            << sit(true, true, csHandOperator, ssDisconnect, 2, 1, false, true, ssON) << dec(D::NoPower, true, ssON);
        QTest::newRow("hand, no record") << sit(true, true, csHandOperator, ssOFF, 3, 1, true) << dec(D::NoPower);
    }
    void switchDecisions()
    {
        QFETCH(TSwitchSituation, s);
        QFETCH(TSwitchDecision, d);
        const TSwitchDecision got = DecideSwitch(s);
        // Enums are compared as ints, so QCOMPARE needs no printing support for them.
        QCOMPARE(int(got.power), int(d.power));
        QCOMPARE(got.setState, d.setState);
        // Skipped without setState, since the expected row leaves newState at its default.
        if (d.setState)
            QCOMPARE(int(got.newState), int(d.newState));
        QCOMPARE(got.writeLog, d.writeLog);
        QCOMPARE(got.storeCard, d.storeCard);
        QCOMPARE(got.clearCard, d.clearCard);
        QCOMPARE(got.repaintGrid, d.repaintGrid);
    }
};

// QTEST_MAIN creates a full application object, which the widget needs.
QTEST_MAIN(tst_RoomGrid)
#include "tst_roomgrid.moc"
