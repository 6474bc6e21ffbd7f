// Times the report queries, the spreadsheet export and the printed list on a
// hotel of 5,000 rooms whose MakeCardRecord and GuestInRecord hold 1,000,000
// rows each, spread over two years (about 1,370 a day), each query beside the
// same statement in the sqlite3 shell.
#include "support/BenchSupport.h"

#include "cards/CardTypes.h"
#include "database/InitMDB_unit.h"
#include "reports/ExcelExport.h"
#include "reports/ReportQueries.h"
#include "reports/Statistics.h"
#include "reports/ui/PrintReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQueryModel>
#include <cstdio>
#include <functional>

namespace {

// Times report work on a large SQLite data set. fill() builds the data in one transaction from
// generated number series. query() and firstScreen() time the report builders, either reading the
// full table or opening a grid model plus a separate count, and set each median and p95 beside the
// time the sqlite3 shell takes for the same SQL with the bound values written in. Then come an
// xlsx export, with peak resident memory read from /proc, and a PDF print of one day's list. The
// offscreen platform lets QApplication run without a display.
constexpr int Rooms = 5000;
constexpr int Rows = 1000000;
// Card rows with i ≥ 1,000,000 − 25,000 are in force. Four in five of those 25,000 are guest
// cards, which gives 20,000 guest cards in force. Guest rows with i ≥ 980,000 are still in house.
constexpr int InForce = 20000;
// Holder names and guest codes repeat with period 50,000: row i uses i × 7919 % 50,000.
constexpr int Holders = 50000;
// One row every 63 seconds from 2023-01-01: two years for a million rows.
constexpr int Spacing = 63;
// The number of runs per query unless a caller asks for fewer.
constexpr int Samples = 20;
const QDate Day(2024, 3, 14);

// Builds an SQLite expression that adds the given seconds expression to the base time and formats
// the result as text. With "i * 63", row 2 lies 126 s after the base.
QString at(const QString &seconds)
{
    return QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', '2023-01-01 00:00:00', '+' || (%1) || ' seconds')")
        .arg(seconds);
}

// Card rows with i % 5 == 4 get type 2 + i % 3 × 3 (2, 5 or 8); all other rows get type 4. Every
// end time is the start time plus 172,800 s (two days). Each insert returns false as soon as it
// fails.
bool fill()
{
    const Dialect &d = dm().dialect();
    if (!bench::exec(QStringLiteral("BEGIN")))
        return false;
    // Rooms 10001..15000 of the four room types, in three buildings.
    if (!bench::exec(QStringLiteral("insert into roominfo (room, building, floor, district, roomtype) "
                                    "select 10001 + i, i % 3 + 1, i / 100 % 20 + 1, 1, i % 4 + 1 from %1")
                         .arg(bench::numbers(d, Rooms))))
        return false;
    // Four cards in five are guest cards; the last 20,000 guest cards are in force.
    if (!bench::exec(
            QStringLiteral("insert into makecardrecord (rom, room, building, floor, district, cardtype, makeuser, "
                           "holder, GuestCode, starttime, endtime, inputtime, cardstatus) "
                           "select %1, 10001 + i % %2, 1, 1, 1, case when i % 5 = 4 then 2 + i % 3 * 3 else 4 end, "
                           "'SYSTEM', 'guest ' || (i * 7919 % %3), 'P' || (i * 7919 % %3), %4, %5, %4, "
                           "case when i >= %6 then 0 else 1 end from %7")
                .arg(bench::hex8(d, QStringLiteral("i + 1")))
                .arg(Rooms)
                .arg(Holders)
                .arg(at(QStringLiteral("i * %1").arg(Spacing)), at(QStringLiteral("i * %1 + 172800").arg(Spacing)))
                .arg(Rows - InForce * 5 / 4)
                .arg(bench::numbers(d, Rows))))
        return false;
    // A guest row i shares rom and room with card row i, because both come from i + 1 and i %
    // 5,000. Rows still in house have no leave time and enoverride 0.
    if (!bench::exec(
            QStringLiteral("insert into guestinrecord (guestname, guestid, room, rom, guestintime, guestleaveTime, "
                           "leavetime, enoverride, inputuser, inputtime) "
                           "select 'guest ' || (i * 7919 % %1), 'P' || (i * 7919 % %1), 10001 + i % %2, %3, %4, %5, "
                           "case when i >= %6 then null else %5 end, case when i >= %6 then 0 else 1 end, 'SYSTEM', %4 "
                           "from %7")
                .arg(Holders)
                .arg(Rooms)
                .arg(bench::hex8(d, QStringLiteral("i + 1")))
                .arg(at(QStringLiteral("i * %1").arg(Spacing)), at(QStringLiteral("i * %1 + 172800").arg(Spacing)))
                .arg(Rows - InForce)
                .arg(bench::numbers(d, Rows))))
        return false;
    return bench::exec(QStringLiteral("COMMIT"));
}

// Runs work samples times in sequence and times each run in ms from the nanosecond clock.
bench::Figure time(int samples, const std::function<void()> &work)
{
    QVector<double> ms;
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.append(double(t.nsecsElapsed()) / 1e6);
    }
    return bench::figure(ms);
}

// The bound values of a report query written into its text for the shell.
QString shellText(const ReportQuery &q)
{
    // Values that are neither strings nor ints, such as dates, are passed as their text, so the
    // shell sees them as literals.
    QVariantList values;
    for (const QVariant &v : q.values)
        values << (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::Int ? v : QVariant(v.toString()));
    return bench::inlined(q.text(), values);
}

qint64 rows(const ReportQuery &q)
{
    ReportTable t;
    QString error;
    // On failure the error is printed, and the row count of whatever the table holds is still
    // returned.
    if (!ReadReportTable(dm().conn(), q, &t, &error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return t.rowCount();
}

void line(const char *name, qint64 count, const bench::Figure &f, double shell, double target)
{
    // The verdict uses p95, not the median; a shell time of -1 means the shell was not run.
    std::printf("%-44s %8lld rows  median %8.1f ms  p95 %8.1f ms  shell %8.1f ms  target < %.0f ms  %s\n", name, count,
                f.median, f.p95, shell, target, f.p95 < target ? "ok" : "OVER");
}

void query(const char *name, const ReportQuery &q, double target, int samples = Samples)
{
    qint64 n = 0;
    // n keeps the row count of the last run.
    const bench::Figure f = time(samples, [&] { n = rows(q); });
    line(name, n, f, bench::shellMs(shellText(q)), target);
}

// What a grid shows first: the query run and its first rows fetched (the
// model fetches 256 at a time as it scrolls); the count runs apart.
void firstScreen(const char *name, const ReportQuery &q, double target)
{
    int shown = 0;
    const bench::Figure f = time(5, [&] {
        QSqlQuery sql;
        QString error;
        ExecReportQuery(dm().conn(), q, &sql, &error);
        QSqlQueryModel model;
        model.setQuery(std::move(sql));
        shown = model.rowCount();
    });
    line(name, shown, f, -1, target);
    qint64 count = 0;
    QString error;
    const bench::Figure c = time(5, [&] { count = CountReportRows(dm().conn(), q, &error); });
    // The copy without its select list and ordering, prefixed with "select count(*) ", is the
    // count statement that goes to the shell.
    ReportQuery counted = q;
    counted.select.clear();
    counted.orderBy.clear();
    line("   its count, apart", count, c,
         bench::shellMs(shellText(counted).prepend(QStringLiteral("select count(*) "))), 5000);
}

// Peak resident memory (VmHWM) since the last reset, in MiB.
double peakMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}
void resetPeak()
{
    // Writing 5 to this Linux file resets the peak to the current resident size. If the write
    // fails, the peak still counts from process start.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

}  // namespace

int main(int argc, char **argv)
{
    // This must be set before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    // The app folder is found relative to this benchmark's own binary.
    bench::useProgramFolder(home, QCoreApplication::applicationDirPath() + QStringLiteral("/../../app"));
    auto prompt = std::make_shared<bench::SilentPrompt>();
    // The prompt is kept so that its last message can be printed at the end.
    ScopedPrompt scope(prompt);
    LockSystemInfo = ReadSystemInfo();
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }
    QElapsedTimer filling;
    filling.start();
    if (!fill())
        return 1;
    std::printf("sqlite: %d rooms, %d card rows, %d stays filled in %.1f s\n", Rooms, Rows, Rows,
                double(filling.elapsed()) / 1000);
    const Dialect &d = dm().dialect();

    const BuiltQuery day = MakeCardRecordQuery(d, {Day, Day, QString(), false});
    query("issued cards, one day", day.query, 100);
    // Filters by the title of the guest card type, taken from the database.
    const BuiltQuery dayGuests = MakeCardRecordQuery(d, {Day, Day, dm().GetCardTypeTitle(CardType::Guest), false});
    query("issued cards, one day, one type", dayGuests.query, 100);
    TGuestSearchFilter g;
    g.inFrom = g.inTo = Day;
    g.state = GuestState::All;
    query("guests, one day, all", GuestInRecordQuery(d, g).query, 100);
    g.state = GuestState::InHouse;
    g.name = QStringLiteral("guest 12");
    query("guests, one day, in house, a name", GuestInRecordQuery(d, g).query, 100);

    firstScreen("issued cards, a year: first screen",
                MakeCardRecordQuery(d, {QDate(2024, 1, 1), QDate(2024, 12, 31), {}, false}).query, 300);
    g = TGuestSearchFilter{};
    g.inFrom = QDate(2024, 1, 1);
    g.inTo = QDate(2024, 12, 31);
    g.state = GuestState::All;
    firstScreen("guests, a year: first screen", GuestInRecordQuery(d, g).query, 300);

    query("occupancy now, 5,000 rooms", OccupancyQuery(), 200);
    query("occupancy in a period (a month)", PeriodQuery(d, PeriodStatus::All, QDate(2024, 3, 1), QDate(2024, 3, 31)),
          200);
    // Ranking queries run only 5 times against a 1,000 ms target.
    query("regular guests ranking", HolderRankingQuery(QString()), 1000, 5);
    query("regular guests ranking, a name", HolderRankingQuery(QStringLiteral("guest 4711")), 1000, 5);

    // 100,000 rows (about 73 days of cards) to .xlsx, progress reported.
    {
        // About 73 days × 1,371 rows per day ≈ 100,000 rows.
        const ReportQuery q = MakeCardRecordQuery(d, {QDate(2024, 1, 1), QDate(2024, 3, 13), {}, false}).query;
        const QString file = home.filePath(QStringLiteral("cards.xlsx"));
        // The reset comes first, so before is the resident size right before the export.
        resetPeak();
        const double before = peakMiB();
        qint64 calls = 0;
        QElapsedTimer t;
        t.start();
        QueryRowReader reader(dm().conn(), q);
        reader.start();
        // The progress callback counts its calls and always returns true.
        const ExportResult r = WriteXlsx(file, q.columns, reader, [&](qint64, qint64) { return ++calls > 0; });
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // The verdict reads the peak again, so it covers the whole export.
        std::printf("%-44s %8lld rows  %8.1f ms  peak %.0f MiB (from %.0f)  %lld progress calls  %.1f MiB file  "
                    "target < 10000 ms, < 200 MiB  %s%s\n",
                    "xlsx export", r.rows, ms, peakMiB(), before, calls, double(QFileInfo(file).size()) / 1048576,
                    ms < 10000 && peakMiB() < 200 ? "ok" : "OVER",
                    r.ok ? "" : qPrintable(QStringLiteral(" FAILED ") + r.error));
    }
    // A printed list of 1,000 rows as PDF.
    {
        ReportTable t;
        QString error;
        ReadReportTable(dm().conn(), MakeCardRecordQuery(d, {Day, Day, {}, false}).query, &t, &error);
        // The list keeps at most 1,000 rows; one day holds about 1,371.
        t.rows.resize(qMin<qsizetype>(t.rows.size(), 1000));
        TPrint report;
        report.setPrintType(ptMakeCard);
        report.setRecordset(t);
        report.setHotelName(QStringLiteral("Bench Hotel"));
        const QString file = home.filePath(QStringLiteral("cards.pdf"));
        // Three runs, each writing over the same file.
        const bench::Figure f = time(3, [&] { report.PrintToPdf(file, &error); });
        line("PDF of the issued-card list", t.rowCount(), f, -1, 5000);
    }
    // Prints whatever message the silent prompt received last, if any.
    if (!prompt->last.isEmpty())
        std::printf("shown: %s\n", qPrintable(prompt->last));
    dm().CloseDatabase();
    return 0;
}
