#pragma once

#include <QSqlDatabase>
#include <QString>

// What the operator reads when the database refuses a write. The engines
// describe a full disk in their own words ("database or disk is full",
// "No space left on device"); the operator gets the cause and what to do in
// the chosen language, with the engine's text beneath for the administrator.
namespace DbErrors {

// True when the engine's text says the database's disk (or its size limit)
// is full.
bool isDiskFull(const QString &engineText);

// The text to show for a failure whose engine text is given: unchanged,
// unless the program knows the cause and can say it in the operator's
// language (message 435 for a full disk); then that message, a line break
// and the engine's text.
QString forOperator(const QString &engineText);

// Rolls back the connection's open transaction through a statement of its
// own, so that the connection's last error stays the one that made the
// caller give up. A transaction the engine has ended already (SQLite rolls
// back by itself when the disk fills during a commit) is no further failure.
void rollBackKeepingError(const QSqlDatabase &db);

}  // namespace DbErrors
