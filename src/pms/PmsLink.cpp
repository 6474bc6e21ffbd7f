/*
 * Runs the PMS side of the link as a state machine the caller drives: connected resets it and may
 * send LS, receive splits bytes into records and handles each, tick watches for silence, and send
 * and event go out through the caller's hooks. The state becomes Up on a received LS (answered
 * with the description and an LA) or on an LA after our own LS, and Ended on LE. KR and KD records
 * reach the keyRequest hook only while Up and not already busy; every answer is a KA built by
 * KeyAnswer.
 */
#include "PmsLink.h"

namespace Pms {

namespace {

// Formats of the DA and TI fields this side writes.
const QString DateFormat = QStringLiteral("yyMMdd");
const QString TimeFormat = QStringLiteral("HHmmss");

// What each record type carries, as the LR records announce it.
const QList<QPair<QString, QString>> RecordFields = {
    {Type::KeyRequest, QStringLiteral("RNKTGNG#GAGDDATIWSKCK#")},
    {Type::KeyAnswer, QStringLiteral("RNKTG#ASCTKIDATIWSKC")},
    {Type::KeyDelete, QStringLiteral("RNG#DATIWSKC")},
    {Type::LinkAlive, QStringLiteral("DATI")},
    {Type::LinkEnd, QStringLiteral("DATI")},
};

}  // namespace

// Copies every RN, KT and G# value of the request, adds AS, adds CT only for non-empty text
// (collapsed and cut to 200 characters), then the first value of DA, TI, WS and KC when present;
// an empty request gives just AS and CT.
Record KeyAnswer(const Record &request, const QString &status, const QString &text)
{
    Record a;
    a.Type = Type::KeyAnswer;
    for (const QString &id : {QStringLiteral("RN"), QStringLiteral("KT"), QStringLiteral("G#")})
        for (const QString &v : request.values(id))
            a.add(id, v);
    a.add(QStringLiteral("AS"), status);
    if (!text.isEmpty())
        a.add(QStringLiteral("CT"), text.simplified().left(200));
    for (const QString &id : {QStringLiteral("DA"), QStringLiteral("TI"), QStringLiteral("WS"), QStringLiteral("KC")})
        if (request.has(id))
            a.add(id, request.value(id));
    return a;
}

// One LD followed by one LR per entry of RecordFields in list order, six records in all.
QList<Record> LinkDescription(const QDateTime &now)
{
    QList<Record> out;
    Record ld;
    ld.Type = Type::LinkDescription;
    ld.add(QStringLiteral("DA"), now.toString(DateFormat))
        .add(QStringLiteral("TI"), now.toString(TimeFormat))
        .add(QStringLiteral("V#"), InterfaceVersion)
        .add(QStringLiteral("IF"), QStringLiteral("KC"));
    out << ld;
    for (const auto &[type, fields] : RecordFields) {
        Record lr;
        lr.Type = Type::LinkRecord;
        lr.add(QStringLiteral("RI"), type).add(QStringLiteral("FL"), fields);
        out << lr;
    }
    return out;
}

// The type followed, for each field, by the separator, the id and the value, e.g. a KR with RN 101
// becomes "KR", the separator, then "RN101".
QString RecordText(const Record &r)
{
    QString t = r.Type;
    for (const auto &f : r.Fields)
        t += QLatin1Char(Separator) + f.first + f.second;
    return t;
}

Link::Link(Hooks hooks, int aliveMs)
    : m_hooks(std::move(hooks))
    , m_aliveMs(aliveMs)
{}

// A fresh framer drops any partial record of the previous connection; the silence clock restarts
// here, and with startLink the sent LS is remembered so a later LA completes the start.
void Link::connected(qint64 nowMs, bool startLink)
{
    m_state = State::Waiting;
    m_lastHeard = nowMs;
    m_probed = false;
    m_probeOut = false;
    m_framer = Framer();
    m_startSent = startLink;
    if (startLink) {
        Record ls;
        ls.Type = Type::LinkStart;
        const QDateTime now = QDateTime::currentDateTime();
        ls.add(QStringLiteral("DA"), now.toString(DateFormat)).add(QStringLiteral("TI"), now.toString(TimeFormat));
        send(ls);
    }
}

void Link::receive(const QByteArray &bytes, qint64 nowMs)
{
    // Any bytes, even part of a record, count as heard and re-arm the alive probe.
    m_lastHeard = nowMs;
    m_probed = false;
    // A key request may wait for the next card with the event loop running,
    // and this is then entered again for what arrives meanwhile: each record
    // is taken out of the framer before it is handled.
    for (const Framer::Item &item : m_framer.feed(bytes)) {
        ++m_received;
        if (!item.Ok) {
            event(QStringLiteral("refused: ") + item.Error);
            // A frame that cannot be read is answered with a KA carrying only AS and CT, since
            // there is no request to echo.
            send(KeyAnswer({}, Status::Unprocessable, item.Error));
            continue;
        }
        handle(item.Rec);
    }
}

// Returns false once silence reaches twice m_aliveMs, dropping to Waiting; while Up one LA probe
// goes out per silence. With 30000 ms: probe at 30 s, lost at 60 s. An ended link always returns
// true.
bool Link::tick(qint64 nowMs)
{
    if (m_state == State::Ended)
        return true;
    const qint64 silent = nowMs - m_lastHeard;
    if (silent >= 2 * qint64(m_aliveMs)) {
        event(QStringLiteral("link lost: nothing heard for %1 s").arg(silent / 1000));
        m_state = State::Waiting;
        return false;
    }
    if (silent >= m_aliveMs && !m_probed && m_state == State::Up) {
        m_probed = true;
        m_probeOut = true;
        Record la;
        la.Type = Type::LinkAlive;
        send(la);
    }
    return true;
}

void Link::handle(const Record &r)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (r.Type == Type::LinkStart) {
        for (const Record &d : LinkDescription(now))
            send(d);
        Record la;
        la.Type = Type::LinkAlive;
        la.add(QStringLiteral("DA"), now.toString(DateFormat)).add(QStringLiteral("TI"), now.toString(TimeFormat));
        send(la);
        m_state = State::Up;
        event(QStringLiteral("link started"));
        return;
    }
    if (r.Type == Type::LinkAlive) {
        // The PMS's LA after its description completes a start we asked for.
        if (m_state != State::Up && m_startSent) {
            m_state = State::Up;
            m_startSent = false;
            event(QStringLiteral("link started"));
        }
        // The answer to our own probe needs no answer (else two sides that
        // answer every LA would never stop); any other LA gets one.
        if (m_probeOut) {
            m_probeOut = false;
            return;
        }
        Record la;
        la.Type = Type::LinkAlive;
        la.add(QStringLiteral("DA"), now.toString(DateFormat)).add(QStringLiteral("TI"), now.toString(TimeFormat));
        send(la);
        return;
    }
    if (r.Type == Type::LinkEnd) {
        Record le;
        le.Type = Type::LinkEnd;
        le.add(QStringLiteral("DA"), now.toString(DateFormat)).add(QStringLiteral("TI"), now.toString(TimeFormat));
        send(le);
        m_state = State::Ended;
        event(QStringLiteral("link ended"));
        return;
    }
    if (r.Type == Type::LinkDescription || r.Type == Type::LinkRecord)
        return;  // the PMS describing itself: nothing to answer
    if (r.Type != Type::KeyRequest && r.Type != Type::KeyDelete) {
        const QString text = QStringLiteral("The link does not accept %1 records.").arg(r.Type);
        event(QStringLiteral("refused: ") + text);
        send(KeyAnswer(r, Status::Unprocessable, text));
        return;
    }
    event(QStringLiteral("request: ") + RecordText(r));
    Record answer;
    // Checks run in order: not started, busy, no hook, then the hook; m_busy is set only around
    // the hook, so a request handled while the hook keeps the event loop running gets Busy instead
    // of reaching the encoder.
    if (m_state != State::Up) {
        answer = KeyAnswer(r, Status::Unprocessable, QStringLiteral("The link has not been started (LS)."));
    } else if (m_busy) {
        answer = KeyAnswer(r, Status::Busy, QStringLiteral("The encoder is busy with another key request."));
    } else if (!m_hooks.keyRequest) {
        answer = KeyAnswer(r, Status::Refused, QStringLiteral("This link makes no keys."));
    } else {
        m_busy = true;
        answer = m_hooks.keyRequest(r);
        m_busy = false;
    }
    event(QStringLiteral("answer: ") + RecordText(answer));
    send(answer);
}

// send and event drop their argument when the matching hook is unset.
void Link::send(const Record &r)
{
    if (m_hooks.send)
        m_hooks.send(r.encode());
}

void Link::event(const QString &text)
{
    if (m_hooks.event)
        m_hooks.event(text);
}

}  // namespace Pms
