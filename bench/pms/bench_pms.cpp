// Times the PMS link as the PMS sees it: lockdesk-pms runs as its own process
// on a hotel of 1,000 rooms with the simulated encoder; one connection on
// 127.0.0.1 asks for a new key (KR, timed until its KA) and deletes it again
// (KD, not timed), then sends link-alive records at 1,000 a second and as
// fast as it can, counting the answers.
#include "support/BenchSupport.h"

#include "database/InitMDB_unit.h"
#include "pms/PmsLink.h"
#include "pms/PmsRecord.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace {

// Measures the PMS service end to end. It writes a hotel of Rooms rooms into the chosen database
// engine, prepares the home with the keycard tool, and starts lockdesk-pms as a child process on a
// port of its choosing. Peer sends encoded records over one TCP connection and decodes the replies
// through a Pms::Framer that it keeps across reads. After the link-start handshake the run
// proceeds in three phases: timed key request/answer pairs, each followed by a deletion, then
// paced link-alive records, then a burst of them. The exit code is 0 when every target holds, 2
// when one is missed and 1 when setup fails.
constexpr int Rooms = 1000;
// The rooms are numbered 1001..2000.
constexpr int FirstRoom = 1001;
// Cycle i uses room 1001 + (i * 7) % 1000. Because 7 and 1000 share no factor, the 200 cycles hit
// 200 distinct rooms: i=0 gives 1001 and i=1 gives 1008.
constexpr int KeyCycles = 200;
constexpr double KeyTargetMs = 50;
constexpr int AlivePerSecond = 1000;
constexpr int AliveSeconds = 5;
// The paced phase sends 1,000 × 5 = 5,000 records and the burst phase 20,000.
constexpr int AliveBurst = 20000;

// Wraps one TCP connection. The same framer is fed on every read, and items it marks not Ok are
// dropped.
class Peer
{
public:
    bool open(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(5000);
    }
    // write only queues the bytes; they leave when flush or a waitFor call runs.
    void send(const Pms::Record &r) { m_socket.write(r.encode()); }
    void flush() { m_socket.flush(); }
    // Reads what is there (waiting up to ms for something); the records read.
    QList<Pms::Record> read(int ms)
    {
        // The wait happens only when nothing is buffered, so pending data is returned at once.
        if (m_socket.bytesAvailable() == 0)
            m_socket.waitForReadyRead(ms);
        QList<Pms::Record> out;
        for (const Pms::Framer::Item &i : m_framer.feed(m_socket.readAll()))
            if (i.Ok)
                out << i.Rec;
        return out;
    }
    // Waits for a record of that type; an empty record when none came.
    Pms::Record until(const QString &type, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            for (const Pms::Record &r : read(50))
                if (r.Type == type)
                    return r;
        // The default record has an empty Type, which is what callers test for.
        return {};
    }

private:
    QTcpSocket m_socket;
    Pms::Framer m_framer;
};

// A record with a type and no fields.
Pms::Record record(const QString &type)
{
    Pms::Record r;
    r.Type = type;
    return r;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString appDir = QStringLiteral(LOCKDESK_APP_DIR);
    bench::useProgramFolder(home, appDir);
    const QString engine = bench::engineOf(argc, argv);
    if (!bench::useEngine(engine))
        return 1;
    // A silent prompt keeps any message from blocking the run.
    Prompt::install(std::make_shared<bench::SilentPrompt>());
    LockSystemInfo = ReadSystemInfo();
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }
    const Dialect &d = dm().dialect();
    // room is an SQL expression over the series column i, so rooms become 1001 + i. The floor is
    // room / 100: room 1001 lies on floor 10 and room 2000 on floor 20.
    const QString room = QStringLiteral("%1 + i").arg(FirstRoom);
    if (!bench::exec(QStringLiteral("insert into roominfo (room, room_str, building, floor, district, roomtype, "
                                    "locktype) select %1, %2, 1, (%1) / 100, 1, 1, 0 from %3")
                         .arg(room, d.numberToText(room), bench::numbers(d, Rooms))))
        return 1;
    // The connection is closed before the child processes work on the same home.
    dm().CloseDatabase();
    // Runs keycard twice in order, first with new bench and then with place bench, each time with
    // --home pointing at the temporary folder.
    for (const QStringList &args : {QStringList{QStringLiteral("new"), QStringLiteral("bench")},
                                    QStringList{QStringLiteral("place"), QStringLiteral("bench")}}) {
        QProcess keycard;
        keycard.start(appDir + QStringLiteral("/keycard"), QStringList{QStringLiteral("--home"), home.path()} + args);
        keycard.waitForFinished();
    }

    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LOCKDESK_HOME is removed, so only --home decides which folder the service uses.
    env.remove(QStringLiteral("LOCKDESK_HOME"));
    env.insert(QStringLiteral("LOCKDESK_PMS_PASSWORD"), SystemInitialPasswordDefault);
    service.setProcessEnvironment(env);
    // The service's stderr passes straight through to this process's stderr.
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(appDir + QStringLiteral("/lockdesk-pms"),
                  {QStringLiteral("--home"), home.path(), QStringLiteral("--port"), QStringLiteral("0")});
    QByteArray banner;
    while (!banner.contains('\n') && service.waitForReadyRead(10000))
        banner += service.readLine();
    // The port is the digits after a colon that are followed by " as".
    const auto port = QRegularExpression(QStringLiteral(":(\\d+) as")).match(QString::fromUtf8(banner));
    if (!port.hasMatch()) {
        std::fprintf(stderr, "lockdesk-pms did not start: %s\n", banner.constData());
        return 1;
    }
    // The service's event lines are not read from here on: they go nowhere.
    service.setStandardOutputFile(QProcess::nullDevice());

    Peer pms;
    if (!pms.open(quint16(port.captured(1).toUInt()))) {
        std::fprintf(stderr, "cannot connect\n");
        return 1;
    }
    pms.send(record(Pms::Type::LinkStart));
    // The link counts as up once a LinkAlive record arrives within 30 s of LinkStart.
    if (pms.until(Pms::Type::LinkAlive).Type.isEmpty()) {
        std::fprintf(stderr, "no link\n");
        return 1;
    }

    // The departure is two days ahead, in the six-digit yyMMdd form.
    const QString departure = QDate::currentDate().addDays(2).toString(QStringLiteral("yyMMdd"));
    QVector<double> keyMs;
    for (int i = 0; i < KeyCycles; ++i) {
        const QString rn = QString::number(FirstRoom + (i * 7) % Rooms);
        Pms::Record kr = record(Pms::Type::KeyRequest);
        kr.add(QStringLiteral("RN"), rn)
            .add(QStringLiteral("KT"), QStringLiteral("N"))
            .add(QStringLiteral("GN"), QStringLiteral("Bench"))
            .add(QStringLiteral("GD"), departure);
        QElapsedTimer t;
        t.start();
        pms.send(kr);
        const Pms::Record ka = pms.until(Pms::Type::KeyAnswer);
        // Only the wait for the key answer is timed; the deletion that follows is not.
        keyMs << t.nsecsElapsed() / 1e6;
        // The AS field of the answer must equal Pms::Status::Ok; otherwise the whole answer record
        // is printed and the run exits with 1.
        if (ka.value(QStringLiteral("AS")) != Pms::Status::Ok) {
            std::fprintf(stderr, "key %d refused: %s\n", i, qPrintable(Pms::RecordText(ka)));
            return 1;
        }
        Pms::Record kd = record(Pms::Type::KeyDelete);
        kd.add(QStringLiteral("RN"), rn);
        pms.send(kd);
        if (pms.until(Pms::Type::KeyAnswer).value(QStringLiteral("AS")) != Pms::Status::Ok) {
            std::fprintf(stderr, "deletion %d refused\n", i);
            return 1;
        }
    }
    const bench::Figure keys = bench::figure(keyMs);
    std::printf("%s: key request (KR N, one room) answered: median %.1f ms, p95 %.1f ms, worst %.1f ms over %d "
                "(target median < %.0f ms)\n",
                qPrintable(engine), keys.median, keys.p95, keys.worst, KeyCycles, KeyTargetMs);

    // Paced: 10 LA every 10 ms for AliveSeconds.
    int sent = 0;
    int answered = 0;
    QElapsedTimer paced;
    paced.start();
    while (sent < AlivePerSecond * AliveSeconds) {
        // The send deadline in ms for the records sent so far: after 500 records the next batch is
        // due at 500 ms. Ten records every 10 ms make 1,000 a second.
        const qint64 due = qint64(sent) * 1000 / AlivePerSecond;
        if (paced.elapsed() >= due) {
            // If a pass runs late, one batch goes out per pass until the deadlines are met again.
            for (int k = 0; k < 10; ++k)
                pms.send(record(Pms::Type::LinkAlive));
            sent += 10;
            pms.flush();
        }
        // read(1) waits at most 1 ms when nothing is buffered, so the send deadline is checked
        // about once a millisecond.
        for (const Pms::Record &r : pms.read(1))
            answered += r.Type == Pms::Type::LinkAlive;
    }
    QElapsedTimer tail;
    tail.start();
    // Gives the answers still outstanding up to 5 more seconds.
    while (answered < sent && tail.elapsed() < 5000)
        for (const Pms::Record &r : pms.read(50))
            answered += r.Type == Pms::Type::LinkAlive;
    // The elapsed time printed here includes that tail.
    std::printf("%s: LA at %d a second for %d s: %d sent, %d answered in %.2f s\n", qPrintable(engine), AlivePerSecond,
                AliveSeconds, sent, answered, paced.elapsed() / 1000.0);

    int burstAnswered = 0;
    QElapsedTimer burst;
    burst.start();
    // All 20,000 records are queued before one flush; their answers are then awaited for up to 30
    // s.
    for (int k = 0; k < AliveBurst; ++k)
        pms.send(record(Pms::Type::LinkAlive));
    pms.flush();
    while (burstAnswered < AliveBurst && burst.elapsed() < 30000)
        for (const Pms::Record &r : pms.read(50))
            burstAnswered += r.Type == Pms::Type::LinkAlive;
    std::printf("%s: LA burst: %d sent at once, %d answered in %.0f ms (%.0f a second)\n", qPrintable(engine),
                AliveBurst, burstAnswered, double(burst.elapsed()),
                burstAnswered * 1000.0 / std::max<qint64>(1, burst.elapsed()));

    pms.send(record(Pms::Type::LinkEnd));
    // Waits up to 5 s for a LinkEnd reply and ignores whether one comes.
    pms.until(Pms::Type::LinkEnd, 5000);
    service.terminate();
    service.waitForFinished(5000);
    const bool ok = keys.median < KeyTargetMs && answered == sent && burstAnswered == AliveBurst;
    return ok ? 0 : 2;
}
