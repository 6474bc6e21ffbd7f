#pragma once

#include "core/ProgramPaths.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// A real lockdesk-pms on a free port of 127.0.0.1 for the test's program
// folder, logged on as SYSTEM with the new database's initial password, and
// the simulator run against it.
class PmsProcess
{
public:
    static QString appDir() { return QString::fromLocal8Bit(qgetenv("LOCKDESK_APP_DIR")); }

    ~PmsProcess() { stop(); }

    // extraArgs: more options (--connect with --port the PMS listens on);
    // the port of the banner is kept.
    bool start(const QString &password = QStringLiteral("8"), const QStringList &extraArgs = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LOCKDESK_HOME"));
        env.insert(QStringLiteral("LOCKDESK_PMS_PASSWORD"), password);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(appDir() + QStringLiteral("/lockdesk-pms"),
                        QStringList{QStringLiteral("--home"), ProgramPaths::programFolder(), QStringLiteral("--port"),
                                    QStringLiteral("0")} +
                            extraArgs);
        if (!m_process.waitForStarted())
            return false;
        const auto match = waitFor(QStringLiteral("(?:listening on|connecting to) 127\\.0\\.0\\.1:(\\d+)"), 15000);
        if (!match.hasMatch())
            return false;
        m_port = quint16(match.captured(1).toUInt());
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Waits until the service's output matches; the match (invalid when it
    // did not come in time).
    QRegularExpressionMatch waitFor(const QString &pattern, int ms = 10000)
    {
        const QRegularExpression re(pattern);
        QElapsedTimer t;
        t.start();
        for (;;) {
            m_output += QString::fromUtf8(m_process.readAll());
            const auto m = re.match(m_output);
            if (m.hasMatch() || t.elapsed() > ms || m_process.state() == QProcess::NotRunning)
                return m;
            m_process.waitForReadyRead(100);
        }
    }

    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output;
    }
    quint16 port() const { return m_port; }
    QProcess &process() { return m_process; }

    // Runs pms-sim with these arguments; its output, and its exit code in *code.
    QString sim(const QStringList &args, int *code = nullptr) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(appDir() + QStringLiteral("/pms-sim"), QStringList{QStringLiteral("--port"), QString::number(m_port),
                                                                   QStringLiteral("--timeout"), QStringLiteral("20")} +
                                                           args);
        p.waitForFinished(60000);
        if (code)
            *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAll());
    }

private:
    QProcess m_process;
    QString m_output;
    quint16 m_port = 0;
};
