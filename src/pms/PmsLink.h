#pragma once

#include "pms/PmsRecord.h"

#include <QDateTime>
#include <functional>

// The link with the PMS, without its socket: what arrives is fed in, what is
// to be sent goes out through a callback. The PMS opens the link with LS; the
// link answers with LD, one LR per record type and LA. LA is answered with
// LA, LE with LE (the link then ends). Key requests (KR, KD) go to the key
// handler and its answer (KA) is sent back. A record that cannot be read is
// answered with KA, status UR and the reason, and the link stays up.

namespace Pms {

// Answer statuses (field AS of KA).
namespace Status {
inline const QString Ok = QStringLiteral("OK");
inline const QString Unprocessable = QStringLiteral("UR");  // the request cannot be read or is not allowed
inline const QString Refused = QStringLiteral("NG");        // read, but the key could not be made or deleted
inline const QString Busy = QStringLiteral("BY");           // another key request is still being served
}  // namespace Status

// The version the link description announces.
inline const QString InterfaceVersion = QStringLiteral("1.0");

// A KA answering req with a status and a clear text (empty for OK).
Record KeyAnswer(const Record &request, const QString &status, const QString &text = {});

// LD and the LR records that describe what the link sends and expects.
QList<Record> LinkDescription(const QDateTime &now);

class Link
{
public:
    enum class State { Waiting, Up, Ended };

    struct Hooks
    {
        std::function<void(const QByteArray &)> send;
        // Serves KR and KD; returns the KA.
        std::function<Record(const Record &)> keyRequest;
        // Each event worth showing to the station: a line of text.
        std::function<void(const QString &)> event;
    };

    // aliveMs: silence after which LA is sent; twice as long without any
    // record and the link counts as lost.
    Link(Hooks hooks, int aliveMs);

    // A connection has been made; startLink sends LS (the link's own start
    // when it connects to the PMS, or reopens a silent link).
    void connected(qint64 nowMs, bool startLink);
    void receive(const QByteArray &bytes, qint64 nowMs);
    // Checks the silence: sends LA once, and returns false when the link is
    // lost (the caller closes the connection and reopens it).
    bool tick(qint64 nowMs);

    State state() const { return m_state; }
    bool busy() const { return m_busy; }
    qint64 recordsReceived() const { return m_received; }

private:
    void handle(const Record &r);
    void send(const Record &r);
    void event(const QString &text);

    Hooks m_hooks;
    Framer m_framer;
    int m_aliveMs;
    State m_state = State::Waiting;
    qint64 m_lastHeard = 0;
    bool m_probed = false;
    bool m_probeOut = false;
    bool m_startSent = false;
    bool m_busy = false;
    qint64 m_received = 0;
};

// One line for the event list: the record as text, without STX/ETX.
QString RecordText(const Record &r);

}  // namespace Pms
