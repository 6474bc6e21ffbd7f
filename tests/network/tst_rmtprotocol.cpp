// The pieces of the device-server protocol that both ends share: frames and
// their values, the status datagrams and the record text, the access token.

#include "core/IniFile.h"
#include "network/ControlRecord.h"
#include "network/RmtClient.h"
#include "network/RmtProtocol.h"
#include "network/StatusDatagram.h"
#include "support/TestHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace Rmt;

// Each slot checks one shared piece of the protocol from outside, through its public functions:
// framing, payload decoding, status datagrams, record text, the token, and the blocking client
// against a scripted peer.
class TestRmtProtocol : public QObject
{
    Q_OBJECT

private slots:
    void requestSurvivesTheWireInAnyChunking();
    void badPayloadIsRefused_data();
    void badPayloadIsRefused();
    void impossibleLengthBreaksTheStream_data();
    void impossibleLengthBreaksTheStream();
    void datagramDecoding_data();
    void datagramDecoding();
    void recordText_data();
    void recordText();
    void tokenIsCreatedOnceAndPrivate();
    void tokenComparison();
    void clientFailuresAreRaised_data();
    void clientFailuresAreRaised();
    void nobodyListening();
};

void TestRmtProtocol::requestSurvivesTheWireInAnyChunking()
{
    const QDateTime begin(QDate(2026, 12, 12), QTime(14, 0, 0), Qt::UTC);
    // The arguments mix every value kind the test uses: text, a positive and a negative int32,
    // non-ASCII text, a set and a null QDateTime, and both booleans. The decoded list is then
    // compared whole with ==, so each one must come back unchanged.
    const Request sent{QStringLiteral("UDPAddCardUser"),
                       {QStringLiteral("0A0B1101"), int32_t(3943194), int32_t(-4), QStringLiteral("房间 1101"), begin,
                        QDateTime(), true, false}};
    const QByteArray frame = encodeFrame(sent);
    // An Answer frame is appended directly behind the request. The reader must therefore find the
    // boundary from the length header, not from where a chunk happens to end.
    const QByteArray twoFrames = frame + encodeFrame(Answer{DoneLate, {int32_t(7), QStringLiteral("x")}});

    // Byte by byte, and both frames in one piece: the same two messages come out.
    for (const int chunk : {1, 3, int(twoFrames.size())}) {
        // A fresh reader for each chunk size keeps leftover bytes of one run from leaking into the
        // next.
        FrameReader reader;
        QVector<QByteArray> payloads;
        // With a chunk of 3, feeds end in the middle of a header or a payload. With the whole
        // size, one feed carries both frames.
        for (int pos = 0; pos < twoFrames.size(); pos += chunk) {
            reader.feed(twoFrames.mid(pos, chunk));
            QByteArray p;
            // next() is drained after every feed because one feed can complete zero, one or two
            // frames.
            while (reader.next(&p))
                payloads.append(p);
        }
        QCOMPARE(payloads.size(), 2);
        QString why;
        // On failure decodePayload gives an empty result and puts the reason in why, which
        // QVERIFY2 prints.
        const auto m = decodePayload(payloads[0], &why);
        QVERIFY2(m, qPrintable(why));
        // std::get throws if the first payload decoded as an Answer instead of a Request, and the
        // test fails on that exception.
        const auto &got = std::get<Request>(*m);
        QCOMPARE(got.operation, sent.operation);
        QVERIFY(got.args == sent.args);
        const auto a = decodePayload(payloads[1], &why);
        QVERIFY(a);
        // The cast gives both sides of QCOMPARE the same type, since DoneLate is an enumerator.
        QCOMPARE(std::get<Answer>(*a).result, int32_t(DoneLate));
        QCOMPARE(std::get<Answer>(*a).outputs.size(), 2);
        // A count of zero shows that nothing of either frame was held back after both were taken.
        QCOMPARE(reader.buffered(), 0);
    }
}

// Every row is a payload decodePayload must refuse, and the row name states what is wrong with it.
void TestRmtProtocol::badPayloadIsRefused_data()
{
    QTest::addColumn<QByteArray>("payload");
    // kind 1, operation "X" (length 1), argument count
    const QByteArray head = QByteArray::fromHex("0100000001"
                                                "58");
    QTest::newRow("unknown kind") << QByteArray::fromHex("09");
    QTest::newRow("text longer than payload") << QByteArray::fromHex("01000000FF58");
    QTest::newRow("argument count without arguments") << head + QByteArray::fromHex("02"
                                                                                    "0100000001");
    QTest::newRow("unknown value type") << head + QByteArray::fromHex("01"
                                                                      "07"
                                                                      "00");
    QTest::newRow("Boolean of 2") << head + QByteArray::fromHex("01"
                                                                "0402");
    QTest::newRow("31 February") << head + QByteArray::fromHex("01"
                                                               "03"
                                                               "07EA"
                                                               "021F"
                                                               "000000");
    // This row builds its own start instead of reusing head, because here the bytes of the
    // operation name themselves are not valid UTF-8.
    QTest::newRow("invalid UTF-8") << QByteArray::fromHex("0100000002C328") + QByteArray::fromHex("00");
    // A well-formed message followed by one stray byte must still be refused, so the decoder has
    // to use up the whole payload.
    QTest::newRow("bytes after the message") << head + QByteArray::fromHex("00"
                                                                           "FF");
    QTest::newRow("truncated integer") << head + QByteArray::fromHex("01"
                                                                     "01"
                                                                     "0000");
}

void TestRmtProtocol::badPayloadIsRefused()
{
    QFETCH(QByteArray, payload);
    QString why;
    // The non-empty why proves that every refusal comes with a reason, not just a false result.
    QVERIFY(!decodePayload(payload, &why));
    QVERIFY(!why.isEmpty());
}

void TestRmtProtocol::impossibleLengthBreaksTheStream_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("zero") << QByteArray::fromHex("00000000");
    QTest::newRow("just over the limit") << QByteArray::fromHex("00010001");
    QTest::newRow("four gigabytes") << QByteArray::fromHex("FFFFFFFF");
}

// Each header promises a length the reader must reject on sight: none at all, one over its limit,
// or the largest 32-bit value.
void TestRmtProtocol::impossibleLengthBreaksTheStream()
{
    QFETCH(QByteArray, header);
    FrameReader reader;
    // The 16 trailing bytes mean the reader is not merely short of data. It has to refuse because
    // of the header alone.
    reader.feed(header + QByteArray(16, 'x'));
    QByteArray p;
    QVERIFY(!reader.next(&p));
    // broken() reports the stream as unusable, which is different from next() simply waiting for
    // more bytes.
    QVERIFY(reader.broken());
    // Nothing of the rest is kept around waiting for the promised gigabytes.
    QCOMPARE(reader.buffered(), 0);
}

// The fields column holds the text datagramDecoding builds from the decoded struct. Invalid rows
// expect an empty text, because that case leaves got empty.
void TestRmtProtocol::datagramDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fields");

    // QTest columns hold int, so the enum is converted before it is stored.
    const auto K = [](StatusDatagram::Kind k) { return int(k); };
    using StatusDatagram::Kind;
    QTest::newRow("door open") << QByteArray::fromHex("0201010A0B1101"
                                                      "00000000000000000000000000"
                                                      "0303")
                               << K(Kind::DoorState) << "0A0B1101 door 3";
    QTest::newRow("lock event") << QByteArray::fromHex("0201020A0B1102003C2B1A32011A0C0C0A1E00000103")
                                << K(Kind::LockEvent)
                                << "0A0B1102 card 003C2B1A event 50 at 2026-12-12 10:30:00 door 1";
    QTest::newRow("switch card inserted") << QByteArray::fromHex("02020C0D1101003C2B1A010000030003")
                                          << K(Kind::SwitchReport) << "0C0D1101 card 003C2B1A c1 1 status 3";
    // Apart from "short", each Invalid row is a good row of its kind with only the part its name
    // points at changed. A failure therefore isolates that single check.
    QTest::newRow("31 February") << QByteArray::fromHex("0201020A0B1102003C2B1A32011A021F0A1E00000103")
                                 << K(Kind::Invalid) << "";
    QTest::newRow("month 0") << QByteArray::fromHex("0201020A0B1102003C2B1A32011A00010A1E00000103") << K(Kind::Invalid)
                             << "";
    QTest::newRow("minute 60") << QByteArray::fromHex("0201020A0B1102003C2B1A32011A0C0C0A3C00000103")
                               << K(Kind::Invalid) << "";
    QTest::newRow("wrong marker") << QByteArray::fromHex("0301020A0B1102003C2B1A32011A0C0C0A1E00000103")
                                  << K(Kind::Invalid) << "";
    QTest::newRow("unknown source") << QByteArray::fromHex("0204020A0B1102003C2B1A32011A0C0C0A1E00000103")
                                    << K(Kind::Invalid) << "";
    QTest::newRow("lock trailer missing")
        << QByteArray::fromHex("0201020A0B1102003C2B1A32011A0C0C0A1E00000100") << K(Kind::Invalid) << "";
    QTest::newRow("switch trailer missing")
        << QByteArray::fromHex("02020C0D1101003C2B1A010000030000") << K(Kind::Invalid) << "";
    QTest::newRow("short") << QByteArray::fromHex("020102") << K(Kind::Invalid) << "";
}

// The decoded struct is turned into one line per kind, so a whole datagram is checked with one
// comparison. The kind is compared as int to match the column.
void TestRmtProtocol::datagramDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QString, fields);
    const StatusDatagram::Decoded d = StatusDatagram::decode(bytes);
    QCOMPARE(int(d.kind), kind);
    QString got;
    switch (d.kind) {
    case StatusDatagram::Kind::DoorState:
        got = QStringLiteral("%1 door %2").arg(d.door.mac).arg(d.door.doorState);
        break;
    case StatusDatagram::Kind::LockEvent:
        // The two-string overload of arg fills %1 and %2 at once, and the following arg calls fill
        // %3 onwards in order.
        got = QStringLiteral("%1 card %2 event %3 at %4 door %5")
                  .arg(d.event.mac, d.event.cardNumber)
                  .arg(d.event.eventCode)
                  .arg(d.event.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                  .arg(d.event.doorState);
        break;
    case StatusDatagram::Kind::SwitchReport:
        got = QStringLiteral("%1 card %2 c1 %3 status %4")
                  .arg(d.switchReport.mac, d.switchReport.cardNumber)
                  .arg(d.switchReport.circuitry1)
                  .arg(d.switchReport.switchStatus);
        break;
    case StatusDatagram::Kind::Invalid:
        break;
    }
    QCOMPARE(got, fields);
    // What decodes also encodes back to the very same bytes.
    if (d.kind == StatusDatagram::Kind::LockEvent)
        QCOMPARE(StatusDatagram::encodeLockEvent(d.event).toHex(), bytes.toHex());
    // Encoding back and comparing the hex shows that decode reads every byte that encode writes.
    if (d.kind == StatusDatagram::Kind::SwitchReport)
        QCOMPARE(StatusDatagram::encodeSwitchReport(d.switchReport).toHex(), bytes.toHex());
}

void TestRmtProtocol::recordText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("fields");
    QTest::newRow("card opened") << "32003C2B1A0401261212103000"
                                    "0000000000"
                                 << true << "32 003C2B1A 04 01 2026-12-12 10:30:00";
    QTest::newRow("35 characters") << "32003C2B1A0401261212103000"
                                      "000000000"
                                   << false << "";
    QTest::newRow("37 characters") << "32003C2B1A0401261212103000"
                                      "00000000000"
                                   << false << "";
    QTest::newRow("30 February") << "32003C2B1A0401260230103000"
                                    "0000000000"
                                 << false << "";
    QTest::newRow("hour 24") << "32003C2B1A0401261212243000"
                                "0000000000"
                             << false << "";
    QTest::newRow("card not hex") << "3200XC2B1A0401261212103000"
                                     "0000000000"
                                  << false << "";
    // Qt's number conversion accepts a leading plus. Refusing this row shows that the digits of
    // the time are checked one by one.
    QTest::newRow("time with a sign") << "32003C2B1A04012612+2103000"
                                         "0000000000"
                                      << false << "";
}

void TestRmtProtocol::recordText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, fields);
    // parseControlRecord returns an empty result for refused text, so bool(r) can be compared with
    // the valid column.
    const auto r = parseControlRecord(text);
    QCOMPARE(bool(r), valid);
    if (!r)
        return;
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(r->eventCode, r->cardNumber, r->cardType, r->doorNumber,
                      r->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
             fields);
    // The event code is read back in base 16, while card type and door use decimal toInt.
    // Rebuilding the exact input text checks that each field is read in the base
    // formatControlRecord writes it in.
    QCOMPARE(formatControlRecord(r->eventCode.toInt(nullptr, 16), r->cardNumber, r->cardType.toInt(),
                                 r->doorNumber.toInt(), r->time),
             text);
}

void TestRmtProtocol::tokenIsCreatedOnceAndPrivate()
{
    // TestHome provides a program folder of its own. The ini is first given an unrelated key so
    // the test can see that storing the token keeps that section.
    TestHome home;
    home.writeFile(QStringLiteral("Tamberlyn.ini"), "[SystemInfo]\r\nServerIp=127.0.0.1\r\n");
    const QString token = deviceServerToken();
    // 64 hex characters decode to 32 bytes; the second check fails if any character is not hex.
    QCOMPARE(token.size(), 64);
    QVERIFY(QByteArray::fromHex(token.toLatin1()).size() == 32);
    QCOMPARE(deviceServerToken(), token);
    const IniFile ini(ProgramPaths::iniFile());
    QCOMPARE(ini.readString(QStringLiteral("DeviceServer"), QStringLiteral("Token")), token);
    QCOMPARE(ini.readString(QStringLiteral("SystemInfo"), QStringLiteral("ServerIp")), QStringLiteral("127.0.0.1"));
    // Masking with the group and other read bits must leave nothing, so only the owner can read
    // the file that holds the token.
    QCOMPARE(QFile(ProgramPaths::iniFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());

    // A second program folder gets a token of its own.
    TestHome other;
    // The call is made while the second folder is current. A different result shows the token
    // belongs to the folder and is not kept for the whole process.
    QVERIFY(deviceServerToken() != token);
}

void TestRmtProtocol::tokenComparison()
{
    const QString t = QStringLiteral("1f1fea59f45d1afbfc2168cc1751b5ec");
    QVERIFY(tokensEqual(t, QString(t)));
    // Tokens one character shorter or longer both compare unequal, so a prefix never matches.
    QVERIFY(!tokensEqual(t, t.left(31)));
    QVERIFY(!tokensEqual(t, t + QLatin1Char('0')));
    // Upper-case hex is refused, so the comparison is case-sensitive even though the token is hex.
    QVERIFY(!tokensEqual(t, t.toUpper()));
    // Two null strings are not equal, so a token that was never set matches nothing.
    QVERIFY(!tokensEqual(QString(), QString()));
}

// A peer that is no device server: it takes one connection, waits for the
// first request and then answers with the given bytes (or nothing, or hangs
// up). Plain sockets on a thread of its own, since the client blocks.
class FakePeer
{
public:
    // Silent reads once more and so holds the connection until the client gives up. Answer writes
    // m_answer after the first request. HangUp closes right after that request.
    enum Behaviour { Silent, Answer, HangUp };

    FakePeer(Behaviour behaviour, QByteArray answer)
        : m_behaviour(behaviour)
        , m_answer(std::move(answer))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // Binding the loopback address with port 0 lets the system choose a free port. getsockname
        // then writes the chosen one back into a, with len as its in/out size.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        // The port arrives in network byte order and is converted to host order for the client.
        m_port = ntohs(a.sin_port);
        // The thread captures this, so the peer must outlive it. The destructor joins before any
        // member is destroyed.
        m_thread = std::thread([this] {
            // When no client ever connects, as in nobodyListening, the destructor's shutdown of
            // the listening socket is relied on to make accept fail, so the thread returns and
            // join can finish.
            const int s = ::accept(m_listen, nullptr, nullptr);
            if (s < 0)
                return;
            char buf[256];
            // Only the arrival of the first bytes matters; their content is never read, so 256
            // bytes is enough even if the request is longer.
            if (::recv(s, buf, sizeof buf, 0) > 0) {
                if (m_behaviour == Answer)
                    ::send(s, m_answer.constData(), size_t(m_answer.size()), 0);
                if (m_behaviour == Silent)
                    ::recv(s, buf, sizeof buf, 0);  // until the client gives up
            }
            ::close(s);
        });
    }
    // close comes after join, so the descriptor stays valid for as long as the thread may still be
    // in accept.
    ~FakePeer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }

private:
    Behaviour m_behaviour;
    QByteArray m_answer;
    int m_listen = -1;
    quint16 m_port = 0;
    // Assigned in the constructor body only after m_listen and m_port are set, so the thread
    // starts with the socket ready.
    std::thread m_thread;
};

// Each row pairs a peer behaviour, and the bytes it sends, with the RmtError kind TestLink must
// throw.
void TestRmtProtocol::clientFailuresAreRaised_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("kind");
    QTest::newRow("no answer") << int(FakePeer::Silent) << QByteArray() << int(RmtError::Timeout);
    // The frame ends before the length its header gives and then the peer closes. A connection
    // lost mid-answer counts as ConnectFailed, not Malformed.
    QTest::newRow("vanishes mid-answer") << int(FakePeer::Answer) << QByteArray::fromHex("000000100200")
                                         << int(RmtError::ConnectFailed);
    // This is a complete frame whose payload does not decode, so it is Malformed rather than a
    // connection failure.
    QTest::newRow("garbage answer") << int(FakePeer::Answer) << QByteArray::fromHex("00000003616263")
                                    << int(RmtError::Malformed);
    QTest::newRow("length of four gigabytes")
        << int(FakePeer::Answer) << QByteArray::fromHex("FFFFFFFF00") << int(RmtError::Malformed);
    // Not being authenticated becomes Refused whether it arrives as an ErrorAnswer or, in the next
    // row, as the result of an ordinary Answer.
    QTest::newRow("token refused") << int(FakePeer::Answer) << encodeFrame(ErrorAnswer{NotAuthenticated, "no"})
                                   << int(RmtError::Refused);
    QTest::newRow("token refused by result")
        << int(FakePeer::Answer) << encodeFrame(Answer{NotAuthenticated, {}}) << int(RmtError::Refused);
    QTest::newRow("hangs up") << int(FakePeer::HangUp) << QByteArray() << int(RmtError::ConnectFailed);
}

void TestRmtProtocol::clientFailuresAreRaised()
{
    QFETCH(int, behaviour);
    QFETCH(QByteArray, answer);
    QFETCH(int, kind);
    // The peer is declared before the client, so the client is destroyed first. A Silent peer's
    // thread sits in recv until the client's side is closed.
    FakePeer peer(FakePeer::Behaviour(behaviour), answer);
    RmtClient client(QStringLiteral("127.0.0.1"), peer.port(), QStringLiteral("token"), 300);
    QElapsedTimer t;
    t.start();
    try {
        client.TestLink();
        // Any result counts as a failure. Only RmtError is caught, so any other exception escapes
        // and fails the test too.
        QFAIL("the call returned a result");
    } catch (const RmtError &e) {
        QCOMPARE(int(e.kind()), kind);
    }
    // Staying under 3000 ms shows that a silent or broken peer does not leave the client blocked.
    QVERIFY(t.elapsed() < 3000);
    // After any of these failures the client has closed its connection.
    QVERIFY(!client.isOpen());
}

void TestRmtProtocol::nobodyListening()
{
    // The peer lives only inside the braces. Its port is kept after the listening socket is
    // closed, so nothing listens there when open is tried.
    quint16 port = 0;
    {
        FakePeer gone(FakePeer::HangUp, {});
        port = gone.port();
    }
    RmtClient client(QStringLiteral("127.0.0.1"), port, QStringLiteral("token"), 300);
    try {
        client.open();
        QFAIL("connected to nobody");
    } catch (const RmtError &e) {
        QCOMPARE(e.kind(), RmtError::ConnectFailed);
    }
}

QTEST_GUILESS_MAIN(TestRmtProtocol)
#include "tst_rmtprotocol.moc"
