#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

// What the station's program shows of a link service running on the same
// computer: its state (from PmsLink.json, while the process lives) and each
// key request and answer (new lines of PmsLink.log).

namespace Pms {

// One key request or answer of the service's event lines.
struct StationEvent
{
    QDateTime Time;
    bool Answer = false;
    QString Room;    // RN, comma-separated when several
    QString Holder;  // GN
    QString Keys;    // KI, comma-separated
    QString Status;  // AS of an answer
    QString Record;  // the record as text
};
// False for lines that are not a request or an answer.
bool ParseStationEvent(const QString &line, StationEvent *event);

// The state's text for the status bar ("PMS link: up"); empty for none.
QString StationStateText(const QString &state);

class StationWatcher : public QObject
{
    Q_OBJECT
public:
    explicit StationWatcher(QObject *parent = nullptr, int intervalMs = 1000);

    // The service's state, empty when no service runs on this station.
    QString state() const { return m_state; }
    // Reads the files now (the timer does so every interval).
    void poll();

signals:
    void stateChanged(const QString &state);
    void stationEvent(const Pms::StationEvent &event);

private:
    QTimer m_timer;
    QString m_state;
    qint64 m_logOffset = -1;
};

}  // namespace Pms
