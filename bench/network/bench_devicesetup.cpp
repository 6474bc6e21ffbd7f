// The lock lists and the device-list upload at hotel scale, against a real
// dorvask on a free loopback port:
//  1. the parameter list and the initialisation list over --rooms rooms with
//     networked locks (default 5,000), the rows and the windows that show
//     them (target under 200 ms each);
//  2. the device-list upload of those rooms' locks and power switches, every
//     row checked first and every AddDeviceToList answer read (target
//     under 5 s).
//
//   bench_devicesetup [--engine postgresql] [--rooms N]

#include "network/DeviceSetup.h"
#include "network/LockAdmin.h"
#include "network/RmtClient.h"
#include "network/ui/unt_networklockparameterset.h"
#include "support/BenchSupport.h"

#include "database/InitMDB_unit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

namespace {
const QString Token = QStringLiteral("bench-token-0123456789abcdef0123456789abcdef");
}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    bench::useProgramFolder(home, QStringLiteral(LOCKDESK_APP_DIR));
    const QString engine = bench::engineOf(argc, argv);
    if (!bench::useEngine(engine))
        return 1;
    const qint64 rooms = bench::option(argc, argv, "--rooms", 5000);
    Prompt::install(std::make_shared<bench::SilentPrompt>());
    LockSystemInfo = ReadSystemInfo();
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }
    const Dialect &d = dm().dialect();
    if (!bench::exec(QStringLiteral("insert into roominfo (Room, room_str, Building, Floor, District, RoomType, "
                                    "locktype, ipadder, SubnetMask, mac, switchmac, doordelaytime, datasavemode, "
                                    "hostilitybrushcard) select 10000 + n.i, '' || (10000 + n.i), 1, 1 + n.i / 100, "
                                    "1, 1, 1, '10.' || (1 + n.i / 62500) || '.' || (n.i / 250 % 250) || '.' || "
                                    "(n.i % 250 + 1), '255.255.255.0', %1, %2, 5, 0, 10 from %3")
                         .arg(bench::hex8(d, QStringLiteral("167772160 + n.i")),
                              bench::hex8(d, QStringLiteral("201326592 + n.i")), bench::numbers(d, rooms))))
        return 1;
    std::printf("%s: %lld rooms with a networked lock and a power switch\n", qPrintable(engine), rooms);

    // 1. The two lists (the initialisation window lists the same rows).
    {
        double best = 1e9;
        QVector<TLockParamRow> rows;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            if (!LoadLockParamRows(dm().conn(), &rows))
                return 1;
            best = qMin(best, double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("%s: parameter / initialisation rows: %lld rows in %.1f ms, best of 3\n", qPrintable(engine),
                    qint64(rows.size()), best);
        // The two windows as the operator opens them: rows read and shown.
        const auto window = [&](const char *name, auto make) {
            double fastest = 1e9;
            for (int i = 0; i < 3; ++i) {
                QElapsedTimer t;
                t.start();
                auto w = make();
                w->show();
                QCoreApplication::processEvents();
                fastest = qMin(fastest, double(t.nsecsElapsed()) / 1e6);
            }
            std::printf("%s: %s window over %lld rooms: %.1f ms, best of 3 (target < 200 ms)\n", qPrintable(engine),
                        name, qint64(rows.size()), fastest);
        };
        window("parameter", [] { return std::make_unique<Tfrm_networklockparameterset>(); });
        window("initialisation", [] { return std::make_unique<Tfrm_Initialize>(); });
    }

    // 2. The upload.
    QProcess server;
    const quint16 port = bench::startDeviceServer(server, home, QStringLiteral(LOCKDESK_APP_DIR), Token);
    if (!port)
        return 1;
    RmtClient rmt(QStringLiteral("127.0.0.1"), port, Token, 10000);
    QElapsedTimer t;
    t.start();
    const TUploadResult r = UploadDeviceList(dm().conn(), rmt, true, true);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    server.terminate();
    server.waitForFinished(5000);
    if (!r.Done) {
        std::fprintf(stderr, "upload failed: %s %s %s\n", qPrintable(r.Error), qPrintable(r.BadRows.join(';')),
                     qPrintable(r.Refused.join(';')));
        return 1;
    }
    std::printf("%s: upload of %d devices (locks and switches): %.0f ms (target < 5000 ms)\n", qPrintable(engine),
                r.Sent, ms);
    return 0;
}
