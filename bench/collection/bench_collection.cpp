// The store path of the record collector and the day search:
//  1. --rows stored records (default 1,000,000) spread over a year of 200
//     locks, filled set-based;
//  2. --stores new records (default 100,000) stored through the duplicate
//     rule as the collector stores them, in batches of one transaction each
//     (target under 1 ms a record), then the same records again (all
//     duplicates, nothing stored);
//  3. a one-day search over the table (target under 100 ms).
//
//   bench_collection [--engine postgresql] [--rows N] [--stores N]

#include "support/BenchSupport.h"

#include "core/Dialect.h"
#include "database/InitMDB_unit.h"
#include "network/Collection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    home.setAutoRemove(qEnvironmentVariableIsEmpty("LOCKDESK_BENCH_KEEP"));
    ProgramPaths::setProgramFolder(home.path());
    Prompt::install(std::make_shared<NonInteractivePrompt>());
    const QString engine = bench::engineOf(argc, argv);
    const qint64 rows = bench::option(argc, argv, "--rows", 1000000);
    const qint64 stores = bench::option(argc, argv, "--stores", 100000);
    if (!bench::useEngine(engine))
        return 1;
    LockSystemInfo = ReadSystemInfo();
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }
    const Dialect &d = dm().dialect();
    const QString start = QStringLiteral("2025-01-01 00:00:00");
    // One record every 31 s from the start: a year holds a million.
    const QString time = d.engine() == Dialect::SQLite
                             ? QStringLiteral("datetime('%1', '+' || (n.i * 31) || ' seconds')").arg(start)
                             : QStringLiteral("timestamp '%1' + n.i * interval '31 seconds'").arg(start);
    QElapsedTimer t;
    t.start();
    if (!bench::exec(QStringLiteral("insert into brushcardlog (brushcardtime, Room, cardno, mac, dooradder, "
                                    "eventtype, cardtype, holder) select %1, 1000 + n.i % 200, %2, %3, 1, "
                                    "'Card opened', 'Guest', 'guest' from %4")
                         .arg(time, bench::hex8(d, QStringLiteral("n.i % 5000")),
                              bench::hex8(d, QStringLiteral("167772160 + n.i % 200")), bench::numbers(d, rows))))
        return 1;
    std::printf("%s: filled %lld records in %.1f s\n", qPrintable(engine), rows, double(t.elapsed()) / 1000);

    // New records in the same span (the 31-s grid plus 7 s: no stored time).
    QVector<TCollectedRecord> fresh;
    fresh.reserve(int(stores));
    const QDateTime first = QDateTime::fromString(start, Dialect::dateFormat());
    for (qint64 i = 0; i < stores; ++i) {
        TCollectedRecord r;
        r.BrushCardTime = first.addSecs(i * 31 * (rows / qMax<qint64>(stores, 1)) + 7).toString(Dialect::dateFormat());
        r.Room = int(1000 + i % 200);
        r.Mac = QStringLiteral("%1").arg(167772160 + i % 200, 8, 16, QLatin1Char('0')).toUpper();
        r.CardNumber = QStringLiteral("%1").arg(i % 5000, 8, 16, QLatin1Char('0')).toUpper();
        r.EventType = QStringLiteral("Card opened");
        r.CardType = QStringLiteral("Guest");
        r.Holder = QStringLiteral("guest");
        r.DoorNumber = 1;
        fresh.append(r);
    }
    for (int pass = 0; pass < 2; ++pass) {
        int stored = 0;
        t.restart();
        // As the collector stores one lock's records: in batches, each in
        // one transaction.
        CollectedRecordStore batch(dm().conn());
        for (const TCollectedRecord &r : std::as_const(fresh)) {
            bool isNew = false;
            QString error;
            if (!batch.store(r, &isNew, &error)) {
                std::fprintf(stderr, "store failed: %s\n", qPrintable(error));
                return 1;
            }
            stored += isNew ? 1 : 0;
        }
        if (QString error; !batch.finish(&error)) {
            std::fprintf(stderr, "commit failed: %s\n", qPrintable(error));
            return 1;
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        std::printf("%s: %s %lld records: %d stored, %.3f ms a record (target < 1 ms)\n", qPrintable(engine),
                    pass == 0 ? "stored" : "again", stores, stored, ms / double(stores));
    }

    QVector<TCollectedRecord> found;
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        t.restart();
        if (!SearchBrushCardLog(dm().conn(), QDate(2025, 6, 1), QDate(2025, 6, 1), {}, &found))
            return 1;
        best = qMin(best, double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("%s: one-day search: %lld rows in %.1f ms, best of 3 (target < 100 ms)\n", qPrintable(engine),
                qint64(found.size()), best);
    return 0;
}
