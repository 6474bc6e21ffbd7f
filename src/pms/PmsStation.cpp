/*
 * Lets the station's program follow a link service on the same computer through two files. Each
 * poll reads the JSON state file and trusts its state only while the process named by its pid
 * exists. It then reads the lines appended to the event log since the last poll and turns each
 * request or answer into a StationEvent. The log offset kept between polls starts at the file's
 * end, which keeps the list live.
 */
#include "PmsStation.h"

#include "core/xLanguage.h"
#include "pms/PmsMessagePositions.h"
#include "pms/PmsRecord.h"
#include "pms/PmsSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>

namespace Pms {

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString RequestMark = QStringLiteral("request: ");
const QString AnswerMark = QStringLiteral("answer: ");
// A log line longer than this is not one the service wrote.
constexpr int MaxLineBytes = 2 * MaxRecordBytes;

bool processRuns(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only tests for the process, and EPERM means it exists but belongs to another user.
    // A pid of 0 or less is refused, since kill would then address process groups.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

bool ParseStationEvent(const QString &line, StationEvent *event)
{
    // A line is the timestamp, one separator character, then "request: " or "answer: " and the
    // record text without STX and ETX.
    if (line.size() < TimeFormat.size() + 1)
        return false;
    const QDateTime time = QDateTime::fromString(line.left(TimeFormat.size()), TimeFormat);
    const QString rest = line.mid(TimeFormat.size() + 1);
    const bool answer = rest.startsWith(AnswerMark);
    if (!time.isValid() || (!answer && !rest.startsWith(RequestMark)))
        return false;
    const QString text = rest.mid(answer ? AnswerMark.size() : RequestMark.size());
    Record r;
    QString error;
    if (!ParseRecord(text.toUtf8(), &r, &error))
        return false;
    event->Time = time;
    event->Answer = answer;
    // Repeated fields are joined: RN101 and RN102 give Room "101,102".
    event->Room = r.values(QStringLiteral("RN")).join(QLatin1Char(','));
    event->Holder = r.value(QStringLiteral("GN"));
    event->Keys = r.values(QStringLiteral("KI")).join(QLatin1Char(','));
    event->Status = r.value(QStringLiteral("AS"));
    event->Record = text;
    return true;
}

QString StationStateText(const QString &state)
{
    static const QList<QPair<QString, int>> texts{{QStringLiteral("waiting"), MsgPmsWaiting},
                                                  {QStringLiteral("connected"), MsgPmsConnected},
                                                  {QStringLiteral("up"), MsgPmsUp},
                                                  {QStringLiteral("connecting"), MsgPmsConnecting},
                                                  {QStringLiteral("reconnecting"), MsgPmsReconnecting}};
    for (const auto &[name, position] : texts)
        if (name == state)
            return Language().GetValue(MsgPmsLink) + QLatin1Char(' ') + Language().GetValue(position);
    return {};
}

StationWatcher::StationWatcher(QObject *parent, int intervalMs)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &StationWatcher::poll);
    m_timer.start(intervalMs);
}

void StationWatcher::poll()
{
    QString state;
    QFile stateFile(StateFile());
    if (stateFile.open(QIODevice::ReadOnly)) {
        const QJsonObject o = QJsonDocument::fromJson(stateFile.read(4096)).object();
        // A state file left by a service that no longer runs counts as no service, and so does the
        // state "stopped".
        if (processRuns(o.value(QStringLiteral("pid")).toInteger()))
            state = o.value(QStringLiteral("state")).toString();
        if (state == QLatin1String("stopped"))
            state.clear();
    }
    if (state != m_state) {
        m_state = state;
        emit stateChanged(state);
    }

    // Only what the service writes from now on is shown: the list is live.
    QFile log(EventFile());
    if (!log.open(QIODevice::ReadOnly)) {
        m_logOffset = 0;
        return;
    }
    // The first offset of -1 jumps to the file's end, so older lines are never shown. A file
    // shorter than the offset was replaced or cut and is read again from the start.
    if (m_logOffset < 0 || log.size() < m_logOffset)
        m_logOffset = m_logOffset < 0 ? log.size() : 0;
    if (!log.seek(m_logOffset))
        return;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine(MaxLineBytes);
        // readLine stops at MaxLineBytes - 1 bytes. A shorter piece without a newline is a line
        // still being written. A full-length piece is skipped, and its remainder is read as a line
        // of its own.
        if (!line.endsWith('\n')) {
            if (line.size() < MaxLineBytes - 1)
                break;                // being written; read again next time
            m_logOffset = log.pos();  // not a line of the service: skipped
            continue;
        }
        m_logOffset = log.pos();
        StationEvent e;
        if (ParseStationEvent(QString::fromUtf8(line.chopped(1)), &e))
            emit stationEvent(e);
    }
}

}  // namespace Pms
