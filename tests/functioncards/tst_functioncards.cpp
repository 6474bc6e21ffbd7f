/*
 * Tests issuing function cards and the authorisation card against a simulated encoder, once for
 * each database engine. Each test fills a small hotel in a test database and places a card on the
 * encoder. It then issues the card through lockdeskctl, the core IssueFunctionCard call or the
 * make-card window. Finally it reads the result back from the card image, the makecardrecord and
 * cardintent tables, the batches caught by a collecting command sink, and the prompts.
 * LockSystemInfo is global and is reset before each test. Later steps in one test depend on the
 * encoder, sink and records that earlier steps left behind.
 */
#include "cards/CardTestDb.h"
#include "cards/SimulatedEncoder.h"
#include "functioncards/FunctionCardTestSupport.h"
#include "support/PromptLog.h"

#include "cards/CardRom.h"
#include "cards/GuestCheckIn.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Prompt.h"
#include "functioncards/FunctionCardMessages.h"
#include "functioncards/FunctionCards.h"
#include "functioncards/ui/MakeCard_Unit.h"
#include "gui/FormLanguage.h"
#include "network/CardCommands.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace FunctionCardTest;

// The function cards and the authorisation card on both engines with the
// simulated encoder: written through lockdeskctl and read back from the
// card and the records, the commands handed to networked locks, the
// refusals, and the window driven as an operator would.
class TestFunctionCards : public QObject
{
    Q_OBJECT

private:
    // Buildings 1 Main and 2 East; rooms on the ground floor and floors 1..4
    // of Main and one in East, with networked (1), bus (2) and offline locks.
    static void hotel(const CardTestDb &db)
    {
        // Clearing first leaves exactly two buildings, ids 1 and 2. The window test expects
        // exactly two entries in its building box.
        db.exec(QStringLiteral("delete from building"));
        db.exec(QStringLiteral("insert into building (building_id, building_name) values (?, ?)"),
                {1, QStringLiteral("Main")});
        db.exec(QStringLiteral("insert into building (building_id, building_name) values (?, ?)"),
                {2, QStringLiteral("East")});
        // The arguments are room, floor, district, building, lock kind and address. The scope
        // tests rely on this order: floor 127 is the ground floor "G", district 3 holds 301 and
        // 401, and building 2 holds only 501.
        db.addRoom(1001, 127, 1, 1, 1, QStringLiteral("0A000001"));
        db.addRoom(101, 1, 1, 1, 1, QStringLiteral("0A000101"));
        // Room 102 has lock kind 0 and no address, and no command batch in these tests ever lists
        // it. A floor card for floors 1 and 2 therefore reaches 101 and 201 but not 102.
        db.addRoom(102, 1, 2, 1, 0);
        // Room 201 has lock kind 2. It is in the floor-card batch and the forget batch, but not in
        // the "every TCP lock" list used for master and time cards.
        db.addRoom(201, 2, 2, 1, 2, QStringLiteral("0A000201"));
        db.addRoom(301, 3, 3, 1, 1, QStringLiteral("0A000301"));
        db.addRoom(401, 4, 3, 1, 1, QStringLiteral("0A000401"));
        db.addRoom(501, 1, 4, 2, 1, QStringLiteral("0A000501"));
    }

    // Copies the first n words into a QList so QCOMPARE can compare them with a table row and
    // print both sides on a mismatch. The caller must keep n within the array.
    static QList<int> firstWords(const int16_t *w, int n)
    {
        QList<int> out;
        for (int i = 0; i < n; ++i)
            out << w[i];
        return out;
    }

    // Keeps the order in which the rooms were sent, so a comparison checks that order as well as
    // membership.
    static QList<int> roomsOf(const TTCPIPLockInfos &entries)
    {
        QList<int> rooms;
        for (const TNetworkLockInfo &e : entries)
            rooms << e.Room;
        return rooms;
    }

    // A request as the window makes it: holder, a year from 08:00 to 00:00.
    static TFunctionCardRequest request(TFunctionCardKind kind)
    {
        // The start and end sit on whole hours so the tolerance shift is easy to see: with
        // tolerance 10, 08:00 is expected back as 07:50 and 00:00 as 00:10 the next day.
        TFunctionCardRequest r;
        r.Kind = kind;
        r.Holder = QStringLiteral("Night manager");
        r.Start = at(QStringLiteral("2024-05-01T08:00:00"));
        r.End = at(QStringLiteral("2025-05-01T00:00:00"));
        return r;
    }

private slots:
    // Runs before every row of every test. Without it the commands handed on by one test, and its
    // GroupID, NetWorkLock or EncodeDirectly settings, would carry into the next.
    void init()
    {
        ClearHandedCardCommands();
        LockSystemInfo = TLockSystemInfo();
    }

    // Every kind written with lockdeskctl and read back from the card on the
    // encoder and from its record in force.
    void issuedFromTheCommandLine_data()
    {
        // The engine column comes first in every table. The test bodies never fetch it themselves.
        QTest::addColumn<int>("engine");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("explain");
        QTest::addColumn<QString>("field");  // image words compared: floor, district, room
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<int>("building");
        QTest::addColumn<QList<int>>("window");
        QTest::addColumn<int>("flags");
        // The time window words are start hour, start minute, end hour and end minute. In the
        // district row, "08:00-18:00" becomes {8, 0, 18, 0}. Building and floor cards expect the
        // all-day window {0, 0, 23, 59}.
        const QList<int> none{0, 0, 0, 0};
        const QList<int> allDay{0, 0, 23, 59};
        // Each engine gets the full set of rows, and each row name is prefixed with that engine's
        // label.
        for (const auto &e : cardTestEngines()) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + name));
            };
            // NOW+30 is a placeholder that the test body replaces with a real time. A time card is
            // type 2 and, unlike the other rows, is given no validity range.
            row("time") << e.first << QStringList{"time", "--from", "NOW+30"} << 2 << ""
                        << "" << none << 0 << none << 0;
            row("checkout") << e.first << QStringList{"checkout"} << 15 << ""
                            << "" << none << 0 << none << 0;
            row("data") << e.first << QStringList{"data"} << 14 << ""
                        << "" << none << 0 << none << 0;
            row("master") << e.first << QStringList{"master"} << 10 << ""
                          << "" << none << 0 << none << 0;
            // With --passage and --deadbolt, the second flag word is expected to be 6. The two
            // unused district slots stay 0, and the record's explain column holds "1,3".
            row("district") << e.first << QStringList{"district",    "--districts", "1,3",       "--window",
                                                      "08:00-18:00", "--passage",   "--deadbolt"}
                            << 6 << "1,3"
                            << "district" << QList<int>{1, 3, 0, 0} << 0 << QList<int>{8, 0, 18, 0} << 6;
            // The building card's buildings land in the floor words. The zero slot in "0,2" is
            // kept as 0, the explain text is just "2" and the Building word stays 0.
            row("second building only") << e.first << QStringList{"building", "--buildings", "0,2"} << 8 << "2"
                                        << "floor" << QList<int>{0, 2, 0, 0} << 0 << allDay << 0;
            // "G" becomes 127 in the first floor word, and the chosen building, 1, goes into the
            // Building word. The explain text keeps the operator's spelling, "G,1,2,3".
            row("floor G,1,2,3") << e.first << QStringList{"floor", "--building", "1", "--floors", "G,1,2,3"} << 5
                                 << "G,1,2,3"
                                 << "floor" << QList<int>{127, 1, 2, 3} << 1 << allDay << 0;
            row("longopen") << e.first << QStringList{"longopen"} << 9 << ""
                            << "" << none << 0 << none << 0;
            row("emergency") << e.first << QStringList{"emergency"} << 3 << ""
                             << "" << none << 0 << none << 0;
            // The lost number is stored byte by byte from its last pair: "12AB34CD" gives CD, 34,
            // AB, 12 and then a closing 0 in the fifth room word.
            row("lost by number") << e.first << QStringList{"lost", "--card", "12AB34CD"} << 12 << ""
                                  << "room" << QList<int>{0xCD, 0x34, 0xAB, 0x12, 0} << 0 << none << 0;
            // A loss report by type 7 is checked only through its type and its explain text,
            // "FailSafeCardFlag". No image words are compared.
            row("lost backup cards") << e.first << QStringList{"lost", "--type", "7"} << 12 << "FailSafeCardFlag"
                                     << "" << none << 0 << none << 0;
        }
    }
    void issuedFromTheCommandLine()
    {
        // args is not const because the NOW+30 placeholder is replaced in place below.
        QFETCH(QStringList, args);
        QFETCH(int, type);
        QFETCH(QString, explain);
        QFETCH(QString, field);
        QFETCH(QList<int>, words);
        QFETCH(int, building);
        QFETCH(QList<int>, window);
        QFETCH(int, flags);
        CARD_TEST_DB(db);
        hotel(db);
        SimulatedEncoder enc(db.home());
        // A tolerance of 10 minutes is what shifts the expected start to 07:50 and the end to
        // 00:10.
        enc.setSetting(QStringLiteral("SystemInfo"), QStringLiteral("TimeTolerance"), QStringLiteral("10"));
        enc.newCardOnEncoder(QStringLiteral("f1"), QStringLiteral("5A6B7C8D"));

        const bool timeCard = args.first() == QLatin1String("time");
        // The target is thirty minutes ahead, cut to the whole minute because the command line
        // takes only yyyy-MM-dd HH:mm. For example, 14:07:42 plus thirty minutes is 14:37:42,
        // which is sent and expected back as 14:37. This stays inside the one-hour limit tested
        // below.
        const QDateTime setTo = QDateTime::currentDateTime().addSecs(30 * 60);
        const QDateTime minuteSet(setTo.date(), QTime(setTo.time().hour(), setTo.time().minute()));
        args.replaceInStrings(QStringLiteral("NOW+30"), minuteSet.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        QStringList command{QStringLiteral("--json"), QStringLiteral("issue")};
        // The holder contains an apostrophe and double quotes to check that quoting survives the
        // command line and the SQL insert unchanged.
        command << args << QStringLiteral("--holder") << QStringLiteral("Ann O'Hara \"Nan\"");
        if (!timeCard)
            command << QStringLiteral("--from") << QStringLiteral("2024-05-01 08:00") << QStringLiteral("--to")
                    << QStringLiteral("2025-05-01 00:00");
        const Run r = ctl(db.home(), command);
        // The command's own error and output are printed on failure, so a refusal explains itself.
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
        const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(json.value("rom").toString(), QStringLiteral("5A6B7C8D"));
        QCOMPARE(json.value("type").toInt(), type);

        TLock_Make card;
        // The card is read back directly from the simulated encoder. FlagBit[0] carries the card
        // type reported in the JSON.
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        QCOMPARE(int(card.FlagBit[0]), type);
        // A time card's start is the clock value itself and is not shifted. Every other kind
        // starts ten minutes before the requested 08:00.
        const QDateTime start = timeCard ? minuteSet : at(QStringLiteral("2024-05-01T07:50:00"));
        QCOMPARE(FromEncoderDateTime(card.StartTime), start);
        if (!timeCard)
            QCOMPARE(FromEncoderDateTime(card.EndTime), at(QStringLiteral("2025-05-01T00:10:00")));
        // Only the word group named by the row is compared. Rows with an empty field check no
        // room, floor or district words.
        if (field == QLatin1String("floor"))
            QCOMPARE(firstWords(card.Floor.data(), 4), words);
        else if (field == QLatin1String("district"))
            QCOMPARE(firstWords(card.District.data(), 4), words);
        else if (field == QLatin1String("room"))
            QCOMPARE(firstWords(card.Room.data(), 5), words);
        QCOMPARE(int(card.Building), building);
        QCOMPARE(firstWords(card.TimeWindow.data(), 4), window);
        QCOMPARE(int(card.FlagBit[1]), flags);
        // enOverride is expected to be 1 for every kind in the table.
        QCOMPARE(int(card.enOverride), 1);

        QSqlQuery q(db.db());
        // Only records in force (cardstatus 0) for this ROM are selected. Exactly one must exist,
        // which the check after the last comparison confirms.
        QVERIFY(q.prepare(QStringLiteral("select cardtype, holder, explain, starttime, endtime from makecardrecord "
                                         "where rom = ? and cardstatus = 0")));
        q.addBindValue(QStringLiteral("5A6B7C8D"));
        QVERIFY(q.exec());
        QVERIFY2(q.next(), "no record in force");
        QCOMPARE(q.value(0).toInt(), type);
        QCOMPARE(q.value(1).toString(), QStringLiteral("Ann O'Hara \"Nan\""));
        QCOMPARE(q.value(2).toString(), explain);
        // The recorded start must equal the card's shifted start, so the record and the card agree
        // to the minute.
        QCOMPARE(Dialect::toDateTime(q.value(3)), start);
        if (!timeCard)
            QCOMPARE(Dialect::toDateTime(q.value(4)), at(QStringLiteral("2025-05-01T00:10:00")));
        QVERIFY(!q.next());
        // A successful issue leaves no row behind in cardintent.
        QCOMPARE(count(db, QStringLiteral("select count(*) from cardintent")), 0);
    }

    // A time card may set a clock at most an hour ahead.
    void timeCardAtMostAnHourAhead_data() { engines(); }
    void timeCardAtMostAnHourAhead()
    {
        CARD_TEST_DB(db);
        // Group 1 is the operator's group throughout. The permission cases insert a new group and
        // switch to it instead.
        LockSystemInfo.GroupID = 1;
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("t1"), QStringLiteral("00000A01"));
        // The clock is frozen at 12:00, so the last acceptable time card setting is 13:00.
        Clock::ScopedNow now([] { return at(QStringLiteral("2024-05-01T12:00:00")); });
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        TFunctionCardRequest r = request(TFunctionCardKind::Time);
        // 13:01 is one minute past the limit. The issue is refused with the time-too-far-ahead
        // message, the card stays blank (type 0) and nothing is recorded.
        r.Start = at(QStringLiteral("2024-05-01T13:01:00"));
        QCOMPARE(IssueFunctionCard(r).Status, FunctionCardStop::InvalidInput);
        QVERIFY2(prompt->shownTexts().contains(Language().GetValue(MsgTimeTooFarAhead)), shownLog(*prompt));
        TLock_Make card;
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        QCOMPARE(int(card.FlagBit[0]), 0);
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord")), 0);

        // Exactly an hour ahead is accepted, so the limit is inclusive.
        r.Start = at(QStringLiteral("2024-05-01T13:00:00"));
        const TFunctionCardResult written = IssueFunctionCard(r);
        QVERIFY2(written.Status == KW_Done, shownLog(*prompt));
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        QCOMPARE(int(card.FlagBit[0]), int(CardType::Time));
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where cardtype = 2")), 1);
    }

    // With networked locks the card's scope learns it through the seam: the
    // floor card only its floors' locks, the master card every TCP lock.
    void networkedLocksLearnTheCard_data()
    {
        // A command of 0 means no batch is expected and no command may be returned.
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("scope");
        QTest::addColumn<bool>("networked");
        QTest::addColumn<int>("command");
        QTest::addColumn<QList<int>>("rooms");
        // These are the rooms with lock kind 1, in ascending order. Room 201 (kind 2) and 102
        // (kind 0) are not included.
        const QList<int> allTcp{101, 301, 401, 501, 1001};
        for (const auto &e : cardTestEngines()) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + name));
            };
            row("floor card, floors 1 and 2")
                << e.first << int(TFunctionCardKind::Floor) << QList<int>{1, 2} << true << 1040 << QList<int>{101, 201};
            // The ground floor is requested as 127, the same value the image stores for "G", and
            // only 1001 lies on it.
            row("floor card, ground floor")
                << e.first << int(TFunctionCardKind::Floor) << QList<int>{127} << true << 1040 << QList<int>{1001};
            row("district 3") << e.first << int(TFunctionCardKind::District) << QList<int>{3} << true << 1040
                              << QList<int>{301, 401};
            row("building 2") << e.first << int(TFunctionCardKind::Building) << QList<int>{2} << true << 1040
                              << QList<int>{501};
            row("master") << e.first << int(TFunctionCardKind::Master) << QList<int>{} << true << 1040 << allTcp;
            // A time card sends 1043 rather than 1040 to every TCP lock. Its entries are checked
            // only for the card number.
            row("time card sets the clocks")
                << e.first << int(TFunctionCardKind::Time) << QList<int>{} << true << 1043 << allTcp;
            // Even with networked locks on, a check-out card sends nothing and returns no command.
            row("check-out card") << e.first << int(TFunctionCardKind::CheckOut) << QList<int>{} << true << 0
                                  << QList<int>{};
            // With NetWorkLock 0 the master card still issues, but nothing is sent.
            row("master without networked locks")
                << e.first << int(TFunctionCardKind::Master) << QList<int>{} << false << 0 << QList<int>{};
        }
    }
    void networkedLocksLearnTheCard()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, scope);
        QFETCH(bool, networked);
        QFETCH(int, command);
        QFETCH(QList<int>, rooms);
        CARD_TEST_DB(db);
        hotel(db);
        LockSystemInfo.GroupID = 1;
        LockSystemInfo.NetWorkLock = networked ? 1 : 0;
        // A tolerance of 10 is why the 1040 entries carry 07:50 and 00:10.
        LockSystemInfo.TimeTolerance = 10;
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("n1"), QStringLiteral("00ABCDEF"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink installed(sink);
        Clock::ScopedNow now([] { return at(QStringLiteral("2024-05-01T12:00:00")); });

        TFunctionCardRequest r = request(TFunctionCardKind(kind));
        if (r.Kind == TFunctionCardKind::Time)
            r.Start = at(QStringLiteral("2024-05-01T12:05:00"));
        // The same list fills districts, buildings and floors, so one table column serves every
        // kind. Floors are requested for building 1.
        r.Districts = scope;
        r.Buildings = scope;
        r.FloorBuilding = 1;
        r.Floors = scope;
        // Deadbolt is requested, and every 1040 entry is then expected to carry DeadboltId 1.
        r.Deadbolt = true;
        const TFunctionCardResult result = IssueFunctionCard(r);
        QVERIFY2(result.Status == KW_Done, shownLog(*prompt));
        if (command == 0) {
            QVERIFY(sink->Sent.isEmpty());
            QVERIFY(result.Commands.isEmpty());
            return;
        }
        // Exactly one batch is sent, and the result reports the same single command.
        QCOMPARE(sink->Sent.size(), 1);
        QCOMPARE(sink->Sent.first().Command, command);
        QCOMPARE(roomsOf(sink->Sent.first().Entries), rooms);
        QCOMPARE(result.Commands.size(), 1);
        for (const TNetworkLockInfo &e : sink->Sent.first().Entries) {
            // The card number is the decimal value of the ROM's lower three bytes: 00ABCDEF gives
            // 0xABCDEF, which is 11259375.
            QCOMPARE(e.CardNumber, QString::number(0xABCDEF));
            if (command != 1040)
                continue;
            // The type code comes from the kind's own info, so the expectation follows the table
            // of kinds rather than a fixed number.
            QCOMPARE(e.UserCardType, FunctionCardKindInfo(r.Kind).TypeCode);
            QCOMPARE(e.BegDateTime, at(QStringLiteral("2024-05-01T07:50:00")));
            QCOMPARE(e.EndDateTime, at(QStringLiteral("2025-05-01T00:10:00")));
            QCOMPARE(e.DeadboltId, 1);
        }
    }

    // EncodeDirectly: the card on the encoder is cleared and its records
    // cancelled first, its locks told to forget it (1041) before the new card
    // is loaded (1040); the default common doors follow (1049).
    void encodeDirectlyReplacesTheOldCard_data() { engines(); }
    void encodeDirectlyReplacesTheOldCard()
    {
        CARD_TEST_DB(db);
        hotel(db);
        // Common door 1 is given lock kind 1 and an address, so it appears in the 1049 batch.
        db.exec(QStringLiteral("update commondoor set locktype = 1, ipaddress = ?, mac = ? where ID = 1"),
                {QStringLiteral("10.0.1.1"), QStringLiteral("0C000001")});
        LockSystemInfo.GroupID = 1;
        LockSystemInfo.NetWorkLock = 1;
        LockSystemInfo.EncodeDirectly = 1;
        LockSystemInfo.DataExtension = 1;
        SimulatedEncoder enc(db.home());
        // With default common door D0 set to 1, the master card is expected to carry 1 in Room[8]
        // and 1049 to list door 1.
        enc.setSetting(QStringLiteral("Default Common doors"), QStringLiteral("D0"), QStringLiteral("1"));
        enc.newCardOnEncoder(QStringLiteral("d1"), QStringLiteral("00C0FFEE"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink installed(sink);

        // On a blank card there is no earlier card to cancel, so only 1040 and 1049 are sent.
        const TFunctionCardResult master = IssueFunctionCard(request(TFunctionCardKind::Master));
        QVERIFY2(master.Status == KW_Done, shownLog(*prompt));
        QCOMPARE(int(master.Card.Room[8]), 1);
        QCOMPARE(sink->Sent.size(), 2);
        QCOMPARE(sink->Sent.at(0).Command, 1040);
        QCOMPARE(sink->Sent.at(1).Command, 1049);
        QCOMPARE(roomsOf(sink->Sent.at(1).Entries), QList<int>{1});
        // The common-door entry carries the request's start, 08:00.
        QCOMPARE(sink->Sent.at(1).Entries.first().BegDateTime, at(QStringLiteral("2024-05-01T08:00:00")));
        // Clearing here lets the second issue's batches be counted on their own.
        sink->Sent.clear();

        TFunctionCardRequest floor = request(TFunctionCardKind::Floor);
        floor.FloorBuilding = 1;
        floor.Floors = {3};
        // The master card written above is still on the encoder with ROM 00C0FFEE, so this issue
        // must replace it.
        const TFunctionCardResult result = IssueFunctionCard(floor);
        QVERIFY2(result.Status == KW_Done, shownLog(*prompt));
        QCOMPARE(sink->Sent.size(), 3);
        QCOMPARE(sink->Sent.at(0).Command, 1041);
        // The forget batch covers every room with an address, including the kind-2 lock 201. Only
        // 102, which has no address, is left out.
        QCOMPARE(roomsOf(sink->Sent.at(0).Entries), (QList<int>{101, 201, 301, 401, 501, 1001}));
        QCOMPARE(sink->Sent.at(1).Command, 1040);
        QCOMPARE(roomsOf(sink->Sent.at(1).Entries), QList<int>{301});
        QCOMPARE(sink->Sent.at(2).Command, 1049);
        // Only one record for the ROM remains in force, which means the master record was
        // cancelled.
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 0"),
                       {QStringLiteral("00C0FFEE")}),
                 1);
        // count returns the first column of the first row, so here it yields that record's
        // cardtype, 5.
        QCOMPARE(count(db, QStringLiteral("select cardtype from makecardrecord where rom = ? and cardstatus = 0"),
                       {QStringLiteral("00C0FFEE")}),
                 5);
        TLock_Make card;
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        QCOMPARE(int(card.FlagBit[0]), 5);
    }

    // A loss report by number cancels the reported guest card as a check-out
    // would, and tells its networked locks to forget it; only when the lost
    // card was written.
    void lostGuestCardIsReleased_data() { engines(); }
    void lostGuestCardIsReleased()
    {
        CARD_TEST_DB(db);
        hotel(db);
        LockSystemInfo.GroupID = 1;
        // MakeUser is set for the check-ins below.
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
        LockSystemInfo.NetWorkLock = 1;
        SimulatedEncoder enc(db.home());
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink installed(sink);

        TCheckInRequest in;
        // Two guest cards are made for two nights from now: room 101 on ROM 4D3C2B1A and room 301
        // on ROM 4D3C2B2A.
        in.Rooms[0] = 101;
        in.CheckIn = QDateTime::currentDateTime();
        in.CheckOut = in.CheckIn.addDays(2);
        in.GuestName = QStringLiteral("Guest");
        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B1A"));
        QVERIFY2(MakeCheckInCard(in).Status == KW_Done, shownLog(*prompt));
        in.Rooms[0] = 301;
        enc.newCardOnEncoder(QStringLiteral("g2"), QStringLiteral("4D3C2B2A"));
        QVERIFY2(MakeCheckInCard(in).Status == KW_Done, shownLog(*prompt));
        // The batches from the check-ins are cleared, so only batches caused by the loss reports
        // are counted below.
        sink->Sent.clear();

        // The lost card cannot be written (the card lying there is not
        // blank): the reported card stays in force and no lock hears of it.
        enc.newCardOnEncoder(QStringLiteral("x1"), QStringLiteral("77777777"));
        // A guest card for room 102 is written onto ROM 77777777, so the encoder now holds a card
        // that is not blank.
        TLock_Make foreign = ValidImage();
        foreign.Room[0] = 102;
        foreign.FlagBit[0] = CardType::Guest;
        QCOMPARE(Encoder::MakeGuestCard(foreign), int16_t(KW_Done));
        TFunctionCardRequest r = request(TFunctionCardKind::Lost);
        r.LossBy = TLossReportBy::CardNumber;
        // The number is given in lower case and still passes the number check. The refusal comes
        // from the encoder, not from the input.
        r.LostCardNumber = QStringLiteral("4d3c2b2a");
        prompt->clear();
        // Cancelling depends on the lost card being written, so a KW_NotBlank refusal leaves
        // 4D3C2B2A in force and records no type-12 card.
        QCOMPARE(IssueFunctionCard(r).Status, int(KW_NotBlank));
        QVERIFY2(prompt->shownTexts().contains(Language().MakeCardText(KW_NotBlank)), shownLog(*prompt));
        QVERIFY(sink->Sent.isEmpty());
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 0"),
                       {QStringLiteral("4D3C2B2A")}),
                 1);
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where cardtype = 12")), 0);
        // What the card held is not this desk's to erase.
        QVERIFY(enc.show().contains(QStringLiteral("guest card")));

        enc.newCardOnEncoder(QStringLiteral("l1"), QStringLiteral("11112222"));
        r.LostCardNumber = QStringLiteral("4D3C2B1A");
        const TFunctionCardResult lost = IssueFunctionCard(r);
        QVERIFY2(lost.Status == KW_Done, shownLog(*prompt));
        QCOMPARE(sink->Sent.size(), 1);
        QCOMPARE(sink->Sent.first().Command, 1041);
        QCOMPARE(roomsOf(sink->Sent.first().Entries), QList<int>{101});
        // 4D3C2B1A gives card number 0x3C2B1A, its lower three bytes, just as in the networked
        // scope test.
        QCOMPARE(sink->Sent.first().Entries.first().CardNumber, QString::number(0x3C2B1A));
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 0"),
                       {QStringLiteral("4D3C2B1A")}),
                 0);
        // The guest record for room 101 no longer has enoverride 0.
        QCOMPARE(count(db, QStringLiteral("select count(*) from guestinrecord where room = 101 and enoverride = 0")),
                 0);
        // Through count, this reads room 101's roomstate, which is expected to be 0.
        QCOMPARE(count(db, QStringLiteral("select roomstate from roominfo where room = 101")), 0);
        // The lost card is recorded under its own ROM as type 12.
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where rom = ? and cardtype = 12"),
                       {QStringLiteral("11112222")}),
                 1);

        // "By card type" ignores a number left in the box.
        enc.newCardOnEncoder(QStringLiteral("l2"), QStringLiteral("11113333"));
        sink->Sent.clear();
        r.LossBy = TLossReportBy::CardType;
        r.LostCardNumber = QStringLiteral("4D3C2B2A");
        // Position 3 is the guest-card entry. The number 4D3C2B2A is left in the field to show
        // that it is ignored: nothing is sent and that card stays in force.
        r.LostTypePosition = 3;  // guest cards
        QVERIFY2(IssueFunctionCard(r).Status == KW_Done, shownLog(*prompt));
        QVERIFY(sink->Sent.isEmpty());
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 0"),
                       {QStringLiteral("4D3C2B2A")}),
                 1);

        // Without networked locks the reported card is cancelled just the
        // same, and its room freed; no lock is told.
        LockSystemInfo.NetWorkLock = 0;
        enc.newCardOnEncoder(QStringLiteral("l3"), QStringLiteral("11114444"));
        r.LossBy = TLossReportBy::CardNumber;
        QVERIFY2(IssueFunctionCard(r).Status == KW_Done, shownLog(*prompt));
        QVERIFY(sink->Sent.isEmpty());
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 0"),
                       {QStringLiteral("4D3C2B2A")}),
                 0);
        QCOMPARE(count(db, QStringLiteral("select count(*) from guestinrecord where room = 301 and enoverride = 0")),
                 0);
        QCOMPARE(count(db, QStringLiteral("select roomstate from roominfo where room = 301")), 0);
    }

    // A master card whose lift data cannot be written is erased again and
    // loses its record: no key leaves the desk unrecorded, none stays
    // recorded without a card.
    void failedLiftWriteLeavesNothing_data() { engines(); }
    void failedLiftWriteLeavesNothing()
    {
        CARD_TEST_DB(db);
        LockSystemInfo.GroupID = 1;
        SimulatedEncoder enc(db.home());
        // With the common data sector set to 16, the lift write fails with KW_InvalidData. With 3,
        // used below, it succeeds.
        enc.setSetting(QStringLiteral("Config"), QStringLiteral("M1CommonDataSector"), QStringLiteral("16"));
        enc.newCardOnEncoder(QStringLiteral("m1"), QStringLiteral("0000BEEF"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        QCOMPARE(IssueFunctionCard(request(TFunctionCardKind::Master)).Status, int(KW_InvalidData));
        QVERIFY2(prompt->shownTexts().contains(Language().MakeCardText(KW_InvalidData)), shownLog(*prompt));
        TLock_Make card;
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        // The card is type 0 again, and neither makecardrecord nor cardintent holds a row, so the
        // failed write is fully undone.
        QCOMPARE(int(card.FlagBit[0]), 0);
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord")), 0);
        QCOMPARE(count(db, QStringLiteral("select count(*) from cardintent")), 0);

        enc.setSetting(QStringLiteral("Config"), QStringLiteral("M1CommonDataSector"), QStringLiteral("3"));
        QVERIFY2(IssueFunctionCard(request(TFunctionCardKind::Master)).Status == KW_Done, shownLog(*prompt));
        // The first element is set to the configured sector, 3, before the read.
        Encoder::TM1Block lift{};
        lift[0] = 3;
        QCOMPARE(Encoder::M1ReadCommonData(lift), int16_t(KW_Done));
        QCOMPARE(firstWords(lift.data() + 1, 4), (QList<int>{0, 1, 1, 1}));
        // The card's dates appear unshifted as year, month, day, hour and minute: 2024-05-01
        // 08:00, then 2025-05-01 00:00, followed by a further word expected to be 10.
        QCOMPARE(firstWords(lift.data() + 16, 11), (QList<int>{2024, 5, 1, 8, 0, 2025, 5, 1, 0, 0, 10}));
    }

    // Refused input: the message, nothing written, nothing recorded.
    void badInput_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("message");  // message position, or a negative encoder status
        for (const auto &e : cardTestEngines()) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + name));
            };
            // Encoder refusals are given as negative status values, and input refusals as message
            // positions.
            row("no card") << e.first << "no card" << int(KW_NoCard);
            row("another hotel's card") << e.first << "another hotel" << int(KW_WrongHotel);
            row("holder of 10000 characters") << e.first << "long holder" << MsgHolderTooLong;
            row("no holder") << e.first << "no holder" << MsgHolderEmpty;
            // Six hex digits are too short, and ZZZZZZZZ is not hexadecimal at all. Both get the
            // same invalid-number message.
            row("lost card number 12AB34") << e.first << "12AB34" << MsgLostCardNumberInvalid;
            row("lost card number ZZZZZZZZ") << e.first << "ZZZZZZZZ" << MsgLostCardNumberInvalid;
            row("dates reversed") << e.first << "reversed" << MsgValidityEndNotAfterStart;
            row("unknown building") << e.first << "building" << MsgUnknownBuilding;
            row("building card for no building") << e.first << "no building" << MsgNoBuildingChosen;
            row("no permission") << e.first << "permission" << MsgNoFunctionCardPermission;
        }
    }
    void badInput()
    {
        QFETCH(QString, situation);
        QFETCH(int, message);
        CARD_TEST_DB(db);
        hotel(db);
        LockSystemInfo.GroupID = 1;
        SimulatedEncoder enc(db.home());
        // The guest card is written under hotel code 11111111, and then the encoder's code is
        // changed to 22222222, so the card appears to belong to another hotel.
        if (situation == QLatin1String("another hotel")) {
            enc.setSetting(QStringLiteral("SystemInfo"), QStringLiteral("Pass"), QStringLiteral("11111111"));
            enc.newCardOnEncoder(QStringLiteral("o1"), QStringLiteral("0000AAAA"));
            TLock_Make other = ValidImage();
            other.Room[0] = 101;
            other.FlagBit[0] = CardType::Guest;
            QCOMPARE(Encoder::MakeGuestCard(other), int16_t(KW_Done));
            enc.setSetting(QStringLiteral("SystemInfo"), QStringLiteral("Pass"), QStringLiteral("22222222"));
        } else if (situation != QLatin1String("no card")) {
            enc.newCardOnEncoder(QStringLiteral("b1"), QStringLiteral("0000BBBB"));
        }
        // The new group may make floor cards but not master cards, and the request below is for a
        // master card.
        if (situation == QLatin1String("permission")) {
            db.exec(QStringLiteral("insert into groups (groupname, floorcard) values (?, ?)"),
                    {QStringLiteral("clerks"), true});
            LockSystemInfo.GroupID = count(db, QStringLiteral("select max(ID) from groups"));
        }
        // The encoder's contents are taken before the attempt so they can be compared afterwards.
        // With no card there is nothing to show, and the comparison is skipped.
        const QString before = situation == QLatin1String("no card") ? QString() : enc.show();

        TFunctionCardRequest r = request(TFunctionCardKind::Master);
        if (situation == QLatin1String("long holder"))
            r.Holder = QString(10000, QLatin1Char('x'));
        else if (situation == QLatin1String("no holder"))
            r.Holder = QStringLiteral("   ");
        else if (situation == QLatin1String("reversed"))
            std::swap(r.Start, r.End);
        else if (situation == QLatin1String("building")) {
            r.Kind = TFunctionCardKind::Floor;
            // Building 9 does not exist in the hotel.
            r.FloorBuilding = 9;
            r.Floors = {1};
        } else if (situation == QLatin1String("no building")) {
            r.Kind = TFunctionCardKind::Building;
            // Four zero slots mean no building was chosen.
            r.Buildings = {0, 0, 0, 0};
        } else if (situation == QLatin1String("12AB34") || situation == QLatin1String("ZZZZZZZZ")) {
            r.Kind = TFunctionCardKind::Lost;
            r.LossBy = TLossReportBy::CardNumber;
            r.LostCardNumber = situation;
        }
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        const TFunctionCardResult result = IssueFunctionCard(r);
        QVERIFY(result.Status != KW_Done);
        // Every positive message is formatted with HolderWidth as its argument, which the
        // holder-length message needs. The expected text must not be empty, so that an empty
        // prompt cannot match it.
        const QString expected =
            message < 0 ? Language().MakeCardText(int16_t(message))
                        : TxLanguage::FormatMessage(Language().GetValue(message), QString::number(HolderWidth));
        QVERIFY(!expected.isEmpty());
        QVERIFY2(prompt->shownTexts().contains(expected), shownLog(*prompt));
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord")), 0);
        // After a refusal, an encoder that held a card must show exactly what it showed before.
        if (!before.isEmpty())
            QCOMPARE(enc.show(), before);
    }

    // The authorisation card sets the hotel code and the card sector and
    // nothing else; without --yes, or without the permission, nothing.
    void authorisationCard_data() { engines(); }
    void authorisationCard()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        enc.setSetting(QStringLiteral("SystemInfo"), QStringLiteral("HotelName"), QStringLiteral("Harbour View"));
        // The authorisation card "a1" is keyed with hotel code A1B2C3D4 and sector 5, then placed
        // on the encoder. The ini file's bytes are then taken as a baseline.
        enc.keycard({QStringLiteral("auth"), QStringLiteral("a1"), QStringLiteral("--hotel"),
                     QStringLiteral("A1B2C3D4"), QStringLiteral("--sector"), QStringLiteral("5")});
        enc.place(QStringLiteral("a1"));
        const QByteArray before = db.home().readFile(QStringLiteral("Tamberlyn.ini"));

        // Without --yes the command exits with code 1, prints the hint and leaves the ini file
        // byte for byte unchanged.
        const Run refused = ctl(db.home(), {QStringLiteral("auth-card")});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("(answer with --yes)")), qPrintable(refused.err));
        QCOMPARE(db.home().readFile(QStringLiteral("Tamberlyn.ini")), before);

        // A group without the permission is refused in the core as well.
        db.exec(QStringLiteral("insert into groups (groupname, mastercard) values (?, ?)"),
                {QStringLiteral("clerks"), true});
        LockSystemInfo.GroupID = count(db, QStringLiteral("select max(ID) from groups"));
        {
            auto prompt = std::make_shared<ScriptedPrompt>();
            ScopedPrompt scoped(prompt);
            QCOMPARE(ReadAuthorisationCard().Status, FunctionCardStop::NoPermission);
            QVERIFY(prompt->shownTexts().contains(Language().GetValue(MsgNoFunctionCardPermission)));
        }
        QCOMPARE(db.home().readFile(QStringLiteral("Tamberlyn.ini")), before);

        const Run read =
            ctl(db.home(), {QStringLiteral("--json"), QStringLiteral("auth-card"), QStringLiteral("--yes")});
        QVERIFY2(read.code == 0, qPrintable(read.err));
        const QJsonObject json = QJsonDocument::fromJson(read.out.toUtf8()).object();
        QCOMPARE(json.value("hotelCode").toString(), QStringLiteral("A1B2C3D4"));
        QCOMPARE(json.value("sector").toInt(), 5);
        // The hotel code is stored as SystemInfo Pass, and the sector as Config Sector.
        const IniFile after(ProgramPaths::iniFile());
        QCOMPARE(after.readString(QStringLiteral("SystemInfo"), QStringLiteral("Pass")), QStringLiteral("A1B2C3D4"));
        QCOMPARE(after.readInteger(QStringLiteral("Config"), QStringLiteral("Sector")), 5);
        // Every other line is what it was.
        QStringList beforeLines = QString::fromUtf8(before).split(QRegularExpression(QStringLiteral("\r?\n")));
        QStringList afterLines = QString::fromUtf8(db.home().readFile(QStringLiteral("Tamberlyn.ini")))
                                     .split(QRegularExpression(QStringLiteral("\r?\n")));
        auto changed = [](const QString &l) {
            return l.startsWith(QLatin1String("Pass="), Qt::CaseInsensitive) ||
                   l.startsWith(QLatin1String("Sector="), Qt::CaseInsensitive) ||
                   l.compare(QLatin1String("[Config]"), Qt::CaseInsensitive) == 0 || l.isEmpty();
        };
        beforeLines.removeIf(changed);
        afterLines.removeIf(changed);
        QCOMPARE(afterLines, beforeLines);
    }

    // The window as an operator uses it: the floor page opened from the menu,
    // the building and floors chosen, the card written; pages the operator's
    // group may not use stay closed.
    void windowIssuesAFloorCard()
    {
        // This test runs on SQLite only and is not data-driven.
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        hotel(db);
        // The staff member becomes the default entry in the floor page's holder box.
        db.exec(QStringLiteral("insert into staffer (staffername) values (?)"), {QStringLiteral("Floor maid")});
        LockSystemInfo.LSet = true;
        LockSystemInfo.LanguageID = 1033;
        LockSystemInfo.GroupID = 1;
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("w1"), QStringLiteral("0000F10A"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        {
            TMakeCard_Form form(nullptr, int(TFunctionCardKind::Floor));
            // Opening the form for the floor kind selects page 6.
            QCOMPARE(form.PageControl1->currentIndex(), 6);
            QCOMPARE(form.PageControl1->tabText(6), QStringLiteral("Floor card"));
            auto *holder = form.findChild<QComboBox *>(QStringLiteral("Holder_CB6"));
            QVERIFY(holder);
            QCOMPARE(holder->currentText(), QStringLiteral("Floor maid"));
            auto *building = form.findChild<QComboBox *>(QStringLiteral("FloorBuilding_CB"));
            QCOMPARE(building->count(), 2);
            building->setCurrentText(QStringLiteral("Main"));
            const QStringList floors{"G", "1", "2", "3"};
            for (int i = 0; i < 4; ++i) {
                auto *f = form.findChild<QComboBox *>(QStringLiteral("Floor_CB%1").arg(i));
                // The last entry in every floor box is "G". Choosing G,1,2,3 should store the
                // explain text "G,1,2,3".
                QCOMPARE(f->itemText(f->count() - 1), QStringLiteral("G"));
                f->setCurrentText(floors.at(i));
            }
            screenshot(&form, QStringLiteral("makecard_floor_ENU"));
            // Clicking the button writes the card, and lastResult reports the outcome.
            QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("MakeCard_Bt")), Qt::LeftButton);
            QVERIFY2(form.lastResult().Status == KW_Done, shownLog(*prompt));
            QCOMPARE(db.value(QStringLiteral("select explain from makecardrecord where rom = ? and cardtype = 5"),
                              {QStringLiteral("0000F10A")})
                         .toString(),
                     QStringLiteral("G,1,2,3"));
            QCOMPARE(db.value(QStringLiteral("select holder from makecardrecord where rom = ?"),
                              {QStringLiteral("0000F10A")})
                         .toString(),
                     QStringLiteral("Floor maid"));
            QVERIFY(prompt->shownTexts().contains(Language().MakeCardText(KW_Done)));
        }

        // The language is switched in both Language and LockSystemInfo, and afterwards both are
        // restored to 1033 so the permission checks read English pages.
        Language().SetLanguageID(2052);
        LockSystemInfo.LanguageID = 2052;
        {
            TMakeCard_Form form(nullptr, int(TFunctionCardKind::Master));
            QCOMPARE(form.windowTitle(), QStringLiteral("制卡"));
            QCOMPARE(form.PageControl1->tabText(3), QStringLiteral("制总控卡"));
            screenshot(&form, QStringLiteral("makecard_master_CHS"));
            // Page indexes follow the kind values, so the lost page is reached with the Lost kind.
            // Its loss-type box holds 13 entries.
            form.PageControl1->setCurrentIndex(int(TFunctionCardKind::Lost));
            QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("LossType_CB"))->count(), 13);
            screenshot(&form, QStringLiteral("makecard_lost_CHS"));
        }
        Language().SetLanguageID(1033);
        LockSystemInfo.LanguageID = 1033;

        // The new group may only make master cards.
        db.exec(QStringLiteral("insert into groups (groupname, mastercard) values (?, ?)"),
                {QStringLiteral("clerks"), true});
        LockSystemInfo.GroupID = count(db, QStringLiteral("select max(ID) from groups"));
        TMakeCard_Form limited(nullptr, int(TFunctionCardKind::Floor));
        // On the floor page the make button, the floor page itself and the read button for the
        // authorisation card are all disabled. Switching to the master page enables the button and
        // that page.
        QVERIFY(!limited.MakeCard_Bt->isEnabled());
        QVERIFY(!limited.PageControl1->widget(6)->isEnabled());
        QVERIFY(!limited.ReadChiefCard_Bt->isEnabled());
        limited.PageControl1->setCurrentIndex(int(TFunctionCardKind::Master));
        QVERIFY(limited.MakeCard_Bt->isEnabled());
        QVERIFY(limited.PageControl1->widget(3)->isEnabled());
    }
};

// QTEST_MAIN supplies main(). The forms above need a widget application.
QTEST_MAIN(TestFunctionCards)
#include "tst_functioncards.moc"
