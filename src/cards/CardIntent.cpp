#include "cards/CardIntent.h"

#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/Schema.h"
#include "database/dm_unit.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include <cerrno>
#include <signal.h>

namespace {

const QString IntentTable = QStringLiteral("cardintent");

// The journal is not one of the designed tables: it is added to any
// database that lacks it, in the schema's own column notation.
const Schema::Column IntentColumns[] = {
    {"ID", "int identity PRIMARY KEY"},    {"rom", "varchar(20) not null"},
    {"cardtype", "int not null"},          {"rooms", "varchar(80) null"},
    {"operation", "varchar(20) not null"}, {"makeuser", "varchar(20) null"},
    {"station", "varchar(64) null"},       {"pid", "int null"},
    {"inputtime", "datetime not null"},    {"bootid", "varchar(40) null"},
};
constexpr int StationWidth = 64;
constexpr int RoomsWidth = 80;
constexpr int OperationWidth = 20;
constexpr int MakeUserWidth = 20;
constexpr int BootIdWidth = 40;

QSqlDatabase db()
{
    return dm().conn();
}

QString station()
{
    return QSysInfo::machineHostName().left(StationWidth);
}

bool hasTable(QString *error)
{
    QString e;
    const QStringList names = DbConnection::tableNames(db(), &e);
    if (!e.isEmpty()) {
        *error = e;
        return false;
    }
    for (const QString &n : names)
        if (n.compare(IntentTable, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// This boot of the computer. After a power cut the process IDs start again,
// so a row of an earlier boot belongs to no running process whatever its ID.
QString bootId()
{
    static const QString id = [] {
        QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()).left(BootIdWidth) : QString();
    }();
    return id;
}

// A process of this computer that still runs may still be writing its card.
bool processRuns(qint64 pid, const QString &rowBootId)
{
    if (!rowBootId.isEmpty() && rowBootId != bootId())
        return false;
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString roomsText(const QList<int> &rooms)
{
    QStringList t;
    for (int r : rooms)
        t << QString::number(r);
    return t.join(QLatin1Char(','));
}

}  // namespace

bool EnsureCardIntentTable(QString *error)
{
    QString e;
    if (hasTable(&e))
        return true;
    if (!e.isEmpty()) {
        *error = e;
        return false;
    }
    QStringList columns;
    for (const Schema::Column &c : IntentColumns)
        columns << Schema::columnSql(dm().dialect(), QLatin1String(c.name), QLatin1String(c.definition));
    QSqlQuery q(db());
    if (q.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(IntentTable, columns.join(QStringLiteral(", ")))))
        return true;
    // Another desk may have made it at the same moment.
    const QString why = q.lastError().text();
    if (hasTable(&e))
        return true;
    *error = QStringLiteral("Card journal: ") + why;
    DebugLog().SaveError(*error);
    return false;
}

qint64 RecordCardIntent(const CardIntent &intent, QString *error)
{
    const Dialect &d = dm().dialect();
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("insert into cardintent (rom, cardtype, rooms, operation, makeuser, station, pid, "
                                  "inputtime, bootid) values (?, ?, ?, ?, ?, ?, ?, %1, ?)")
                       .arg(d.dateParam()),
                   {intent.Rom, intent.CardType, roomsText(intent.Rooms).left(RoomsWidth),
                    intent.Operation.left(OperationWidth), LockSystemInfo.MakeUser.left(MakeUserWidth), station(),
                    QCoreApplication::applicationPid(), Dialect::dateValue(Clock::now()), bootId()})) {
        *error = QStringLiteral("Card journal: ") + q.lastError().text();
        DebugLog().SaveError(*error);
        return -1;
    }
    QSqlQuery id(db());
    if (!ExecBound(id, QStringLiteral("select max(ID) from cardintent where rom = ? and station = ? and pid = ?"),
                   {intent.Rom, station(), QCoreApplication::applicationPid()}) ||
        !id.next()) {
        *error = QStringLiteral("Card journal: ") + id.lastError().text();
        DebugLog().SaveError(*error);
        return -1;
    }
    return id.value(0).toLongLong();
}

bool ForgetCardIntent(qint64 id, QString *error)
{
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("delete from cardintent where ID = ?"), {id})) {
        *error = QStringLiteral("Card journal: ") + q.lastError().text();
        DebugLog().SaveError(*error);
        return false;
    }
    return true;
}

bool SettleCardIntents(QVector<SettledCardIntent> *settled, QString *error, SettleScope scope)
{
    settled->clear();
    if (!EnsureCardIntentTable(error))
        return false;
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok()) {
        *error = QStringLiteral("Card journal: ") + db().lastError().text();
        return false;
    }
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("select ID, rom, cardtype, rooms, operation, makeuser, station, pid, inputtime, "
                                     "bootid from cardintent order by ID"))) {
        *error = QStringLiteral("Card journal: ") + q.lastError().text();
        return false;
    }
    const QString here = station();
    QVector<SettledCardIntent> rows;
    while (q.next()) {
        SettledCardIntent s;
        s.ID = q.value(0).toLongLong();
        s.Rom = q.value(1).toString();
        s.CardType = q.value(2).toInt();
        s.Rooms = q.value(3).toString();
        s.Operation = q.value(4).toString();
        s.MakeUser = q.value(5).toString();
        s.Station = q.value(6).toString();
        s.InputTime = Dialect::toDateTime(q.value(8));
        const bool mine = s.Station == here;
        if (scope == SettleScope::ThisStation && (!mine || processRuns(q.value(7).toLongLong(), q.value(9).toString())))
            continue;
        rows << s;
    }
    q.finish();
    for (SettledCardIntent &s : rows) {
        s.InForce = GetCardTypeOfCard(s.Rom) != 0;
        if (!ForgetCardIntent(s.ID, error))
            return false;
    }
    if (!t.commit()) {
        *error = QStringLiteral("Card journal: ") + db().lastError().text();
        return false;
    }
    *settled = rows;
    for (const SettledCardIntent &s : rows)
        DebugLog().SaveLog(QStringLiteral("Card journal: settled %1 card %2 (rooms %3, operator %4)")
                               .arg(s.Operation, s.Rom, s.Rooms, s.MakeUser));
    return true;
}

QString SettledCardIntentsText(const QVector<SettledCardIntent> &settled)
{
    QStringList lines;
    for (const SettledCardIntent &s : settled) {
        const QString what = QStringLiteral("Card %1 (%2, room(s) %3, operator %4, %5)")
                                 .arg(s.Rom, s.Operation, s.Rooms.isEmpty() ? QStringLiteral("-") : s.Rooms, s.MakeUser,
                                      s.InputTime.toString(Dialect::dateFormat()));
        lines << what + (s.InForce
                             ? QStringLiteral(" was being written when the program stopped. Its records stay in force: "
                                              "read the card, and check it out (also without the card) if it is not "
                                              "in use.")
                             : QStringLiteral(" was being written when the program stopped; it has no record in force "
                                              "any more."));
    }
    return lines.join(QLatin1Char('\n'));
}

QString SettleCardIntentsAtStart()
{
    QVector<SettledCardIntent> settled;
    QString error;
    if (!SettleCardIntents(&settled, &error)) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        return error;
    }
    const QString text = SettledCardIntentsText(settled);
    if (!text.isEmpty())
        Prompt::instance().inform(Language().GetValue(MsgCaption), text);
    return text;
}
