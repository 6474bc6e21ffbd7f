/*
 * Writes cards of many kinds with the simulated encoder, records them, and checks what the
 * inspection core makes of them, under both database engines. A card is explained either from the
 * card itself (NetWorkLock 0) or from its record in force (NetWorkLock 1). Voids run on scripted
 * prompt answers and are checked against the card, the records, the stay and room state, the
 * refresh messages posted to the main window and the commands handed to networked locks. One table
 * of kinds drives a data-driven test. The command-line tool and the card window are each run once.
 * Global LockSystemInfo flags and the main-window receiver are reset after every function.
 */
#include "CardTestDb.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/CardInspection.h"
#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/ui/CheckCard_Unit.h"
#include "cards/ui/CommonDoor_Unit.h"
#include "core/Clock.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/WindowMessages.h"
#include "gui/FormLanguage.h"
#include "network/CardCommands.h"
#include "shell/Logon.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>
#include <functional>

// Reading, explaining and voiding cards: cards of every kind are written with
// the simulated encoder and recorded, then read back through the inspection
// core (the card itself, and its record in force); voids are checked for
// what they change and what they hand to the networked locks. The card
// window is driven once through its object names. Both engines.
class TestCardInspection : public QObject
{
    Q_OBJECT

private:
    // Every recorded card gets this holder, so each explained view of a record is checked against
    // it; cards without a record show a fixed other text.
    static constexpr auto Holder = "Ann Lee";

    // Runs `act` when the operator is asked a question whose text contains
    // `when` (a card taken off the encoder meanwhile, say).
    class ActingPrompt : public ScriptedPrompt
    {
    public:
        // Substring of a question's text that fires act.
        QString when;
        // One-shot action; it is emptied on first use, so later matching questions are only
        // answered as scripted.
        std::function<void()> act;

        // Runs the action before the scripted answer is taken, so the side effect happens while
        // the question is still open; questions without a Cancel button never fire it.
        Button message(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                       Button defaultButton) override
        {
            // std::exchange leaves act empty before calling it, so a second matching question
            // cannot run it again.
            if ((buttons & Cancel) && act && text.contains(when))
                std::exchange(act, {})();
            return ScriptedPrompt::message(caption, text, icon, buttons, defaultButton);
        }
    };

    // Keeps the numbered messages posted to the main window.
    class MainWindowCatcher : public QObject
    {
    public:
        // Room lists carried by each RoomStateRefresh message, in arrival order.
        QVector<TRoomStateChange> refreshed;
        bool event(QEvent *e) override
        {
            // Any other event goes on to QObject so ordinary object handling keeps working.
            if (e->type() != TWindowMessageEvent::eventType())
                return QObject::event(e);
            const auto *m = static_cast<TWindowMessageEvent *>(e);
            if (m->number() == WindowMessage::RoomStateRefresh)
                refreshed << m->wParam().value<TRoomStateChange>();
            // Every window message is consumed; numbers other than RoomStateRefresh are simply
            // dropped.
            return true;
        }
    };

    // The hotel of every case: buildings Main and Annex; rooms with and
    // without networked locks; common door 1 networked.
    static void hotel(const CardTestDb &db)
    {
        // Buildings 1 and 2 become Main and Annex, which the building-card view joins as "Main
        // ,Annex".
        db.exec(QStringLiteral("update building set building_name = ? where building_id = 1"),
                {QStringLiteral("Main")});
        db.exec(QStringLiteral("update building set building_name = ? where building_id = 2"),
                {QStringLiteral("Annex")});
        //          room floor district building locktype mac
        db.addRoom(101, 1, 1, 1, 1, QStringLiteral("0A000101"));
        // Room 102 lies on floor 127, in district 2; the floor and district voids reach its lock
        // through that.
        db.addRoom(102, 127, 2, 1, 1, QStringLiteral("0A000102"));
        // Room 201 is the only room in building 2 and district 3 with a MAC, so building-card and
        // district voids reach it.
        db.addRoom(201, 2, 3, 2, 2, QStringLiteral("0A000201"));
        // Room 202 has lock type 0 and no MAC; its void test expects no locks in the result.
        db.addRoom(202, 1, 1, 2, 0);
        // Common door 1 is networked with its own MAC, so a guest card that grants door 1 also
        // reaches 0D000001 when voided on a networked install.
        db.exec(QStringLiteral("update commondoor set locktype = 1, ipaddress = '10.0.1.1', mac = '0D000001' "
                               "where ID = 1"));
        // Refreshes the lookup titles from the database so the building names set above appear in
        // the explained views.
        QVERIFY(RefreshLookupTitles(db.db(), CurrentLookupTitles(), true));
    }

    // Base image of every case: validity 14:00 on 1 May to 12:00 on 3 May, enOverride 1 and a time
    // window from 08:00 to 18:00, which the kinds table and window checks expect.
    static TLock_Make image()
    {
        TLock_Make m;
        m.StartTime = {2024, 5, 1, 14, 0, 0};
        m.EndTime = {2024, 5, 3, 12, 0, 0};
        m.enOverride = 1;
        m.TimeWindow = {8, 0, 18, 0, 0};
        return m;
    }

    // Writes the image as a card of type `writer` on a new card and records
    // it as `recorded` (0: not at all), one row per room.
    static QString writeCard(const SimulatedEncoder &enc, const QString &serial, TLock_Make m, int writer, int recorded,
                             const QString &explain = {}, const QList<int> &rooms = {0})
    {
        // The serial also names the card for keycard, so later place and remove calls can refer to
        // it by serial.
        enc.newCardOnEncoder(serial, serial);
        // The writer code chooses the encoder routine; the write updates m, so the ROM returned
        // below is the one read from the card.
        const int16_t written = Encoder::MakeCardOfType(int16_t(writer), m);
        // An empty ROM is returned on failure, so the caller's comparison with the serial fails
        // visibly.
        if (written != KW_Done) {
            qWarning("writing a card of type %d failed: %d", writer, written);
            return {};
        }
        // The record reuses the written image with the recorded type in FlagBit[0], so a card can
        // be recorded as another kind than it was written, as the packet-card kind needs.
        if (recorded) {
            TLock_Make row = m;
            row.FlagBit[0] = int16_t(recorded);
            // One record per room: the default {0} gives a single record without a room, {101,
            // 102} gives two.
            for (int room : rooms)
                RecordIssuedCard(row, QString::fromLatin1(Holder), explain, room);
        }
        return RomText(m);
    }

    // The read status is not checked; callers judge the card by FlagBit[0], which is 0 for blank
    // and voided cards in these tests.
    static TLock_Make cardOnEncoder()
    {
        TLock_Make m;
        Encoder::ReadCard(m);
        return m;
    }

    // One kind of card and what the card window shows of it.
    struct Kind
    {
        const char *name;
        int writer = 0;    // type the encoder writes (0: a blank card)
        int recorded = 0;  // type of its record (0: none)
        // Adjusts the base image before writing; the test calls it for every kind, so each entry
        // supplies one.
        std::function<void(TLock_Make &)> fill{};
        QString explain{};
        // Rooms handed to writeCard, one record each.
        QList<int> rooms{0};
        // The card itself (NetWorkLock 0).
        QString title{};
        int shownType = 0;
        QString building{};
        // Language message number of the building caption; 0 means no caption is expected.
        int caption = 0;
        QString floor{};
        QString roomsText{};
        QString start{};
        QString end{};
        QString lost{};
        // Common-door bytes as doorsOf renders them.
        QString doors{};
        // Whether the view shows the image's 08:00 to 18:00 window rather than the whole day.
        bool window = false;
        bool doorButton = false;
        // Its record instead (NetWorkLock 1), where it shows otherwise.
        QString recordBuilding{};
        QString recordFloor{};
        QString recordRooms{};
        // Empty means the record shows the same start as the card.
        QString recordStart{};
    };

    // Both the data function and the test call this and refer to rows by index, so the order must
    // stay the same between the two calls.
    static QVector<Kind> kinds()
    {
        // Match image() to the minute.
        const QString start = QStringLiteral("2024-05-01 14:00");
        const QString end = QStringLiteral("2024-05-03 12:00");
        return {
            {.name = "guest with packet rooms",
             .writer = CardType::Guest,
             .recorded = CardType::Guest,
             .fill =
                 [](TLock_Make &m) {
                     // Rooms 101 and 102 in slots 0 and 1 and 301 and 302 in slots 16 and 17 are
                     // all listed from the card, while the record lists only the two rooms it was
                     // recorded with, R101 and R102.
                     m.Room[0] = 101;
                     m.Room[1] = 102;
                     m.Room[16] = 301;
                     m.Room[17] = 302;
                     // Slot 8 is the common-door byte, shown as the first byte of doors: 01000000.
                     m.Room[8] = 0x01;
                     // enOverride 0 makes the view's Override true; every other kind keeps 1 from
                     // image().
                     m.enOverride = 0;
                 },
             .rooms = {101, 102},
             .title = QStringLiteral("Guest card"),
             .shownType = CardType::Guest,
             .building = QStringLiteral("Main"),
             .floor = QStringLiteral("1"),
             .roomsText = QStringLiteral("101,102,301,302"),
             .start = start,
             .end = end,
             .doors = QStringLiteral("01000000"),
             .doorButton = true,
             .recordBuilding = QStringLiteral("Main"),
             .recordFloor = QStringLiteral("1"),
             .recordRooms = QStringLiteral("R101,R102")},
            {.name = "floor G,1,2 and basement -1",
             .writer = CardType::Floor,
             .recorded = CardType::Floor,
             .fill =
                 [](TLock_Make &m) {
                     m.Building = 1;
                     // Floors 127, 1, 2 and 255 of building 1 are shown as G,1,2,-1, the same text
                     // as the explain the record carries.
                     m.Floor = {127, 1, 2, 255};
                     m.Room[0] = 127;
                 },
             .explain = QStringLiteral("G,1,2,-1"),
             .title = QStringLiteral("Floor card"),
             .shownType = CardType::Floor,
             .building = QStringLiteral("Main"),
             .floor = QStringLiteral("G,1,2,-1"),
             .start = start,
             .end = end,
             .doors = QStringLiteral("00000000"),
             .window = true,
             .doorButton = true,
             .recordBuilding = QStringLiteral("Main"),
             .recordFloor = QStringLiteral("G,1,2,-1")},
            {.name = "district 1,3",
             .writer = CardType::District,
             .recorded = CardType::District,
             .fill =
                 [](TLock_Make &m) {
                     // The district list 1,3 is shown in the building field under caption 98.
                     m.District = {1, 3, 0, 0, 0};
                     m.Room[0] = 1;
                 },
             .explain = QStringLiteral("1,3"),
             .title = QStringLiteral("District card"),
             .shownType = CardType::District,
             .building = QStringLiteral("1,3"),
             .caption = 98,
             .start = start,
             .end = end,
             .doors = QStringLiteral("00000000"),
             .window = true,
             .doorButton = true,
             .recordBuilding = QStringLiteral("1,3")},
            {.name = "buildings Main and Annex",
             .writer = CardType::Building,
             .recorded = CardType::Building,
             .fill =
                 [](TLock_Make &m) {
                     // Building numbers 1 and 2 are shown by name, Main ,Annex, under caption 97,
                     // while the record shows the raw explain 1,2.
                     m.Floor = {1, 2, 0, 0};
                     m.Room[0] = 1;
                 },
             .explain = QStringLiteral("1,2"),
             .title = QStringLiteral("Building card"),
             .shownType = CardType::Building,
             .building = QStringLiteral("Main ,Annex"),
             .caption = 97,
             .start = start,
             .end = end,
             .doors = QStringLiteral("00000000"),
             .window = true,
             .doorButton = true,
             .recordBuilding = QStringLiteral("1,2")},
            {.name = "lost card by number",
             .writer = CardType::Lost,
             .recorded = CardType::Lost,
             .fill =
                 [](TLock_Make &m) {
                     m.FlagBit[0] = 16;
                     // The four Room bytes, lowest first, become the reported number: CD 34 AB 12
                     // is shown as 12AB34CD.
                     m.Room[0] = 0xCD;
                     m.Room[1] = 0x34;
                     m.Room[2] = 0xAB;
                     m.Room[3] = 0x12;
                 },
             .title = QStringLiteral("Lost card"),
             .shownType = CardType::Lost,
             .start = start,
             .end = end,
             .lost = QStringLiteral("挂失卡号:12AB34CD"),
             .doors = QStringLiteral("00000000")},
            {.name = "lost card by type (backup cards)",
             .writer = CardType::Lost,
             .recorded = CardType::Lost,
             .fill = [](TLock_Make &m) { m.FlagBit[0] = CardType::Backup; },
             .explain = QStringLiteral("FailSafeCardFlag"),
             .title = QStringLiteral("Lost card"),
             .shownType = CardType::Lost,
             .start = start,
             .end = end,
             .lost = QStringLiteral("Backup card"),
             .doors = QStringLiteral("00000000")},
            {.name = "time card with seconds",
             .writer = CardType::Time,
             .recorded = CardType::Time,
             .fill = [](TLock_Make &m) { m.StartTime = {2024, 5, 1, 13, 55, 42}; },
             .title = QStringLiteral("Time card"),
             .shownType = CardType::Time,
             .start = QStringLiteral("2024-05-01 13:55:42"),
             .doors = QStringLiteral("00000000"),
             .recordStart = QStringLiteral("2024-05-01 13:55:00")},
            {.name = "packet card read as a guest card",
             .writer = CardType::Guest,
             .recorded = CardType::District,
             .fill =
                 [](TLock_Make &m) {
                     // Written as a guest card but recorded as a district card: the view takes the
                     // recorded type, District, with the card's own rooms 101 and 201.
                     m.Room[16] = 101;
                     m.Room[17] = 201;
                 },
             .explain = QStringLiteral("5"),
             .title = QStringLiteral("District card"),
             .shownType = CardType::District,
             .building = QStringLiteral("Main"),
             .floor = QStringLiteral("1"),
             .roomsText = QStringLiteral("101,201"),
             .start = start,
             .end = end,
             .doors = QStringLiteral("00000000"),
             .doorButton = true,
             .recordBuilding = QStringLiteral("5")},
            {.name = "master card",
             .writer = CardType::Master,
             .recorded = CardType::Master,
             .fill = [](TLock_Make &) {},
             .title = QStringLiteral("Master card"),
             .shownType = CardType::Master,
             .start = start,
             .end = end,
             .doors = QStringLiteral("00000000")},
        };
    }

    // Renders each common-door byte as two uppercase hex digits: the bytes 01 00 00 00 give
    // 01000000.
    static QString doorsOf(const TCardView &v)
    {
        QString t;
        for (uint8_t b : v.CommonDoorBytes)
            t += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        return t;
    }

    std::unique_ptr<Clock::ScopedNow> m_now;

private slots:
    void init()
    {
        m_now = std::make_unique<Clock::ScopedNow>(
            [] { return QDateTime::fromString(QStringLiteral("2024-05-01T13:55:00"), Qt::ISODate); });
        // Explaining and voiding both depend on NetWorkLock, so it is cleared before each function
        // as well as after.
        LockSystemInfo.NetWorkLock = 0;
    }
    void cleanup()
    {
        m_now.reset();
        LockSystemInfo.NetWorkLock = 0;
        // The catcher is a local of its test function, so the receiver is detached before that
        // object is gone.
        SetMainWindowReceiver(nullptr);
    }

    void explainsEveryKind_data()
    {
        // One row per engine and kind; the row carries the kind's index, since a Kind cannot be a
        // test column and kinds() is called again in the test.
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("kind");
        const QVector<Kind> all = kinds();
        for (const auto &e : cardTestEngines())
            for (int k = 0; k < all.size(); ++k)
                QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + QLatin1String(all.at(k).name))) << e.first << k;
    }
    void explainsEveryKind()
    {
        CARD_TEST_DB(db);
        QFETCH(int, kind);
        const Kind k = kinds().at(kind);
        SimulatedEncoder enc(db.home());
        hotel(db);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        TLock_Make m = image();
        k.fill(m);
        // The same serial is passed as name and ROM, so the returned ROM must equal it.
        const QString rom = writeCard(enc, QStringLiteral("4D3C2B1A"), m, k.writer, k.recorded, k.explain, k.rooms);
        QCOMPARE(rom, QStringLiteral("4D3C2B1A"));

        TCardView v;
        // Argument 0 asks for the card itself rather than its record.
        QCOMPARE(ExplainCardOnEncoder(&v, 0), int16_t(KW_Done));
        // Explaining a valid recorded card must not ask or tell the operator anything.
        QVERIFY2(prompt->shown().isEmpty(), shownLog(*prompt));
        QCOMPARE(v.Rom, rom);
        QCOMPARE(v.Holder, QString::fromLatin1(Holder));
        QVERIFY(!v.FromRecord);
        QCOMPARE(v.TypeTitle, k.title);
        QCOMPARE(v.TypeCode, k.shownType);
        QCOMPARE(v.BuildingText, k.building);
        QCOMPARE(v.BuildingCaptionMessage, k.caption);
        QCOMPARE(v.BuildingCaption, k.caption ? Language().GetValue(k.caption) : QString());
        QCOMPARE(v.FloorText, k.floor);
        QCOMPARE(v.RoomsText, k.roomsText);
        QCOMPARE(v.StartText, k.start);
        QCOMPARE(v.EndText, k.end);
        QCOMPARE(v.LostReportText, k.lost);
        QCOMPARE(doorsOf(v), k.doors);
        QCOMPARE(v.HasTimeWindow, k.window);
        // Without a time window the view covers the whole day, 00:00 to 23:59:59.
        QCOMPARE(v.WindowStart, k.window ? QTime(8, 0) : QTime(0, 0));
        QCOMPARE(v.WindowEnd, k.window ? QTime(18, 0) : QTime(23, 59, 59));
        QCOMPARE(v.CommonDoorEnabled, k.doorButton);
        // Override is the inverse of enOverride, while the index is its raw value: image()'s 1
        // gives false and index 1, the guest kind's 0 gives true and index 0.
        QCOMPARE(v.Override, m.enOverride == 0);
        QCOMPARE(v.OverrideIndex, int(m.enOverride));
        QVERIFY(v.Voidable);
        QVERIFY(v.registerEnabled());
        QVERIFY(v.StatusText.isEmpty());

        // The record in force instead, as networked installations show it.
        QCOMPARE(ExplainCardOnEncoder(&v, 1), int16_t(KW_Done));
        QVERIFY(v.FromRecord);
        // The record's type is the recorded one, which for the packet kind differs from the
        // written type.
        QCOMPARE(v.TypeCode, k.recorded);
        QCOMPARE(v.Holder, QString::fromLatin1(Holder));
        QCOMPARE(v.BuildingText, k.recordBuilding);
        QCOMPARE(v.FloorText, k.recordFloor);
        QCOMPARE(v.RoomsText, k.recordRooms);
        // Only the time card's record shows another start, without the card's seconds.
        QCOMPARE(v.StartText, k.recordStart.isEmpty() ? k.start : k.recordStart);
        QCOMPARE(v.EndText, k.end);
        QCOMPARE(v.LostReportText, k.lost);
        // Only floor, district and building records carry a time window.
        QCOMPARE(v.HasTimeWindow,
                 k.recorded == CardType::Floor || k.recorded == CardType::District || k.recorded == CardType::Building);
        if (k.recorded == CardType::Floor)
            QCOMPARE(v.WindowEnd, QTime(18, 0));
        QVERIFY(v.registerEnabled());
    }

    void unrecordedCards_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("blank");
        for (const auto &e : cardTestEngines()) {
            QTest::newRow(qPrintable(e.second + QStringLiteral(" blank card"))) << e.first << true;
            QTest::newRow(qPrintable(e.second + QStringLiteral(" master card without a record"))) << e.first << false;
        }
    }
    void unrecordedCards()
    {
        CARD_TEST_DB(db);
        QFETCH(bool, blank);
        SimulatedEncoder enc(db.home());
        hotel(db);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // A blank card, or a master card written but never recorded (recorded 0): neither has a
        // record in force.
        if (blank)
            enc.newCardOnEncoder(QStringLiteral("c"), QStringLiteral("0A0B0C0D"));
        else
            writeCard(enc, QStringLiteral("0A0B0C0D"), image(), CardType::Master, 0);

        // Both view modes must agree, since there is no record to show in networked mode.
        for (int networked : {0, 1}) {
            TCardView v;
            QCOMPARE(ExplainCardOnEncoder(&v, networked), int16_t(KW_Done));
            QCOMPARE(v.Rom, QStringLiteral("0A0B0C0D"));
            // Cards without a record in force show this fixed holder text in place of a name.
            QCOMPARE(v.Holder, QStringLiteral("Unauthorization card"));
            QCOMPARE(v.TypeTitle, blank ? QString() : QStringLiteral("Master card"));
            if (blank) {
                for (const QString &field :
                     {v.BuildingText, v.FloorText, v.RoomsText, v.StartText, v.EndText, v.LostReportText})
                    QVERIFY(field.isEmpty());
                QVERIFY(!v.Override && !v.Passage && !v.Deadbolt && !v.CommonDoorEnabled);
                // -1 marks a card with no override state at all, unlike the raw enOverride of a
                // written card.
                QCOMPARE(v.OverrideIndex, -1);
            }
            QVERIFY(!v.Voidable);
            QVERIFY(!v.registerEnabled());
            // The status text differs: message 95 for a blank card, MsgCardNotInForce for a
            // written one without a record.
            QCOMPARE(v.StatusText, Language().GetValue(blank ? 95 : MsgCardNotInForce));
        }

        // The core refuses too, and leaves the card as it was.
        prompt->setNextAnswer(Prompt::Ok);  // 99
        // Voiding without a ROM to compare stops at the missing record after the one OK answer and
        // writes nothing.
        const TCardVoidResult r = VoidCardOnEncoder();
        QCOMPARE(r.Status, CardVoidStop::NotInForce);
        QVERIFY(!r.Voided);
        QCOMPARE(prompt->shown().last().text, Language().GetValue(MsgCardNotInForce));
        // The card on the encoder keeps the type it had.
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(blank ? 0 : CardType::Master));
    }

    // A card code outside 1..15 is explained as nothing: every field blank,
    // nothing to void, whatever else the card holds. Code 13 (no card kind)
    // shows what it holds, but has no type and cannot be voided.
    void unknownCardCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("netWorkLock");
        // Code 13 lies inside 1..15 but is no kind; 16, 20 and -1 lie outside. Each runs under
        // both NetWorkLock values.
        for (int code : {13, 16, 20, -1})
            for (int net : {0, 1})
                QTest::newRow(qPrintable(QStringLiteral("code %1, NetWorkLock %2").arg(code).arg(net))) << code << net;
    }
    void unknownCardCode()
    {
        QFETCH(int, code);
        QFETCH(int, netWorkLock);
        // No encoder: ExplainCard works on an image in memory, so SQLite alone is enough.
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        hotel(db);
        TLock_Make m = image();
        // ROM bytes are stored lowest first, so {0D, 0C, 0B, 0A} reads as 0A0B0C0D.
        m.Rom = {0x0D, 0x0C, 0x0B, 0x0A};
        m.FlagBit[0] = int16_t(code);
        // Room, floor and building are filled so that any field the view did take from the card
        // would show up.
        m.Room[0] = 101;
        m.Floor[0] = 1;
        m.Building = 1;
        const TCardView v = ExplainCard(m, netWorkLock);
        QCOMPARE(v.Rom, QStringLiteral("0A0B0C0D"));
        QCOMPARE(v.Holder, QStringLiteral("Unauthorization card"));
        QVERIFY(v.TypeTitle.isEmpty());
        // Code 13 may show what it holds, so only the other codes must come out blank.
        if (code != 13) {
            for (const QString &field :
                 {v.BuildingText, v.FloorText, v.RoomsText, v.StartText, v.EndText, v.LostReportText})
                QVERIFY2(field.isEmpty(), qPrintable(field));
            QVERIFY(!v.Override && !v.Passage && !v.Deadbolt);
        }
        QVERIFY(!v.Voidable);
        QVERIFY(!v.registerEnabled());
    }

    void voidingTheLastGuestCardFreesTheRoom_data()
    {
        QTest::addColumn<int>("engine");
        for (const auto &e : cardTestEngines())
            QTest::newRow(qPrintable(e.second)) << e.first;
    }
    void voidingTheLastGuestCardFreesTheRoom()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        hotel(db);
        MainWindowCatcher board;
        SetMainWindowReceiver(&board);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        TLock_Make m = image();
        m.Room[0] = 202;
        // A guest card for room 202, recorded once for that room, plus an open stay, so that
        // voiding it leaves the room without a card.
        const QString rom = writeCard(enc, QStringLiteral("4D3C2B1A"), m, CardType::Guest, CardType::Guest, {}, {202});
        db.openStay(202, rom);

        // Cancel at either question changes nothing.
        for (int declined : {0, 1}) {
            prompt->clear();
            if (declined == 1)
                prompt->setNextAnswer(Prompt::Ok);
            prompt->setNextAnswer(Prompt::Cancel);
            QCOMPARE(VoidCardOnEncoder().Status, CardVoidStop::Declined);
            QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(CardType::Guest));
            QCOMPARE(db.value("select count(*) from makecardrecord where cardstatus = 0").toInt(), 1);
        }

        prompt->clear();
        prompt->setNextAnswer(Prompt::Ok);  // 99: void the card
        prompt->setNextAnswer(Prompt::Ok);  // 139: its rooms
        // Passing the ROM makes the void check that the card on the encoder is the one meant.
        const TCardVoidResult r = VoidCardOnEncoder(rom);
        QVERIFY2(r.Voided, shownLog(*prompt));
        QCOMPARE(r.Status, int(KW_Done));
        QCOMPARE(r.Rooms, QList<int>{202});
        // Text 44 is also what the card window shows after a void.
        QCOMPARE(r.Message, Language().GetValue(44));
        QVERIFY(r.Locks.isEmpty());
        // Three prompts: the two questions and the erase status.
        QVERIFY2(prompt->shown().size() == 3, shownLog(*prompt));
        QCOMPARE(prompt->shown().at(0).text, Language().GetValue(99));
        QVERIFY(prompt->shown().at(1).text.contains(QStringLiteral("202")));
        QCOMPARE(prompt->shown().at(2).icon, Prompt::Information);  // the erase status

        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(0));
        QCOMPARE(db.value("select count(*) from makecardrecord where cardstatus = 0").toInt(), 0);
        // The record is kept but leaves force, its explain replaced by a revoke note.
        QVERIFY(db.value("select explain from makecardrecord where rom = ?", {rom})
                    .toString()
                    .startsWith(QStringLiteral("Revoke time:")));
        // The stay is closed with enoverride 1, and the room state drops from the occupied value 5
        // (see failedEraseChangesNothing) to 0.
        QCOMPARE(db.value("select enoverride from guestinrecord where room = 202").toInt(), 1);
        QCOMPARE(db.value("select roomstate from roominfo where room = 202").toInt(), 0);
        // The refresh is posted, not sent, so it is delivered here before counting.
        QCoreApplication::sendPostedEvents(&board);
        QCOMPARE(board.refreshed.size(), 1);
        QCOMPARE(board.refreshed.first().rooms(), QList<int>{202});
    }

    void failedEraseChangesNothing_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("networked");
        for (const auto &e : cardTestEngines()) {
            QTest::newRow(qPrintable(e.second + QStringLiteral(" offline locks"))) << e.first << 0;
            QTest::newRow(qPrintable(e.second + QStringLiteral(" networked locks"))) << e.first << 1;
        }
    }
    void failedEraseChangesNothing()
    {
        CARD_TEST_DB(db);
        QFETCH(int, networked);
        SimulatedEncoder enc(db.home());
        hotel(db);
        // Runs with offline and networked locks; neither may hand a deletion when the erase fails.
        LockSystemInfo.NetWorkLock = networked;
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink scopedSink(sink);
        auto prompt = std::make_shared<ActingPrompt>();
        ScopedPrompt scoped(prompt);
        TLock_Make m = image();
        m.Room[0] = 101;
        const QString rom = writeCard(enc, QStringLiteral("4D3C2B1A"), m, CardType::Guest, CardType::Guest, {}, {101});
        db.openStay(101, rom);

        // The guest takes the card back while the operator reads question 139.
        prompt->when = QStringLiteral("101");
        prompt->act = [&] { enc.keycard({QStringLiteral("remove")}); };
        prompt->setNextAnswer(Prompt::Ok);
        prompt->setNextAnswer(Prompt::Ok);
        const TCardVoidResult r = VoidCardOnEncoder();
        QVERIFY(!r.Voided);
        // The erase fails because no card lies on the encoder, and the void stops there.
        QCOMPARE(r.Status, int(KW_NoCard));
        QCOMPARE(prompt->shown().last().icon, Prompt::Warning);
        QVERIFY2(prompt->shown().last().text.endsWith(Language().GetValue(MsgCardNotVoided)), shownLog(*prompt));
        QVERIFY(sink->Sent.isEmpty());
        // Nothing was committed: the record stays in force, the stay open (enoverride 0) and the
        // room occupied (5).
        QCOMPARE(db.value("select count(*) from makecardrecord where rom = ? and cardstatus = 0", {rom}).toInt(), 1);
        QCOMPARE(db.value("select enoverride from guestinrecord where room = 101").toInt(), 0);
        QCOMPARE(db.value("select roomstate from roominfo where room = 101").toInt(), 5);
        // Putting the card back shows it still holds the guest card.
        enc.place(QStringLiteral("4D3C2B1A"));
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(CardType::Guest));
    }

    void networkedVoidHandsOneDeletion_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("explain");
        QTest::addColumn<QStringList>("macs");
        const QList<std::tuple<const char *, int, QString, QStringList>> cases{
            {"guest card with common door 1", CardType::Guest, QString(), {"0A000101", "0D000001"}},
            {"floor card G,1 of Main", CardType::Floor, QStringLiteral("G,1"), {"0A000101", "0A000102"}},
            {"district card 2,3", CardType::District, QStringLiteral("2,3"), {"0A000102", "0A000201"}},
            {"building card Annex", CardType::Building, QStringLiteral("2"), {"0A000201"}},
            {"master card", CardType::Master, QString(), {"0A000101", "0A000102", "0A000201"}},
            {"backup card", CardType::Backup, QString(), {}},
        };
        for (const auto &e : cardTestEngines())
            for (const auto &[name, type, explain, macs] : cases)
                QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + QLatin1String(name)))
                    << e.first << type << explain << macs;
    }
    void networkedVoidHandsOneDeletion()
    {
        CARD_TEST_DB(db);
        QFETCH(int, type);
        QFETCH(QString, explain);
        QFETCH(QStringList, macs);
        SimulatedEncoder enc(db.home());
        hotel(db);
        LockSystemInfo.NetWorkLock = 1;
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink scopedSink(sink);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        TLock_Make m = image();
        QList<int> rooms{0};
        // Expected MACs follow from the hotel: the guest card reaches 101's lock and common door 1
        // (door byte 01), the backup card gets no door byte and hands nothing, floors G and 1 of
        // Main reach 102 and 101, districts 2 and 3 reach 102 and 201, building 2 reaches only
        // 201, and the master card reaches all three networked rooms.
        if (type == CardType::Guest || type == CardType::Backup) {
            m.Room[0] = 101;
            m.Room[8] = type == CardType::Guest ? 0x01 : 0;
            rooms = {101};
        } else if (type == CardType::Floor) {
            m.Building = 1;
            m.Floor = {127, 1, 0, 0};
            m.Room[0] = 127;
        } else if (type == CardType::District) {
            m.District = {2, 3, 0, 0, 0};
        } else if (type == CardType::Building) {
            m.Floor = {2, 0, 0, 0};
            m.Room[0] = 2;
        }
        const QString rom = writeCard(enc, QStringLiteral("4D3C2B1A"), m, type, type, explain, rooms);
        // Only the guest card needs an open stay for its room.
        if (type == CardType::Guest)
            db.openStay(101, rom);
        // The command must carry this object as its receiver.
        QObject window;
        prompt->setNextAnswer(Prompt::Ok);
        prompt->setNextAnswer(Prompt::Ok);
        // An empty ROM skips the check that the card is a particular one.
        const TCardVoidResult r = VoidCardOnEncoder(QString(), &window);
        QVERIFY2(r.Voided, shownLog(*prompt));
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(0));
        QCOMPARE(db.value("select count(*) from makecardrecord where cardstatus = 0").toInt(), 0);

        // A card with no networked lock to reach is still voided but hands nothing.
        if (macs.isEmpty()) {
            QVERIFY(sink->Sent.isEmpty());
            return;
        }
        // All locks go in one DeleteUser command, one entry per MAC.
        QCOMPARE(sink->Sent.size(), 1);
        const THandedCardCommand &c = sink->Sent.first();
        QCOMPARE(c.Command, LockControlMessage::DeleteUser);
        QCOMPARE(c.Receiver.data(), &window);
        QStringList handed;
        for (const TNetworkLockInfo &e : c.Entries) {
            handed << e.Mac;
            QCOMPARE(e.CardNumber, QStringLiteral("3943194"));  // hex 3C2B1A
            QCOMPARE(e.CardType, NetworkLockUserCardType);
        }
        // Compared as ordered lists, so the entries must come in the order given in the case
        // table.
        QCOMPARE(handed, macs);
        QCOMPARE(r.Handed, 1);
    }

    void anotherCardIsNotVoided_data()
    {
        QTest::addColumn<int>("engine");
        for (const auto &e : cardTestEngines())
            QTest::newRow(qPrintable(e.second)) << e.first;
    }
    void anotherCardIsNotVoided()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        hotel(db);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // A recorded master card 11223344 lies on the encoder while the void asks for 4D3C2B1A.
        writeCard(enc, QStringLiteral("11223344"), image(), CardType::Master, CardType::Master);
        prompt->setNextAnswer(Prompt::Ok);
        const TCardVoidResult r = VoidCardOnEncoder(QStringLiteral("4D3C2B1A"));
        // The mismatch stops the void with message 92, and the card and its record stay as they
        // were.
        QCOMPARE(r.Status, CardVoidStop::AnotherCard);
        QCOMPARE(prompt->shown().last().text, Language().GetValue(92));
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(CardType::Master));
        QCOMPARE(db.value("select count(*) from makecardrecord where cardstatus = 0").toInt(), 1);

        // The card shown was taken off before the void: the encoder says why.
        enc.keycard({QStringLiteral("remove")});
        prompt->clear();
        prompt->setNextAnswer(Prompt::Ok);
        QCOMPARE(VoidCardOnEncoder(QStringLiteral("11223344")).Status, int(KW_NoCard));
        QCOMPARE(prompt->shown().last().text, Language().MakeCardText(KW_NoCard));
        QCOMPARE(db.value("select count(*) from makecardrecord where cardstatus = 0").toInt(), 1);
    }

    // lockdeskctl card and card void: the same core from the command line,
    // with the command entries it handed to the networked locks.
    void commandLine()
    {
        // A bare home with language files and English text, so the error texts checked below match
        // Language().
        TestHome home;
        home.copyLanguageFiles();
        Language().Reset();
        Language().SetLanguageID(1033);
        SimulatedEncoder enc(home);
        struct Run
        {
            int code = -1;
            QString out;
            QString err;
        };
        // Runs lockdeskctl on this home with LOCKDESK_PASSWORD set; a run that does not finish in
        // time returns code -1 and empty output.
        auto ctl = [&](const QStringList &args) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LOCKDESK_PASSWORD"), QStringLiteral("8"));
            p.setProcessEnvironment(env);
            p.start(SimulatedEncoder::appDir() + QStringLiteral("/lockdeskctl"),
                    QStringList{QStringLiteral("--home"), home.path()} + args);
            if (!p.waitForFinished(60000))
                return Run{};
            return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
        };
        // Parses standard output; output that is not a JSON object gives an empty object, and the
        // checks on it then fail.
        auto json = [](const Run &r) { return QJsonDocument::fromJson(r.out.toUtf8()).object(); };
        QCOMPARE(ctl({QStringLiteral("create-db")}).code, 0);
        QCOMPARE(
            ctl({QStringLiteral("room"), QStringLiteral("add"), QStringLiteral("101"), QStringLiteral("--lock-type"),
                 QStringLiteral("1"), QStringLiteral("--ip"), QStringLiteral("10.0.0.1"), QStringLiteral("--mac"),
                 QStringLiteral("0A000101"), QStringLiteral("--door-delay"), QStringLiteral("5"),
                 QStringLiteral("--invalid-cards"), QStringLiteral("10")})
                .code,
            0);
        // The networked-lock setting is written to the program's ini before check-in, so the later
        // void hands a command to room 101's lock.
        enc.setSetting(QStringLiteral("SystemInfo"), QStringLiteral("NetworkLock"), QStringLiteral("1"));
        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B1A"));
        Run r = ctl({QStringLiteral("checkin"), QStringLiteral("101"), QStringLiteral("--name"),
                     QStringLiteral("Ann Lee"), QStringLiteral("--yes")});
        QVERIFY2(r.code == 0, qPrintable(r.err));

        // --record asks for the view of the record in force, which is why fromRecord is true.
        r = ctl({QStringLiteral("--json"), QStringLiteral("card"), QStringLiteral("--record")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QJsonObject card = json(r);
        QCOMPARE(card.value("rom").toString(), QStringLiteral("4D3C2B1A"));
        QCOMPARE(card.value("holder").toString(), QStringLiteral("Ann Lee"));
        QVERIFY(card.value("fromRecord").toBool());
        QVERIFY(card.value("voidable").toBool());
        const QJsonArray records = card.value("records").toArray();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].toObject().value("room").toInt(), 101);
        QCOMPARE(records[0].toObject().value("cardtype").toInt(), 4);

        // Without --yes the question refuses, and nothing changes.
        r = ctl({QStringLiteral("card"), QStringLiteral("void")});
        // Without --yes the first question is refused: exit code 1 with the question on standard
        // error, and the card keeps its guest type.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(Language().GetValue(99)), qPrintable(r.err));
        QVERIFY(enc.show().contains(QStringLiteral("guest card")));

        r = ctl({QStringLiteral("--json"), QStringLiteral("card"), QStringLiteral("void"), QStringLiteral("--yes")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QJsonObject voided = json(r);
        QVERIFY(voided.value("voided").toBool());
        const QJsonArray commands = voided.value("commands").toArray();
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands[0].toObject().value("command").toInt(), 1041);
        const QJsonArray entries = commands[0].toObject().value("entries").toArray();
        QCOMPARE(entries.size(), 1);
        // The one entry goes to room 101's MAC, with the card number derived from the ROM.
        QCOMPARE(entries[0].toObject().value("mac").toString(), QStringLiteral("0A000101"));
        QCOMPARE(entries[0].toObject().value("cardNumber").toString(), QStringLiteral("3943194"));
        // The operator is told that the locks still hold the card.
        QVERIFY2(r.err.contains(QStringLiteral("1041")), qPrintable(r.err));
        // The encoder now holds a blank card.
        QVERIFY(enc.show().contains(QStringLiteral("Type: blank")));

        r = ctl({QStringLiteral("card")});
        QVERIFY2(r.out.contains(QStringLiteral("Unauthorization card")), qPrintable(r.out));
        // With no record left, a second void is refused with the not-in-force text.
        r = ctl({QStringLiteral("card"), QStringLiteral("void"), QStringLiteral("--yes")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(Language().GetValue(MsgCardNotInForce)), qPrintable(r.err));
    }

    // The card window as an operator uses it: read a floor card, void a guest
    // card, and the end message arriving twice (from the window itself and
    // from the command thread) while another card already lies on the encoder.
    void cardWindow()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        hotel(db);
        // Global settings the window reads; they are not reset in cleanup.
        LockSystemInfo.LSet = true;
        LockSystemInfo.LanguageID = 1033;
        LockSystemInfo.DataExtension = 1;
        LockSystemInfo.enNormalOPen = 1;
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        TLock_Make floor = image();
        floor.Building = 1;
        floor.Floor = {127, 1, 2, 0};
        floor.Room[0] = 127;
        // enOverride 0 and the Passage flag make both checkboxes come out checked.
        floor.enOverride = 0;
        floor.FlagBit[1] = CardFlag::Passage;
        writeCard(enc, QStringLiteral("0F0F0F0F"), floor, CardType::Floor, CardType::Floor, QStringLiteral("G,1,2"));

        // Unlike screenshot, this does not show the widget; every form passed here is already
        // shown.
        auto shot = [](QWidget *w, const QString &name) {
            const QString dir = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
            if (!dir.isEmpty())
                QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
        };
        // A missing field yields a text naming it, so a renamed widget fails with a readable value
        // instead of crashing.
        auto edit = [](QWidget &form, const char *name) {
            auto *e = form.findChild<QLineEdit *>(QLatin1String(name));
            return e ? e->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
        };

        // The same read in both languages; only the window title is checked for its translation.
        for (int language : {1033, 2052}) {
            LockSystemInfo.LanguageID = language;
            Language().SetLanguageID(language);
            QVERIFY(RefreshLookupTitles(db.db(), CurrentLookupTitles(), false));
            TCheckCardForm form;
            form.show();
            QTRY_COMPARE(edit(form, "Rom_Edit"), QStringLiteral("0F0F0F0F"));  // read on show
            QCOMPARE(edit(form, "CardHolder_Edit"), QString::fromLatin1(Holder));
            QCOMPARE(edit(form, "CardType_Edit"), dm().GetCardTypeTitle(CardType::Floor));
            QCOMPARE(edit(form, "Building_Edit"), QStringLiteral("Main"));
            QCOMPARE(edit(form, "Floor_Edit"), QStringLiteral("G,1,2"));
            QCOMPARE(edit(form, "StartTime_Edit"), QStringLiteral("2024-05-01 14:00"));
            // The window end of the floor card, 18:00 from image().
            QCOMPARE(form.findChild<QTimeEdit *>(QStringLiteral("TE_Building_Dtp"))->time(), QTime(18, 0));
            QVERIFY(form.findChild<QCheckBox *>(QStringLiteral("cbOverride"))->isChecked());
            QVERIFY(form.findChild<QCheckBox *>(QStringLiteral("cbPassage"))->isChecked());
            QVERIFY(form.findChild<QPushButton *>(QStringLiteral("CommonDoor_Bt"))->isEnabled());
            QVERIFY(form.findChild<QPushButton *>(QStringLiteral("Register_Bt"))->isEnabled());
            QCOMPARE(form.windowTitle(),
                     language == 1033 ? QStringLiteral("Card operation") : QStringLiteral("卡片操作"));
            shot(&form, language == 1033 ? QStringLiteral("CheckCardForm.ENU") : QStringLiteral("CheckCardForm.CHS"));
        }
        LockSystemInfo.LanguageID = 1033;
        Language().SetLanguageID(1033);
        // Back to English so the message texts checked below match.
        QVERIFY(RefreshLookupTitles(db.db(), CurrentLookupTitles(), false));
        // Reading cards in either language must not raise a prompt.
        QVERIFY2(prompt->shown().isEmpty(), shownLog(*prompt));

        TLock_Make guest = image();
        guest.Room[0] = 101;
        guest.Room[8] = 0x05;  // common doors 1 and 3
        const QString rom =
            writeCard(enc, QStringLiteral("4D3C2B1A"), guest, CardType::Guest, CardType::Guest, {}, {101});
        db.openStay(101, rom);
        TCheckCardForm form;
        form.show();
        QTRY_COMPARE(edit(form, "Rom_Edit"), rom);
        QCOMPARE(edit(form, "RoomNo_Edit"), QStringLiteral("101"));
        // Guest cards get this caption for the building field.
        QCOMPARE(form.Label8->text(), QStringLiteral("Building No.:"));
        // The card's common doors, shown read-only.
        int doorMode = -1;
        TCommonDoorMask doors{};
        bool doorOk = true;
        // The common-door dialog runs modal, so the check is queued to run inside its event loop;
        // if no dialog opens, doorMode stays -1 and the check fails.
        QTimer::singleShot(0, [&] {
            if (auto *d = qobject_cast<TCommonDoor_Form *>(QApplication::activeModalWidget())) {
                doorMode = d->DataMode();
                doors = d->DefaultCommonDoors();
                doorOk = d->Ok_Bt->isEnabled();
                d->reject();
            }
        });
        QTest::mouseClick(form.CommonDoor_Bt, Qt::LeftButton);
        QCOMPARE(doorMode, int(TCommonDoor_Form::ModeViewOnly));
        QCOMPARE(doors, (TCommonDoorMask{0x05, 0, 0, 0}));
        QVERIFY(!doorOk);
        prompt->setNextAnswer(Prompt::Ok);  // 99
        prompt->setNextAnswer(Prompt::Ok);  // 139
        QTest::mouseClick(form.Register_Bt, Qt::LeftButton);
        QVERIFY(form.lastVoid().Voided);
        // QTRY, since the panel text is updated after the click returns.
        QTRY_COMPARE(form.Panel1->text(), Language().GetValue(44));
        QCOMPARE(edit(form, "CardHolder_Edit"), QStringLiteral("Unauthorization card"));
        QCOMPARE(edit(form, "CardType_Edit"), QString());
        QVERIFY(!form.Register_Bt->isEnabled());
        QVERIFY(form.Close_Bt->isEnabled());
        QCOMPARE(db.value("select roomstate from roominfo where room = 101").toInt(), 0);
        shot(&form, QStringLiteral("CheckCardForm.voided.ENU"));

        // Another card in force lies on the encoder when the end message comes
        // again: it is shown, never cancelled.
        enc.place(QStringLiteral("0F0F0F0F"));
        // Two identical end messages: the window only reads the card again, so the floor card is
        // shown and stays in force, and only the guest card's record is out of force.
        for (int i = 0; i < 2; ++i)
            QCoreApplication::postEvent(&form, new TWindowMessageEvent(WindowMessage::CardUserDelete, 3, QVariant(0)));
        QCoreApplication::sendPostedEvents(&form);
        QCOMPARE(edit(form, "Rom_Edit"), QStringLiteral("0F0F0F0F"));
        QCOMPARE(db.value("select count(*) from makecardrecord where rom = '0F0F0F0F' and cardstatus = 0").toInt(), 1);
        QCOMPARE(db.value("select count(*) from makecardrecord where cardstatus = 1").toInt(), 1);

        // While a device command runs the window stays open.
        QCoreApplication::postEvent(&form, new TWindowMessageEvent(WindowMessage::CardUserDelete, 0, QVariant(1)));
        QCoreApplication::sendPostedEvents(&form);
        QCOMPARE(form.Panel1->text(), Language().GetValue(46));
        QVERIFY(!form.Close_Bt->isEnabled() && !form.Register_Bt->isEnabled());
        form.reject();
        QVERIFY(form.isVisible());
        // A further end message followed by the list-end message brings text 47 and enables both
        // buttons, after which Close works.
        QCoreApplication::postEvent(&form, new TWindowMessageEvent(WindowMessage::CardUserDelete, 1, QVariant(0)));
        QCoreApplication::postEvent(&form, new TWindowMessageEvent(WindowMessage::CardUserListEnd, QVariant(), 0));
        QCoreApplication::sendPostedEvents(&form);
        QCOMPARE(form.Panel1->text(), Language().GetValue(47));
        QVERIFY(form.Close_Bt->isEnabled() && form.Register_Bt->isEnabled());
        QTest::mouseClick(form.Close_Bt, Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TestCardInspection)
#include "tst_cardinspection.moc"
