// The device command thread, the event log, the pending window and the
// online poller at hotel scale, against a real dorvask on a free loopback
// port:
//  1. a 1040 batch to 500 locks: entries per second with every progress
//     message delivered (target 500/s), and the main thread's CPU while it
//     waits in doIt (target under 5 %);
//  2. lock events stored per second through the duplicate check, and the
//     rows found afterwards (target 2,000/s, none lost);
//  3. the pending window filled with 10,000 rows (target under 500 ms);
//  4. one poll cycle over --rooms locks (default 200) of which half are
//     offline: its length against rooms x 50 ms (the design's pace).
//
//   bench_devicecommands [--engine postgresql] [--rooms N]

#include "network/LockEventLog.h"
#include "network/PendingCards.h"
#include "network/RmtClient.h"
#include "network/ui/unt_waitmakecard.h"
#include "network/unt_checkcontrolonline.h"
#include "network/unt_controls.h"
#include "support/BenchSupport.h"

#include "database/InitMDB_unit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <sys/resource.h>

namespace {

// Locks in the timed batch; they use device indices after the poller's rooms.
constexpr int BatchLocks = 500;
constexpr int Events = 10000;
constexpr int PendingRows = 10000;
const QString Token = QStringLiteral("bench-token-0123456789abcdef0123456789abcdef");

// "0A0C" plus four zero-padded upper-case hex digits; i = 10 gives "0A0C000A".
QString macOf(int i)
{
    return QStringLiteral("0A0C%1").arg(i, 4, 16, QLatin1Char('0')).toUpper();
}
QString ipOf(int i)
{
    return QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

// User plus system CPU time of the calling thread from getrusage, in milliseconds: 1 s of user
// time and 250,000 µs of system time give 1,250 ms.
double threadCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

}  // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so the pending window can be shown with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    bench::useProgramFolder(home, QStringLiteral(LOCKDESK_APP_DIR));
    const QString engine = bench::engineOf(argc, argv);
    if (!bench::useEngine(engine))
        return 1;
    const int rooms = int(bench::option(argc, argv, "--rooms", 200));
    auto prompt = std::make_shared<bench::SilentPrompt>();
    Prompt::install(prompt);
    LockSystemInfo = ReadSystemInfo();
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }

    // The device list: the batch's locks and the poller's.
    // The poller's locks first (every second one offline), then the batch's.
    const int devices = rooms + BatchLocks;
    // A device is offline only when its index is below rooms and odd. With 200 rooms, indices 1,
    // 3, …, 199 are offline, and the 500 batch locks from index 200 on are all online.
    if (!bench::writeDeviceList(home, devices, macOf, ipOf, [rooms](int i) { return i < rooms && i % 2; }))
        return 1;
    QProcess server;
    const quint16 port = bench::startDeviceServer(server, home, QStringLiteral(LOCKDESK_APP_DIR), Token);
    if (!port)
        return 1;
    std::printf("engine %s, dorvask on port %u, %d devices\n", qPrintable(engine), port, devices);

    // 1. The batch.
    {
        TOperateSettings s;
        s.ServerAddress = QStringLiteral("127.0.0.1");
        s.ServerPort = port;
        s.Token = Token;
        s.Database = dm().Config();
        TOperateControl control(s);
        control.start();
        int progress = 0;
        // Counts every progress message delivered during doIt; the count is printed with the batch
        // result.
        control.setProgressListener([&progress](const TOperateProgress &) { ++progress; });
        TTCPIPLockInfos list;
        // Batch entries use indices rooms to rooms + 499, matching the online devices written
        // after the poller's.
        for (int i = rooms; i < rooms + BatchLocks; ++i) {
            TNetworkLockInfo e;
            e.DeviceType = 1;
            e.Room = 5000 + i;
            e.Mac = macOf(i);
            e.IpAdder = ipOf(i);
            e.CardNumber = QString::number(100000 + i);
            e.CardType = 4;
            e.UserCardType = 4;
            e.DoorNumber = 1;
            e.BegDateTime = QDateTime::currentDateTime();
            e.EndDateTime = QDateTime::currentDateTime().addDays(2);
            list << e;
        }
        // CPU time is sampled on the main thread around doIt. The percentage is that CPU time
        // divided by the wall time, e.g. 12 ms over 1,000 ms is 1.2 %.
        const double cpu0 = threadCpuMs();
        QElapsedTimer t;
        t.start();
        const int r = control.doIt(LockControlMessage::AdderUser, list, TOperateControl::NoTimeout, true);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs() - cpu0;
        std::printf("1040 batch: %d locks in %.0f ms = %.0f entries/s (result %d, %d progress messages); "
                    "main thread CPU while waiting %.1f ms = %.1f %%\n",
                    BatchLocks, ms, BatchLocks * 1000.0 / ms, r, progress, cpu, 100.0 * cpu / ms);

        // A wait that lasts: ten offline locks, each tried twice 100 ms apart.
        TTCPIPLockInfos slow;
        // Odd indices below the smaller of rooms and 20 (1, 3, …, 19, ten entries when rooms is at
        // least 20) are offline devices. Each entry copies the first batch entry with its MAC and
        // IP replaced.
        for (int i = 1; i < qMin(rooms, 20); i += 2) {
            TNetworkLockInfo e = list.first();
            e.Mac = macOf(i);
            e.IpAdder = ipOf(i);
            slow << e;
        }
        const double idle0 = threadCpuMs();
        QElapsedTimer w;
        w.start();
        // The result is ignored; only the wall time and the main thread's CPU during the wait are
        // reported.
        control.doIt(LockControlMessage::AdderUser, slow, TOperateControl::NoTimeout, true);
        const double waitMs = double(w.nsecsElapsed()) / 1e6;
        const double idleCpu = threadCpuMs() - idle0;
        std::printf("waiting in doIt for %lld offline locks: %.0f ms, main thread CPU %.1f ms = %.2f %%\n",
                    qint64(slow.size()), waitMs, idleCpu, 100.0 * idleCpu / waitMs);
        control.stop();
    }

    // 2. The event log.
    {
        QElapsedTimer t;
        t.start();
        int failed = 0;
        // The writer is given the bench connection's name.
        TLockEventWriter writer(dm().conn().connectionName());
        const QDateTime base(QDate(2026, 12, 1), QTime(0, 0));
        for (int i = 0; i < Events; ++i) {
            // Event times are one second apart from a fixed base. Rooms cycle from 5000 to 5499,
            // and the card text is 100000 + i as eight zero-padded hex digits.
            TLockEventRow row{base.addSecs(i).toString(Dialect::dateFormat()),
                              5000 + i % 500,
                              QStringLiteral("%1").arg(100000 + i, 8, 16, QLatin1Char('0')).toUpper(),
                              macOf(i % 500),
                              QStringLiteral("Card opened"),
                              QStringLiteral("Guest card"),
                              QStringLiteral("O'Brien")};
            if (!writer.add(row))
                ++failed;
            // The window writes a burst a moment after it came: here every 500 events.
            if (i % 500 == 499 && !writer.flush())
                ++failed;
        }
        if (!writer.flush())
            ++failed;
        const double ms = double(t.nsecsElapsed()) / 1e6;
        QSqlQuery q(dm().conn());
        // Counts every row in the table, not only the ones this run wrote.
        q.exec(QStringLiteral("select count(*) from brushcardlog"));
        q.next();
        std::printf("event log: %d events in %.0f ms = %.0f events/s; %d rows stored, %d failed\n", Events, ms,
                    Events * 1000.0 / ms, q.value(0).toInt(), failed);
    }

    // 3. The pending window.
    {
        // Pending rows are inserted in one transaction with the statement prepared for each row,
        // and exec results are not checked.
        dm().conn().transaction();
        for (int i = 0; i < PendingRows; ++i) {
            TWaitMakeCard c;
            // Rooms cycle from 1000 to 3999, and each card text is 200000 + i.
            c.Room = 1000 + i % 3000;
            c.Rom = QString::number(200000 + i);
            c.CardType = 4;
            c.StartTime = QDateTime::currentDateTime();
            c.EndTime = c.StartTime.addDays(1);
            c.Mac = macOf(i % 500);
            QSqlQuery q(dm().conn());
            q.prepare(QStringLiteral("insert into waitmakecard (room, rom, cardtype, starttime, endtime, cardstatus, "
                                     "ipaddress, mac) values (?, ?, ?, %1, %1, 0, '', ?)")
                          .arg(dm().dialect().dateParam()));
            q.addBindValue(c.Room);
            q.addBindValue(c.Rom);
            q.addBindValue(c.CardType);
            q.addBindValue(Dialect::dateValue(c.StartTime));
            q.addBindValue(Dialect::dateValue(c.EndTime));
            q.addBindValue(c.Mac);
            q.exec();
        }
        dm().conn().commit();
        // The window is built before the timer starts, so only show is timed; the printed count is
        // the number of items the list actually holds.
        Tfrm_waitmakecard form;
        QElapsedTimer t;
        t.start();
        form.show();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        std::printf("pending window: %d rows shown in %.0f ms\n", form.ListView1->topLevelItemCount(), ms);
    }

    // 4. One poll cycle.
    {
        // Targets are device indices 0 to rooms - 1, the poller's devices, of which the odd ones
        // are offline.
        QVector<TProbeTarget> targets;
        for (int i = 0; i < rooms; ++i)
            targets.append({5000 + i, ipOf(i), macOf(i), 1});
        TCheckControlOnLine::TSettings s;
        s.Server.ServerAddress = QStringLiteral("127.0.0.1");
        s.Server.ServerPort = port;
        s.Server.Token = Token;
        TCheckControlOnLine poller(targets, s);
        QElapsedTimer t;
        // Measures from the start of cycle 0 to the start of cycle 1, one full cycle; both hold -1
        // until their cycle starts.
        qint64 firstCycle = -1, secondCycle = -1;
        int online = 0, offline = 0;
        QEventLoop loop;
        // The local event loop ends when the second cycle starts, so the probe counts cover the
        // first cycle and anything reported before that signal.
        QObject::connect(&poller, &TCheckControlOnLine::cycleStarted, &loop, [&](int c) {
            if (c == 0)
                firstCycle = t.elapsed();
            if (c == 1) {
                secondCycle = t.elapsed();
                loop.quit();
            }
        });
        QObject::connect(&poller, &TCheckControlOnLine::probed, &loop,
                         [&](int, bool on) { (on ? online : offline)++; });
        t.start();
        poller.start();
        loop.exec();
        poller.stop();
        // The design length is rooms × IntervalMs: with 200 rooms and a 50 ms interval that is
        // 10,000 ms, so a 10,500 ms cycle prints +5.0 %.
        const double ms = double(secondCycle - firstCycle);
        std::printf("poll cycle: %d locks (half offline) in %.0f ms, design %d ms (%+.1f %%); %d answered online, "
                    "%d offline\n",
                    rooms, ms, rooms * s.IntervalMs, 100.0 * (ms - rooms * s.IntervalMs) / (rooms * s.IntervalMs),
                    online, offline);
    }

    // The server is stopped, with up to five seconds to end, before the database is closed.
    server.terminate();
    server.waitForFinished(5000);
    dm().CloseDatabase();
    return 0;
}
