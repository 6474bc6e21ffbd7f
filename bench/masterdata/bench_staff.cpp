// Staff access and the staff grid at hotel scale, against a real dorvask on
// a free loopback port:
//  1. one staff card granted 1,000 networked rooms: the grant's database
//     work, then "download" (1040) of the whole list in entries per second
//     (target 500/s), and the withdrawal (1041) likewise;
//  2. the staff window over 10,000 members, each with a photo: the time to
//     open it, and the time to show another member (one photo read and
//     decoded; the grid holds none).
//
//   bench_staff [--engine postgresql] [--rooms N] [--members N]

#include "masterdata/StaffAccess.h"
#include "masterdata/ui/StaffPhoto.h"
#include "masterdata/ui/staffer_unit.h"
#include "network/unt_controls.h"
#include "support/BenchSupport.h"

#include "database/InitMDB_unit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTableView>

namespace {

// The same token is given to the device server and to the control settings below.
const QString Token = QStringLiteral("bench-token-0123456789abcdef0123456789abcdef");

// "0A0D" followed by i as four zero-padded upper-case hex digits: i = 300 gives "0A0D012C".
QString macOf(int i)
{
    return QStringLiteral("0A0D%1").arg(i, 4, 16, QLatin1Char('0')).toUpper();
}
// Spreads locks over 250 hosts per third octet: i = 260 gives 10.2.1.11.
QString ipOf(int i)
{
    return QStringLiteral("10.2.%1.%2").arg(i / 250).arg(i % 250 + 1);
}
// Fractional milliseconds taken from the timer's nanoseconds.
double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is set before QApplication is built, so windows can be shown with no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    bench::useProgramFolder(home, QStringLiteral(LOCKDESK_APP_DIR));
    const QString engine = bench::engineOf(argc, argv);
    if (!bench::useEngine(engine))
        return 1;
    // The room and member counts come from the command line, with defaults of 1,000 and 10,000.
    const int rooms = int(bench::option(argc, argv, "--rooms", 1000));
    const int members = int(bench::option(argc, argv, "--members", 10000));
    auto prompt = std::make_shared<bench::SilentPrompt>();
    Prompt::install(prompt);
    // NetworkLock is written to the ini before ReadSystemInfo is called below.
    IniFile(ProgramPaths::iniFile(), true)
        .writeStrings(IniSection::SystemInfo, {{QStringLiteral("NetworkLock"), QStringLiteral("1")}});
    LockSystemInfo = ReadSystemInfo();
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }

    // The device list is written for the server before it starts; both use the same index-to-MAC
    // and IP functions as the room rows.
    if (!bench::writeDeviceList(home, rooms, macOf, ipOf))
        return 1;
    QProcess server;
    // A port of zero means the server did not start, and the bench exits with 1.
    const quint16 port = bench::startDeviceServer(server, home, QStringLiteral(LOCKDESK_APP_DIR), Token);
    if (!port)
        return 1;
    std::printf("engine %s, dorvask on port %u, %d rooms, %d members\n", qPrintable(engine), port, rooms, members);

    // 1. Staff access to every room.
    {
        // Rooms are inserted in one transaction, numbered from 10001. Room 10001 + i carries the
        // IP and MAC of device index i, and a failed insert exits before commit.
        dm().conn().transaction();
        QSqlQuery q(dm().conn());
        q.prepare(QStringLiteral("insert into roominfo (room, room_str, building, floor, district, roomtype, locktype, "
                                 "ipadder, mac) values (?, ?, 1, 1, 1, 1, 1, ?, ?)"));
        for (int i = 0; i < rooms; ++i) {
            q.addBindValue(10001 + i);
            q.addBindValue(QString::number(10001 + i));
            q.addBindValue(ipOf(i));
            q.addBindValue(macOf(i));
            if (!q.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                return 1;
            }
        }
        dm().conn().commit();
        TStafferRow member;
        member.staffername = QStringLiteral("Night manager");
        member.cardnumber = QStringLiteral("4D3C2B1A");
        // The member is saved with no photo, and only the new id is kept.
        const int id = SaveStaffer(dm().conn(), member, nullptr, true).id;
        QVector<TRoomGrant> grants;
        const QDateTime from = QDateTime::currentDateTime();
        // Each grant runs one year from now, and its last field alternates with the index.
        for (int i = 0; i < rooms; ++i)
            grants.append({10001 + i, from, from.addYears(1), i % 2 == 0});
        QElapsedTimer g;
        g.start();
        // Only the database work of granting is timed here.
        const TMasterDataResult granted = GrantStafferRooms(dm().conn(), id, grants);
        std::printf("grant %d rooms: %.0f ms (%s)\n", rooms, msSince(g),
                    granted.ok() ? "ok" : qPrintable(granted.text()));

        TOperateSettings s;
        s.ServerAddress = QStringLiteral("127.0.0.1");
        s.ServerPort = port;
        s.Token = Token;
        s.Database = dm().Config();
        TOperateControl control(s);
        control.start();
        QString error;
        QElapsedTimer d;
        d.start();
        // The download timer covers building the entry list and sending it. The build time is kept
        // separately, but entries per second uses the whole time.
        const TTCPIPLockInfos entries = StafferDownloadEntries(dm().conn(), id, member.cardnumber, &error);
        const double build = msSince(d);
        int r = control.doIt(LockControlMessage::AdderUser, entries, TOperateControl::NoTimeout, true);
        double ms = msSince(d);
        std::printf("download (1040): %lld entries in %.0f ms (list built in %.1f ms) = %.0f entries/s, result %d\n",
                    qint64(entries.size()), ms, build, entries.size() * 1000.0 / ms, r);
        QElapsedTimer w;
        w.start();
        QList<int> all;
        // std::as_const keeps the loop from detaching the grants list.
        for (const TRoomGrant &gr : std::as_const(grants))
            all << gr.Room;
        // The revoke deletes the rows and returns the entries to send as DeleteUser; dbMs is the
        // time up to that point.
        const TStafferRevoke revoked = RevokeStafferRooms(dm().conn(), id, all, member.cardnumber);
        const double dbMs = msSince(w);
        r = control.doIt(LockControlMessage::DeleteUser, revoked.entries, TOperateControl::NoTimeout, true);
        ms = msSince(w);
        std::printf("revoke all (1041): %lld entries in %.0f ms (rows deleted in %.0f ms) = %.0f entries/s, "
                    "result %d\n",
                    qint64(revoked.entries.size()), ms, dbMs, revoked.entries.size() * 1000.0 / ms, r);
        // The control thread is stopped before its object goes out of scope.
        control.stop();
    }

    // 2. The staff grid.
    {
        // One synthetic face is encoded once, and the same JPEG bytes are stored for every member.
        QImage face(240, 320, QImage::Format_RGB32);
        face.fill(QColor(0xd8, 0xe4, 0xee));
        QPainter p(&face);
        p.setBrush(QColor(0x3a, 0x5f, 0x85));
        p.drawEllipse(QPoint(120, 120), 60, 70);
        p.end();
        const QByteArray jpeg = PhotoToJpeg(face);
        QElapsedTimer fill;
        fill.start();
        // All members are saved in one transaction; a failed save exits with 1 before commit.
        dm().conn().transaction();
        for (int i = 0; i < members; ++i) {
            TStafferRow row;
            row.staffername = QStringLiteral("Member %1").arg(i + 1);
            row.duty = QStringLiteral("Room attendant");
            // Card numbers are 0x100000 + i as six upper-case hex digits, e.g. i = 31 gives
            // "10001F".
            row.cardnumber = QStringLiteral("%1").arg(0x100000 + i, 6, 16, QLatin1Char('0')).toUpper();
            row.InputDateTime = QDateTime::currentDateTime();
            if (!SaveStaffer(dm().conn(), row, &jpeg, true).ok())
                return 1;
        }
        dm().conn().commit();
        std::printf("%d members with a %lld-byte photo each stored in %.0f ms\n", members, qint64(jpeg.size()),
                    msSince(fill));

        QElapsedTimer open;
        open.start();
        // The open time covers constructing the window, showing it and one pass of event
        // processing.
        auto form = std::make_unique<Tfrm_staffer>();
        form->show();
        app.processEvents();
        const double openMs = msSince(open);
        auto *grid = form->findChild<QTableView *>(QStringLiteral("DBGrid1"));
        QElapsedTimer step;
        step.start();
        constexpr int Steps = 100;
        // Selects 100 rows spread evenly over the table: with 10,000 members these are rows 99,
        // 199 and so on up to 9,999.
        for (int i = 1; i <= Steps; ++i)
            grid->setCurrentIndex(grid->model()->index(i * (members / Steps) - 1, 0));
        // Mean time per selection change.
        const double stepMs = msSince(step) / Steps;
        std::printf("staff window over %d members: opened in %.0f ms; showing another member (its photo read and "
                    "decoded) %.2f ms\n",
                    grid->model()->rowCount(), openMs, stepMs);
    }
    // The server gets up to five seconds to end after terminate.
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
