#pragma once

#include "core/Dialect.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

// Start-up check of the hotel database: creates it, with every table and the
// default rows, when this station has none yet.

// True when this run created the tables (the logon then names the default
// room types from the language file).
extern bool DatabaseCreated;

// Reads Tamberlyn.ini itself. True when a usable database exists (it may have
// just been created); false ends the start-up. Every refusal but an unknown
// ConnType has told the operator why.
bool CheckDatabase();

// The built-in operator and where its first password comes from.
inline const QString SystemOperatorId = QStringLiteral("SYSTEM");
inline constexpr int SupervisorGroupId = 1;
inline const QString SystemInitialPasswordKey = QStringLiteral("SystemInitialPassword");
inline const QString SystemInitialPasswordDefault = QStringLiteral("8");

// Creates every table, index, foreign key and default row on an open
// connection inside one transaction: on failure nothing is left behind and
// *error holds the engine's reason.
bool CreateLockDatabase(QSqlDatabase &db, const Dialect &d, const QString &systemPassword, QString *error);

// True when the connected database has a table named exactly "operator".
bool HasOperatorTable(const QSqlDatabase &db, QString *error = nullptr);

// The server could not be reached or the database not created: the
// connection dialog is shown (installed by the user interface; without one
// only the message is shown).
void SetConnectionDialogHandler(std::function<void()> handler);
