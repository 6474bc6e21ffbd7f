/*
 * Runs the lockdeskctl program as a separate process against a program folder of the test's own,
 * and checks its exit code, its standard error text and its JSON or text output. Each test builds
 * a Home and then calls ctl for each command, which passes that folder with --home. Some tests
 * open the configured database directly, under the connection name "ctl-test", to insert rows or
 * change a group between runs. Each such connection sits in its own block, so it is closed before
 * the next run starts. In the assertions, exit code 0 is success, 1 is a refused command and 2 is
 * a command line that is not accepted.
 */
#include "../cards/SimulatedEncoder.h"
#include "../masterdata/MasterDataTestDb.h"

#include "core/MessagePositions.h"

#include "core/Permissions.h"
#include "shell/Logon.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QtTest>

// lockdeskctl as a real process on a program folder of the test's own.
class TestLockdeskctl : public QObject
{
    Q_OBJECT

private:
    struct Run
    {
        // Stays -1 when the process does not finish within ctl's wait, and becomes -2 when it ends
        // abnormally instead of exiting.
        int code = -1;
        QString out;
        QString err;
    };

    // A program folder with the language files and, for PostgreSQL, the
    // server's settings; no database yet.
    struct Home
    {
        TestHome home;
        explicit Home(const QString &engine)
        {
            home.copyLanguageFiles();
            // The test process uses the same language that the ini line below gives lockdeskctl,
            // so texts fetched here with Language() can be compared word for word with the
            // program's standard error.
            Language().Reset();
            Language().SetLanguageID(1033);
            IniFile ini(ProgramPaths::iniFile(), true);
            ini.writeString(IniSection::SystemInfo, QStringLiteral("LanguageID"), QStringLiteral("1033"));
            if (engine == QLatin1String("postgresql")) {
                usePgTestServer();
            }
        }
    };

    // The default password "8" is put into LOCKDESK_PASSWORD. A null QString() removes that
    // variable, so the run has no password at all. An empty but non-null string would still be
    // inserted.
    static Run ctl(const TestHome &home, const QStringList &args, const QString &password = QStringLiteral("8"))
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing this variable leaves the --home argument as the only thing that names the
        // program folder.
        env.remove(QStringLiteral("LOCKDESK_HOME"));
        if (password.isNull())
            env.remove(QStringLiteral("LOCKDESK_PASSWORD"));
        else
            env.insert(QStringLiteral("LOCKDESK_PASSWORD"), password);
        p.setProcessEnvironment(env);
        // Standard input reads from the null device, so any prompt for input gets end-of-file at
        // once instead of blocking the test.
        p.setStandardInputFile(QProcess::nullDevice());
        // The binary is found through LOCKDESK_APP_DIR, and "--home <folder>" always comes before
        // the test's own arguments.
        p.start(qEnvironmentVariable("LOCKDESK_APP_DIR") + QStringLiteral("/lockdeskctl"),
                QStringList{QStringLiteral("--home"), home.path()} + args);
        Run r;
        // Waits up to 120000 ms, two minutes. On a timeout it returns the default Run, with code
        // -1 and empty output.
        if (!p.waitForFinished(120000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // The parse error is not looked at: output that is not a JSON array gives an empty array,
    // which the size checks then see as zero rows.
    static QJsonArray jsonRows(const Run &r)
    {
        QJsonParseError e{};
        const QJsonDocument d = QJsonDocument::fromJson(r.out.toUtf8(), &e);
        return d.array();
    }

private slots:
    void demo_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    // The demo fills the database it creates without asking anyone, and
    // refuses a database that has rooms.
    void demo()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        Home h(engine);
        // The first demo runs without a password and still succeeds, because the database is new
        // and empty.
        Run r = ctl(h.home, {QStringLiteral("demo")}, QString());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = ctl(h.home, {QStringLiteral("--json"), QStringLiteral("room"), QStringLiteral("list")});
        QCOMPARE(r.code, 0);
        const QJsonArray rooms = jsonRows(r);
        // The demo hotel has 60 rooms, numbered 1101 to 3405 in the listing order, and the first
        // one has address 192.168.1.101.
        QCOMPARE(rooms.size(), 60);
        QCOMPARE(rooms.first().toObject().value(QStringLiteral("Room")).toInt(), 1101);
        QCOMPARE(rooms.first().toObject().value(QStringLiteral("ipadder")).toString(), QStringLiteral("192.168.1.101"));
        QCOMPARE(rooms.last().toObject().value(QStringLiteral("Room")).toInt(), 3405);

        // This time the default password is used, so the logon passes, and the refusal comes from
        // the rooms that are already there.
        r = ctl(h.home, {QStringLiteral("demo")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QLatin1String("rooms already")));
        // The second call needed a logon: without a password it is refused before anything else.
        r = ctl(h.home, {QStringLiteral("demo")}, QString());
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), Language().GetValue(LogonMsg::WrongLogon));
    }

    void cardLookups_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    // Issued cards, one serial's history and a room with its stay and cards.
    void cardLookups()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        Home h(engine);
        // The demo fills the database so that room 1101 exists before card and stay rows are added
        // for it below.
        QCOMPARE(ctl(h.home, {QStringLiteral("demo")}).code, 0);
        {
            DbConnection::ScopedConnection c(QStringLiteral("ctl-test"));
            QString error;
            QVERIFY(DbConnection::openConfigured(c.name(), ReadClientConfig(), &error));
            const QDateTime in(QDate(2026, 12, 1), QTime(14, 0));
            const QDateTime out(QDate(2026, 12, 3), QTime(12, 0));
            QSqlQuery q(c.db());
            // Each of the three date columns takes the dialect's own date placeholder through %1,
            // so the same statement text works on SQLite and PostgreSQL.
            q.prepare(QStringLiteral("insert into makecardrecord (room, rom, cardtype, holder, starttime, endtime, "
                                     "inputtime, cardstatus, makeuser) values (?, ?, ?, ?, %1, %1, %1, ?, ?)")
                          .arg(Dialect::forConnType(ReadClientConfig().ConnType)->dateParam()));
            // Two cards for the same serial: status 1, issued five days before the stay, and
            // status 0, issued at check-in. The one prepared statement is bound again on each
            // pass.
            for (const auto &[status, when] : {std::pair(1, in.addDays(-5)), std::pair(0, in)}) {
                for (const QVariant &v : QVariantList{1101, QStringLiteral("4D3C2B1A"), 4, QStringLiteral("Li Lei"),
                                                      Dialect::dateValue(when), Dialect::dateValue(out),
                                                      Dialect::dateValue(when), status, QStringLiteral("SYSTEM")})
                    q.addBindValue(v);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            q.prepare(QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, guestleaveTime, "
                                     "inputtime, enoverride) values (?, ?, ?, %1, %1, %1, 0)")
                          .arg(Dialect::forConnType(ReadClientConfig().ConnType)->dateParam()));
            for (const QVariant &v :
                 QVariantList{QStringLiteral("Li Lei"), 1101, QStringLiteral("4D3C2B1A"), Dialect::dateValue(in),
                              Dialect::dateValue(out), Dialect::dateValue(in)})
                q.addBindValue(v);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // Without --all only one of the two rows for the serial is listed; with --all both of them
        // are.
        Run r = ctl(h.home, {QStringLiteral("--json"), QStringLiteral("cards")});
        QCOMPARE(jsonRows(r).size(), 1);
        r = ctl(h.home, {QStringLiteral("--json"), QStringLiteral("cards"), QStringLiteral("--all")});
        QCOMPARE(jsonRows(r).size(), 2);
        // The serial is given in lower case and still finds the upper-case rows, the newest first.
        r = ctl(h.home, {QStringLiteral("--json"), QStringLiteral("card"), QStringLiteral("4d3c2b1a")});
        const QJsonArray history = jsonRows(r);
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0].toObject().value(QStringLiteral("cardstatus")).toInt(), 0);  // newest first
        QCOMPARE(history[0].toObject().value(QStringLiteral("starttime")).toString(),
                 QStringLiteral("2026-12-01 14:00:00"));
        r = ctl(h.home,
                {QStringLiteral("--json"), QStringLiteral("room"), QStringLiteral("show"), QStringLiteral("1101")});
        const QJsonObject shown = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(shown.value(QStringLiteral("stays")).toArray().size(), 1);
        QCOMPARE(
            shown.value(QStringLiteral("stays")).toArray()[0].toObject().value(QStringLiteral("guestname")).toString(),
            QStringLiteral("Li Lei"));
        QCOMPARE(shown.value(QStringLiteral("cards")).toArray().size(), 1);
        // A serial with no rows makes the card command exit with 1.
        r = ctl(h.home, {QStringLiteral("card"), QStringLiteral("FFFFFFFF")});
        QCOMPARE(r.code, 1);
        // The aligned text names the holder under its column.
        r = ctl(h.home, {QStringLiteral("cards")});
        // Exactly two lines come out, the header and one card, and the holder's name starts in the
        // same column as the word "holder".
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1].indexOf(QLatin1String("Li Lei")), lines[0].indexOf(QLatin1String("holder")));
    }

    void importAllOrNothing_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void importAllOrNothing()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        Home h(engine);
        QCOMPARE(ctl(h.home, {QStringLiteral("create-db")}).code, 0);
        h.home.writeFile(QStringLiteral("rooms.csv"),
                         "room,name,floor,locktype,ip,mac,doordelaytime,hostilitybrushcard\n"
                         "101,\"Suite \"\"Rose\"\"; 1\",1,0,,,,\n"
                         "102,102,1,1,192.168.1.300,0A0B0102,5,10\n"
                         "103,103,1,0,,,,\n"
                         "104,104,-2x,0,,,,\n");
        Run r =
            ctl(h.home, {QStringLiteral("room"), QStringLiteral("import"), h.home.file(QStringLiteral("rooms.csv"))});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("rooms.csv:3: ") + Language().GetValue(16)), qPrintable(r.err));
        QVERIFY2(r.err.contains(QLatin1String("rooms.csv:5: floor")), qPrintable(r.err));
        QVERIFY(!r.err.contains(QLatin1String(":2:")) && !r.err.contains(QLatin1String(":4:")));
        r = ctl(h.home, {QStringLiteral("--json"), QStringLiteral("room"), QStringLiteral("list")});
        QCOMPARE(jsonRows(r).size(), 0);

        // The same file without its bad lines imports in full.
        h.home.writeFile(QStringLiteral("rooms.csv"),
                         "room,name,floor,locktype,ip,mac,doordelaytime,hostilitybrushcard\n"
                         "101,\"Suite \"\"Rose\"\"; 1\",1,0,,,,\n"
                         "102,102,1,1,192.168.1.30,0A0B0102,5,10\n"
                         "103,103,1,0,,,,\n");
        r = ctl(h.home, {QStringLiteral("room"), QStringLiteral("import"), h.home.file(QStringLiteral("rooms.csv"))});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = ctl(h.home,
                {QStringLiteral("--json"), QStringLiteral("room"), QStringLiteral("show"), QStringLiteral("101")});
        QCOMPARE(r.code, 0);
        const QJsonObject shown = QJsonDocument::fromJson(r.out.toUtf8()).object();
        // A quoted field with doubled quotes and a semicolon comes back exactly as the text
        // between the quotes.
        QCOMPARE(shown.value(QStringLiteral("room")).toObject().value(QStringLiteral("room_str")).toString(),
                 QStringLiteral("Suite \"Rose\"; 1"));
        QVERIFY(shown.value(QStringLiteral("cards")).isArray());
    }

    // The operator's permission group applies: a group without the room
    // column may not add rooms; with it, it may.
    void permissions()
    {
        // This test runs on SQLite only.
        Home h(QStringLiteral("sqlite"));
        QCOMPARE(ctl(h.home, {QStringLiteral("create-db")}).code, 0);
        {
            DbConnection::ScopedConnection c(QStringLiteral("ctl-test"));
            QString error;
            QVERIFY(DbConnection::openConfigured(c.name(), ReadClientConfig(), &error));
            const int group = InsertGroup(c.db(), QStringLiteral("Front desk"), QString(), &error);
            QVERIFY2(group > 1, qPrintable(error));
            TOperatorRow op;
            op.ID = QStringLiteral("clerk");
            op.Staffer = QStringLiteral("Clerk");
            op.GroupID = group;
            // The password holds a quote and SQL comment characters, and the logon below has to
            // accept it exactly.
            QVERIFY2(InsertOperator(c.db(), op, QStringLiteral("s3cret'--"), &error), qPrintable(error));
        }
        // The file ends with a line break. The logon that succeeds after the grant shows that this
        // break is not read as part of the password.
        h.home.writeFile(QStringLiteral("pw"), "s3cret'--\n");
        const QStringList asClerk{QStringLiteral("--user"), QStringLiteral("clerk"), QStringLiteral("--password-file"),
                                  h.home.file(QStringLiteral("pw"))};
        const QStringList addRoom{QStringLiteral("room"), QStringLiteral("add"), QStringLiteral("101")};
        // The password comes only from the file, because LOCKDESK_PASSWORD is removed for this
        // run.
        Run r = ctl(h.home, asClerk + addRoom, QString());
        QCOMPARE(r.code, 1);
        // The refusal names both the operator and the permission column it lacks.
        QVERIFY2(r.err.contains(QLatin1String("clerk has no permission")) && r.err.contains(QLatin1String("roominfo")),
                 qPrintable(r.err));

        {
            DbConnection::ScopedConnection c(QStringLiteral("ctl-test"));
            QString error;
            QVERIFY(DbConnection::openConfigured(c.name(), ReadClientConfig(), &error));
            QSqlQuery q(c.db());
            // Giving the group the roominfo column is all that changes before the same command is
            // run again.
            QVERIFY(q.exec(QStringLiteral("update groups set roominfo=1 where groupname='Front desk'")));
        }
        r = ctl(h.home, asClerk + addRoom, QString());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // A wrong password is message 5; the command line never takes one.
        r = ctl(h.home, QStringList{QStringLiteral("--user"), QStringLiteral("clerk")} + addRoom,
                QStringLiteral("nope"));
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), Language().GetValue(LogonMsg::WrongLogon));
        // A password given on the command line makes the run exit with code 2.
        r = ctl(h.home, QStringList{QStringLiteral("--password"), QStringLiteral("x")} + addRoom);
        QCOMPARE(r.code, 2);
    }

    // A card holds a room in a signed 16-bit word: the room commands take
    // 32767 and refuse 32768 with the reason, whichever way it comes in.
    void roomsACardCanCarry_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void roomsACardCanCarry()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        Home h(engine);
        QCOMPARE(ctl(h.home, {QStringLiteral("create-db")}).code, 0);
        // The same formatted message is expected from every path that takes a room in below.
        const QString refusal =
            TxLanguage::FormatMessage(Language().GetValue(MsgRoomNotOnCard), QStringLiteral("32768"));
        const QString room = QStringLiteral("room");

        Run r = ctl(h.home, {room, QStringLiteral("add"), QStringLiteral("32767")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = ctl(h.home, {room, QStringLiteral("add"), QStringLiteral("32768")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), refusal);
        r = ctl(h.home, {room, QStringLiteral("add"), QStringLiteral("100")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = ctl(h.home, {room, QStringLiteral("change"), QStringLiteral("100"), QStringLiteral("--number"),
                         QStringLiteral("32768")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), refusal);
        // Auto-numbering after 32767 would need 32768, so it is refused with that number in the
        // message.
        r = ctl(h.home, {room, QStringLiteral("auto")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), refusal);
        h.home.writeFile(QStringLiteral("rooms.csv"), "room,name\n200,A\n32768,B\n");
        r = ctl(h.home, {room, QStringLiteral("import"), h.home.file(QStringLiteral("rooms.csv"))});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("rooms.csv:3: ") + refusal), qPrintable(r.err));

        r = ctl(h.home, {QStringLiteral("--json"), room, QStringLiteral("list")});
        const QJsonArray rows = jsonRows(r);
        // Only 100 and 32767 remain, listed in ascending order: neither the renumbering nor the
        // import left anything behind.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toObject().value(QStringLiteral("Room")).toInt(), 100);
        QCOMPARE(rows[1].toObject().value(QStringLiteral("Room")).toInt(), 32767);
    }

    // checkin holds the operator to the rooms of their permission group, as
    // the check-in window does.
    void checkinHoldsTheOperatorsRooms_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void checkinHoldsTheOperatorsRooms()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        Home h(engine);
        // The simulated encoder is the card that the check-in writes and that cardType reads back.
        SimulatedEncoder enc(h.home);
        QCOMPARE(ctl(h.home, {QStringLiteral("create-db")}).code, 0);
        for (const QString &number : {QStringLiteral("101"), QStringLiteral("102")})
            QCOMPARE(ctl(h.home, {QStringLiteral("room"), QStringLiteral("add"), number}).code, 0);
        {
            DbConnection::ScopedConnection c(QStringLiteral("ctl-test"));
            QString error;
            QVERIFY(DbConnection::openConfigured(c.name(), ReadClientConfig(), &error));
            const int group = InsertGroup(c.db(), QStringLiteral("Front desk"), QString(), &error);
            QVERIFY2(group > 1, qPrintable(error));
            TOperatorRow op;
            op.ID = QStringLiteral("clerk");
            op.Staffer = QStringLiteral("Clerk");
            op.GroupID = group;
            QVERIFY2(InsertOperator(c.db(), op, QStringLiteral("pw"), &error), qPrintable(error));
            QSqlQuery q(c.db());
            // The group may check guests in, but the OperatorRoomLimit row just below allows it
            // only room 101.
            QVERIFY(q.prepare(QStringLiteral("update groups set checkin=? where ID=?")));
            q.addBindValue(true);
            q.addBindValue(group);
            QVERIFY(q.exec());
            QVERIFY(q.prepare(QStringLiteral("insert into OperatorRoomLimit (GroupID, room) values (?, ?)")));
            q.addBindValue(group);
            q.addBindValue(101);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        h.home.writeFile(QStringLiteral("pw"), "pw\n");
        const QStringList asClerk{QStringLiteral("--user"), QStringLiteral("clerk"), QStringLiteral("--password-file"),
                                  h.home.file(QStringLiteral("pw"))};
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));
        // Reads the card on the encoder and returns its first flag word, which is 0 until a card
        // is written.
        auto cardType = [] {
            TLock_Make m;
            Encoder::ReadCard(m);
            return m.FlagBit[0];
        };

        // Room 102 alone, and 101 together with 102, are both refused as a whole: the card stays
        // unwritten after each try.
        for (const QStringList &rooms :
             {QStringList{QStringLiteral("102")}, QStringList{QStringLiteral("101"), QStringLiteral("102")}}) {
            const Run r = ctl(
                h.home, asClerk + QStringList{QStringLiteral("checkin")} + rooms + QStringList{QStringLiteral("--yes")},
                QString());
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(Language().GetValue(MsgNoRoomPermission)), qPrintable(r.err));
            QCOMPARE(cardType(), int16_t(0));
        }
        const Run r = ctl(
            h.home, asClerk + QStringList{QStringLiteral("checkin"), QStringLiteral("101"), QStringLiteral("--yes")},
            QString());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // With room 101 alone the check-in goes through, and the card now carries the guest type.
        QCOMPARE(cardType(), int16_t(CardType::Guest));
    }

    void jsonAndUsage()
    {
        Home h(QStringLiteral("sqlite"));
        QCOMPARE(ctl(h.home, {QStringLiteral("create-db")}).code, 0);
        // --json is also accepted after the subcommand, not only before it.
        Run r = ctl(h.home, {QStringLiteral("roomtype"), QStringLiteral("list"), QStringLiteral("--json")});
        QCOMPARE(r.code, 0);
        const QJsonArray types = jsonRows(r);
        QCOMPARE(types.size(), 4);
        // The new database named the default types from the language file.
        QCOMPARE(types[0].toObject().value(QStringLiteral("logogram")).toString(),
                 Language().GetSortRoomType().value(0));
        QCOMPARE(types[0].toObject().value(QStringLiteral("Limit")).toBool(), true);

        // A room type without a logogram is refused with message 12, the same refusal that
        // SaveRoomType gives.
        r = ctl(h.home,
                {QStringLiteral("roomtype"), QStringLiteral("add"), QStringLiteral("--title"), QStringLiteral("Loft")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), Language().GetValue(12));
        // Building 2 already exists in a new database, so the add is refused with message 147.
        r = ctl(h.home, {QStringLiteral("building"), QStringLiteral("add"), QStringLiteral("2"),
                         QStringLiteral("--name"), QStringLiteral("B")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), Language().GetValue(147));

        // An unknown subcommand, a floor too large for an int and an unknown option each end with
        // exit code 2.
        for (const QStringList &bad : {QStringList{QStringLiteral("room"), QStringLiteral("frobnicate")},
                                       QStringList{QStringLiteral("room"), QStringLiteral("add"), QStringLiteral("1"),
                                                   QStringLiteral("--floor"), QStringLiteral("99999999999")},
                                       QStringList{QStringLiteral("--colour"), QStringLiteral("room")}})
            QCOMPARE(ctl(h.home, bad).code, 2);
    }
};

QTEST_GUILESS_MAIN(TestLockdeskctl)
#include "tst_lockdeskctl.moc"
