#pragma once

// What the card benchmarks share: a program folder with the simulated
// encoder, a prompt that answers everything, statements run unprepared, and
// the figures printed.

#include "cards/Encoder.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "database/DbConnection.h"
#include "database/dm_unit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVector>
#include <algorithm>
#include <cstdio>

namespace bench {

// Answers every question with OK / Yes and shows nothing, as a hurried
// operator would; the last error or warning is kept.
class SilentPrompt : public Prompt
{
public:
    Button message(const QString &, const QString &text, Icon icon, Buttons buttons, Button) override
    {
        if (icon == Critical || icon == Warning)
            last = text;
        return (buttons & Ok) ? Ok : Yes;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(const QString &, const QString &) override { return {}; }
    QString text(const QString &, const QString &, bool, bool *ok) override
    {
        if (ok)
            *ok = false;
        return {};
    }
    QString last;
};

// Makes home the program folder: the built encoder library and language
// files of appDir.
inline void useProgramFolder(const QTemporaryDir &home, const QString &appDir)
{
    ProgramPaths::setProgramFolder(home.path());
    QFile::link(appDir + QStringLiteral("/libkeywright.so"), home.filePath(Encoder::libraryFileName()));
    QDir().mkpath(home.filePath(QStringLiteral("Language")));
    for (const QString &f : QDir(appDir + QStringLiteral("/Language")).entryList({QStringLiteral("*.ini")}))
        QFile::copy(appDir + QStringLiteral("/Language/") + f, home.filePath(QStringLiteral("Language/") + f));
}

// Runs one statement on the data module's connection; prints it with the
// error when it fails.
inline bool exec(const QString &sql)
{
    QSqlQuery q(dm().conn());
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// The engine a benchmark runs on: "--engine postgresql" on its command
// line (the server of LOCKDESK_TEST_PG, "host=.. port=.. user=..
// password=..", as the tests take it), SQLite otherwise.
inline QString engineOf(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--engine")
            return QString::fromLocal8Bit(argv[i + 1]);
    return QStringLiteral("sqlite");
}

// An integer option "--name N" of the command line, or the default.
inline qint64 option(int argc, char **argv, const char *name, qint64 fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == name)
            return QByteArray(argv[i + 1]).toLongLong();
    return fallback;
}

// Points the program folder's settings at the engine; for PostgreSQL the
// hotel database is dropped first, so that CheckDatabase makes it anew.
inline bool useEngine(const QString &engine)
{
    if (engine == QLatin1String("sqlite"))
        return true;
    if (engine != QLatin1String("postgresql")) {
        std::fprintf(stderr, "unknown engine %s\n", qPrintable(engine));
        return false;
    }
    TClientConfig cfg;
    cfg.ConnType = Dialect::PostgreSQL;
    QString host, port;
    for (const QString &part : QString::fromLocal8Bit(qgetenv("LOCKDESK_TEST_PG")).split(' ', Qt::SkipEmptyParts)) {
        const QString key = part.section('=', 0, 0), value = part.section('=', 1);
        if (key == QLatin1String("host"))
            host = value;
        else if (key == QLatin1String("port"))
            port = value;
        else if (key == QLatin1String("user"))
            cfg.UserName = value;
        else if (key == QLatin1String("password"))
            cfg.Pass = value;
    }
    if (host.isEmpty()) {
        std::fprintf(stderr, "LOCKDESK_TEST_PG names no server\n");
        return false;
    }
    cfg.ServerName = port.isEmpty() ? host : host + ':' + port;
    IniFile ini(ProgramPaths::iniFile(), true);
    if (!ini.writeStrings(IniSection::ClientConfig, {{QStringLiteral("ConnType"), QStringLiteral("1")},
                                                     {QStringLiteral("ServerName"), cfg.ServerName},
                                                     {QStringLiteral("UserName"), cfg.UserName},
                                                     {QStringLiteral("Pass"), cfg.Pass}}))
        return false;
    DbConnection::ScopedConnection c(QStringLiteral("bench-drop"));
    QString error;
    if (!DbConnection::openPostgres(c.name(), cfg, DbConnection::MaintenanceDatabase, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    QSqlQuery q(c.db());
    if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS quorralock WITH (FORCE)"))) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Pieces of set-based fill statements in the engine's words: rows 0..n-1
// as "n(i)" (64-bit on both engines), and a number as eight upper-case hex digits.
inline QString numbers(const Dialect &d, qint64 n)
{
    return d.engine() == Dialect::SQLite
               ? QStringLiteral("(with recursive n(i) as (select 0 union all select i + 1 from n where i < %1) "
                                "select i from n) n")
                     .arg(n - 1)
               : QStringLiteral("generate_series(cast(0 as bigint), %1) n(i)").arg(n - 1);
}
inline QString hex8(const Dialect &d, const QString &expr)
{
    return d.engine() == Dialect::SQLite ? QStringLiteral("printf('%08X', %1)").arg(expr)
                                         : QStringLiteral("upper(lpad(to_hex(%1), 8, '0'))").arg(expr);
}

// Milliseconds of the bare statement in the engine's own shell (sqlite3 on
// the file, psql on the server), the best of three runs; -1 when the shell
// could not run it.
inline double shellMs(const QString &statement)
{
    const TClientConfig cfg = dm().Config();
    QProcess shell;
    QByteArray script;
    QRegularExpression timing;
    if (cfg.ConnType == Dialect::SQLite) {
        shell.start(QStringLiteral("sqlite3"), {cfg.DbPath});
        script = ".output /dev/null\n.timer on\n";
        timing.setPattern(QStringLiteral("Run Time: real ([0-9.]+)"));
    } else {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), cfg.Pass);
        shell.setProcessEnvironment(env);
        shell.start(QStringLiteral("psql"),
                    {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"),
                     cfg.ServerName.section(':', 0, 0), QStringLiteral("-p"), cfg.ServerName.section(':', 1),
                     QStringLiteral("-U"), cfg.UserName, QStringLiteral("quorralock")});
        script = "\\o /dev/null\n\\timing on\n";
        timing.setPattern(QStringLiteral("Time: ([0-9.]+) ms"));
    }
    if (!shell.waitForStarted())
        return -1;
    const QByteArray one = statement.toUtf8() + ";\n";
    shell.write(script + one + one + one);
    shell.closeWriteChannel();
    shell.waitForFinished(600000);
    const QString out = QString::fromLocal8Bit(shell.readAllStandardOutput());
    double best = -1;
    for (auto m = timing.globalMatch(out); m.hasNext();) {
        double ms = m.next().captured(1).toDouble();
        if (cfg.ConnType == Dialect::SQLite)
            ms *= 1000;
        best = best < 0 ? ms : std::min(best, ms);
    }
    if (best < 0)
        std::fprintf(stderr, "shell: %s\n", shell.readAllStandardError().constData());
    return best;
}

// A statement with its bound values written in, for a shell: numbers as
// they are, text quoted.
inline QString inlined(QString sql, const QVariantList &values)
{
    for (const QVariant &v : values) {
        const bool number = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
        const QString text = number ? v.toString() : '\'' + v.toString().replace('\'', QStringLiteral("''")) + '\'';
        sql.replace(sql.indexOf('?'), 1, text);
    }
    return sql;
}

struct Figure
{
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

inline Figure figure(QVector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.at(ms.size() * 95 / 100), ms.last()};
}

}  // namespace bench
