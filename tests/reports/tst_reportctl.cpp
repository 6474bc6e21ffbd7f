/*
 * Runs lockdeskctl as a child process against a filled test database on each engine and checks its
 * JSON output, its errors and exit codes, and the PDF and .xlsx files it writes. fill seeds two
 * rooms, three card records and one stay. ctl runs one command with a trimmed environment and
 * collects the exit code and both output streams. field pulls one column out of a JSON array
 * answer. The PDFs and workbooks are read back through the ReportTestTools helpers, which run
 * external programs on them.
 */
#include "../cards/CardTestDb.h"
#include "ReportTestTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// lockdeskctl's cards, guests, stat and export as a real process on both
// engines, without a display: text, JSON, .xlsx and PDF.
class TestReportCtl : public QObject
{
    Q_OBJECT

private:
    // code stays -1 when the process does not finish within the wait, and is -2 when it ends
    // abnormally, so neither can be mistaken for an exit code the tool chose.
    struct Run
    {
        int code = -1;
        QString out;
        QString err;
    };

    static Run ctl(const TestHome &home, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The home comes only from the --home argument passed below, not from the caller's
        // environment.
        env.remove(QStringLiteral("LOCKDESK_HOME"));
        // The tool paints its PDFs offscreen of its own accord.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // With both variables removed, the tool runs without a display.
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("LOCKDESK_PASSWORD"), QStringLiteral("8"));
        p.setProcessEnvironment(env);
        // stdin is the null device, so anything the tool reads from it hits end of file at once
        // instead of waiting on the test.
        p.setStandardInputFile(QProcess::nullDevice());
        // The binary is taken from LOCKDESK_APP_DIR; an empty variable leaves a path starting at
        // the root.
        p.start(qEnvironmentVariable("LOCKDESK_APP_DIR") + QStringLiteral("/lockdeskctl"),
                QStringList{QStringLiteral("--home"), home.path()} + args);
        Run r;
        if (!p.waitForFinished(120000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Parses stdout as a JSON array and takes one field from each object. Numbers go through
    // QString::number, so 1.0 comes out as "1". Output that is not an array gives an empty list,
    // and a missing field gives an empty string.
    static QStringList field(const Run &r, const QString &name)
    {
        QStringList out;
        for (const QJsonValue &v : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
            const QJsonValue x = v.toObject().value(name);
            out << (x.isDouble() ? QString::number(x.toDouble()) : x.toString());
        }
        return out;
    }

    static void fill(CardTestDb &db)
    {
        db.addRoom(101, 1, 1, 1, 0, {}, {}, 1);
        db.addRoom(102, 1, 1, 1, 0, {}, {}, 2);
        // Room type 1 gets the title Single and the short name SGL, the label the occupancy PDF
        // must show.
        db.exec(QStringLiteral("update roomtype set title = ?, logogram = ? where ID = ?"),
                {QStringLiteral("Single"), QStringLiteral("SGL"), 1});
        // The guest of 101 is checked in: the board shows the room occupied.
        db.exec(QStringLiteral("update roominfo set roomstate = 5 where room = 101"));
        // Three cards: 0A0B0C01, type 4 for O'Brien in 101, entered 2024-05-01 00:00:00; 0A0B0C02,
        // type 2 for Maid in 101, entered 2024-05-01 23:59:59 with no guest code; 0A0B0C03, type 4
        // for Ann in 102, entered 2024-05-02, with cardstatus 1.
        const QString sql = QStringLiteral(
            "insert into makecardrecord (room, rom, building, floor, district, cardtype, makeuser, starttime, "
            "endtime, holder, inputtime, cardstatus, GuestCode) values (?, ?, 1, 1, 1, ?, 'SYSTEM', ?, ?, ?, ?, ?, ?)");
        // t converts each literal through Dialect, so the same timestamps become the date value
        // that each engine expects.
        auto t = [](const char *s) {
            return Dialect::dateValue(QDateTime::fromString(QLatin1String(s), Dialect::dateFormat()));
        };
        db.exec(sql, {101, "0A0B0C01", 4, t("2024-05-01 12:00:00"), t("2024-05-03 12:00:00"), "O'Brien",
                      t("2024-05-01 00:00:00"), 0, "P-1"});
        db.exec(sql, {101, "0A0B0C02", 2, t("2024-05-01 12:00:00"), t("2025-05-01 12:00:00"), "Maid",
                      t("2024-05-01 23:59:59"), 0, ""});
        db.exec(sql, {102, "0A0B0C03", 4, t("2024-05-02 12:00:00"), t("2024-05-03 12:00:00"), "Ann",
                      t("2024-05-02 00:00:00"), 1, "P-2"});
        db.exec(
            QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, guestleaveTime, "
                           "inputuser, inputtime) values (?, ?, ?, ?, ?, 'SYSTEM', ?)"),
            {"O'Brien", 101, "0A0B0C01", t("2024-05-01 12:00:00"), t("2024-05-03 12:00:00"), t("2024-05-01 12:00:00")});
    }

private slots:
    void commands_data()
    {
        QTest::addColumn<int>("engine");
        for (const auto &[engine, tag] : cardTestEngines())
            QTest::newRow(qPrintable(tag)) << engine;
    }

    void commands()
    {
        CARD_TEST_DB(db);
        fill(db);
        const TestHome &home = db.home();

        // From and to 2024-05-01 returns both cards entered that day, including the one at
        // 23:59:59, so the end date covers the whole day.
        Run r = ctl(home, {"--json", "cards", "--from", "2024-05-01", "--to", "2024-05-01"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(field(r, "Rom"), (QStringList{"0A0B0C01", "0A0B0C02"}));
        // With --staff, only the Maid card 0A0B0C02 remains of the two days' three cards.
        r = ctl(home, {"--json", "cards", "--from", "2024-05-01", "--to", "2024-05-02", "--staff"});
        QCOMPARE(field(r, "Rom"), (QStringList{"0A0B0C02"}));

        // The lower-case filter o'b still finds O'Brien, with the apostrophe inside the search
        // text.
        r = ctl(home, {"--json", "guests", "--name", "o'b", "--in-from", "2024-05-01", "--in-to", "2024-05-01"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(field(r, "GuestName"), (QStringList{"O'Brien"}));
        // A range whose start lies after its end is refused with exit code 1 and a message on
        // stderr.
        r = ctl(home, {"guests", "--in-from", "2024-05-02", "--in-to", "2024-05-01"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("before the start date")), qPrintable(r.err));
        // Room 10a is refused with exit code 1.
        r = ctl(home, {"guests", "--room", "10a"});
        QCOMPARE(r.code, 1);

        // Every room type with rooms, 0 occupied where no guest card is in force.
        r = ctl(home, {"--json", "stat", "occupancy"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(field(r, "EngrossRoom"), (QStringList{"1", "0"}));
        r = ctl(home, {"--json", "stat", "period", "--from", "2024-05-01", "--to", "2024-05-02", "--status", "out"});
        // Period stat with status out for 05-01 to 05-02 yields four RoomTypeCount values, and
        // only the second is 1.
        QCOMPARE(field(r, "RoomTypeCount"), (QStringList{"0", "1", "0", "0"}));
        r = ctl(home, {"--json", "stat", "ranking"});
        // The ranking lists Ann before O'Brien.
        QCOMPARE(field(r, "holder"), (QStringList{"Ann", "O'Brien"}));

        const QString cardsPdf = home.file(QStringLiteral("cards.pdf"));
        r = ctl(home, {"cards", "--from", "2024-05-01", "--to", "2024-05-02", "--pdf", cardsPdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QString text = pdfText(cardsPdf);
        QVERIFY2(text.contains(QStringLiteral("Card issue record")) && text.contains(QStringLiteral("O'Brien")),
                 qPrintable(text));
        const QString guestsPdf = home.file(QStringLiteral("guests.pdf"));
        r = ctl(home, {"guests", "--in-from", "2024-05-01", "--in-to", "2024-05-01", "--pdf", guestsPdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(pdfText(guestsPdf).contains(QStringLiteral("Guest Search")));
        const QString chartPdf = home.file(QStringLiteral("occupancy.pdf"));
        r = ctl(home, {"stat", "occupancy", "--pdf", chartPdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        text = pdfText(chartPdf);
        QVERIFY2(text.contains(QStringLiteral("Room occupancy")) && text.contains(QStringLiteral("SGL")),
                 qPrintable(text));
        // Landscape A4.
        const QStringList size = pdfInfo(chartPdf, QStringLiteral("Page size")).split(QLatin1Char(' '));
        // pdfinfo prints the size as width, "x", height, for example "842 x 595 pts", so the first
        // number must exceed the third.
        QVERIFY(size.size() >= 3 && size[0].toDouble() > size[2].toDouble());
        const QString rankingPdf = home.file(QStringLiteral("ranking.pdf"));
        r = ctl(home, {"stat", "ranking", "--pdf", rankingPdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(pdfText(rankingPdf).contains(QStringLiteral("P-2")));

        const QString xlsx = home.file(QStringLiteral("cards.xlsx"));
        r = ctl(home, {"cards", "--from", "2024-05-01", "--to", "2024-05-02", "--xlsx", xlsx});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        int rows = 0;
        const QHash<QString, XlsxCell> cells = xlsxCells(xlsx, &rows);
        // Four rows: the titles in row 1, starting with C_Title in A1, then the three cards
        // entered on 05-01 and 05-02.
        QCOMPARE(rows, 4);
        QCOMPARE(cells.value("A1").value, QStringLiteral("C_Title"));
        QCOMPARE(cells.value("G2").type, QString());  // InputTime, a date cell
        // A date is written as a number cell with no t attribute, and a style index that gives its
        // date format.
        QVERIFY(!cells.value("G2").style.isEmpty());

        const QString guests = home.file(QStringLiteral("guests.xlsx"));
        r = ctl(home, {"export", "guests", guests});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Only the row count matters here: the titles plus the single stay give 2.
        xlsxCells(guests, &rows);
        QCOMPARE(rows, 2);
        // A path inside a folder that does not exist makes the export fail with code 1 and an
        // error starting with EXCEL ERROR.
        r = ctl(home, {"export", "rooms", home.file(QStringLiteral("no/such/folder/rooms.xlsx"))});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral("EXCEL ERROR")), qPrintable(r.err));
    }
};

QTEST_MAIN(TestReportCtl)
#include "tst_reportctl.moc"
