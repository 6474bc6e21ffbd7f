// The status listener fed by the device server: dorvask runs the demo
// hotel's devices, a client injects card swipes as fast as the server takes
// them, and the listener parses each lock event and resolves it (room,
// building and floor, holder, card type) against the demo hotel's database.
// Counts what arrived against what was sent.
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

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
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
                if (client.InjectSwipe(mac, 0x3C2B00 + i % 200, QDateTime(), code) == 0)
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
    std::printf("%d swipes injected in %.2f s; %llu datagrams received, %llu handled, %llu rejected; %d lock events "
                "resolved in %.2f s: %.0f per second (target 5,000 per second, none lost)\n",
                sent.load(), double(sendingDone.load()) / 1e9, static_cast<unsigned long long>(listener.received()),
                static_cast<unsigned long long>(handler.handled()),
                static_cast<unsigned long long>(listener.rejected()), events.load(), seconds, events.load() / seconds);
    listener.stop();
    dorvask.kill();
    dorvask.waitForFinished();
    return 0;
}
