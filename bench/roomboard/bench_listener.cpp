// The status listener fed by the device server: dorvask runs the demo
// hotel's devices, a client injects card swipes as fast as the server takes
// them, and the listener parses each lock event and resolves it (room,
// building and floor, holder, card type) against the demo hotel's database.
// Counts what arrived against what was sent. The hotel is the demo hotel
// with filler rooms and cards in force among a history of cancelled ones;
// nine swipes in ten are of cards in force (serials that do not start with
// 00, resolved by the lock card number), one in ten of unknown cards.
//   bench_listener [--engine sqlite|postgresql] [--rooms 5000] [--in-force 20000] [--rows 1000000]
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "masterdata/DemoHotel.h"
#include "network/RmtClient.h"
#include "roomboard/RoomQueries.h"
#include "roomboard/StatusListener.h"
#include "support/BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {
constexpr int Swipes = 20000;
const QString Token = QStringLiteral("bench-roomboard-token");
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    ProgramPaths::setProgramFolder(home.path());
    Prompt::install(std::make_shared<NonInteractivePrompt>());
    const QString engine = bench::engineOf(argc, argv);
    if (!bench::useEngine(engine))
        return 1;
    const qint64 rooms = bench::option(argc, argv, "--rooms", 5000);
    const qint64 inForce = bench::option(argc, argv, "--in-force", 20000);
    const qint64 cardRows = std::max(inForce, bench::option(argc, argv, "--rows", 1000000));
    const QString appDir = QStringLiteral(LOCKDESK_APP_DIR);
    QFile::copy(appDir + QStringLiteral("/demo-devices.ini"), home.filePath(QStringLiteral("demo-devices.ini")));
    IniFile(ProgramPaths::iniFile(), true)
        .writeStrings(QStringLiteral("DeviceServer"), {{QStringLiteral("Token"), Token}});
    LockSystemInfo = ReadSystemInfo();
    LockSystemInfo.NetWorkLock = 1;
    LockSystemInfo.NetWorkSwitch = 1;
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }
    TRoomSettings rs;
    rs.NetWorkLock = rs.NetWorkSwitch = true;
    if (!DemoHotel::Create(dm().conn(), dm().dialect(), rs).ok())
        return 1;
    const Dialect &d = dm().dialect();
    QElapsedTimer filling;
    filling.start();
    // Filler rooms 200001.. (no devices), the cards among them.
    if (!bench::exec(QStringLiteral("insert into roominfo (room, room_str, building, floor, roomtype, roomstate, "
                                    "locktype) select 200001 + i, %1, 1, 1, 1, 0, 0 from %2")
                         .arg(d.numberToText(QStringLiteral("200001 + i")), bench::numbers(d, rooms))) ||
        !bench::exec(QStringLiteral("insert into makecardrecord (rom, room, cardtype, holder, starttime, endtime, "
                                    "inputtime, cardstatus) select %1, 200001 + i %% %2, 4, 'guest ' || i, "
                                    "'2024-01-01 12:00:00', '2030-01-03 12:00:00', '2024-01-01 12:00:00', "
                                    "case when i < %3 then 0 else 1 end from %4")
                         .replace(QLatin1String("%%"), QLatin1String("%"))
                         .arg(bench::hex8(d, QStringLiteral("i + 268435456")))
                         .arg(rooms)
                         .arg(inForce)
                         .arg(bench::numbers(d, cardRows))))
        return 1;
    std::printf("%s: demo hotel and %lld rooms, %lld card rows (%lld in force); filled in %.1f s\n", qPrintable(engine),
                rooms, cardRows, inForce, double(filling.elapsed()) / 1000);
    QList<TBoardRow> rows;
    QString error;
    ExecSearchRoom({}, SortByRoom, &rows, &error);
    TRoomBoard board;
    FillBoard(board, rows, 800, CurrentBoardSettings());

    TStatusHandler handler(&board);
    std::atomic<int> events{0};
    QObject::connect(&handler, &TStatusHandler::lockEvent, [&events](const TNetworkLockRecords &) { ++events; });
    TStatusListener listener(&handler, QHostAddress(QHostAddress::LocalHost), 0);
    if (!listener.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    QProcess dorvask;
    dorvask.setProcessChannelMode(QProcess::MergedChannels);
    dorvask.start(appDir + QStringLiteral("/dorvask"),
                  {QStringLiteral("--home"), home.path(), QStringLiteral("--port"), QStringLiteral("0"),
                   QStringLiteral("--status-port"), QString::number(listener.port())});
    quint16 port = 0;
    QElapsedTimer wait;
    wait.start();
    QByteArray said;
    while (!port && wait.elapsed() < 10000 && dorvask.waitForReadyRead(200)) {
        said += dorvask.readAll();
        const auto m =
            QRegularExpression(QStringLiteral("listening on [0-9.]+:([0-9]+)")).match(QString::fromLocal8Bit(said));
        if (m.hasMatch())
            port = quint16(m.captured(1).toUInt());
    }
    if (!port) {
        std::fprintf(stderr, "dorvask did not start: %s\n", said.constData());
        return 1;
    }

    // The swipes go in from their own thread; the main thread runs the
    // listener's handler meanwhile.
    std::atomic<int> sent{0};
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> sendingDone{0};
    // Two connections, so that the device server's answers are not what
    // limits the rate.
    auto inject = [&](int first) {
        RmtClient client(QStringLiteral("127.0.0.1"), port, Token);
        for (int i = first; i < Swipes; i += 2) {
            int32_t code = 0;
            const QString mac = DemoHotel::lockMac(DemoHotel::FirstNetworkedRoom + i % 5);
            try {
                // Card i of those in force has the lock card number i.
                const int card = i % 10 == 9 ? 0xF00000 + i % 4096 : int((qint64(i) * 7919) % inForce);
                if (client.InjectSwipe(mac, card, QDateTime(), code) == 0)
                    ++sent;
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s\n", e.what());
                break;
            }
        }
        sendingDone = clock.nsecsElapsed();
    };
    QThread *a = QThread::create(inject, 0);
    QThread *b = QThread::create(inject, 1);
    a->start();
    b->start();
    // Every swipe gives one lock event, a refused one in a row may add an
    // alarm: done when the listener has handled all it received and the
    // senders are through.
    qint64 quiet = 0;
    while (clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (a->isFinished() && b->isFinished() && handler.handled() == listener.received()) {
            if (!quiet)
                quiet = clock.elapsed();
            else if (clock.elapsed() - quiet > 300)
                break;
        } else {
            quiet = 0;
        }
    }
    const double seconds = double(quiet) / 1e3;
    a->wait();
    b->wait();
    delete a;
    delete b;
    std::printf(
        "  live round: %d swipes injected in %.2f s (%.0f per second: the device server's pace, the floor); %llu "
        "datagrams received, %llu handled, %llu rejected; %d lock events resolved in %.2f s: %.0f per "
        "second; none lost: %s\n",
        sent.load(), double(sendingDone.load()) / 1e9, sent.load() / (double(sendingDone.load()) / 1e9),
        static_cast<unsigned long long>(listener.received()), static_cast<unsigned long long>(handler.handled()),
        static_cast<unsigned long long>(listener.rejected()), events.load(), seconds, events.load() / seconds,
        events.load() >= sent.load() ? "yes" : "no");
    // The listener's own pace: the swipes of a second round wait in its
    // queue while the window is busy elsewhere, then it works them off.
    const quint64 before = handler.handled();
    const int eventsBefore = events.load();
    sent = 0;
    QThread *c = QThread::create(inject, 0);
    QThread *e = QThread::create(inject, 1);
    c->start();
    e->start();
    c->wait();
    e->wait();
    delete c;
    delete e;
    // Until the reader thread has taken every datagram off the socket.
    for (quint64 seen = 0; seen != listener.received();) {
        seen = listener.received();
        QThread::msleep(300);
    }
    QElapsedTimer backlog;
    backlog.start();
    while (handler.handled() < listener.received() && backlog.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const double backlogSeconds = double(backlog.nsecsElapsed()) / 1e9;
    const int worked = events.load() - eventsBefore;
    std::printf("  queued round: %d swipes, %llu reports worked off in %.2f s: %.0f lock events per second; none "
                "lost: %s\n",
                sent.load(), static_cast<unsigned long long>(handler.handled() - before), backlogSeconds,
                worked / backlogSeconds, worked >= sent.load() ? "yes" : "no");
    listener.stop();
    dorvask.kill();
    dorvask.waitForFinished();
    return 0;
}
