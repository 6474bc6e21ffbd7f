#pragma once

#include "support/TestHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// One run of the built lockdeskctl as a process on a test's program folder,
// signed in with the default password and with nothing on its input: its
// exit code (-1 when it crashed or did not finish within a minute) and what
// it printed.
struct CtlRun
{
    int code = -1;
    QString out;
    QString err;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

inline CtlRun runCtl(const TestHome &home, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LOCKDESK_HOME"));
    env.insert(QStringLiteral("LOCKDESK_PASSWORD"), QStringLiteral("8"));
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(qEnvironmentVariable("LOCKDESK_APP_DIR") + QStringLiteral("/lockdeskctl"),
            QStringList{QStringLiteral("--home"), home.path()} + args);
    CtlRun r;
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
