/*
 * Checks that keycards and their database records stay consistent when a check-in or other card
 * path is killed midway, when two desks act on the same room or stay at once, and when the
 * database or the encoder refuses a step. Most tests drive the lockdeskctl and keycard programs as
 * child processes whose --home points at a test home. They then read the card on the simulated
 * encoder and query the tables. The kill tests time one undisturbed run to size RandomKill's
 * range, then settle leftover card intents the way the next start would before checking. Every
 * test ends with the cardintent table empty or asserts on it.
 */
#include "CardTestDb.h"
#include "SimulatedEncoder.h"
#include "support/RandomKill.h"

#include "cards/CardIntent.h"
#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/GuestCheckIn.h"
#include "cards/Task.h"
#include "core/Dialect.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <memory>

// Keys and records never disagree: a check-in cut off at any moment, two
// desks racing for a room, and a database that refuses the records. Both
// engines, the simulated encoder, and the real lockdeskctl where the fault
// lies between processes.
class TestCardSafety : public QObject
{
    Q_OBJECT

private:
    // Returns a started process that the caller owns and waits on. The password goes in through
    // the environment on top of the system one, and --home makes the child work on the given test
    // home.
    static QProcess *startCtl(const QString &home, const QStringList &args)
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOCKDESK_PASSWORD"), QStringLiteral("8"));
        p->setProcessEnvironment(env);
        p->start(SimulatedEncoder::appDir() + QStringLiteral("/lockdeskctl"),
                 QStringList{QStringLiteral("--home"), home} + args);
        return p;
    }

    // Runs a one-value query and converts the result with QVariant::toInt, so a null or
    // non-numeric value reads as 0. It is also used to read a single roomstate value, not only
    // counts.
    static int count(const CardTestDb &db, const QString &sql, const QVariantList &values = {})
    {
        return db.value(sql, values).toInt();
    }

    // A room type that allows `cards` guest cards per room.
    static int limitedRoomType(const CardTestDb &db, int cards)
    {
        // The new type's id is taken as max(ID) right after the insert, which holds because
        // nothing else inserts room types meanwhile. For example, cards = 2 inserts a type titled
        // "limit 2" with cardqty 2, and the dialect's limit column is set to false.
        const Dialect &d = dm().dialect();
        db.exec(QStringLiteral("insert into roomtype (title, %1, cardqty) values (?, ?, ?)").arg(d.limitColumn()),
                {QStringLiteral("limit %1").arg(cards), d.boolValue(false), cards});
        return db.value(QStringLiteral("select max(ID) from roomtype")).toInt();
    }

    // A second desk: its own program folder, encoder and cards, on the same database.
    static void makeSecondDesk(CardTestDb &db, const TestHome &desk)
    {
        // The second desk gets the simulated encoder library under the file name Encoder loads.
        // For PostgreSQL it reuses the first desk's ini. For SQLite its DbPath points at the first
        // desk's db/lock.db, so both desks write one database.
        QVERIFY(QFile::link(SimulatedEncoder::appDir() + QStringLiteral("/libkeywright.so"),
                            desk.file(Encoder::libraryFileName())));
        if (db.engine() == CardTestDb::PostgreSQL) {
            QVERIFY(QFile::copy(db.home().file(QStringLiteral("Tamberlyn.ini")),
                                desk.file(QStringLiteral("Tamberlyn.ini"))));
        } else {
            IniFile ini(desk.file(QStringLiteral("Tamberlyn.ini")), true);
            QVERIFY(ini.writeString(IniSection::ClientConfig, QStringLiteral("DbPath"),
                                    db.home().file(QStringLiteral("db/lock.db"))));
        }
    }

    // Runs the keycard tool synchronously for up to 30 seconds and returns standard output
    // followed by standard error. The exit code is not checked; callers ignore the text.
    static QString keycard(const QString &home, const QStringList &args)
    {
        QProcess p;
        p.start(SimulatedEncoder::appDir() + QStringLiteral("/keycard"),
                QStringList{QStringLiteral("--home"), home} + args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

private slots:
    // lockdeskctl checkin killed at random moments: whatever the card on the
    // encoder carries afterwards, a guest card on it has a record in force.
    void killedCheckInLeavesNoUnrecordedCard_data() { addCardTestEngines(); }
    // Each of 15 rounds places a fresh card, starts a two-room check-in and kills it at a random
    // moment. The rounds then require that any guest card left on the encoder has exactly one
    // record in force per room.
    void killedCheckInLeavesNoUnrecordedCard()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.home().copyLanguageFiles();
        db.addRoom(101);
        db.addRoom(102);

        // How long an undisturbed check-in takes sets the range of the kill times.
        enc.newCardOnEncoder(QStringLiteral("first"));
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QProcess> first(startCtl(db.home().path(), {QStringLiteral("checkin"), QStringLiteral("101")}));
        QVERIFY(first->waitForFinished(60000));
        QVERIFY2(first->exitCode() == 0, first->readAllStandardError().constData());
        // The undisturbed duration in milliseconds bounds the random kill times. The killer's
        // context text goes into every failure message so a failing run can be traced.
        RandomKill killer(timer.elapsed());
        const QByteArray context = killer.context();
        int written = 0, blank = 0;
        for (int i = 0; i < 15; ++i) {
            enc.newCardOnEncoder(QStringLiteral("k%1").arg(i));
            std::unique_ptr<QProcess> p(
                startCtl(db.home().path(), {QStringLiteral("checkin"), QStringLiteral("101"), QStringLiteral("102"),
                                            QStringLiteral("--name"), QStringLiteral("Kill %1").arg(i)}));
            // cutOff must succeed in ending the process; a run that finishes or fails to start
            // would not test a cut-off.
            QVERIFY(killer.cutOff(*p));

            QVector<SettledCardIntent> settled;
            QString error;
            // Settling must leave no intent behind, whatever moment the kill hit.
            QVERIFY2(SettleCardIntents(&settled, &error), qPrintable(error));
            QCOMPARE(count(db, QStringLiteral("select count(*) from cardintent")), 0);

            TLock_Make card;
            const int16_t read = Encoder::ReadCard(card);
            // A card whose read fails, or whose first flag is not a guest type, counts as blank or
            // torn and needs no records.
            if (read == KW_Done && card.FlagBit[0] == CardType::Guest) {
                ++written;
                // Two records in force means one for each room, 101 and 102, on this card's
                // serial.
                QVERIFY2(recordsInForce(db, RomText(card)) == 2,
                         qPrintable(QStringLiteral("run %1: card %2 written without its records (%3)")
                                        .arg(i)
                                        .arg(RomText(card), QString::fromLatin1(context))));
            } else {
                ++blank;
            }
            // Room 101 keeps exactly one open stay after every round, so a killed check-in neither
            // closes the stay made by the timing run nor adds a second one.
            QVERIFY2(count(db, QStringLiteral(
                                   "select count(*) from guestinrecord where room = 101 and enoverride = 0")) == 1,
                     context.constData());
        }
        qInfo("%s: %d cards written, %d left blank or torn", context.constData(), written, blank);
    }

    // Every card path that lockdeskctl drives, killed at random moments and
    // settled as the next start settles: a card that carries data has
    // records in force that end when it ends; a blank card has none, except
    // after an erase cut off before its commit (the records of a card are
    // cancelled only once it is blank, so a crash between leaves them).
    void killedCardPathsKeepCardAndRecordsTogether_data()
    {
        // Each row name is the engine's name followed by the path name, and the engine value comes
        // first in each row.
        QTest::addColumn<int>("engine");
        // "blank": a blank card; "s70": a blank card of the larger kind;
        // "guest": a checked-in guest card; "erase": a checked-in guest card
        // that the path erases.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("args");
        for (const auto &e : cardTestEngines()) {
            // Builds one row for the current engine, so each path below runs once per engine.
            auto row = [&](const char *name, const char *setup, const QStringList &args) {
                QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + QLatin1String(name)))
                    << e.first << QString::fromLatin1(setup) << args;
            };
            row("copy", "blank", {"copy", "101", "--yes"});
            row("extension", "guest", {"extend", "--days", "3"});
            row("modification", "guest", {"modify", "--out", "2030-05-09 12:00"});
            row("master card", "blank",
                {"issue", "master", "--holder", "Kill", "--from", "2024-05-01 08:00", "--to", "2024-06-01 08:00",
                 "--yes"});
            row("backup card", "blank", {"backup-card", "102", "--holder", "Kill", "--yes"});
            row("packet card", "blank",
                {"packet-card", "1", "--from", "2024-05-01 08:00", "--to", "2024-06-01 08:00", "--yes"});
            row("installation card", "blank", {"install-card", "102", "--holder", "Kill"});
            row("task card", "s70", {"task", "new", "--rooms", "101,102", "--kind", "guest"});
            row("check-out", "erase", {"checkout", "--yes"});
            row("void", "erase", {"card", "void", "--yes"});
        }
    }
    void killedCardPathsKeepCardAndRecordsTogether()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, args);
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        // The packet card path needs lock type 4, set in the encoder's Config section.
        if (args.first() == QLatin1String("packet-card"))
            enc.setSetting(QStringLiteral("Config"), QStringLiteral("LockType"), QStringLiteral("4"));  // Mifare
        db.home().copyLanguageFiles();
        db.addRoom(101);
        db.addRoom(102);
        // The packet a packet card opens, and the right to write it.
        db.exec(QStringLiteral("update groups set packetcard = ? where ID = 1"), {true});
        db.exec(QStringLiteral("insert into packet_info (packet_id, packet_name, remarks) values (1, 'P', '')"));
        const QVariant packet = db.value(QStringLiteral("select packet_info_id from packet_info"));
        for (int room : {101, 102})
            db.exec(QStringLiteral("insert into packet_rooms (packet_info_id, room) values (?, ?)"), {packet, room});
        // The stay a copy joins.
        enc.newCardOnEncoder(QStringLiteral("stay"));
        // Room 101 gets a two-day stay on card "stay" before any path runs; the copy path joins
        // it.
        std::unique_ptr<QProcess> in(startCtl(db.home().path(), {QStringLiteral("checkin"), QStringLiteral("101"),
                                                                 QStringLiteral("--days"), QStringLiteral("2")}));
        QVERIFY(in->waitForFinished(60000));
        QVERIFY2(in->exitCode() == 0, in->readAllStandardError().constData());

        // Places card k<i>, of the larger kind for "s70". For "guest" and "erase" it checks the
        // card into room 102 for two days so the path finds a guest card. That check-in's outcome
        // is not verified.
        const auto prepare = [&](int i) {
            enc.newCardOnEncoder(QStringLiteral("k%1").arg(i), {}, setup == QLatin1String("s70"));
            if (setup == QLatin1String("guest") || setup == QLatin1String("erase")) {
                std::unique_ptr<QProcess> g(startCtl(db.home().path(), {QStringLiteral("checkin"),
                                                                        QStringLiteral("102"), QStringLiteral("--days"),
                                                                        QStringLiteral("2"), QStringLiteral("--yes")}));
                g->waitForFinished(60000);
            }
        };
        // How long an undisturbed run takes sets the range of the kill times.
        prepare(100);
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QProcess> first(startCtl(db.home().path(), args));
        QVERIFY(first->waitForFinished(60000));
        QVERIFY2(first->exitCode() == 0, (first->readAllStandardError() + first->readAllStandardOutput()).constData());
        RandomKill killer(timer.elapsed());
        const QByteArray context = killer.context();
        int carrying = 0, blank = 0;
        // Eight rounds per path and engine; each one prepares a fresh card, so rounds do not share
        // card state.
        for (int i = 0; i < 8; ++i) {
            prepare(i);
            std::unique_ptr<QProcess> p(startCtl(db.home().path(), args));
            QVERIFY(killer.cutOff(*p));

            QVector<SettledCardIntent> settled;
            QString error;
            // SettleScope::All settles every pending intent, matching what the next start does for
            // all card paths.
            QVERIFY2(SettleCardIntents(&settled, &error, SettleScope::All), qPrintable(error));

            // What the card on the encoder carries: its serial, and its end
            // when it carries data.
            QString rom;
            QDateTime end;
            bool carries = false;
            // The larger card is read through TTask, where a nonzero CardType means it carries
            // data. Other cards are read with ReadCard and judged by their first flag.
            if (setup == QLatin1String("s70")) {
                TTask task;
                QCOMPARE(task.ReadMoreRoomCard(), int16_t(KW_Done));
                rom = task.CardNumber();
                carries = task.CardType() != 0;
                end = task.EndTime();
            } else {
                TLock_Make card;
                QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
                rom = RomText(card);
                carries = card.FlagBit[0] != 0;
                end = FromEncoderDateTime(card.EndTime);
            }
            const QByteArray where = "run " + QByteArray::number(i) + ", card " + rom.toLatin1() + ", " + context;
            if (!carries) {
                ++blank;
                if (setup != QLatin1String("erase"))
                    QVERIFY2(recordsInForce(db, rom) == 0, where.constData());
                continue;
            }
            ++carrying;
            // A card carrying data needs at least one record in force. No open record on its
            // serial may end at a different time than the card, so a modification or extension cut
            // off midway cannot leave the record and the card disagreeing.
            QVERIFY2(recordsInForce(db, rom) > 0, where.constData());
            QVERIFY2(count(db,
                           QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 0 "
                                          "and endtime <> %1")
                               .arg(dm().dialect().dateParam()),
                           {rom, Dialect::dateValue(end)}) == 0,
                     (where + " ends " + end.toString(Qt::ISODate).toLatin1()).constData());
        }
        qInfo("%s: %d cards carry data, %d blank", context.constData(), carrying, blank);
    }

    // Two desks racing for the rooms' last cards: never more cards than the
    // room type allows, never two open stays for one room.
    void twoDesksRaceForOneRoom_data() { addCardTestEngines(); }
    // Ten rounds, each racing two desks' check-ins on a new room with a one- or two-card limit.
    // The asserts are that exactly the allowed number succeed and that all of them share one stay.
    void twoDesksRaceForOneRoom()
    {
        CARD_TEST_DB(db);
        db.home().copyLanguageFiles();
        TestHome desk2;
        // The program folder is pointed at the first desk's home before the second desk copies
        // language files and links its library.
        ProgramPaths::setProgramFolder(db.home().path());
        desk2.copyLanguageFiles();
        makeSecondDesk(db, desk2);
        SimulatedEncoder enc(db.home());
        const int oneCard = limitedRoomType(db, 1);
        const int twoCards = limitedRoomType(db, 2);
        const QStringList homes{db.home().path(), desk2.path()};

        for (int i = 0; i < 10; ++i) {
            const int room = 300 + i;
            // Odd rounds allow two cards and even rounds one. For example, round 3 gives room 303
            // the two-card type, so both check-ins must succeed.
            const int allowed = i % 2 ? 2 : 1;
            db.addRoom(room, 1, 1, 1, 0, {}, {}, allowed == 1 ? oneCard : twoCards);
            for (int d = 0; d < 2; ++d) {
                // Each desk gets its own new card placed on its own encoder, so both check-ins
                // have a blank card to write.
                keycard(homes[d], {QStringLiteral("new"), QStringLiteral("r%1").arg(i)});
                keycard(homes[d], {QStringLiteral("place"), QStringLiteral("r%1").arg(i)});
            }
            // Both processes are started before either is waited on, so the two check-ins overlap.
            std::unique_ptr<QProcess> a(startCtl(homes[0], {QStringLiteral("checkin"), QString::number(room)}));
            std::unique_ptr<QProcess> b(startCtl(homes[1], {QStringLiteral("checkin"), QString::number(room)}));
            QVERIFY(a->waitForFinished(60000));
            QVERIFY(b->waitForFinished(60000));
            const QString errors = QString::fromUtf8(a->readAllStandardError() + b->readAllStandardError());
            // Each successful exit adds 1, so the sum is 0, 1 or 2.
            const int succeeded = (a->exitCode() == 0) + (b->exitCode() == 0);
            QCOMPARE(succeeded, allowed);
            // When only one card is allowed, the refused desk must report the room card-limit
            // message formatted with this room's number.
            if (allowed == 1)
                QVERIFY2(errors.contains(
                             TxLanguage::FormatMessage(Language().GetValue(MsgRoomCardLimit), QString::number(room))),
                         qPrintable(errors));
            // Open card records must equal the allowed count, while the room has a single open
            // stay that both cards share.
            QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where room = ? and cardstatus = 0"),
                           {room}),
                     allowed);
            QCOMPARE(count(db, QStringLiteral("select count(*) from guestinrecord where room = ? and enoverride = 0"),
                           {room}),
                     1);
        }
        // Neither desk may leave an intent behind after all ten rounds.
        QCOMPARE(count(db, QStringLiteral("select count(*) from cardintent")), 0);
    }

    // One desk joins, extends or renews a stay while the other checks its
    // card out without the card: whichever comes first, no guest card stays
    // in force in a room without an open stay, and the check-out is never
    // undone.
    void twoDesksOnOneStay_data()
    {
        QTest::addColumn<int>("engine");
        // In every row the literal ROOM in the arguments is replaced with each round's room number
        // before the run.
        QTest::addColumn<QString>("setup");  // what lies on desk 1's encoder: "blank" or "the guest's card"
        QTest::addColumn<QStringList>("args");
        for (const auto &e : cardTestEngines()) {
            QTest::newRow(qPrintable(e.second + QStringLiteral(" further card")))
                << e.first << QStringLiteral("blank")
                << QStringList{QStringLiteral("checkin"), QStringLiteral("ROOM"), QStringLiteral("--yes")};
            QTest::newRow(qPrintable(e.second + QStringLiteral(" extension")))
                << e.first << QStringLiteral("guest")
                << QStringList{QStringLiteral("extend"), QStringLiteral("--days"), QStringLiteral("2")};
            QTest::newRow(qPrintable(e.second + QStringLiteral(" renewal")))
                << e.first << QStringLiteral("guest")
                << QStringList{QStringLiteral("renew"),      QStringLiteral("--types"),    QStringLiteral("guest"),
                               QStringLiteral("--before"),   QStringLiteral("2029-12-31"), QStringLiteral("--new"),
                               QStringLiteral("2030-01-01"), QStringLiteral("--yes")};
        }
    }
    // Eight rounds on rooms 400 to 407. Each round checks a guest in at desk 1, then runs desk 1's
    // path on that stay while desk 2 checks the guest's card out by serial without the card.
    void twoDesksOnOneStay()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, args);
        CARD_TEST_DB(db);
        db.home().copyLanguageFiles();
        TestHome desk2;
        ProgramPaths::setProgramFolder(db.home().path());
        desk2.copyLanguageFiles();
        makeSecondDesk(db, desk2);
        SimulatedEncoder enc(db.home());
        for (int i = 0; i < 8; ++i) {
            const int room = 400 + i;
            db.addRoom(room);
            // The guest's card, checked in at desk 1; its serial is what desk 2 checks out.
            keycard(db.home().path(), {QStringLiteral("new"), QStringLiteral("g%1").arg(i)});
            keycard(db.home().path(), {QStringLiteral("place"), QStringLiteral("g%1").arg(i)});
            std::unique_ptr<QProcess> in(
                startCtl(db.home().path(), {QStringLiteral("checkin"), QString::number(room)}));
            QVERIFY(in->waitForFinished(60000));
            QVERIFY2(in->exitCode() == 0, in->readAllStandardError().constData());
            // The guest card is still on desk 1's encoder, so reading it gives the serial desk 2
            // checks out.
            TLock_Make guest;
            QCOMPARE(Encoder::ReadCard(guest), int16_t(KW_Done));
            const QString rom = RomText(guest);
            // For a further card, a fresh blank card replaces the guest's card on desk 1's
            // encoder.
            if (setup == QLatin1String("blank")) {
                keycard(db.home().path(), {QStringLiteral("new"), QStringLiteral("f%1").arg(i)});
                keycard(db.home().path(), {QStringLiteral("place"), QStringLiteral("f%1").arg(i)});
            }
            QStringList deskArgs = args;
            deskArgs.replaceInStrings(QStringLiteral("ROOM"), QString::number(room));
            // Both processes start before either is waited on, so the two desks race.
            std::unique_ptr<QProcess> a(startCtl(db.home().path(), deskArgs));
            std::unique_ptr<QProcess> b(startCtl(
                desk2.path(), {QStringLiteral("checkout"), QStringLiteral("--no-card"), rom, QStringLiteral("--yes")}));
            QVERIFY(a->waitForFinished(60000));
            QVERIFY(b->waitForFinished(60000));
            const QByteArray output = a->readAllStandardError() + b->readAllStandardError();
            // Desk 2's check-out must succeed whichever desk comes first; desk 1's path may fail.
            QVERIFY2(b->exitCode() == 0, output.constData());
            const QByteArray where = "round " + QByteArray::number(i) + ": " + output;
            // The checked-out serial must have nothing in force, so a desk 1 extension or renewal
            // cannot revive it.
            QVERIFY2(recordsInForce(db, rom) == 0, where.constData());
            const int keys =
                count(db,
                      QStringLiteral("select count(*) from makecardrecord where room = ? and cardstatus = 0 "
                                     "and cardtype = 4"),
                      {room});
            const int stays = count(
                db, QStringLiteral("select count(*) from guestinrecord where room = ? and enoverride = 0"), {room});
            // With no open type-4 card the room must have no open stay, and with any such card
            // exactly one. So a card added by desk 1 after the check-out always comes with a stay
            // reopened for it.
            QVERIFY2(keys == 0 ? stays == 0 : stays == 1, where.constData());
        }
        QCOMPARE(count(db, QStringLiteral("select count(*) from cardintent")), 0);
    }

    // The database refuses the records and the debug folder cannot be made:
    // the card stays blank and nothing is recorded.
    void refusedRecordsLeaveTheCardBlank_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("table");
        for (const auto &e : cardTestEngines())
            for (const char *table : {"makecardrecord", "guestinrecord", "cardintent"})
                QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + QLatin1String(table)))
                    << e.first << QString::fromLatin1(table);
    }
    // Runs once per refused table per engine. A check-in with no usable debug folder must stop as
    // NotRecorded and show the database's error text, with the card blank and nothing recorded.
    void refusedRecordsLeaveTheCardBlank()
    {
        QFETCH(QString, table);
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        // A file where the debug folder belongs: no log line can be written.
        db.home().writeFile(QStringLiteral("Debug"), "not a folder");
        QString error;
        // The intent table must exist before a trigger can be created on it, for the cardintent
        // row.
        QVERIFY2(EnsureCardIntentTable(&error), qPrintable(error));
        // SQLite aborts the insert from the trigger itself. PostgreSQL needs a trigger function
        // raising the same text, then a row trigger calling it.
        if (db.engine() == CardTestDb::SQLite) {
            db.execDirect(QStringLiteral("create trigger refuse before insert on %1 "
                                         "begin select raise(abort, 'disk is full'); end")
                              .arg(table));
        } else {
            db.execDirect(QStringLiteral("create function refuse() returns trigger as $$ "
                                         "begin raise exception 'disk is full'; end $$ language plpgsql"));
            db.execDirect(QStringLiteral("create trigger refuse before insert on %1 "
                                         "for each row execute function refuse()")
                              .arg(table));
        }
        // The scripted prompt records every text shown, for as long as the scoped guard is alive.
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g"));
        TCheckInRequest r;
        r.Rooms[0] = 101;
        r.CheckIn = QDateTime(QDate(2024, 5, 1), QTime(14, 0));
        r.CheckOut = QDateTime(QDate(2024, 5, 3), QTime(12, 0));
        r.GuestName = QStringLiteral("Ann Lee");
        QCOMPARE(MakeCheckInCard(r).Status, CheckInStop::NotRecorded);
        QVERIFY2(prompt->shownTexts().last().contains(QStringLiteral("disk is full")),
                 qPrintable(prompt->shownTexts().last()));
        TLock_Make card;
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        // A zero first flag means the encoder holds a blank card.
        QCOMPARE(card.FlagBit[0], int16_t(0));
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord")), 0);
        QCOMPARE(count(db, QStringLiteral("select count(*) from guestinrecord")), 0);
        QCOMPARE(count(db, QStringLiteral("select count(*) from cardintent")), 0);
        // The room's state stays at zero, so no stay was recorded for it.
        QCOMPARE(count(db, QStringLiteral("select roomstate from roominfo where room = 101")), 0);
    }

    // The encoder refuses a card whose records were already committed: the
    // records go again, and the stay Override closed is open again.
    void refusedWriteTakesTheRecordsBack_data() { addCardTestEngines(); }
    // Prepares an existing open record and stay on room 401 and a check-in with Override that the
    // encoder then refuses. It asserts the new card's records are removed and the overridden stay
    // is open again.
    void refusedWriteTakesTheRecordsBack()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        // Lift data aimed at the lock's own sector: the encoder writes the
        // card, then refuses the lift block, so the card is erased again.
        db.addRoom(401);
        enc.setSetting(QStringLiteral("Config"), QStringLiteral("M1CommonDataSector"), QStringLiteral("1"));
        // This is a global setting; it is reset right after the call, before any check, so a
        // failing assertion cannot leave it set for later tests.
        LockSystemInfo.Lift = 1;
        // One open guest record on serial AA000001 with its open stay: the state Override would
        // close.
        db.exec(QStringLiteral("insert into makecardrecord (room, rom, cardtype, inputtime, starttime, endtime) values "
                               "(401, 'AA000001', 4, '2024-05-01 08:00:00', '2024-05-01 08:00:00', "
                               "'2024-05-03 13:00:00')"));
        db.openStay(401, QStringLiteral("AA000001"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g"));
        TCheckInRequest r;
        r.Rooms[0] = 401;
        r.Override = true;
        r.CheckIn = QDateTime(QDate(2024, 5, 1), QTime(14, 0));
        r.CheckOut = QDateTime(QDate(2024, 5, 3), QTime(12, 0));
        const TCheckInResult result = MakeCheckInCard(r);
        LockSystemInfo.Lift = 0;
        // Any status other than KW_Done counts as the refusal.
        QVERIFY(result.Status != KW_Done);
        TLock_Make card;
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        QCOMPARE(card.FlagBit[0], int16_t(0));
        // Only the pre-existing record remains open; the record written for the refused card is
        // gone.
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where cardstatus = 0")), 1);
        QCOMPARE(count(db, QStringLiteral("select count(*) from guestinrecord")), 1);
        // The single stay left is the original one, open again with no leave time, so the
        // override's closing of it was undone.
        QCOMPARE(
            count(db, QStringLiteral("select count(*) from guestinrecord where enoverride = 0 and rom = 'AA000001' "
                                     "and leavetime is null")),
            1);
        QCOMPARE(count(db, QStringLiteral("select roomstate from roominfo where room = 401")), 5);
        QCOMPARE(count(db, QStringLiteral("select count(*) from cardintent")), 0);
    }
};

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestCardSafety)
#include "tst_cardsafety.moc"
