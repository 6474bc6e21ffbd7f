// Starts dorvask on a free loopback port and measures
//  1. UDPAddCardUser calls per second over one connection (the target is 5,000);
//  2. status datagrams per second that dorvask sends while card swipes are
//     injected as fast as one connection can send them (the target is 10,000),
//     counted where the workstation would count them: on a UDP socket.

#include "network/RmtClient.h"
#include "network/RmtProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// Starts the device server against a temporary home whose ini holds the token, with a loopback UDP
// socket as its status port, and reads the server's TCP port from its first output line. One
// RmtClient then times CardUserCalls sequential UDPAddCardUser calls. A raw authenticated
// QTcpSocket next writes InjectSwipe frames in batches, waiting for each batch's answers before
// writing the next. Meanwhile a second thread counts datagrams on the UDP socket. The main thread
// and that reader share only the atomics received and stop.
constexpr int CardUserCalls = 20000;
constexpr int Swipes = 50000;
// Swipes must be a multiple of this, because the send loop steps by whole batches: 50,000 / 500
// gives exactly 100 writes.
constexpr int SwipesPerWrite = 500;
// The same token goes into the ini, into RmtClient and into the authenticate frame; a mismatch
// fails both phases.
const QString Token = QStringLiteral("bench-token-0123456789abcdef0123456789abcdef");
// Every card user and every swipe is addressed to this one lock.
const QString Mac = QStringLiteral("0A0B1101");

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Its path becomes LOCKDESK_HOME for the child process.
    QTemporaryDir home;
    {
        QFile ini(home.filePath(QStringLiteral("Tamberlyn.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        // The block closes the file, so the ini is complete on disk before the server starts.
        ini.write(QStringLiteral("[DeviceServer]\r\nToken=%1\r\n").arg(Token).toUtf8());
    }

    // The status listener: a plain socket with a large buffer, read on its own thread.
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    // An 8 MiB receive buffer holds bursts that arrive faster than the reader thread drains them
    // (the kernel may cap the size).
    int buf = 8 * 1024 * 1024;
    ::setsockopt(udp, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    // A 200 ms receive timeout makes recv return regularly, so the reader notices stop within
    // about 200 ms.
    timeval tv{0, 200000};
    ::setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // sin_port stays 0, so bind picks a free port, and getsockname writes that port back into
    // addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(udp, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::getsockname(udp, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return 1;

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCKDESK_HOME"), home.path());
    server.setProcessEnvironment(env);
    // With --port 0 the server picks its own TCP port, and --status-port points its datagrams at
    // the socket bound above.
    server.start(QStringLiteral(DORVASK_PROGRAM),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--status-port"),
                  QString::number(ntohs(addr.sin_port))});
    QByteArray banner;
    // Output is gathered until a newline arrives or 5 s pass with nothing new.
    while (!banner.contains('\n') && server.waitForReadyRead(5000))
        banner += server.readAllStandardOutput();
    // The TCP port is the digits between a colon and a comma; a banner containing ":41234," yields
    // 41234.
    const auto m = QRegularExpression(QStringLiteral(":(\\d+),")).match(QString::fromUtf8(banner));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "dorvask did not start: %s\n", banner.constData());
        return 1;
    }
    const quint16 port = quint16(m.captured(1).toUInt());

    RmtClient client(QStringLiteral("127.0.0.1"), port, Token);
    // The connection is opened before the timer starts, so connection setup is not timed.
    client.open();
    const QDateTime begin = QDateTime::currentDateTime();
    const QDateTime end = begin.addDays(3);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < CardUserCalls; ++i) {
        // These values are declared inside the loop, so every call starts from the same values.
        int32_t type = 4, door = 1, deadbolt = 0;
        QDateTime b = begin, e = end;
        // Card numbers run 1..20,000, one per call; any result other than Rmt::Done ends the run
        // with exit code 1.
        if (client.UDPAddCardUser(Mac, 1 + i, type, door, 0, 0, b, e, 0, deadbolt) != Rmt::Done) {
            std::fprintf(stderr, "UDPAddCardUser failed at call %d\n", i);
            return 1;
        }
    }
    // Example: 20,000 calls in 2.5 s print 8,000 calls/s.
    const double addSecs = t.nsecsElapsed() / 1e9;
    std::printf("UDPAddCardUser, one connection: %d calls in %.3f s = %.0f calls/s\n", CardUserCalls, addSecs,
                CardUserCalls / addSecs);

    // Datagrams: swipes are written in batches on a raw authenticated
    // connection, the answers read after each batch.
    std::atomic<int> received{0};
    std::atomic<bool> stop{false};
    // Each recv that returns data counts as one datagram, even if the datagram is longer than 64
    // bytes; timeouts return -1 and are not counted.
    std::thread reader([&] {
        char b[64];
        while (!stop.load()) {
            if (::recv(udp, b, sizeof b, 0) > 0)
                received.fetch_add(1);
        }
    });
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), port);
    raw.waitForConnected(3000);
    raw.write(Rmt::encodeFrame(Rmt::Request{Rmt::AuthenticateOperation, {Token}}));
    Rmt::FrameReader frames;
    int answers = 0;
    // Counts decoded frames into the running total answers until it reaches until. Frames already
    // buffered are drained before any wait, and the loop gives up after 5 s without new data.
    auto readAnswers = [&](int until) {
        QByteArray payload;
        while (answers < until) {
            while (frames.next(&payload))
                ++answers;
            if (answers >= until || !raw.waitForReadyRead(5000))
                break;
            frames.feed(raw.readAll());
        }
    };
    // Consumes the authentication answer, so answers is 1 before the first swipe.
    readAnswers(1);
    QByteArray batch;
    // The batch is built once and reused, so every write carries cards 1..500 again.
    for (int i = 0; i < SwipesPerWrite; ++i)
        batch += Rmt::encodeFrame(
            Rmt::Request{QStringLiteral("InjectSwipe"), {Mac, int32_t(1 + i), QDateTime(), int32_t(0)}});
    // Any datagrams received earlier are excluded from the swipe count.
    const int base = received.load();
    t.restart();
    for (int sent = 0; sent < Swipes; sent += SwipesPerWrite) {
        raw.write(batch);
        // The target includes the authentication answer: after the first write it waits for 501
        // answers, after the second for 1,001.
        readAnswers(1 + sent + SwipesPerWrite);
    }
    // Keeps polling every 1 ms for the remaining datagrams, until 10 s have passed since the
    // restart.
    while (received.load() - base < Swipes && t.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double udpSecs = t.nsecsElapsed() / 1e9;
    const int got = received.load() - base;
    // Setting stop before join lets the reader leave after at most one receive timeout.
    stop = true;
    reader.join();
    ::close(udp);
    std::printf("Status datagrams: %d swipes injected, %d datagrams received in %.3f s = %.0f datagrams/s\n", Swipes,
                got, udpSecs, got / udpSecs);

    server.terminate();
    server.waitForFinished(3000);
    return 0;
}
