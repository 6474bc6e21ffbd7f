// The room board against a real hotel database (SQLite, and PostgreSQL when
// LOCKDESK_TEST_PG is set): the tree filter, the room query and its sort
// orders, the legend, the room-state editor with message 9048, and the
// status listener fed over a real UDP socket.
#include "masterdata/DemoHotel.h"
#include "masterdata/MasterDataTestDb.h"
#include "network/StatusDatagram.h"
#include "roomboard/RoomQueries.h"
#include "roomboard/StatusListener.h"
#include "roomboard/ui/EdtRoomState.h"

#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "core/Clock.h"
#include "core/WindowMessages.h"
#include "database/dm_unit.h"

#include <QAction>
#include <QLabel>
#include <QNetworkDatagram>
#include <QSqlError>
#include <QUdpSocket>

namespace {

// GuestCardNumber is what a lock reports for the card whose serial is GuestRom. It is 00 followed
// by the serial's last six digits, 3C2B1A, so lookups must match on those six digits rather than
// on the whole serial.
const QString GuestRom = QStringLiteral("7A3C2B1A");
const QString GuestCardNumber = QStringLiteral("003C2B1A");
// A second serial, used in guestInNormalRoom for a cancelled card at 1101, so that it differs from
// Alice's card.
const QString OtherRom = QStringLiteral("5B111111");
// The MACs by which the listener tests find room 1101's lock and switch on the board.
// FindRoomByMAC in guestInNormalRoom checks the lock address, and the commands in listener check
// the switch address.
const QString LockMac1101 = QStringLiteral("0A0B1101");
const QString SwitchMac1101 = QStringLiteral("0C0D1101");
// The fixed moment that cards and stays are dated around, and that Clock::ScopedNow pins the
// program's clock to. Expected record times in listener are formatted from it.
const QDateTime Now(QDate(2026, 12, 12), QTime(10, 30));

// Catches the messages posted to the main window.
class MessageSink : public QObject
{
public:
    // One entry per RoomStateRefresh message, holding the TRoomStateChange carried in its wParam.
    QList<TRoomStateChange> changes;
    // Every window message is consumed by returning true, including numbers other than
    // RoomStateRefresh. Other event types fall through to QObject.
    bool event(QEvent *e) override
    {
        if (e->type() == TWindowMessageEvent::eventType()) {
            const auto *m = static_cast<TWindowMessageEvent *>(e);
            if (m->number() == WindowMessage::RoomStateRefresh)
                changes << m->wParam().value<TRoomStateChange>();
            return true;
        }
        return QObject::event(e);
    }
};

// The demo hotel with networked locks and switches, a guest card for 1101
// valid until tomorrow and the whole hotel on a board.
struct Hotel
{
    // Each step runs only if the previous ones succeeded, because of the && chain. The order is:
    // the test database, the data module's connection, the demo hotel, then Alice's card. ok is
    // false at the first failure, and the tests stop on QVERIFY(h.ok).
    explicit Hotel(const QString &engine)
        : db(engine, {{QStringLiteral("NetWorkLock"), QStringLiteral("1")},
                      {QStringLiteral("NetWorkSwitch"), QStringLiteral("1")},
                      {QStringLiteral("CheckDoorState"), QStringLiteral("1")}})
    {
        TRoomSettings s;
        s.NetWorkLock = true;
        s.NetWorkSwitch = true;
        // Through the data module, so that it knows the engine as in the program.
        ok = db.ok() && dm().ConnectDatabase() && DemoHotel::Create(db.db(), db.dialect(), s).ok();
        ok = ok && addCard(GuestRom, 1101, QStringLiteral("Alice"));
        // Empties the switch-state collection reached through SwitchStateItems(), so each Hotel
        // starts with no switch state held there.
        SwitchStateItems().Clear();
    }
    // Closes the connection the constructor opened through dm(), so the next Hotel can connect
    // again.
    ~Hotel() { dm().CloseDatabase(); }
    // Adds a card of type 4 for the room, valid from a day before Now to a day after. cardstatus 1
    // is passed for a cancelled card. The three date placeholders come from the engine's dialect,
    // so each engine binds dates its own way. On failure it warns and returns false rather than
    // failing a test, because the constructor folds the result into ok.
    bool addCard(const QString &rom, int room, const QString &holder, int cardstatus = 0)
    {
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("insert into makecardrecord(room, rom, holder, cardtype, cardstatus, makeuser, "
                                 "starttime, endtime, inputtime) values (?, ?, ?, 4, ?, 'SYSTEM', ") +
                  db.dialect().dateParam() + ',' + db.dialect().dateParam() + ',' + db.dialect().dateParam() + ')');
        // Bound in the order of the column list: room, rom, holder, cardstatus, starttime,
        // endtime, inputtime.
        for (const QVariant &v : QVariantList{room, rom, holder, cardstatus, Dialect::dateValue(Now.addDays(-1)),
                                              Dialect::dateValue(Now.addDays(1)), Dialect::dateValue(Now)})
            q.addBindValue(v);
        const bool done = q.exec();
        if (!done)
            qWarning("%s", qPrintable(q.lastError().text()));
        return done;
    }
    // A stay of the room; enoverride 0 is a stay still open.
    void addStay(int room, int enoverride)
    {
        // The stay runs from Now to a day later, always under GuestRom. enoverride is bound
        // between the leave time and the input time, as in the column list.
        exec(QStringLiteral("insert into guestinrecord(room, rom, guestintime, guestleaveTime, enoverride, inputtime) "
                            "values (?, ?, ") +
                 db.dialect().dateParam() + ',' + db.dialect().dateParam() + QStringLiteral(", ?, ") +
                 db.dialect().dateParam() + ')',
             {room, GuestRom, Dialect::dateValue(Now), Dialect::dateValue(Now.addDays(1)), enoverride,
              Dialect::dateValue(Now)});
    }
    // Runs one statement with positional bindings. A failing statement is recorded as a test
    // failure, and QVERIFY2 returns from exec only, so the caller keeps running.
    void exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db.db());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    // Runs the board's room query with the given filter and sort order. On error it warns and
    // returns whatever ExecSearchRoom left in out, so the failure shows up as a wrong count in the
    // caller.
    QList<TBoardRow> rows(const TSqlFilter &filter = {}, int sort = SortByRoom)
    {
        QList<TBoardRow> out;
        QString error;
        if (!ExecSearchRoom(filter, sort, &out, &error))
            qWarning("%s", qPrintable(error));
        return out;
    }
    // Reads the rows and hands them to FillBoard with the current board settings. Calling it again
    // on the same board re-reads it, which guestInNormalRoom relies on.
    void fill(TRoomBoard &board, const TSqlFilter &filter = {})
    {
        TBoardSettings s = CurrentBoardSettings();
        FillBoard(board, rows(filter), 800, s);
    }
    // Owns the test database that every query helper here runs against.
    MasterDataTestDb db;
    bool ok = false;
};

// The tree as the window builds it from the database's rows, everything
// checked, with the indexes of its building, floor and state-group nodes.
struct BuiltTree
{
    // Nodes in building order. A node's parent is the index of another node in this list, or -1
    // for the three roots.
    QList<TTreeNodeState> nodes;
    QHash<int, int> building;           // building id -> node
    QHash<QPair<int, int>, int> floor;  // (building id, floor) -> node
    // Index of the room-state group node, or -1 until treeOf adds it.
    int states = -1;
};
// Builds the three roots in this order: rooms (id 0), room types (id 1) and room states (id 2).
// Under rooms, each building is followed directly by its floors, in the order ReadRoomTree gave
// them. All nodes keep their default checked state.
BuiltTree treeOf(const TRoomTreeData &data)
{
    BuiltTree t;
    // Appends a node and returns its index, so children can name it as their parent.
    auto add = [&t](TTreetype type, int id, int parent) {
        TTreeNodeState s;
        s.room.Treetype = type;
        s.room.id = id;
        s.parent = parent;
        t.nodes << s;
        return int(t.nodes.size() - 1);
    };
    const int rooms = add(TtRoom, 0, -1);
    for (const auto &b : data.buildings) {
        // The chained assignment records the building's node index and also uses it as the floors'
        // parent.
        const int bi = t.building[b.id] = add(TtBuilding, b.id, rooms);
        for (int f : b.floors)
            t.floor[{b.id, f}] = add(TtFloor, f, bi);
    }
    const int types = add(TtRoomType, 1, -1);
    for (const auto &type : data.types)
        add(TtChildType, type.id, types);
    t.states = add(TtRoomState, 2, -1);
    for (const auto &state : data.states)
        add(TtChildState, state.id, t.states);
    return t;
}

// Tree nodes: all buildings > building 1 > floors 2, 1; building 2 > floor 127;
// room types 1, 2; room states 0..5. Everything checked.
QList<TTreeNodeState> sampleTree()
{
    // Indexes: 0 all rooms; 1 building 1; 2 and 3 its floors 2 and 1; 4 building 2; 5 its
    // GroundFloor; 6 types root; 7 and 8 types 1 and 2; 9 states root; 10 onward the states 0 to
    // RoomStateCount-1. treeFilterSets and checkingABuildingChecksItsFloors uncheck nodes by these
    // numbers.
    QList<TTreeNodeState> n;
    auto add = [&n](TTreetype t, int id, int parent) {
        TTreeNodeState s;
        s.room.Treetype = t;
        s.room.id = id;
        s.parent = parent;
        n << s;
        return int(n.size() - 1);
    };
    const int rooms = add(TtRoom, 0, -1);
    const int b1 = add(TtBuilding, 1, rooms);
    add(TtFloor, 2, b1);
    add(TtFloor, 1, b1);
    const int b2 = add(TtBuilding, 2, rooms);
    add(TtFloor, GroundFloor, b2);
    const int types = add(TtRoomType, 1, -1);
    add(TtChildType, 1, types);
    add(TtChildType, 2, types);
    const int states = add(TtRoomState, 2, -1);
    for (int s = 0; s < RoomStateCount; ++s)
        add(TtChildState, s, states);
    return n;
}

// An unsealed lock event from the given lock, with door 1, time Now and the door closed unless
// told otherwise. Tests patch single bytes of it to get malformed or other kinds of report.
QByteArray lockEvent(const QString &mac, const QString &card, quint8 code, quint8 door = StatusDatagram::DoorClosed)
{
    StatusDatagram::LockEventData e;
    e.mac = mac;
    e.cardNumber = card;
    e.eventCode = code;
    e.doorNumber = 1;
    e.time = Now;
    e.doorState = door;
    return StatusDatagram::encodeLockEvent(e);
}

// An unsealed switch report. c1 is the first circuit's state as the switch reports it, and status
// is what the switch says about the card slot.
QByteArray switchReport(const QString &mac, const QString &card, quint8 c1, quint8 status)
{
    StatusDatagram::SwitchReportData s;
    s.mac = mac;
    s.cardNumber = card;
    s.circuitry1 = c1;
    s.switchStatus = status;
    return StatusDatagram::encodeSwitchReport(s);
}

// The token the tests' listeners and device server share.
const QString Token = QStringLiteral("status-test-token");

// A datagram as the device server sends it: sealed with the token, each with
// a newer sequence number.
QByteArray sealed(const QByteArray &datagram, const QString &token = Token)
{
    // Static, so every datagram sealed in this process gets a newer sequence number than any
    // sealed before it. forgedAndReplayedDatagramsAreIgnored relies on this: a datagram sealed
    // first counts as older even if it is sent later.
    static StatusDatagram::SealSequence sequence;
    // The key is derived from the token, so sealing with another token gives a seal the listener
    // does not accept.
    return StatusDatagram::seal(datagram, sequence.next(), StatusDatagram::sealKey(token));
}

// b is taken by value, so the caller's array is left as it was and only the returned copy has the
// one byte replaced.
QByteArray patched(QByteArray b, int at, quint8 value)
{
    b[at] = char(value);
    return b;
}

}  // namespace

class tst_RoomBoard : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy can record these types, and value<>() can read them back, only once they are
    // registered with the meta-type system.
    void initTestCase()
    {
        qRegisterMetaType<TWMSwitch>();
        qRegisterMetaType<TNetworkLockRecords>();
    }

    // What the filter selects: the ticked sets, each one bound value; an
    // empty group matches no room.
    void treeFilterSets_data()
    {
        // Indexes follow sampleTree's layout: 0 all rooms, 1 building 1, 2 its floor 2, 9 the
        // room-state group.
        QTest::addColumn<QList<int>>("uncheck");  // node indexes the operator unchecks
        QTest::addColumn<QString>("floors");      // bound set, empty = no floor ticked
        QTest::addColumn<QString>("roomStates");
        const QString allStates = QStringLiteral("[0,1,2,3,4,5]");
        // Floors are bound as one set of [building,floor] pairs in tree order. The expected string
        // shows GroundFloor bound as 127.
        QTest::newRow("everything checked") << QList<int>{} << QStringLiteral("[[1,2],[1,1],[2,127]]") << allStates;
        QTest::newRow("one floor off") << QList<int>{2} << QStringLiteral("[[1,1],[2,127]]") << allStates;
        // Unchecking building 1 also drops both its floors from the set.
        QTest::newRow("a building off takes its floors") << QList<int>{1} << QStringLiteral("[[2,127]]") << allStates;
        // Unchecking the state group leaves fsRoomState with no bound value, which the row expects
        // as an empty string.
        QTest::newRow("no room state") << QList<int>{9} << QStringLiteral("[[1,2],[1,1],[2,127]]") << QString();
        // Unchecking the all-rooms root leaves no floor set at all.
        QTest::newRow("no building") << QList<int>{0} << QString() << allStates;
    }
    void treeFilterSets()
    {
        QFETCH(QList<int>, uncheck);
        QFETCH(QString, floors);
        QFETCH(QString, roomStates);
        QList<TTreeNodeState> nodes = sampleTree();
        for (int i : uncheck)
            nodes[i].checked = false;
        // ApplyTreeChecks changes nodes in place, pushing checks down to children and setting
        // bChecked, and returns the filter built with SQLite's dialect.
        const TTreeFilter f = ApplyTreeChecks(nodes, &Dialect::sqlite());
        // A group with nothing bound reads as an empty string. Otherwise its first bound value is
        // the whole set, in text form.
        auto boundSet = [](const TSqlFilter &g) {
            return g.values.isEmpty() ? QString() : g.values.first().toString();
        };
        QCOMPARE(boundSet(f.fsBuilding), floors);
        QCOMPARE(boundSet(f.fsRoomState), roomStates);
        QCOMPARE(boundSet(f.fsRoomType), QStringLiteral("[1,2]"));
        // Each group's SQL text has exactly as many placeholders as bound values, none when
        // nothing is ticked, so the groups can be joined and bound in order.
        for (const TSqlFilter *g : {&f.fsBuilding, &f.fsRoomState, &f.fsRoomType})
            QCOMPARE(g->text.count(QLatin1Char('?')), g->values.size());
        // The children followed and every node remembers what it was given.
        for (const TTreeNodeState &n : nodes)
            QCOMPARE(n.room.bChecked, n.checked);
    }

    // Nodes 1 to 3 are building 1 and its two floors, with both fields cleared as if left
    // unchecked before. Ticking node 1 alone must bring both floors back into the set.
    void checkingABuildingChecksItsFloors()
    {
        QList<TTreeNodeState> nodes = sampleTree();
        for (int i : {1, 2, 3}) {
            nodes[i].checked = false;
            nodes[i].room.bChecked = false;
        }
        nodes[1].checked = true;  // the operator ticks building 1 again
        const TTreeFilter f = ApplyTreeChecks(nodes, &Dialect::sqlite());
        QVERIFY(nodes[2].checked && nodes[3].checked);
        QCOMPARE(f.fsBuilding.values, QVariantList{QStringLiteral("[[1,2],[1,1],[2,127]]")});
    }

    // One row per engine that MasterDataTestDb offers. The database tests' _data functions reuse
    // it.
    void engines_data()
    {
        QTest::addColumn<QString>("engine");
        for (const QString &e : MasterDataTestDb::engines())
            QTest::newRow(qPrintable(e)) << e;
    }

    void treeAndQuery_data() { engines_data(); }
    void treeAndQuery()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        Hotel h(engine);
        QVERIFY(h.ok);
        // Moves room 3405 to GroundFloor, so the third building read from the database lists
        // GroundFloor first. FloorCaption shows it as G.
        h.exec(QStringLiteral("update roominfo set floor=? where room=?"), {GroundFloor, 3405});

        TRoomTreeData data;
        QString error;
        QVERIFY2(ReadRoomTree(&data, &error), qPrintable(error));
        QCOMPARE(data.states.size(), RoomStateCount);
        QCOMPARE(data.buildings.size(), 3);
        QCOMPARE(data.buildings[2].floors.first(), GroundFloor);
        QCOMPARE(FloorCaption(data.buildings[2].floors.first()), QStringLiteral("G"));
        // The first building's first floor is captioned F4.
        QCOMPARE(FloorCaption(data.buildings[0].floors.first()), QStringLiteral("F4"));

        // Build the tree as the window does, untick building 2 and floor 1 of building 1.
        BuiltTree tree = treeOf(data);
        QList<TTreeNodeState> &nodes = tree.nodes;
        nodes[tree.building[2]].checked = false;
        nodes[tree.floor[{1, 1}]].checked = false;

        // all() combines the building, type and state groups into one filter for the room query.
        const QList<TBoardRow> shown = h.rows(ApplyTreeChecks(nodes).all());
        // The demo hotel has 60 rooms. Building 2 holds 20 of them and floor 1 of building 1 holds
        // 5, so 35 remain.
        QCOMPARE(shown.size(), 60 - 20 - 5);
        for (const TBoardRow &r : shown)
            QVERIFY(r.Building != 2 && !(r.Building == 1 && r.Floor == 1));

        // Nothing in a group shows no room.
        nodes[tree.states].checked = false;
        // With the state group unchecked, no state is bound, and the query returns no room at all
        // rather than every room.
        QVERIFY(h.rows(ApplyTreeChecks(nodes).all()).isEmpty());
    }

    // A large property: every floor ticked is one set, and it selects
    // what ticking the buildings does.
    // A lock reports 00 and the serial's last six digits. One at a time or a
    // burst at once, the answer is the same: the holder of that very serial
    // if it is in force, else of the oldest card in force ending so; the
    // card type of the oldest.
    void lockCardNumbers_data() { engines_data(); }
    void lockCardNumbers()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        Hotel h(engine);
        QVERIFY(h.ok);  // Alice holds 7A3C2B1A
        // Bob's serial is exactly the number a lock would report for Alice's card, so reporting it
        // must find Bob by his own serial.
        QVERIFY(h.addCard(QStringLiteral("003C2B1A"), 1102, QStringLiteral("Bob")));
        // Carol and Dan both end in D4E5F6, but Dan's card is cancelled, so 00D4E5F6 must resolve
        // to Carol.
        QVERIFY(h.addCard(QStringLiteral("55D4E5F6"), 1102, QStringLiteral("Carol")));
        QVERIFY(h.addCard(QStringLiteral("11D4E5F6"), 1102, QStringLiteral("Dan"), 1));  // cancelled
        // Eve's last six digits are E5F677, so she is found by 00E5F677 and not by anything ending
        // D4E5F6.
        QVERIFY(h.addCard(QStringLiteral("D4E5F677"), 1102, QStringLiteral("Eve")));     // digits not at the end
        // Title of card type 4, the type addCard gives every card; it is what cardType is compared
        // to.
        const QString guestTitle = h.db.scalar(QStringLiteral("select C_Title from cardtype where id = 4")).toString();
        struct Case
        {
            QString card, holder, type;
        };
        // 00D4E5F7 matches no card in force, which gives UnauthorizedCardHolder and an empty type.
        // The six-digit 3C2B1A still finds Alice, but its type is not compared, since only
        // 8-character numbers are checked for type.
        const QList<Case> cases{
            {QStringLiteral("003C2B1A"), QStringLiteral("Bob"), guestTitle},    // its own serial before the older
            {QStringLiteral("FF3C2B1A"), QStringLiteral("Alice"), guestTitle},  // the oldest of the two
            {QStringLiteral("00D4E5F6"), QStringLiteral("Carol"), guestTitle},
            {QStringLiteral("00E5F677"), QStringLiteral("Eve"), guestTitle},
            {QStringLiteral("00D4E5F7"), UnauthorizedCardHolder, QString()},
            {QStringLiteral("3C2B1A"), QStringLiteral("Alice"), QString()},  // six digits alone
        };
        QStringList all;
        for (const Case &c : cases)
            all << c.card;
        // The batch lookup is keyed by the reported string. It must agree with the single lookup,
        // and the single lookup with GetCardHolder and CardTypeNameOfCardNumber.
        const QHash<QString, TLockCardInfo> burst = LockCardInfos(all);
        for (const Case &c : cases) {
            const TLockCardInfo one = LockCardInfo(c.card);
            QCOMPARE(one.holder, c.holder);
            QCOMPARE(one.holder, GetCardHolder(c.card));
            if (c.card.size() == 8) {
                QCOMPARE(one.cardType, c.type);
                QCOMPARE(one.cardType, CardTypeNameOfCardNumber(c.card));
            }
            QCOMPARE(burst.value(c.card).holder, one.holder);
            QCOMPARE(burst.value(c.card).cardType, one.cardType);
        }
        // An unknown MAC is simply absent from the result, so value() gives a default place with
        // an empty room.
        const QHash<QString, TLockPlace> places = LockPlacesByMAC({LockMac1101, QStringLiteral("0A0B9999")});
        QCOMPARE(places.value(LockMac1101).room, QStringLiteral("1101"));
        QCOMPARE(places.value(LockMac1101).building, LockPlaceByMAC(LockMac1101).building);
        QVERIFY(places.value(QStringLiteral("0A0B9999")).room.isEmpty());
    }

    void thousandFloors_data() { engines_data(); }
    void thousandFloors()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        Hotel h(engine);
        QVERIFY(h.ok);
        // Card records are removed before the rooms, leaving only the 1000 rooms inserted below.
        h.exec(QStringLiteral("delete from makecardrecord"));
        h.exec(QStringLiteral("delete from roominfo"));
        // Buildings 4 and 5 join the demo's three, so rooms can go in buildings 1 to 5.
        for (int b = 4; b <= 5; ++b)
            h.exec(QStringLiteral("insert into building (building_id, building_name) values (?, ?)"),
                   {b, QStringLiteral("B%1").arg(b)});
        const int roomType = h.db.scalar(QStringLiteral("select min(ID) from roomtype")).toInt();
        // All 1000 inserts run on the data module's connection in one transaction and are
        // committed together.
        QVERIFY(dm().conn().transaction());
        QSqlQuery q(dm().conn());
        q.prepare(QStringLiteral("insert into roominfo (room, room_str, building, floor, roomtype, roomstate, "
                                 "locktype) values (?, ?, ?, ?, ?, 0, 0)"));
        int rooms = 0;
        for (int b = 1; b <= 5; ++b)
            for (int f = 1; f <= 200; ++f, ++rooms) {
                // A unique number per building and floor. For example, building 3, floor 17 gives
                // 3*100000 + 17*100 + 1 = 301701.
                const int room = b * 100000 + f * 100 + 1;
                for (const QVariant &v : QVariantList{room, QString::number(room), b, f, roomType})
                    q.addBindValue(v);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
        QVERIFY(dm().conn().commit());

        TRoomTreeData data;
        QString error;
        QVERIFY2(ReadRoomTree(&data, &error), qPrintable(error));
        BuiltTree tree = treeOf(data);
        QList<TTreeNodeState> &nodes = tree.nodes;
        const int building3 = tree.building[3];
        QCOMPARE(rooms, 1000);
        // With everything ticked, all 1000 rooms come back. Unchecking building 3 removes its 200
        // floors, one room each, leaving 800.
        QCOMPARE(h.rows(ApplyTreeChecks(nodes).all()).size(), rooms);
        nodes[building3].checked = false;
        const QList<TBoardRow> shown = h.rows(ApplyTreeChecks(nodes).all());
        QCOMPARE(shown.size(), rooms - 200);
        for (const TBoardRow &r : shown)
            QVERIFY(r.Building != 3);
    }

    void sortByState_data() { engines_data(); }
    void sortByState()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        Hotel h(engine);
        QVERIFY(h.ok);
        // Gives 1202 and 1203 Dirty, 1201 Booked, and both 3101 and 2101 Engross.
        h.exec(QStringLiteral("update roominfo set roomstate=? where room in (1202, 1203)"), {int(Dirty)});
        h.exec(QStringLiteral("update roominfo set roomstate=? where room=?"), {int(Booked), 1201});
        h.exec(QStringLiteral("update roominfo set roomstate=? where room in (3101, 2101)"), {int(Engross)});
        // Only 3101 has a stay that is still open; 2101's is closed.
        h.addStay(3101, 0);
        h.addStay(2101, 1);

        QList<int> order;
        for (const TBoardRow &r : h.rows({}, SortByState))
            order << r.Room;
        QCOMPARE(order.size(), 60);
        // The expected order is 3101, then 2101, then the two Dirty rooms, then Booked 1201, then
        // 1101 ahead of the other rooms, with 3405 last.
        QCOMPARE(order.mid(0, 6), (QList<int>{3101, 2101, 1202, 1203, 1201, 1101}));
        QCOMPARE(order.last(), 3405);

        order.clear();
        for (const TBoardRow &r : h.rows({}, SortByRoom))
            order << r.Room;
        // By room number the order starts 1101, 1102, 1103.
        QCOMPARE(order.mid(0, 3), (QList<int>{1101, 1102, 1103}));
    }

    void guestInNormalRoom_data() { engines_data(); }
    void guestInNormalRoom()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        Hotel h(engine);
        QVERIFY(h.ok);
        // Bob's card for 1101 is cancelled, so only Alice's card and the open stay bear on the
        // room.
        h.addCard(OtherRom, 1101, QStringLiteral("Bob"), 1);  // a cancelled card does not count
        // An open stay puts a guest in 1101 while its state stays FstNormal.
        h.addStay(1101, 0);
        TRoomBoard board;
        h.fill(board);
        TRoom *room = board.FindRoom(1101);
        QVERIFY(room);
        QCOMPARE(room->RoomState(), FstNormal);
        QCOMPARE(room->GuestCount(), 1);
        // The cell plan paints the guest room with the Egt background.
        QCOMPARE(PlanCell(board, *room, false).background, TCellPlan::Egt);
        // The legend counts the whole hotel by state: 1101 is still normal.
        QCOMPARE(LegendCounts()[FstNormal], 60);
        QCOMPARE(CountRoomsInState(FstNormal), 60);
        // The board's own count gives 59 against the legend's 60, while ExistGuestCount reports
        // the one guest.
        QCOMPARE(board.RoomStateCount(FstNormal), 59);
        QCOMPARE(board.ExistGuestCount(), 1);
        // Locks and switches come from the rows.
        QCOMPARE(board.NetLockRoomCount(), 5);
        QVERIFY(room->RoomSwitch());
        QCOMPARE(board.FindRoomByMAC(LockMac1101), room);
        QCOMPARE(room->NetworkLock()->NLockOpenDoor(), NoShow);
        // A door held open is still shown so when the board is read again.
        h.exec(QStringLiteral("update roominfo set Longopendoor=1 where room=?"), {1101});
        h.fill(board);
        QCOMPARE(board.FindRoom(1101)->NetworkLock()->NLockOpenDoor(), Always);
    }

    void stateEditor_data() { engines_data(); }
    void stateEditor()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        Hotel h(engine);
        QVERIFY(h.ok);
        // 1103 becomes Engross; the editor must leave it out of the change.
        h.exec(QStringLiteral("update roominfo set roomstate=? where room=?"), {int(Engross), 1103});
        TRoomBoard board;
        h.fill(board);
        MessageSink sink;
        // Messages the editor posts to the main window now reach sink.
        SetMainWindowReceiver(&sink);

        QList<Tfrm_EdtRoomState::TPickedRoom> picked;
        for (int room : {1101, 1102, 1103, 1104, 1105, 1201, 1202, 1203, 1204})
            picked.append({room, QString::number(room), board.FindRoom(room)->RoomState()});
        {
            // Scoped so the dialog is destroyed before the posted message is delivered.
            Tfrm_EdtRoomState form(picked);
            QCOMPARE(form.findChild<QLabel *>(QStringLiteral("LabRoomNo"))->text(),
                     QStringLiteral("1101 1102 1103 1104 1105 1201 1202 1203 1204"));
            // Triggering A_ZF is expected to accept the dialog and post a RoomStateRefresh message
            // whose States[0] is Dirty.
            form.findChild<QAction *>(QStringLiteral("A_ZF"))->trigger();
            QVERIFY(form.result() == QDialog::Accepted);
        }
        // The message is posted, not sent, so it reaches sink only when posted events are
        // delivered.
        QCoreApplication::sendPostedEvents(&sink);
        // sink is a local and is destroyed when this function ends, so the receiver is cleared
        // first.
        SetMainWindowReceiver(nullptr);
        QCOMPARE(sink.changes.size(), 1);
        const TRoomStateChange change = sink.changes.first();
        // Seven of the nine picked rooms change: 1103 is left out, being Engross, and so is 1204,
        // the ninth.
        QCOMPARE(change.rooms(), (QList<int>{1101, 1102, 1104, 1105, 1201, 1202, 1203}));
        QCOMPARE(int(change.States[0]), int(Dirty));
        // The database already holds the new states before the board is touched: 1203 is Dirty,
        // while 1103 and 1204 keep theirs.
        QCOMPARE(ReadRoomState(1103), int(Engross));
        QCOMPARE(ReadRoomState(1204), int(FstNormal));  // the ninth room
        QCOMPARE(ReadRoomState(1203), int(Dirty));

        // The board takes the new states when the message arrives.
        QCOMPARE(board.FindRoom(1101)->RoomState(), FstNormal);
        ApplyRoomStateChange(board, change);
        QCOMPARE(board.FindRoom(1101)->RoomState(), Dirty);
        QCOMPARE(board.FindRoom(1101)->GuestCount(), 1);
        QCOMPARE(board.FindRoom(1204)->RoomState(), FstNormal);
    }

    // Each row sends one datagram to a listener on a real socket and checks what reached the
    // handler's signals, the board and the switch log.
    void listener_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("boardWithout1101");
        QTest::addColumn<int>("records");      // lock events handed on
        QTest::addColumn<int>("power");        // -1 none, 0 off, 1 on
        QTest::addColumn<int>("doorMode");     // door mode of 1101's lock afterwards
        QTest::addColumn<int>("switchState");  // 1101's switch afterwards, -1 unchecked
        QTest::addColumn<int>("logRows");      // NetworkSwitchOperator rows

        // The guest card opening 1101's lock, and the guest card going into 1101's switch with
        // circuit 1 off. Most rows below are these two or byte-patched copies of them.
        const QByteArray opened = lockEvent(LockMac1101, GuestCardNumber, StatusDatagram::EventCardOpened);
        const QByteArray cardIn = switchReport(SwitchMac1101, GuestCardNumber, 0, StatusDatagram::SwitchCardInserted);
        for (const QString &e : MasterDataTestDb::engines()) {
            // Names each row after its engine as well, so rows stay unique across engines.
            auto row = [&e](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(name))) << e;
            };
            row("card opens") << opened << false << 1 << -1 << int(Card) << -1 << 0;
            row("key opens") << lockEvent(LockMac1101, QStringLiteral("00000000"), StatusDatagram::EventKeyOpened)
                             << false << 1 << -1 << int(Key) << -1 << 0;
            // An unknown card with the door open hands on a record and leaves the lock shown as
            // open.
            row("no card number") << lockEvent(LockMac1101, QStringLiteral("FFFFFFFF"),
                                               StatusDatagram::EventCardUnknown, StatusDatagram::DoorOpen)
                                  << false << 1 << -1 << int(omOpen) << -1 << 0;
            // A lock that no room has gives no record.
            row("unknown lock") << lockEvent(QStringLiteral("0A0B9999"), GuestCardNumber,
                                             StatusDatagram::EventCardOpened)
                                << false << 0 << -1 << int(NoShow) << -1 << 0;
            // The common door's event is handed on, and room 1101's lock is left as it was.
            row("common door lock") << lockEvent(DemoHotel::CommonDoorMac, GuestCardNumber,
                                                 StatusDatagram::EventCardUnknown)
                                    << false << 1 << -1 << int(NoShow) << -1 << 0;
            // The rows from here to "empty" are malformed datagrams. Nothing is handed on, and
            // 1101's lock stays NoShow.
            row("31 February") << patched(patched(opened, 14, 2), 15, 31) << false << 0 << -1 << int(NoShow) << -1 << 0;
            row("month 0") << patched(opened, 14, 0) << false << 0 << -1 << int(NoShow) << -1 << 0;
            row("wrong marker") << patched(opened, 0, 3) << false << 0 << -1 << int(NoShow) << -1 << 0;
            row("unknown reporter") << patched(opened, 1, 4) << false << 0 << -1 << int(NoShow) << -1 << 0;
            row("wrong lock trailer") << patched(opened, 21, 2) << false << 0 << -1 << int(NoShow) << -1 << 0;
            row("short") << opened.left(21) << false << 0 << -1 << int(NoShow) << -1 << 0;
            row("empty") << QByteArray() << false << 0 << -1 << int(NoShow) << -1 << 0;
            // Changing byte 2 and byte 20 turns the card event into a door-state report. It hands
            // on no record but shows the door open.
            row("door opens") << patched(patched(opened, 2, StatusDatagram::DoorStateReport), 20,
                                         StatusDatagram::DoorOpen)
                              << false << 0 << -1 << int(omOpen) << -1 << 0;
            // A valid card powers the room on, sets the switch ON and writes one switch-log row.
            row("valid card into switch") << cardIn << false << 0 << 1 << int(NoShow) << int(ssON) << 1;
            // A card of another room, with the circuit on, is answered with power off.
            row("card of another room into switch")
                << switchReport(SwitchMac1101, QStringLiteral("00111111"), 1, StatusDatagram::SwitchCardInserted)
                << false << 0 << 0 << int(NoShow) << int(ssOFF) << 0;
            row("card taken out") << switchReport(SwitchMac1101, QStringLiteral("00000000"), 1,
                                                  StatusDatagram::SwitchNoCard)
                                  << false << 0 << 0 << int(NoShow) << int(ssOFF) << 0;
            // An offline switch gets no command and is shown disconnected.
            row("switch offline") << switchReport(SwitchMac1101, QStringLiteral("00000000"), 0,
                                                  StatusDatagram::SwitchOffline)
                                  << false << 0 << -1 << int(NoShow) << int(ssDisconnect) << 0;
            row("switch of no room") << switchReport(QStringLiteral("0C0D9999"), GuestCardNumber, 0,
                                                     StatusDatagram::SwitchCardInserted)
                                     << false << 0 << -1 << int(NoShow) << -1 << 0;
            row("wrong switch trailer") << patched(cardIn, 15, 0) << false << 0 << -1 << int(NoShow) << -1 << 0;
            // 1101 is left off the board, yet the power-on command is still sent. There is no room
            // on the board to check, and nothing is logged.
            row("room not on the board still powers") << cardIn << true << 0 << 1 << -1 << -1 << 0;
        }
    }
    void listener()
    {
        QFETCH(QString, engine);
        QFETCH(QByteArray, datagram);
        QFETCH(bool, boardWithout1101);
        QFETCH(int, records);
        QFETCH(int, power);
        QFETCH(int, doorMode);
        QFETCH(int, switchState);
        QFETCH(int, logRows);
        REQUIRE_ENGINE(engine);
        Hotel h(engine);
        QVERIFY(h.ok);
        // Pins the program's clock to Now while this object lives.
        Clock::ScopedNow now([] { return Now; });
        TRoomBoard board;
        if (boardWithout1101)
            h.fill(board, {QStringLiteral(" and i.room<>?"), {1101}});
        else
            h.fill(board);
        // The switch starts OFF, so a power-on shows as a change.
        if (TRoom *r = board.FindRoom(1101))
            r->RoomSwitch()->SetSwitchState(ssOFF);

        TStatusHandler handler(&board);
        QSignalSpy events(&handler, &TStatusHandler::lockEvent);
        QSignalSpy commands(&handler, &TStatusHandler::switchCommand);
        // A switch that takes every command (the refusals: switchLogTellsWhatHappened).
        connect(&handler, &TStatusHandler::switchCommand, this, [](const TWMSwitch &c) { *c.Done = true; });
        // Port 0 lets the system choose a free port; listener.port() reports it.
        TStatusListener listener(&handler, QHostAddress(QHostAddress::LocalHost), 0, nullptr, Token);
        QString error;
        QVERIFY2(listener.start(&error), qPrintable(error));

        QUdpSocket sender;
        QVERIFY(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
        sender.writeDatagram(sealed(datagram), QHostAddress(QHostAddress::LocalHost), listener.port());
        // A door report of an unknown lock marks the end: once it is handled,
        // everything before it has been.
        const QByteArray sentinel = patched(lockEvent(QStringLiteral("0A0B9998"), GuestCardNumber, 0x32), 2, 1);
        sender.writeDatagram(sealed(sentinel), QHostAddress(QHostAddress::LocalHost), listener.port());
        // Both datagrams arrive, whatever their content, since both are sealed with the right
        // token.
        QTRY_COMPARE(listener.received(), quint64(2));
        const bool valid = StatusDatagram::decode(datagram).kind != StatusDatagram::Kind::Invalid;
        // A datagram that decodes gives 2 handled. Otherwise only the sentinel is handled and the
        // datagram counts as 1 rejected.
        QTRY_COMPARE(handler.handled(), quint64(valid ? 2 : 1));
        QCOMPARE(listener.rejected(), quint64(valid ? 0 : 1));

        QCOMPARE(events.count(), records);
        if (records) {
            const auto r = events.first().first().value<TNetworkLockRecords>();
            // The record's time is formatted from the event's time, which lockEvent set to Now.
            QCOMPARE(r.BrushCardTime, QStringLiteral("2026-12-12 10:30:00"));
            if (r.RoomNumber == QLatin1String("1101")) {
                QCOMPARE(r.Building, QStringLiteral("1"));
                QCOMPARE(r.Floor, QStringLiteral("1"));
                QCOMPARE(r.MACAddress, LockMac1101);
                // The event code is read from byte 11 of the datagram, and its text is what the
                // record's EventType must hold.
                const quint8 code = quint8(datagram[11]);
                QCOMPARE(r.EventType, Language().CardEvtMsg(code));
                // Only a card-opened event carries the card number, holder and type. Key and
                // unknown-card events leave all three empty.
                if (code == StatusDatagram::EventCardOpened) {
                    QCOMPARE(r.CardNumber, GuestCardNumber);
                    QCOMPARE(r.CardHolder, QStringLiteral("Alice"));
                    QVERIFY(!r.CardType.isEmpty());
                } else {
                    QVERIFY(r.CardNumber.isEmpty());
                    QVERIFY(r.CardHolder.isEmpty());
                    QVERIFY(r.CardType.isEmpty());
                }
            } else {
                // A common-door record carries the common door's id as its room number.
                QCOMPARE(r.RoomNumber, QString::number(DemoHotel::CommonDoorId));
            }
        }
        // One command is expected exactly when the row gives a power value. It names 1101's switch
        // and leaves circuit 2 at 0.
        QCOMPARE(commands.count(), power < 0 ? 0 : 1);
        if (power >= 0) {
            const auto c = commands.first().first().value<TWMSwitch>();
            QCOMPARE(c.RoomNumber, QStringLiteral("1101"));
            QCOMPARE(c.MACAddress, SwitchMac1101);
            QCOMPARE(int(c.Circuitry1), power);
            QCOMPARE(int(c.Circuitry2), 0);
        }
        // Checked only when 1101 is on the board.
        if (TRoom *r = board.FindRoom(1101)) {
            QCOMPARE(int(r->NetworkLock()->NLockOpenDoor()), doorMode);
            if (switchState >= 0)
                QCOMPARE(int(r->RoomSwitch()->SwitchState()), switchState);
        }
        // A logged power-on records Alice as holder and AutoPowerOnMode, and the switch on the
        // board keeps the inserted card's number.
        QCOMPARE(h.db.count(QStringLiteral("NetworkSwitchOperator")), logRows);
        if (logRows) {
            QCOMPARE(h.db.scalar(QStringLiteral("select Holder from NetworkSwitchOperator")).toString(),
                     QStringLiteral("Alice"));
            QCOMPARE(h.db.scalar(QStringLiteral("select OperatorMode from NetworkSwitchOperator")).toString(),
                     AutoPowerOnMode);
            QCOMPARE(board.FindRoom(1101)->RoomSwitch()->CardNumber(), GuestCardNumber);
        }
    }

    // The switch log and the board tell what the switch did: a power-on the
    // switch took is logged as such, one it did not take as failed (the board
    // keeps the switch as it reports itself), and a failed power-off neither
    // shows the room dark nor logs anything.
    void switchLogTellsWhatHappened_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("before");  // 1101's switch state before the report
        QTest::addColumn<bool>("taken");  // the switch takes the command
        QTest::addColumn<int>("commands");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("logged");  // OperatorMode of the one log row, empty: none
        const QByteArray cardIn = switchReport(SwitchMac1101, GuestCardNumber, 0, StatusDatagram::SwitchCardInserted);
        // The card goes in while circuit 1 already reports on, so no command is needed.
        const QByteArray poweredIn =
            switchReport(SwitchMac1101, GuestCardNumber, 1, StatusDatagram::SwitchCardInserted);
        const QByteArray cardOut =
            switchReport(SwitchMac1101, QStringLiteral("00000000"), 1, StatusDatagram::SwitchNoCard);
        for (const QString &e : MasterDataTestDb::engines()) {
            auto row = [&e](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(e + QStringLiteral(": ") + QLatin1String(name))) << e;
            };
            // before and after are TSwitchState values; taken is what the connected slot writes to
            // Done.
            row("power-on taken") << cardIn << int(ssOFF) << true << 1 << int(ssON) << AutoPowerOnMode;
            row("power-on not taken") << cardIn << int(ssOFF) << false << 1 << int(ssOFF) << AutoPowerOnFailedMode;
            // A switch that powered itself gets no command, is shown ON and is still logged as a
            // power-on.
            row("switch powered itself") << poweredIn << int(ssOFF) << false << 0 << int(ssON) << AutoPowerOnMode;
            // A refused power-off leaves the switch ON and writes no log row.
            row("power-off not taken") << cardOut << int(ssON) << false << 1 << int(ssON) << QString();
            row("power-off taken") << cardOut << int(ssON) << true << 1 << int(ssOFF) << QString();
        }
    }
    void switchLogTellsWhatHappened()
    {
        QFETCH(QString, engine);
        QFETCH(QByteArray, datagram);
        QFETCH(int, before);
        QFETCH(bool, taken);
        QFETCH(int, commands);
        QFETCH(int, after);
        QFETCH(QString, logged);
        REQUIRE_ENGINE(engine);
        Hotel h(engine);
        QVERIFY(h.ok);
        Clock::ScopedNow now([] { return Now; });
        TRoomBoard board;
        h.fill(board);
        // Sets the state the report is judged against.
        board.FindRoom(1101)->RoomSwitch()->SetSwitchState(TSwitchState(before));
        TStatusHandler handler(&board);
        int sent = 0;
        // Counts commands and answers each with whether the switch took it.
        connect(&handler, &TStatusHandler::switchCommand, this, [&](const TWMSwitch &c) {
            ++sent;
            *c.Done = taken;
        });
        // Handed straight to the handler, with no socket and no seal.
        handler.UDPRead(StatusDatagram::decode(datagram));
        QCOMPARE(sent, commands);
        QCOMPARE(int(board.FindRoom(1101)->RoomSwitch()->SwitchState()), after);
        QCOMPARE(h.db.count(QStringLiteral("NetworkSwitchOperator")), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty())
            QCOMPARE(h.db.scalar(QStringLiteral("select OperatorMode from NetworkSwitchOperator")).toString(), logged);
    }

    // Only the device server reports: a datagram from another address, one
    // not sealed with the token, one without a seal, and one sent again (or
    // out of order) are all dropped before anything is looked at.
    void forgedAndReplayedDatagramsAreIgnored()
    {
        // Runs on SQLite only.
        Hotel h(QStringLiteral("sqlite"));
        QVERIFY(h.ok);
        Clock::ScopedNow now([] { return Now; });
        TRoomBoard board;
        h.fill(board);
        TStatusHandler handler(&board);
        QSignalSpy commands(&handler, &TStatusHandler::switchCommand);
        TStatusListener listener(&handler, QHostAddress(QHostAddress::LocalHost), 0, nullptr, Token);
        QVERIFY(listener.start());

        const QByteArray cardIn = switchReport(SwitchMac1101, GuestCardNumber, 0, StatusDatagram::SwitchCardInserted);
        quint64 otherAddress = 0;
        QUdpSocket forger;
        // A second loopback address may not be bindable. Then otherAddress stays 0 and the
        // source-address check is skipped.
        if (forger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0)) {
            forger.writeDatagram(sealed(cardIn), QHostAddress(QHostAddress::LocalHost), listener.port());
            otherAddress = 1;
            QTRY_COMPARE(listener.rejected(), otherAddress);
        }

        // From the device server's address (a spoofed source) without the token.
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const auto send = [&](const QByteArray &bytes) {
            server.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), listener.port());
        };
        // Unsealed, sealed with another token, then sealed and altered afterwards: three datagrams
        // the listener counts as forged.
        send(cardIn);
        send(sealed(cardIn, QStringLiteral("a-guessed-token")));
        QByteArray tampered = sealed(cardIn);
        // Byte 13 is set to 2 or 3, whichever differs from SwitchCardInserted, so the bytes no
        // longer match their seal.
        tampered[13] = char(StatusDatagram::SwitchCardInserted == 3 ? 2 : 3);
        send(tampered);
        QTRY_COMPARE(listener.forged(), quint64(3));
        QCOMPARE(handler.handled(), quint64(0));
        QCOMPARE(commands.count(), 0);

        // The genuine report powers the room; the same bytes again, and an
        // older genuine one, do nothing more.
        const QByteArray older = sealed(cardIn);
        const QByteArray genuine = sealed(cardIn);
        send(genuine);
        // Waiting here makes sure genuine has been taken before its copy and the older one arrive.
        QTRY_COMPARE(commands.count(), 1);
        send(genuine);
        send(older);
        QTRY_COMPARE(listener.replayed(), quint64(2));
        // The rejected total is the other-address datagram if it was sent, the 3 forged and the 2
        // replayed: otherAddress + 5.
        QCOMPARE(listener.rejected(), otherAddress + 5);
        QCOMPARE(handler.handled(), quint64(1));
        QCOMPARE(commands.count(), 1);
    }

    void burstIsHandledWhole()
    {
        // A floor's worth of doors reporting at once, many times over: the
        // listener's socket keeps them while the main thread works.
        TRoomBoard board;
        // A board holding only 1101 with a TCP network lock, so no database is needed.
        board.SetRoomCount(1, 80);
        auto room = std::make_unique<TRoom>();
        room->SetRoomNo(1101);
        auto lock = std::make_unique<TTCPNetworkLock>();
        lock->SetLockType(lkTCPNetworkLock);
        lock->SetMACAddress(LockMac1101);
        room->SetLock(std::move(lock));
        board.AddRoom(std::move(room));
        TStatusHandler handler(&board);
        TStatusListener listener(&handler, QHostAddress(QHostAddress::LocalHost), 0, nullptr, Token);
        QVERIFY(listener.start());
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress(QHostAddress::LocalHost), 0));
        constexpr int Burst = 5000;
        // Two door reports of 1101's lock that differ only in byte 20, sent alternately.
        const QByteArray open = patched(patched(lockEvent(LockMac1101, GuestCardNumber, 0x32), 2, 1), 20, 3);
        const QByteArray closed = patched(open, 20, 1);
        for (int i = 0; i < Burst; ++i)
            server.writeDatagram(sealed(i % 2 ? closed : open), QHostAddress(QHostAddress::LocalHost), listener.port());
        // All 5000 must be handled within 30 seconds with none rejected. The lock then shows the
        // last report, omClose.
        QTRY_COMPARE_WITH_TIMEOUT(handler.handled(), quint64(Burst), 30000);
        QCOMPARE(listener.rejected(), quint64(0));
        QCOMPARE(board.FindRoom(1101)->NetworkLock()->NLockOpenDoor(), omClose);
    }

    void deviceServerAddress()
    {
        // A second argument of 1 gives the local host whatever the address is. With 0, the given
        // address is used, and an empty one gives a null address.
        QCOMPARE(DeviceServerAddress(QStringLiteral("192.168.1.10"), 1), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(DeviceServerAddress(QStringLiteral("192.168.1.10"), 0), QHostAddress(QStringLiteral("192.168.1.10")));
        QVERIFY(DeviceServerAddress(QString(), 0).isNull());
    }

    void listenerPortTaken()
    {
        TRoomBoard board;
        TStatusHandler handler(&board);
        QUdpSocket taken;
        // Binding port 0 gets a free port, which the listener is then asked to bind too.
        QVERIFY(taken.bind(QHostAddress::AnyIPv4, 0));
        TStatusListener listener(&handler, QHostAddress(QHostAddress::LocalHost), taken.localPort());
        QString error;
        // start fails, the error text contains xsRoomGrid, and the listener is not active.
        QVERIFY(!listener.start(&error));
        QVERIFY(error.contains(QStringLiteral("xsRoomGrid")));
        QVERIFY(!listener.Active());
    }
};

// Supplies main(), which creates the application object the dialog and sockets need and runs the
// private slots in order.
QTEST_MAIN(tst_RoomBoard)
#include "tst_roomboard.moc"
