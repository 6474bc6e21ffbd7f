#include "cards/CardIntent.h"

#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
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
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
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
// Columns added after the first version of the journal: a new journal gets
// them right after it is made, an older one on its first use.
const Schema::Column LaterIntentColumns[] = {
    {"recordmark", "int null"},
    {"written", "varchar(60) null"},
    {"undo", "varchar(4000) null"},
};
constexpr int WrittenWidth = 60;
constexpr int UndoWidth = 4000;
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
    static const QString name = QSysInfo::machineHostName().left(StationWidth);
    return name;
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

bool addLaterColumns(QString *error)
{
    const QSqlRecord have = db().record(IntentTable);
    for (const Schema::Column &c : LaterIntentColumns) {
        if (have.indexOf(QLatin1String(c.name)) >= 0)
            continue;
        QSqlQuery q(db());
        if (!q.exec(QStringLiteral("ALTER TABLE %1 ADD %2")
                        .arg(IntentTable,
                             Schema::columnSql(dm().dialect(), QLatin1String(c.name), QLatin1String(c.definition)))) &&
            db().record(IntentTable).indexOf(QLatin1String(c.name)) < 0) {
            *error = QStringLiteral("Card journal: ") + q.lastError().text();
            DebugLog().SaveError(*error);
            return false;
        }
    }
    return true;
}

}  // namespace

bool EnsureCardIntentTable(QString *error)
{
    // Every card write asks; the catalogue is read once per opening of the
    // connection (on the server it costs more than the write itself).
    static QMutex ensuredMutex;
    static QHash<QString, quint64> ensured;
    const QString connection = db().connectionName();
    const quint64 opening = DbConnection::openingOf(connection);
    {
        QMutexLocker lock(&ensuredMutex);
        if (opening != 0 && ensured.value(connection) == opening)
            return true;
    }
    const auto done = [&] {
        QMutexLocker lock(&ensuredMutex);
        ensured.insert(connection, opening);
        return true;
    };
    QString e;
    if (hasTable(&e))
        return addLaterColumns(error) && done();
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
        return addLaterColumns(error) && done();
    // Another desk may have made it at the same moment.
    const QString why = q.lastError().text();
    if (hasTable(&e))
        return addLaterColumns(error) && done();
    *error = QStringLiteral("Card journal: ") + why;
    DebugLog().SaveError(*error);
    return false;
}

qint64 RecordCardIntent(const CardIntent &intent, QString *error)
{
    const Dialect &d = dm().dialect();
    const bool pg = d.engine() == Dialect::PostgreSQL;
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("insert into cardintent (rom, cardtype, rooms, operation, makeuser, station, pid, "
                                  "inputtime, bootid, recordmark, written, undo) "
                                  "values (?, ?, ?, ?, ?, ?, ?, %1, ?, ?, ?, ?)%2")
                       .arg(d.dateParam(), pg ? QStringLiteral(" returning ID") : QString()),
                   {intent.Rom, intent.CardType, roomsText(intent.Rooms).left(RoomsWidth),
                    intent.Operation.left(OperationWidth), LockSystemInfo.MakeUser.left(MakeUserWidth), station(),
                    QCoreApplication::applicationPid(), Dialect::dateValue(Clock::now()), bootId(), intent.RecordMark,
                    intent.Written.left(WrittenWidth), intent.Undo.left(UndoWidth)})) {
        *error = QStringLiteral("Card journal: ") + q.lastError().text();
        DebugLog().SaveError(*error);
        return -1;
    }
    const QVariant id = pg ? (q.next() ? q.value(0) : QVariant()) : q.lastInsertId();
    if (!id.isValid()) {
        *error = QStringLiteral("Card journal: the new row's number is unknown");
        DebugLog().SaveError(*error);
        return -1;
    }
    return id.toLongLong();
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

bool SettleCardIntentQuickly(qint64 id, QString *error)
{
    const Dialect &d = dm().dialect();
    if (d.engine() == Dialect::SQLite) {
        QSqlQuery mode(db());
        const bool lowered = mode.exec(QStringLiteral("PRAGMA synchronous")) && mode.next();
        const QVariant before = lowered ? mode.value(0) : QVariant();
        mode.finish();
        if (lowered)
            mode.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        const bool ok = ForgetCardIntent(id, error);
        if (lowered)
            mode.exec(QStringLiteral("PRAGMA synchronous = %1").arg(before.toInt()));
        return ok;
    }
    CardRecordTransaction t;
    if (!t.ok()) {
        *error = QStringLiteral("Card journal: ") + db().lastError().text();
        return false;
    }
    QSqlQuery local(db());
    local.exec(QStringLiteral("SET LOCAL synchronous_commit = off"));
    if (!ForgetCardIntent(id, error))
        return false;
    if (!t.commit()) {
        *error = QStringLiteral("Card journal: ") + db().lastError().text();
        return false;
    }
    return true;
}

namespace {

// Only what the card shows for certain counts: a blank card carries nothing
// of any write; a rewritten card that still carries exactly what it carried
// before (and that differs from what it was being given) did not get the
// rewrite. Anything else may carry the data and keeps its rows.
bool cardLacksTheWrite(const TLock_Make &lying, const QString &written, const QString &undo)
{
    if (lying.FlagBit[0] == 0)
        return true;
    const QString before = QJsonDocument::fromJson(undo.toUtf8()).object().value(QStringLiteral("before")).toString();
    const QString now = CardImageFingerprint(lying);
    return !before.isEmpty() && now == before && now != written;
}

// A journal row whose card lies on the encoder without the data it was
// being given: its rows go back as a failed write takes them back. A
// rewrite puts its rows back as they were (the card carries the old data)
// or, when the card is blank, cancels them: a blank card opens nothing.
bool takeBackAtStart(const QString &rom, int cardType, qint64 mark, const QString &undo, bool blank, QString *error)
{
    const QJsonObject u = QJsonDocument::fromJson(undo.toUtf8()).object();
    const QString kind = u.value(QStringLiteral("kind")).toString();
    if (kind.isEmpty()) {
        if (!DeleteRecordsAfter(rom, mark, error))
            return false;
        return cardType != CardType::Guest || RemoveStaysOpenedBy(rom, error);
    }
    if (blank) {
        if (!DeleteRecordsAfter(rom, mark, error))
            return false;
        if (ReleaseAndCancelCard(rom))
            return true;
        *error = LastCardRecordError();
        return false;
    }
    return UndoCardRewrite(rom, mark, u, error);
}

}  // namespace

bool UndoCardRewrite(const QString &rom, qint64 mark, const QJsonObject &undo, QString *error)
{
    const Dialect &d = dm().dialect();
    const QString kind = undo.value(QStringLiteral("kind")).toString();
    auto exec = [&](const QString &sql, const QVariantList &values) {
        QSqlQuery q(db());
        if (ExecBound(q, sql, values))
            return true;
        *error = QStringLiteral("Card journal: ") + q.lastError().text();
        DebugLog().SaveError(*error);
        return false;
    };
    const QJsonArray records = undo.value(QStringLiteral("records")).toArray();
    if (kind == QLatin1String("end")) {
        // Rows changed in place: their ends as they were.
        // [ID, end] or, for a scope card, [ID, end, explain, end of the daily window].
        for (const QJsonValue &v : records) {
            const QJsonArray r = v.toArray();
            const QVariant end = Dialect::dateValue(Dialect::toDateTime(r.at(1).toString()));
            const bool ok =
                r.size() >= 4
                    ? exec(QStringLiteral("update makecardrecord set endtime = %1, explain = ?, timeendtable = %1 "
                                          "where ID = ?")
                               .arg(d.dateParam()),
                           {end, r.at(2).toString(), Dialect::dateValue(Dialect::toDateTime(r.at(3).toString())),
                            r.at(0).toInteger()})
                    : exec(QStringLiteral("update makecardrecord set endtime = %1 where ID = ?").arg(d.dateParam()),
                           {end, r.at(0).toInteger()});
            if (!ok)
                return false;
        }
    } else if (kind == QLatin1String("replace")) {
        // Rows replaced by new ones: the new ones go, the old ones are in force again.
        if (!DeleteRecordsAfter(rom, mark, error))
            return false;
        for (const QJsonValue &v : records) {
            const QJsonArray r = v.toArray();
            if (!exec(QStringLiteral("update makecardrecord set cardstatus = ?, explain = ? where ID = ?"),
                      {CardStatus::InForce, r.at(1).toString(), r.at(0).toInteger()}))
                return false;
        }
    } else {
        *error = QStringLiteral("Card journal: unknown undo ") + kind;
        return false;
    }
    // Either way the stays' leave times as they were: [ID, leave time].
    for (const QJsonValue &v : undo.value(QStringLiteral("stays")).toArray()) {
        const QJsonArray r = v.toArray();
        if (!exec(QStringLiteral("update guestinrecord set guestleavetime = %1 where ID = ?").arg(d.dateParam()),
                  {Dialect::dateValue(Dialect::toDateTime(r.at(1).toString())), r.at(0).toInteger()}))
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
                                     "bootid, recordmark, written, undo from cardintent order by ID"))) {
        *error = QStringLiteral("Card journal: ") + q.lastError().text();
        return false;
    }
    const QString here = station();
    QVector<SettledCardIntent> rows;
    struct Recovery
    {
        qint64 Mark = 0;
        QString Written;
        QString Undo;
    };
    QVector<Recovery> recovery;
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
        recovery.append({q.value(10).toLongLong(), q.value(11).toString(), q.value(12).toString()});
    }
    q.finish();
    // The card on the encoder (if one lies there) tells whether the path
    // that was cut off wrote it.
    TLock_Make lying;
    const bool read = !rows.isEmpty() && Encoder::ReadCard(lying) == KW_Done;
    for (int i = 0; i < rows.size(); ++i) {
        SettledCardIntent &s = rows[i];
        const Recovery &r = recovery.at(i);
        if (read && RomText(lying) == s.Rom && cardLacksTheWrite(lying, r.Written, r.Undo)) {
            if (!takeBackAtStart(s.Rom, s.CardType, r.Mark, r.Undo, lying.FlagBit[0] == 0, error))
                return false;
            s.TakenBack = true;
        }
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
        if (s.TakenBack) {
            lines << what +
                         QStringLiteral(" was being written when the program stopped. The card on the encoder does not "
                                        "carry it, so its records were taken back.");
            continue;
        }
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
