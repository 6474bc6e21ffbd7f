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
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/InitMDB_unit.h"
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
#include <functional>
#include <memory>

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

// Fills the hotel of the card benchmarks: every room type with a limit, rooms
// firstRoom .. firstRoom + rooms - 1 on the floor that floorOf (an expression
// of the row number i) gives, and historyRows cancelled cards with as many
// closed stays spread over those rooms by a stride, the same on both
// engines. Runs inside the caller's transaction.
inline bool fillHotel(int firstRoom, int rooms, const QString &floorOf, int historyRows)
{
    const Dialect &d = dm().dialect();
    exec(QStringLiteral("update roomtype set %1 = %2").arg(d.limitColumn(), d.boolLiteral(true)));
    const QString room = QStringLiteral("%1 + i").arg(firstRoom);
    if (!exec(QStringLiteral("insert into roominfo (room, room_str, building, floor, district, roomtype, locktype) "
                             "select %1, %2, 1, %3, 1, 1, 0 from %4")
                  .arg(room, d.numberToText(room), floorOf, numbers(d, rooms))))
        return false;
    const QString anyRoom = QStringLiteral("%1 + (i * 7919) % %2").arg(firstRoom).arg(rooms);
    if (!exec(QStringLiteral("insert into makecardrecord (rom, room, cardtype, holder, starttime, endtime, inputtime, "
                             "cardstatus, explain) select %1, %2, 4, 'guest ' || i, '2024-01-01 12:00:00', "
                             "'2024-01-03 12:00:00', '2024-01-01 12:00:00', 1, 'Revoke time:2024-01-03 12:00:00' "
                             "from %3")
                  .arg(hex8(d, QStringLiteral("i + 1")), anyRoom, numbers(d, historyRows))))
        return false;
    return exec(
        QStringLiteral("insert into guestinrecord (guestname, room, rom, guestintime, guestleavetime, leavetime, "
                       "enoverride, inputtime) select 'guest ' || i, %1, %2, '2024-01-01 12:00:00', "
                       "'2024-01-03 12:00:00', '2024-01-03 11:00:00', 1, '2024-01-01 12:00:00' from %3")
            .arg(anyRoom, hex8(d, QStringLiteral("i + 1")), numbers(d, historyRows)));
}

// The start of a card benchmark: the program folder in home with the
// simulated encoder (kept after the run when LOCKDESK_BENCH_KEEP is set),
// the engine of the command line, prompt installed, the settings read with
// SYSTEM as the operator, English texts, and the database made and
// connected. The engine's name, or empty when it could not start (said on
// stderr).
inline QString startCardBench(int argc, char **argv, QTemporaryDir &home, const std::shared_ptr<SilentPrompt> &prompt,
                              const QString &appDir)
{
    home.setAutoRemove(qEnvironmentVariableIsEmpty("LOCKDESK_BENCH_KEEP"));
    useProgramFolder(home, appDir);
    const QString engine = engineOf(argc, argv);
    if (!useEngine(engine))
        return {};
    Prompt::install(prompt);
    LockSystemInfo = ReadSystemInfo();
    LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    Language().SetLanguageID(1033);
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(dm().LastError()));
        return {};
    }
    return engine;
}

// Writes the device server's device list into home: count locks, the i-th
// with the MAC and IP address that macOf and ipOf give, offline where
// offline(i) says so.
inline bool writeDeviceList(const QTemporaryDir &home, int count, const std::function<QString(int)> &macOf,
                            const std::function<QString(int)> &ipOf, const std::function<bool(int)> &offline = {})
{
    QFile list(home.filePath(QStringLiteral("DeviceList.ini")));
    if (!list.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = QStringLiteral("[Devices]\r\nCount=%1\r\n").arg(count).toUtf8();
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("[Device%1]\r\nType=1\r\nMAC=%2\r\nIP=%3\r\nSubnetMask=255.255.255.0\r\n%4")
                    .arg(i + 1)
                    .arg(macOf(i), ipOf(i), offline && offline(i) ? QStringLiteral("Online=0\r\n") : QString())
                    .toUtf8();
    return list.write(text) == text.size();
}

// Starts appDir's device server on a free loopback port for the program
// folder home, token written into the settings for both sides. The port it
// listens on, or 0 when it did not start (said on stderr).
inline quint16 startDeviceServer(QProcess &server, const QTemporaryDir &home, const QString &appDir,
                                 const QString &token)
{
    IniFile(ProgramPaths::iniFile(), true)
        .writeStrings(QStringLiteral("DeviceServer"), {{QStringLiteral("Token"), token}});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCKDESK_HOME"), home.path());
    server.setProcessEnvironment(env);
    server.start(appDir + QStringLiteral("/dorvask"),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--status-port"), QStringLiteral("9")});
    QByteArray banner;
    while (!banner.contains('\n') && server.waitForReadyRead(30000))
        banner += server.readAllStandardOutput();
    const auto m = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(banner));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "dorvask did not start: %s\n", banner.constData());
        return 0;
    }
    return quint16(m.captured(1).toUInt());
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

// Lays a new blank card named name on the simulated encoder of home (the
// keycard tool of appDir) and opens the encoder. False when either failed.
inline bool blankCardOnEncoder(const QTemporaryDir &home, const QString &appDir, const QString &name)
{
    for (const QString &step : {QStringLiteral("new"), QStringLiteral("place")}) {
        QProcess p;
        p.start(appDir + QStringLiteral("/keycard"), QStringList{QStringLiteral("--home"), home.path(), step, name});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return false;
    }
    return Encoder::EncodeInit(ProgramPaths::iniFile()) == KW_Done;
}

}  // namespace bench
