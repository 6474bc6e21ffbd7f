/*
 * Recognises a full disk from the engine's error text, puts the operator-language cause before
 * that text, and rolls back without replacing the connection's last error.
 */
#include "database/DbErrors.h"

#include "core/MessagePositions.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"

#include <QSqlError>
#include <QSqlQuery>

namespace DbErrors {

bool isDiskFull(const QString &engineText)
{
    // SQLite (SQLITE_FULL, also a reached max_page_count) and PostgreSQL
    // (disk_full, 53100, whose message carries the system's ENOSPC text).
    return engineText.contains(QLatin1String("database or disk is full"), Qt::CaseInsensitive) ||
           engineText.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive);
}

QString forOperator(const QString &engineText)
{
    if (!isDiskFull(engineText))
        return engineText;
    const QString cause = Language().GetValue(MsgDatabaseDiskFull);
    // An empty translation, or one the engine text already contains, adds nothing, so the text
    // comes back unchanged.
    if (cause.isEmpty() || engineText.contains(cause))
        return engineText;
    return cause + QLatin1Char('\n') + engineText;
}

void rollBackKeepingError(const QSqlDatabase &db)
{
    QSqlQuery rollback(db);
    if (rollback.exec(QStringLiteral("ROLLBACK")))
        return;
    const QString why = rollback.lastError().text();
    // Any other rollback failure is only logged; the caller still reports its own error.
    if (!why.contains(QLatin1String("no transaction is active"), Qt::CaseInsensitive))
        DebugLog().SaveError(QStringLiteral("Rollback: ") + why);
}

}  // namespace DbErrors
