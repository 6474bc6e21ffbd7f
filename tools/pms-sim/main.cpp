// pms-sim: plays the hotel's PMS against lockdesk-pms on this computer. It
// opens the link (LS), sends its requests one after another, prints every
// record it gets back ("<< KA|RN101|ASOK|KI4D3C2B1A") and ends the link (LE).
//
//   pms-sim [--port N] key ROOM [--name NAME] [--reservation R] [--nights N] [--keys N]
//   pms-sim [--port N] duplicate ROOM [--keys N]
//   pms-sim [--port N] delete ROOM
//   pms-sim [--port N] send RECORD...     (bodies without STX/ETX, e.g. "LA|")
//
// Exit status: 0 when every key answer said OK, 1 when one refused, 2 when
// the link could not be used.

#include "pms/PmsLink.h"
#include "pms/PmsRecord.h"
#include "pms/PmsSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <cstdio>

namespace {

// Used for the DA/TI stamp and for the GA/GD dates.
const QString DateFormat = QStringLiteral("yyMMdd");
const QString TimeFormat = QStringLiteral("HHmmss");

// Each line is flushed at once so the order of sent and received records stays intact when the
// output is piped.
void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

// Holds one TCP connection to localhost. m_framer accumulates received bytes into records, and
// m_pending keeps decoded items not yet consumed, so items arriving after an awaited answer carry
// over to the next exchange. m_refused stays set once any KeyAnswer reports a status other than
// Ok.
class Sim
{
public:
    Sim(quint16 port, int timeoutMs)
        : m_port(port)
        , m_timeoutMs(timeoutMs)
    {}

    bool open()
    {
        m_socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!m_socket.waitForConnected(m_timeoutMs)) {
            say(QStringLiteral("cannot connect to 127.0.0.1:%1: %2").arg(m_port).arg(m_socket.errorString()));
            return false;
        }
        return true;
    }

    // Sends the record and waits for the record type that answers it; false
    // when it did not come in time.
    bool exchange(const Pms::Record &r, const QString &answerType) { return exchange(r.encode(), answerType); }
    bool exchange(const QByteArray &bytes, const QString &answerType)
    {
        QByteArray shown = bytes;
        // The framing bytes are stripped only from the printed copy; the bytes written to the
        // socket are unchanged.
        shown.replace(Pms::Stx, "").replace(Pms::Etx, "");
        say(QStringLiteral(">> ") + QString::fromUtf8(shown));
        m_socket.write(bytes);
        m_socket.flush();
        // An empty answer type means nothing is awaited, so the call succeeds as soon as the bytes
        // are written.
        if (answerType.isEmpty())
            return true;
        QElapsedTimer t;
        t.start();
        // Items already received are handled before more are read. Reads wait in 100 ms steps and
        // the deadline is checked only at the top of the loop, so the total wait can exceed the
        // timeout by up to one step.
        while (t.elapsed() < m_timeoutMs) {
            while (!m_pending.isEmpty()) {
                const Pms::Framer::Item item = m_pending.takeFirst();
                // An unreadable item is printed and skipped; it does not end the wait.
                if (!item.Ok) {
                    say(QStringLiteral("<< (unreadable) ") + item.Error);
                    continue;
                }
                say(QStringLiteral("<< ") + Pms::RecordText(item.Rec));
                // Every KeyAnswer seen is checked, including one that arrives while another type
                // is awaited.
                if (item.Rec.Type == Pms::Type::KeyAnswer && item.Rec.value(QStringLiteral("AS")) != Pms::Status::Ok)
                    m_refused = true;
                if (item.Rec.Type == answerType)
                    return true;
            }
            // A closed link ends the wait only once no received bytes are left to decode.
            if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0) {
                say(QStringLiteral("the link was closed"));
                return false;
            }
            // Bytes are also read when waitForReadyRead returns false but data is already
            // buffered.
            if (m_socket.waitForReadyRead(100) || m_socket.bytesAvailable() > 0)
                m_pending += m_framer.feed(m_socket.readAll());
        }
        say(QStringLiteral("no %1 within %2 ms").arg(answerType).arg(m_timeoutMs));
        return false;
    }

    bool refused() const { return m_refused; }

private:
    QTcpSocket m_socket;
    quint16 m_port;
    int m_timeoutMs;
    Pms::Framer m_framer;
    QList<Pms::Framer::Item> m_pending;
    bool m_refused = false;
};

// Gives a record of the given type stamped with the current local date and time.
Pms::Record stamped(const QString &type)
{
    Pms::Record r;
    r.Type = type;
    const QDateTime now = QDateTime::currentDateTime();
    r.add(QStringLiteral("DA"), now.toString(DateFormat)).add(QStringLiteral("TI"), now.toString(TimeFormat));
    return r;
}

// What answers a record the simulator sends: what the link cannot read is
// answered with KA too.
QString answerTypeOf(const QString &type)
{
    if (type == Pms::Type::LinkStart || type == Pms::Type::LinkAlive)
        return Pms::Type::LinkAlive;
    if (type == Pms::Type::LinkEnd)
        return Pms::Type::LinkEnd;
    if (type == Pms::Type::KeyRequest || type == Pms::Type::KeyDelete)
        return Pms::Type::KeyAnswer;
    // These two get an empty answer type, so exchange returns right after sending them.
    if (type == Pms::Type::LinkDescription || type == Pms::Type::LinkRecord)
        return {};
    return Pms::Type::KeyAnswer;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays the hotel's PMS against lockdesk-pms on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("The link's port."), QStringLiteral("N"),
                                        QString::number(Pms::Settings().Port));
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("Guest name."), QStringLiteral("NAME"),
                                        QStringLiteral("Guest"));
    const QCommandLineOption reservationOption(QStringLiteral("reservation"), QStringLiteral("Reservation number."),
                                               QStringLiteral("R"));
    const QCommandLineOption nightsOption(QStringLiteral("nights"), QStringLiteral("Nights from today."),
                                          QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption keysOption(QStringLiteral("keys"), QStringLiteral("Number of keys."), QStringLiteral("N"),
                                        QStringLiteral("1"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"), QStringLiteral("Seconds to wait for an answer."),
                                           QStringLiteral("S"), QStringLiteral("30"));
    parser.addOptions({portOption, nameOption, reservationOption, nightsOption, keysOption, timeoutOption});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("key, duplicate, delete or send"));
    parser.process(app);

    const QStringList words = parser.positionalArguments();
    // A command plus at least one more word is required, so "key" without a room or "send" without
    // records prints the help and exits 2.
    if (words.size() < 2) {
        say(parser.helpText());
        return 2;
    }
    QList<QPair<QByteArray, QString>> requests;
    const QString command = words.first();
    const QDate today = QDate::currentDate();
    if (command == QLatin1String("key") || command == QLatin1String("duplicate") ||
        command == QLatin1String("delete")) {
        // key and duplicate both build a KeyRequest and differ only in KT (N or D); delete builds
        // a KeyDelete with just the room, the optional reservation and WS. For example, "key 101
        // --keys 2 --nights 3" yields RN 101, KT N, K# 2, GN Guest, GA today and GD three days
        // later.
        Pms::Record r = stamped(command == QLatin1String("delete") ? Pms::Type::KeyDelete : Pms::Type::KeyRequest);
        r.add(QStringLiteral("RN"), words.at(1));
        if (command != QLatin1String("delete")) {
            r.add(QStringLiteral("KT"), command == QLatin1String("key") ? QStringLiteral("N") : QStringLiteral("D"));
            r.add(QStringLiteral("K#"), parser.value(keysOption));
        }
        if (command == QLatin1String("key")) {
            r.add(QStringLiteral("GN"), parser.value(nameOption));
            r.add(QStringLiteral("GA"), today.toString(DateFormat));
            // A --nights value that is not a number converts to 0, so the departure is today.
            r.add(QStringLiteral("GD"), today.addDays(parser.value(nightsOption).toInt()).toString(DateFormat));
        }
        if (parser.isSet(reservationOption))
            r.add(QStringLiteral("G#"), parser.value(reservationOption));
        r.add(QStringLiteral("WS"), QStringLiteral("SIM"));
        requests.append({r.encode(), Pms::Type::KeyAnswer});
    } else if (command == QLatin1String("send")) {
        // Sent as given, so that records the link must refuse can be tried.
        for (int i = 1; i < words.size(); ++i)
            requests.append({Pms::Stx + words.at(i).toUtf8() + Pms::Etx, answerTypeOf(words.at(i).left(2))});
    } else {
        say(QStringLiteral("unknown command \"%1\" (key, duplicate, delete or send)").arg(command));
        return 2;
    }

    // The timeout is given in seconds, so 30 becomes 30000 ms; a port or timeout that is not a
    // number converts to 0.
    Sim sim(quint16(parser.value(portOption).toUInt()), parser.value(timeoutOption).toInt() * 1000);
    // The link must answer LinkStart with LinkAlive before any request is sent, and any failed
    // exchange stops the run with status 2 without sending the rest.
    if (!sim.open() || !sim.exchange(stamped(Pms::Type::LinkStart), Pms::Type::LinkAlive))
        return 2;
    for (const auto &[bytes, answerType] : requests)
        if (!sim.exchange(bytes, answerType))
            return 2;
    if (!sim.exchange(stamped(Pms::Type::LinkEnd), Pms::Type::LinkEnd))
        return 2;
    // A refusal does not stop later requests; it only decides the status after the link has been
    // ended.
    return sim.refused() ? 1 : 0;
}
