// Times "lockdeskctl room import" of 5,000 rooms into a new database, the way
// a hotel's IT sets up a building: the whole process, logon included.
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "database/DbConnection.h"
#include "database/dm_unit.h"
#include "masterdata/MasterData.h"
#include "masterdata/RoomCsv.h"
#include "masterdata/Rooms.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Three runs per measurement; after sorting, times[1] is the median and the last element is the
// worst.
constexpr int Runs = 3;
constexpr int Rooms = 5000;
// Every tenth room, starting with index 0, gets a networked lock with an IP address, subnet mask
// and MAC; the others leave those fields empty.
constexpr int NetworkedEvery = 10;

// Returns the CSV header followed by one line per room, all held in memory before any run.
QByteArray roomsCsv()
{
    QByteArray csv =
        "room,name,building,floor,district,roomtype,locktype,ip,subnetmask,mac,doordelaytime,hostilitybrushcard\n";
    for (int i = 0; i < Rooms; ++i) {
        // The building changes every 2,000 rooms: index 4,500 is in building 3.
        const int building = 1 + i / 2000;
        // Floors cycle from 1 to 40 with 50 rooms each: index 2,049 gives i / 50 = 40, 40 % 40 =
        // 0, floor 1.
        const int floor = 1 + (i / 50) % 40;
        // Numbered on through the hotel: a card holds room numbers up to 32767.
        const int room = 1001 + i;
        const int type = 1 + i % 4;
        // For a networked room the address is 10.building.(i / 250).(i % 250 + 1), so i = 260
        // gives 10.1.1.11. The MAC is 0x0A000000 + i as eight zero-padded upper-case hex digits.
        if (i % NetworkedEvery == 0)
            csv += QStringLiteral("%1,%1,%2,%3,1,%4,1,10.%2.%5.%6,255.255.0.0,%7,5,10\n")
                       .arg(room)
                       .arg(building)
                       .arg(floor)
                       .arg(type)
                       .arg(i / 250)
                       .arg(i % 250 + 1)
                       .arg(QStringLiteral("%1").arg(0x0A000000 + i, 8, 16, QLatin1Char('0')).toUpper())
                       .toUtf8();
        else
            csv += QStringLiteral("%1,%1,%2,%3,1,%4,0,,,,,\n").arg(room).arg(building).arg(floor).arg(type).toUtf8();
    }
    return csv;
}

// Runs the command-line tool with --home and the given arguments, passing the password through the
// environment. It waits with no time limit, stores its standard error in err and returns the exit
// code.
int ctl(const QString &home, const QStringList &args, QString *err)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCKDESK_PASSWORD"), QStringLiteral("8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LOCKDESK_APP_DIR "/lockdeskctl"), QStringList{QStringLiteral("--home"), home} + args);
    p.waitForFinished(-1);
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

// Points this process's program folder at home as a side effect, then writes the language ID. With
// an empty conninfo it stops there and the client configuration is left untouched.
void writeIni(const QString &home, const QString &pgConninfo)
{
    ProgramPaths::setProgramFolder(home);
    IniFile ini(ProgramPaths::iniFile(), true);
    ini.writeString(IniSection::SystemInfo, QStringLiteral("LanguageID"), QStringLiteral("1033"));
    if (pgConninfo.isEmpty())
        return;
    QHash<QString, QString> pg;
    // The conninfo is split on spaces into key=value pairs; section splits at the first '=', so a
    // value keeps any later '='. "host=h port=5432" gives the ServerName "h:5432".
    for (const QString &part : pgConninfo.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        pg.insert(part.section(QLatin1Char('='), 0, 0), part.section(QLatin1Char('='), 1));
    ini.writeStrings(IniSection::ClientConfig, {{QStringLiteral("ConnType"), QStringLiteral("1")},
                                                {QStringLiteral("ServerName"), pg["host"] + ':' + pg["port"]},
                                                {QStringLiteral("UserName"), pg["user"]},
                                                {QStringLiteral("Pass"), pg["password"]}});
    // With a server configured, the hotel database is dropped through the maintenance database so
    // create-db starts empty; if opening fails, the drop is skipped without a message.
    DbConnection::ScopedConnection c(QStringLiteral("bench-drop"));
    QString error;
    if (DbConnection::openPostgres(c.name(), ReadClientConfig(), DbConnection::MaintenanceDatabase, &error))
        QSqlQuery(c.db()).exec(QStringLiteral("DROP DATABASE IF EXISTS quorralock WITH (FORCE)"));
}

// A program folder with the language files and a new, empty hotel database.
bool newProgramFolder(const QTemporaryDir &dir, const QString &pgConninfo)
{
    QDir().mkpath(dir.filePath(QStringLiteral("Language")));
    for (const QString &f : QDir(QStringLiteral(LOCKDESK_APP_DIR "/Language")).entryList({QStringLiteral("*.ini")}))
        QFile::copy(QStringLiteral(LOCKDESK_APP_DIR "/Language/") + f, dir.filePath(QStringLiteral("Language/")) + f);
    writeIni(dir.path(), pgConninfo);
    QString err;
    // The database is created by the tool itself; a non-zero exit prints its standard error and
    // returns false.
    if (ctl(dir.path(), {QStringLiteral("create-db")}, &err) == 0)
        return true;
    std::fprintf(stderr, "create-db: %s\n", qPrintable(err));
    return false;
}

// Milliseconds of one import; negative on failure.
qint64 oneRun(const QByteArray &csv, const QString &pgConninfo)
{
    // Each run gets its own temporary program folder, deleted when the function returns.
    QTemporaryDir dir;
    if (!newProgramFolder(dir, pgConninfo))
        return -1;
    QString err;
    QFile f(dir.filePath(QStringLiteral("rooms.csv")));
    f.open(QIODevice::WriteOnly);
    f.write(csv);
    f.close();
    // Only the import process is timed, including its start and logon; folder setup and create-db
    // are outside the timer.
    QElapsedTimer t;
    t.start();
    const int code = ctl(dir.path(), {QStringLiteral("room"), QStringLiteral("import"), f.fileName()}, &err);
    const qint64 ms = t.elapsed();
    // The process-wide program folder is cleared before the temporary folder it points to is
    // removed.
    ProgramPaths::setProgramFolder(QString());
    if (code != 0) {
        // At most the first 2,000 characters of the tool's error are printed.
        std::fprintf(stderr, "import: %s\n", qPrintable(err.left(2000)));
        return -1;
    }
    return ms;
}

// Milliseconds of the import's database work alone (ImportRooms: the checks
// and the one transaction), in this process on a new database; negative on
// failure.
qint64 databaseWork(const QByteArray &csv, const QString &pgConninfo)
{
    QTemporaryDir dir;
    if (!newProgramFolder(dir, pgConninfo))
        return -1;
    // The folder is set again because the database work now runs inside this process, and system
    // info is read only after this.
    ProgramPaths::setProgramFolder(dir.path());
    LockSystemInfo = ReadSystemInfo();
    qint64 ms = -1;
    if (dm().ConnectDatabase()) {
        const TRoomSettings settings = TRoomSettings::from(LockSystemInfo);
        QVector<TImportLine> rooms;
        QVector<TImportProblem> problems;
        // Parsing happens before the timer starts, so only ImportRooms is measured.
        RoomCsv::parse(QString::fromUtf8(csv), settings, &rooms, &problems);
        QElapsedTimer t;
        t.start();
        QString error;
        problems += ImportRooms(dm().conn(), dm().dialect(), rooms, settings, &error);
        ms = t.elapsed();
        // Any problem from parsing or from the import, or any error text, marks the run as failed
        // with -1.
        if (!problems.isEmpty() || !error.isEmpty()) {
            std::fprintf(stderr, "import: %s\n", qPrintable(error));
            ms = -1;
        }
        dm().CloseDatabase();
    }
    ProgramPaths::setProgramFolder(QString());
    return ms;
}

// Runs the whole-process imports first, then the in-process database work. Any failed run ends the
// report for that engine, after the run has already printed its error.
void report(const char *engine, const QByteArray &csv, const QString &pg)
{
    QVector<qint64> times;
    for (int i = 0; i < Runs; ++i) {
        const qint64 ms = oneRun(csv, pg);
        if (ms < 0)
            return;
        times.append(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: lockdeskctl room import of %d rooms: median %lld ms, worst %lld ms (%d runs)\n", engine, Rooms,
                static_cast<long long>(times[Runs / 2]), static_cast<long long>(times.last()), Runs);
    QVector<qint64> work;
    for (int i = 0; i < Runs; ++i) {
        const qint64 ms = databaseWork(csv, pg);
        if (ms < 0)
            return;
        work.append(ms);
    }
    std::sort(work.begin(), work.end());
    std::printf("%s: its database work alone (ImportRooms): median %lld ms, worst %lld ms (%d runs)\n", engine,
                static_cast<long long>(work[Runs / 2]), static_cast<long long>(work.last()), Runs);
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray csv = roomsCsv();
    report("SQLite", csv, QString());
    // PostgreSQL is measured only when LOCKDESK_TEST_PG is set; SQLite always runs first.
    const QString pg = qEnvironmentVariable("LOCKDESK_TEST_PG");
    if (!pg.isEmpty())
        report("PostgreSQL", csv, pg);
    return 0;
}
