/*
 * Checks the SQL builders behind the issued-card list, the guest search, the statistics and the
 * data-export lists against a small seeded database, once per engine that cardTestEngines()
 * yields. Each test seeds rows through card() or stay(), builds a query for dialect(), runs it
 * through column(), and compares one column's texts in row order, so both filtering and ordering
 * are pinned. The seeded times sit on the first and last second of each date range and on the
 * seconds just outside it, so every boundary is tested. reversedDatesAreRefused needs no database
 * and only checks the refusal codes.
 */
#include "../cards/CardTestDb.h"

#include "reports/ReportQueries.h"
#include "reports/Statistics.h"
#include "roomboard/RoomQueries.h"

#include <QtTest>

// The query logic of the issued-card list, the guest search, the data export
// lists and the statistics, as tables of cases on both engines.
class TestReportQueries : public QObject
{
    Q_OBJECT

private:
    static const Dialect &dialect() { return dm().dialect(); }

    // Runs q and returns the text of field for each row in result order. A read failure comes back
    // as a one-item list "ERROR <message>", so the QCOMPARE that follows fails and prints the
    // database error instead of a bare mismatch.
    static QStringList column(const ReportQuery &q, const QString &field)
    {
        ReportTable t;
        QString error;
        if (!ReadReportTable(dm().conn(), q, &t, &error))
            return {QStringLiteral("ERROR ") + error};
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << CellText(t.value(r, field), t.columns[t.column(field)].kind);
        return out;
    }

    // Inserts one makecardrecord row. The validity runs from start to two days after it, the input
    // time comes from input, and GuestCode is "P-" plus the holder. In issuedCards every card
    // keeps the default start, so only the input time decides which cards fall in the date range.
    static void card(CardTestDb &db, const QString &rom, int type, const QString &input, int status = 0, int room = 101,
                     const QString &holder = QStringLiteral("empty"),
                     const QString &start = QStringLiteral("2024-05-01 12:00:00"))
    {
        db.exec(QStringLiteral("insert into makecardrecord (room, rom, building, floor, district, cardtype, "
                               "makeuser, starttime, endtime, holder, inputtime, cardstatus, GuestCode) "
                               "values (?, ?, 1, 1, 1, ?, 'SYSTEM', ?, ?, ?, ?, ?, ?)"),
                {room, rom, type, Dialect::dateValue(QDateTime::fromString(start, Dialect::dateFormat())),
                 Dialect::dateValue(QDateTime::fromString(start, Dialect::dateFormat()).addDays(2)), holder,
                 Dialect::dateValue(QDateTime::fromString(input, Dialect::dateFormat())), status,
                 QStringLiteral("P-") + holder});
    }

    // Inserts one guestinrecord row with rom "R<room>" and the check-in time reused as the input
    // time. An empty due or out string is stored as NULL, so an empty out means the guest has not
    // checked out.
    static void stay(CardTestDb &db, const QString &name, int room, const QString &in, const QString &due,
                     const QString &out, int over)
    {
        auto dt = [](const QString &s) {
            return s.isEmpty() ? QVariant() : Dialect::dateValue(QDateTime::fromString(s, Dialect::dateFormat()));
        };
        db.exec(QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, guestleaveTime, "
                               "leavetime, enoverride, inputuser, inputtime) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {name, room, QStringLiteral("R%1").arg(room), dt(in), dt(due), dt(out), over, QStringLiteral("SYSTEM"),
                 dt(in)});
    }

private slots:
    void issuedCards_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("staff");
        QTest::addColumn<QStringList>("roms");
        // Each engine gets the same five rows, with the engine's tag in front of the row name.
        for (const auto &[engine, tag] : cardTestEngines()) {
            // Cards of the days 2024-05-01..2024-05-02: the first second and
            // the last second of the range are in, the seconds around it out.
            QTest::newRow(qPrintable(tag + " all types"))
                << engine << QString() << false << QStringList{"A-FIRST", "A-GUEST", "A-MASTER", "A-LAST"};
            QTest::newRow(qPrintable(tag + " guest cards"))
                << engine << QStringLiteral("GUEST CARD") << false << QStringList{"A-FIRST", "A-GUEST", "A-LAST"};
            QTest::newRow(qPrintable(tag + " staff box")) << engine << QString() << true << QStringList{"A-MASTER"};
            QTest::newRow(qPrintable(tag + " staff box overrides the type"))
                << engine << QStringLiteral("GUEST CARD") << true << QStringList{"A-MASTER"};
            // No card has type 6, so the expected list is empty. The row checks that a quote
            // inside the type title still builds and runs a query, and does not return an error or
            // other rows.
            QTest::newRow(qPrintable(tag + " a title with an apostrophe"))
                << engine << QStringLiteral("O'Brien's card") << false << QStringList{};
        }
    }

    void issuedCards()
    {
        QFETCH(QString, type);
        QFETCH(bool, staff);
        QFETCH(QStringList, roms);
        CARD_TEST_DB(db);
        // Titles are rewritten per test so that the rows can filter by title: type 4 becomes GUEST
        // CARD, type 2 becomes MASTER CARD, and IDs 1, 5 and 6 get titles that GetDataTypeItems
        // must or must not list.
        db.exec(QStringLiteral("update cardtype set c_title = ? where ID = ?"), {QStringLiteral("AUTHORIZED CARD"), 1});
        db.exec(QStringLiteral("update cardtype set c_title = ? where ID = ?"), {QStringLiteral("MASTER CARD"), 2});
        db.exec(QStringLiteral("update cardtype set c_title = ? where ID = ?"), {QStringLiteral("GUEST CARD"), 4});
        db.exec(QStringLiteral("update cardtype set c_title = ? where ID = ?"), {QStringLiteral("card"), 5});
        db.exec(QStringLiteral("update cardtype set c_title = ? where ID = ?"), {QStringLiteral("O'Brien's card"), 6});
        // B-BEFORE (one second before 2024-05-01) and C-AFTER (the first second of 2024-05-03)
        // bracket the range. A-FIRST and A-LAST sit on its first and last seconds, so the end date
        // has to cover the whole day up to 23:59:59.
        card(db, QStringLiteral("B-BEFORE"), 4, QStringLiteral("2024-04-30 23:59:59"));
        card(db, QStringLiteral("A-FIRST"), 4, QStringLiteral("2024-05-01 00:00:00"));
        card(db, QStringLiteral("A-GUEST"), 4, QStringLiteral("2024-05-01 13:00:00"));
        card(db, QStringLiteral("A-MASTER"), 2, QStringLiteral("2024-05-02 08:00:00"));
        card(db, QStringLiteral("A-LAST"), 4, QStringLiteral("2024-05-02 23:59:59"));
        card(db, QStringLiteral("C-AFTER"), 2, QStringLiteral("2024-05-03 00:00:00"));

        // Rows come back in input-time order, as the expected lists show.
        const BuiltQuery b = MakeCardRecordQuery(dialect(), {QDate(2024, 5, 1), QDate(2024, 5, 2), type, staff});
        QVERIFY(b.ok());
        QCOMPARE(b.query.columns.size(), 13);
        QCOMPARE(column(b.query, QStringLiteral("Rom")), roms);
        QString error;
        // The count query has to agree with the rows that column() read for the same query.
        QCOMPARE(CountReportRows(db.db(), b.query, &error), roms.size());

        // The type list offers GUEST CARD but neither the AUTHORIZED CARD title of ID 1 nor the
        // "card" title of ID 5.
        const QStringList titles = GetDataTypeItems(db.db(), &error);
        QVERIFY(error.isEmpty());
        QVERIFY(titles.contains(QStringLiteral("GUEST CARD")));
        QVERIFY(!titles.contains(QStringLiteral("AUTHORIZED CARD")));
        QVERIFY(!titles.contains(QStringLiteral("card")));
    }

    void reversedDatesAreRefused()
    {
        // A start date after the end date is refused with code 250 before any SQL is needed.
        const BuiltQuery cards =
            MakeCardRecordQuery(Dialect::sqlite(), {QDate(2024, 5, 2), QDate(2024, 5, 1), QString(), false});
        QCOMPARE(cards.refusal, 250);
        TGuestSearchFilter f;
        f.inFrom = QDate(2024, 5, 1);
        f.inTo = QDate(2024, 5, 1);
        // The check-in range is fine here. Only the ticked due range is reversed, and it alone
        // gives 250.
        f.dueTicked = true;
        f.dueFrom = QDate(2024, 5, 3);
        f.dueTo = QDate(2024, 5, 2);
        QCOMPARE(GuestInRecordQuery(Dialect::sqlite(), f).refusal, 250);
        // With the due box unticked the date checks pass, so the room text is checked next. "1O1"
        // contains a letter O and does not read as a number, so it gives 251.
        f.dueTicked = false;
        f.room = QStringLiteral("1O1");
        QCOMPARE(GuestInRecordQuery(Dialect::sqlite(), f).refusal, 251);
        // 99999999999 is larger than a 32-bit int can hold, so it is refused with the same 251.
        f.room = QStringLiteral("99999999999");
        QCOMPARE(GuestInRecordQuery(Dialect::sqlite(), f).refusal, 251);
    }

    void guestSearch_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("room");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("due");
        QTest::addColumn<bool>("out");
        QTest::addColumn<QStringList>("names");
        // state 0, 1 and 2 are in house, all and checked out, as the row names say. Each stay is
        // checked in on 2024-05-01 or 2024-05-02 except Before and After.
        for (const auto &[engine, tag] : cardTestEngines()) {
            // Stays checked in on 2024-05-01..02; the due and check-out box
            // ranges are 2024-05-03.
            QTest::newRow(qPrintable(tag + " in house")) << engine << QString() << QString() << 0 << false << false
                                                         << QStringList{"O'Brien", "Ann Early", "Ann Late"};
            QTest::newRow(qPrintable(tag + " all")) << engine << QString() << QString() << 1 << false << false
                                                    << QStringList{"O'Brien", "Ann Early", "Bob Out", "Ann Late"};
            QTest::newRow(qPrintable(tag + " checked out"))
                << engine << QString() << QString() << 2 << false << false << QStringList{"Bob Out"};
            // The search text is trimmed, compared without regard to case, matched as a part of
            // the name, and may contain a quote.
            QTest::newRow(qPrintable(tag + " apostrophe, any case"))
                << engine << QStringLiteral("  o'bri ") << QString() << 1 << false << false << QStringList{"O'Brien"};
            QTest::newRow(qPrintable(tag + " room"))
                << engine << QString() << QStringLiteral("102") << 1 << false << false << QStringList{"Ann Early"};
            // The due range of 2024-05-03 takes Ann Early (due at 00:00:00) and Bob Out (due at
            // 23:59:59), but not O'Brien, who is due on 2024-05-04.
            QTest::newRow(qPrintable(tag + " due range"))
                << engine << QString() << QString() << 1 << true << false << QStringList{"Ann Early", "Bob Out"};
            // Bob Out is the only stay with a check-out time, so he is the only one in the
            // check-out range.
            QTest::newRow(qPrintable(tag + " check-out range"))
                << engine << QString() << QString() << 1 << false << true << QStringList{"Bob Out"};
            // Greyed out with "in house", the ticked box does not filter.
            QTest::newRow(qPrintable(tag + " greyed check-out box"))
                << engine << QString() << QString() << 0 << false << true
                << QStringList{"O'Brien", "Ann Early", "Ann Late"};
        }
    }

    void guestSearch()
    {
        QFETCH(QString, name);
        QFETCH(QString, room);
        QFETCH(int, state);
        QFETCH(bool, due);
        QFETCH(bool, out);
        QFETCH(QStringList, names);
        CARD_TEST_DB(db);
        // Before (2024-04-30 23:59:59) and After (2024-05-03 00:00:00) lie just outside the
        // check-in range. Before is also due on 2024-05-03, so the due row proves the check-in
        // range still applies when the due box is ticked.
        stay(db, QStringLiteral("Before"), 100, QStringLiteral("2024-04-30 23:59:59"),
             QStringLiteral("2024-05-03 12:00:00"), {}, 0);
        stay(db, QStringLiteral("O'Brien"), 101, QStringLiteral("2024-05-01 00:00:00"),
             QStringLiteral("2024-05-04 12:00:00"), {}, 0);
        stay(db, QStringLiteral("Ann Early"), 102, QStringLiteral("2024-05-01 10:00:00"),
             QStringLiteral("2024-05-03 00:00:00"), {}, 0);
        // Bob Out is the only stay with a leave time and with enoverride 1, and these are what
        // make him "checked out" for states 0 and 2.
        stay(db, QStringLiteral("Bob Out"), 103, QStringLiteral("2024-05-02 08:00:00"),
             QStringLiteral("2024-05-03 23:59:59"), QStringLiteral("2024-05-03 11:00:00"), 1);
        stay(db, QStringLiteral("Ann Late"), 104, QStringLiteral("2024-05-02 23:59:59"),
             QStringLiteral("2024-05-05 12:00:00"), {}, 0);
        stay(db, QStringLiteral("After"), 105, QStringLiteral("2024-05-03 00:00:00"),
             QStringLiteral("2024-05-05 12:00:00"), {}, 0);

        TGuestSearchFilter f;
        f.name = name;
        f.room = room;
        f.inFrom = QDate(2024, 5, 1);
        f.inTo = QDate(2024, 5, 2);
        f.dueTicked = due;
        f.dueFrom = f.dueTo = QDate(2024, 5, 3);
        f.outTicked = out;
        f.outFrom = f.outTo = QDate(2024, 5, 3);
        // The int from the data row is cast to the enum the filter needs.
        f.state = GuestState(state);
        const BuiltQuery b = GuestInRecordQuery(dialect(), f);
        QVERIFY(b.ok());
        QCOMPARE(b.query.columns.size(), 11);
        QCOMPARE(column(b.query, QStringLiteral("GuestName")), names);
    }

    void occupancy_data()
    {
        QTest::addColumn<int>("engine");
        for (const auto &[engine, tag] : cardTestEngines())
            QTest::newRow(qPrintable(tag)) << engine;
    }

    // Every room type that has rooms is shown; an empty hotel shows 0
    // occupied for each. Occupied rooms are those the board shows occupied:
    // a room with two guest cards in force counts once, a card alone counts
    // nothing.
    void occupancy()
    {
        CARD_TEST_DB(db);
        // Rooms 101 and 102 make up type 1's count of 2, and room 201 is type 2's single room.
        db.addRoom(101, 1, 1, 1, 0, {}, {}, 1);
        db.addRoom(102, 1, 1, 1, 0, {}, {}, 1);
        db.addRoom(201, 2, 1, 1, 0, {}, {}, 2);
        const ReportQuery q = OccupancyQuery();
        QCOMPARE(column(q, QStringLiteral("ID")), (QStringList{"1", "2"}));
        QCOMPARE(column(q, QStringLiteral("TotalRoomTypeCount")), (QStringList{"2", "1"}));
        QCOMPARE(column(q, QStringLiteral("EngrossRoom")), (QStringList{"0", "0"}));

        // Room 101 holds two guest cards in force, 102 a card with status 1, and 201 a master
        // card. Only 101 is then given room state 5, and it becomes the single occupied room.
        card(db, QStringLiteral("G1"), 4, QStringLiteral("2024-05-01 12:00:00"), 0, 101);
        card(db, QStringLiteral("G2"), 4, QStringLiteral("2024-05-01 12:00:00"), 0, 101);
        card(db, QStringLiteral("G3"), 4, QStringLiteral("2024-05-01 12:00:00"), 1, 102);
        card(db, QStringLiteral("M1"), 2, QStringLiteral("2024-05-01 12:00:00"), 0, 201);
        db.exec(QStringLiteral("update roominfo set roomstate = 5 where room = 101"));
        db.exec(QStringLiteral("update roominfo set roomstate = 2 where room = 201"));
        // The total counts do not change with the cards; only EngrossRoom does.
        QCOMPARE(column(q, QStringLiteral("TotalRoomTypeCount")), (QStringList{"2", "1"}));
        QCOMPARE(column(q, QStringLiteral("EngrossRoom")), (QStringList{"1", "0"}));
        // The same count as the board's legend on the same data.
        QCOMPARE(CountRoomsInState(Engross, db.db()), 1);
    }

    void periodAndRanking_data() { occupancy_data(); }

    void periodAndRanking()
    {
        CARD_TEST_DB(db);
        db.addRoom(101, 1, 1, 1, 0, {}, {}, 1);
        db.addRoom(201, 2, 1, 1, 0, {}, {}, 2);
        const QString in = QStringLiteral("2024-05-01 12:00:00");
        // All cards share one input time, so the period is decided by their start times. G4 and G5
        // start one second outside 2024-05-01..02.
        card(db, QStringLiteral("G1"), 4, in, 0, 101, QStringLiteral("Alice"), QStringLiteral("2024-05-01 00:00:00"));
        card(db, QStringLiteral("G2"), 4, in, 1, 101, QStringLiteral("Alice"), QStringLiteral("2024-05-02 23:59:59"));
        card(db, QStringLiteral("G3"), 4, in, 1, 201, QStringLiteral("Bob"), QStringLiteral("2024-05-02 10:00:00"));
        card(db, QStringLiteral("G4"), 4, in, 0, 201, QStringLiteral("empty"), QStringLiteral("2024-05-03 00:00:00"));
        card(db, QStringLiteral("G5"), 4, in, 0, 201, QStringLiteral("empty"), QStringLiteral("2024-04-30 23:59:59"));
        card(db, QStringLiteral("M1"), 2, in, 0, 201, QStringLiteral("Alice"), QStringLiteral("2024-05-01 10:00:00"));

        const QDate first(2024, 5, 1), last(2024, 5, 2);
        // Every room type is listed, 0 where no card started in the period.
        QCOMPARE(column(PeriodQuery(dialect(), PeriodStatus::All, first, last), QStringLiteral("RoomTypeCount")),
                 (QStringList{"2", "1", "0", "0"}));
        // In force (status 0) leaves only G1. The cancelled row then counts G2 and G3, which have
        // status 1.
        QCOMPARE(column(PeriodQuery(dialect(), PeriodStatus::InForce, first, last), QStringLiteral("RoomTypeCount")),
                 (QStringList{"1", "0", "0", "0"}));
        QCOMPARE(column(PeriodQuery(dialect(), PeriodStatus::Cancelled, first, last), QStringLiteral("RoomTypeCount")),
                 (QStringList{"1", "1", "0", "0"}));
        QCOMPARE(column(PeriodDetailQuery(dialect(), PeriodStatus::All, 1, first, last), QStringLiteral("Rom")),
                 (QStringList{"G1", "G2"}));

        // The unfiltered ranking leaves the nameless holder out; a search finds it.
        QCOMPARE(column(HolderRankingQuery(QString()), QStringLiteral("holder")), (QStringList{"Alice", "Bob"}));
        // A search of spaces ranks the same as no search at all.
        QCOMPARE(column(HolderRankingQuery(QStringLiteral("  ")), QStringLiteral("holdercount")),
                 (QStringList{"2", "1"}));
        // "EMP" finds the holder "empty" regardless of case, even though the unfiltered ranking
        // leaves that holder out.
        QCOMPARE(column(HolderRankingQuery(QStringLiteral("EMP")), QStringLiteral("holder")), (QStringList{"empty"}));
        // Alice's cards come before Bob's, so the list is not in start-time order: G2 (05-02
        // 23:59:59) comes before G3 (05-02 10:00).
        QCOMPARE(column(HolderRankingCardsQuery(QString()), QStringLiteral("StartTime")),
                 (QStringList{"2024-05-01 00:00:00", "2024-05-02 23:59:59", "2024-05-02 10:00:00"}));
        // The detail of one holder includes the master card and is in start-time order: G1 at
        // 05-01 00:00, M1 at 05-01 10:00, G2 at 05-02 23:59:59.
        QCOMPARE(column(HolderDetailQuery(QStringLiteral("Alice")), QStringLiteral("rom")),
                 (QStringList{"G1", "M1", "G2"}));
    }

    void dataExportLists_data() { occupancy_data(); }

    void dataExportLists()
    {
        CARD_TEST_DB(db);
        db.addRoom(301, 3, 1, 1);
        db.addRoom(101, 1, 1, 2);
        db.addRoom(102, 1, 1, 1);
        card(db, QStringLiteral("G1"), 4, QStringLiteral("2024-05-01 12:00:00"), 0, 301);
        card(db, QStringLiteral("G2"), 4, QStringLiteral("2024-05-01 12:00:00"), 0, 101);
        card(db, QStringLiteral("G3"), 4, QStringLiteral("2024-05-01 12:00:00"), 1, 102);
        card(db, QStringLiteral("M1"), 2, QStringLiteral("2024-05-01 12:00:00"), 0, 102);
        // Rooms come back as 102, 301, 101, which is neither room-number order nor the order they
        // were added in.
        QCOMPARE(column(RoomListQuery(), QStringLiteral("room")), (QStringList{"102", "301", "101"}));
        // Only guest cards with status 0 are listed. G3 (status 1) and the master card M1 drop
        // out.
        QCOMPARE(column(InForceGuestQuery(), QStringLiteral("rom")), (QStringList{"G1", "G2"}));
    }
};

QTEST_MAIN(TestReportQueries)
#include "tst_reportqueries.moc"
