// The link's records and its state machine, without a socket: what the PMS
// sends is fed in, what the link sends back is collected.

#include "pms/PmsLink.h"
#include "pms/PmsRecord.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Pms;

namespace {

QByteArray framed(const QByteArray &body)
{
    // The body is wrapped in the STX and ETX bytes the Framer looks for.
    return Stx + body + Etx;
}

// A link whose output is kept as records, with a key handler that answers OK.
struct LinkRig
{
    // Whatever the link writes is fed through a Framer of the rig's own and collected here as
    // records. Any framing error fails the test at once.
    QList<Record> sent;
    QStringList events;
    int requests = 0;
    Framer framer;
    // The handler is a member reached through a lambda, so a test can swap it after the link is
    // built. The default counts calls and answers OK.
    std::function<Record(const Record &)> handler = [this](const Record &r) {
        ++requests;
        return KeyAnswer(r, Status::Ok);
    };
    Link link{{[this](const QByteArray &b) {
                   for (const Framer::Item &i : framer.feed(b)) {
                       QVERIFY2(i.Ok, qPrintable(i.Error));
                       sent << i.Rec;
                   }
               },
               [this](const Record &r) { return handler(r); }, [this](const QString &e) { events << e; }},
              1000};

    QStringList types() const
    {
        QStringList t;
        for (const Record &r : sent)
            t << r.Type;
        return t;
    }
    // An empty Record is returned when nothing was sent, so a missing answer fails on its fields
    // instead of crashing.
    Record take() { return sent.isEmpty() ? Record{} : sent.takeFirst(); }
};

}  // namespace

class TestPmsRecord : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fields");  // "ID=value;..." or "!" + part of the refusal

        QTest::newRow("key request") << QByteArray("KR|RN101|KTN|GNJane Doe|K#2|") << "RN=101;KT=N;GN=Jane Doe;K#=2";
        // A missing final separator is tolerated, and the last field is still read.
        QTest::newRow("no closing separator") << QByteArray("KD|RN101") << "RN=101";
        // A repeated field ID is kept twice, in order, not merged.
        QTest::newRow("repeated field") << QByteArray("KR|RN101|RN102|") << "RN=101;RN=102";
        QTest::newRow("utf-8 name") << QByteArray("KR|GN\xc3\x89mile|") << QString::fromUtf8("GN=\xc3\x89mile");
        QTest::newRow("type only") << QByteArray("LS|") << "";
        QTest::newRow("unknown type") << QByteArray("XX|RN1|") << "!type XX is not supported";
        QTest::newRow("no type") << QByteArray("|RN1|") << "!no record type";
        QTest::newRow("empty body") << QByteArray("") << "!no record type";
        QTest::newRow("field without value") << QByteArray("KR|RN|KTN|") << "!RN has no value";
        QTest::newRow("empty field") << QByteArray("KR|RN1||KTN|") << "!empty field";
        QTest::newRow("bad field id") << QByteArray("KR|r1|") << "!no valid field ID";
        QTest::newRow("invalid utf-8 name") << QByteArray("KR|RN101|GN\xc3\x28mile|") << "!not valid UTF-8";
        QTest::newRow("newline in a name") << QByteArray("KR|RN101|GNJane\nDoe|") << "!GN holds a control character";
        QTest::newRow("delete in a name") << QByteArray("KR|RN101|GNJane\x7f|") << "!GN holds a control character";
        // The GN value alone is MaxRecordBytes long, so the body is over the limit.
        QTest::newRow("too long") << QByteArray("KR|GN") + QByteArray(MaxRecordBytes, 'x') + "|"
                                  << "!longer than";
    }
    void parse()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, fields);
        Record r;
        QString error;
        const bool ok = ParseRecord(body, &r, &error);
        if (fields.startsWith(QLatin1Char('!'))) {
            QVERIFY(!ok);
            QVERIFY2(error.contains(fields.mid(1)), qPrintable(error));
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QStringList got;
        for (const auto &f : r.Fields)
            got << f.first + QLatin1Char('=') + f.second;
        QCOMPARE(got.join(QLatin1Char(';')), fields);
        // What is parsed is sent back the same way.
        Record again;
        // encode wraps the body in STX and ETX, and mid(1).chopped(1) strips one byte from each
        // end to get back a body ParseRecord accepts.
        QVERIFY(ParseRecord(r.encode().mid(1).chopped(1), &again, &error));
        QCOMPARE(again.Fields, r.Fields);
    }

    void valuesCannotBreakTheFrame()
    {
        Record r;
        r.Type = Type::KeyAnswer;
        // The value holds a separator, an ETX and an STX. Encoding turns each into a space, so the
        // value gives back "a b c ".
        r.add(QStringLiteral("CT"), QStringLiteral("a|b\x03"
                                                   "c\x02"));
        const QByteArray wire = r.encode();
        // Exactly one STX and one ETX on the wire means the value cannot close or reopen a frame.
        QCOMPARE(wire.count(Stx), 1);
        QCOMPARE(wire.count(Etx), 1);
        Framer f;
        const auto items = f.feed(wire);
        QCOMPARE(items.size(), 1);
        QVERIFY(items.first().Ok);
        QCOMPARE(items.first().Rec.value(QStringLiteral("CT")), QStringLiteral("a b c "));
        // Nor can a text break a line of the link's log.
        QCOMPARE(OneLine(QStringLiteral("Jane\nDoe\r\t\x7f")), QStringLiteral("Jane Doe   "));
    }

    void framerSplitsAndRecovers()
    {
        Framer f;
        // Split anywhere, noise between records, a record cut off by the next
        // STX, an oversized one: each refusal is reported once and the next
        // good record still comes through.
        QByteArray stream = "noise" + framed("LA|") + Stx + QByteArray("KR|RN1") + framed("KD|RN101|") + Stx +
                            QByteArray(MaxRecordBytes + 10, 'y') + Etx + framed("LE|");
        QList<Framer::Item> items;
        // Seven-byte pieces split STX, ETX and fields at varying points.
        for (int i = 0; i < stream.size(); i += 7)
            items += f.feed(stream.mid(i, 7));
        QStringList got;
        for (const auto &i : items)
            got << (i.Ok ? i.Rec.Type : QStringLiteral("!") + i.Error);
        QCOMPARE(got.size(), 5);
        QCOMPARE(got.at(0), QStringLiteral("LA"));
        QVERIFY2(got.at(1).contains(QStringLiteral("without ETX")), qPrintable(got.at(1)));
        QCOMPARE(got.at(2), QStringLiteral("KD"));
        QVERIFY2(got.at(3).contains(QStringLiteral("longer than")), qPrintable(got.at(3)));
        QCOMPARE(got.at(4), QStringLiteral("LE"));
        // After the final ETX the framer is outside any record.
        QVERIFY(!f.inRecord());
    }

    // A plain stand-in for the fuzz target: random bytes, biased towards the
    // frame characters, for a fixed number of rounds (the same inputs on
    // every machine, however loaded). Nothing may crash, the framer's buffer
    // stays bounded, and a good record after the noise is read.
    void randomInput()
    {
        QRandomGenerator rng(20261213);
        const QByteArray alphabet = QByteArrayLiteral("\x02\x03||||KRLSLAKDRNGN#0123456789 \xff\xc3");
        constexpr int Rounds = 1000;
        for (int round = 0; round < Rounds; ++round) {
            Framer f;
            // Noise of up to twice MaxRecordBytes means some rounds overflow the framer's limit.
            QByteArray noise(int(rng.bounded(2 * MaxRecordBytes)), '\0');
            for (char &c : noise)
                c = rng.bounded(4) == 0 ? char(rng.bounded(256)) : alphabet.at(int(rng.bounded(alphabet.size())));
            for (int i = 0; i < noise.size();) {
                const int n = 1 + int(rng.bounded(64));
                f.feed(noise.mid(i, n));
                i += n;
            }
            // Whatever state the noise left behind, a framed LA must still be the last item and
            // must be good.
            const auto items = f.feed(framed("LA|"));
            QVERIFY(!items.isEmpty());
            QVERIFY(items.last().Ok);
            QCOMPARE(items.last().Rec.Type, Type::LinkAlive);
        }
    }

    void linkStartAliveEnd()
    {
        LinkRig rig;
        // The PMS opens the link, so nothing is sent until its LS arrives.
        rig.link.connected(0, false);
        rig.link.receive(framed("LS|DA261213|TI120000|"), 10);
        // The LS is answered with LD, five LR records describing what the link knows, and LA, and
        // the link is Up.
        QCOMPARE(rig.types(), (QStringList{"LD", "LR", "LR", "LR", "LR", "LR", "LA"}));
        QCOMPARE(rig.link.state(), Link::State::Up);
        // Every LR names a record type and its fields.
        QStringList described;
        for (const Record &r : rig.sent)
            if (r.Type == Type::LinkRecord) {
                QVERIFY(!r.value(QStringLiteral("FL")).isEmpty());
                described << r.value(QStringLiteral("RI"));
            }
        QVERIFY(described.contains(Type::KeyRequest) && described.contains(Type::KeyAnswer) &&
                described.contains(Type::KeyDelete));
        rig.sent.clear();
        // An LA from the PMS is answered with LA, and an LE with LE, which ends the link.
        rig.link.receive(framed("LA|"), 20);
        QCOMPARE(rig.types(), QStringList{"LA"});
        rig.sent.clear();
        rig.link.receive(framed("LE|"), 30);
        QCOMPARE(rig.types(), QStringList{"LE"});
        QCOMPARE(rig.link.state(), Link::State::Ended);
    }

    void keyRequestsNeedAStartedLink()
    {
        LinkRig rig;
        rig.link.connected(0, false);
        // A KR before LS is answered Unprocessable without calling the handler, and the answer
        // still echoes RN.
        rig.link.receive(framed("KR|RN101|KTN|"), 1);
        QCOMPARE(rig.requests, 0);
        Record a = rig.take();
        QCOMPARE(a.Type, Type::KeyAnswer);
        QCOMPARE(a.value(QStringLiteral("AS")), Status::Unprocessable);
        QCOMPARE(a.value(QStringLiteral("RN")), QStringLiteral("101"));

        rig.link.receive(framed("LS|"), 2);
        rig.sent.clear();
        // After LS, a good KR reaches the handler and its WS is echoed. An unknown type and a KR
        // with an empty RN are each answered with a KA marked Unprocessable.
        rig.link.receive(framed("KR|RN101|KTN|WSFD1|") + framed("KX|A1|") + framed("KR|RN|"), 3);
        QCOMPARE(rig.requests, 1);
        QCOMPARE(rig.types(), (QStringList{"KA", "KA", "KA"}));
        QCOMPARE(rig.sent.at(0).value(QStringLiteral("AS")), Status::Ok);
        QCOMPARE(rig.sent.at(0).value(QStringLiteral("WS")), QStringLiteral("FD1"));
        QCOMPARE(rig.sent.at(1).value(QStringLiteral("AS")), Status::Unprocessable);
        QCOMPARE(rig.sent.at(2).value(QStringLiteral("AS")), Status::Unprocessable);
        QCOMPARE(rig.link.state(), Link::State::Up);
    }

    void requestWhileBusyIsRefused()
    {
        LinkRig rig;
        rig.link.connected(0, false);
        rig.link.receive(framed("LS|"), 0);
        rig.sent.clear();
        // The handler waits for a card and meanwhile the PMS sends more.
        rig.handler = [&rig](const Record &r) {
            ++rig.requests;
            if (rig.requests == 1)
                rig.link.receive(framed("LA|") + framed("KR|RN102|KTN|"), 5);
            return KeyAnswer(r, Status::Ok);
        };
        rig.link.receive(framed("KR|RN101|KTN|"), 1);
        QCOMPARE(rig.requests, 1);
        // The LA is still answered, and KR 102 is refused Busy at once, both before 101's OK goes
        // out.
        QCOMPARE(rig.types(), (QStringList{"LA", "KA", "KA"}));
        QCOMPARE(rig.sent.at(1).value(QStringLiteral("RN")), QStringLiteral("102"));
        QCOMPARE(rig.sent.at(1).value(QStringLiteral("AS")), Status::Busy);
        QCOMPARE(rig.sent.at(2).value(QStringLiteral("RN")), QStringLiteral("101"));
        QCOMPARE(rig.sent.at(2).value(QStringLiteral("AS")), Status::Ok);
    }

    void silenceIsProbedThenLost()
    {
        LinkRig rig;
        rig.link.connected(0, false);
        rig.link.receive(framed("LS|"), 0);
        rig.sent.clear();
        // Time 500 after the LS at 0 is still quiet. At 1000 the link probes with LA.
        QVERIFY(rig.link.tick(500));
        QVERIFY(rig.sent.isEmpty());
        QVERIFY(rig.link.tick(1000));
        QCOMPARE(rig.types(), QStringList{"LA"});
        // The PMS's answer to the probe is not answered again.
        rig.sent.clear();
        // The PMS's LA at 1200 resets the silence and is not answered. The link probes again at
        // 2200, and at 3200, still without an answer, tick returns false and the link falls back
        // to Waiting.
        rig.link.receive(framed("LA|"), 1200);
        QVERIFY(rig.sent.isEmpty());
        QVERIFY(rig.link.tick(2200));
        QCOMPARE(rig.types(), QStringList{"LA"});
        QVERIFY(!rig.link.tick(3200));
        QCOMPARE(rig.link.state(), Link::State::Waiting);

        // Reopened by starting the link from our side: LS, and the PMS's LA
        // after its description makes it up again.
        rig.sent.clear();
        // Reconnecting with the second argument true makes the link send LS itself. The PMS's LD
        // followed by LA brings it Up again.
        rig.link.connected(4000, true);
        QCOMPARE(rig.types(), QStringList{"LS"});
        rig.link.receive(framed("LD|V#1|") + framed("LA|"), 4100);
        QCOMPARE(rig.link.state(), Link::State::Up);
    }
};

QTEST_GUILESS_MAIN(TestPmsRecord)
#include "tst_pmsrecord.moc"
