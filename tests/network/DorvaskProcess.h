#pragma once

#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "network/RmtProtocol.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// A real dorvask on a free port of 127.0.0.1, with the demo hotel's devices
// and its memory in the test's program folder; the port and token are
// written to Tamberlyn.ini there, where the workstation reads them.
class DorvaskProcess
{
public:
    static inline const QString Token =
        QStringLiteral("0d15ea5e0d15ea5e0d15ea5e0d15ea5e0d15ea5e0d15ea5e0d15ea5e0d15ea5e");

    ~DorvaskProcess() { stop(); }

    // port 0: any free port (the one taken is kept for a restart); the
    // status datagrams go to statusPort (the discard port: nobody listens).
    bool start(quint16 port = 0, quint16 statusPort = 9)
    {
        const QString program = QString::fromLocal8Bit(qgetenv("LOCKDESK_APP_DIR")) + QStringLiteral("/dorvask");
        if (!QFileInfo(program).isExecutable())
            return false;
        IniFile(ProgramPaths::iniFile(), true).writeStrings(Rmt::Setting::Section, {{Rmt::Setting::Token, Token}});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOCKDESK_HOME"), ProgramPaths::programFolder());
        m_process.setProcessEnvironment(env);
        m_process.start(program, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--status-port"),
                                  QString::number(statusPort)});
        if (!m_process.waitForStarted())
            return false;
        QByteArray banner;
        while (!banner.contains('\n') && m_process.waitForReadyRead(5000))
            banner += m_process.readAllStandardOutput();
        const auto match =
            QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(banner));
        if (!match.hasMatch())
            return false;
        m_port = quint16(match.captured(1).toUInt());
        IniFile(ProgramPaths::iniFile(), true)
            .writeStrings(Rmt::Setting::Section, {{Rmt::Setting::Port, QString::number(m_port)}});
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

    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QProcess &process() { return m_process; }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
