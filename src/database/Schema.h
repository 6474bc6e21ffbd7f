#pragma once

#include "core/Dialect.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The hotel database: 26 tables, written once here in the notation the
// installations have always used ("int identity PRIMARY KEY",
// "bit not null default 0", "GENERAL null") and turned into each engine's
// statements by the functions below. The order of the tables is the order of
// creation.
namespace Schema {

struct Column
{
    const char *name;
    const char *definition;
};

struct ForeignKey
{
    const char *name;
    const char *column;
    const char *refTable;
    const char *refColumn;
};

struct Table
{
    const char *name;
    QVector<Column> columns;
    // The table's own unique index ("CREATE unique index <name> ON <table>(<column>)"), or empty.
    const char *uniqueIndex = nullptr;
    const char *uniqueIndexColumn = nullptr;
};

// The tables in the order of creation; the foreign keys come after roomtype,
// before dept.
const QVector<Table> &tables();
const QVector<ForeignKey> &foreignKeysOf(const QString &table);
// Name of the table after which the foreign keys are added.
inline const QString ForeignKeysAfter = QStringLiteral("roomtype");

// The statements that create everything, in order, for one engine
// (tables, their indexes, the foreign keys, the extra look-up indexes).
QStringList createStatements(const Dialect &d);

// The look-up indexes alone; with ifMissing, statements that leave an index
// that exists alone (a database made by an earlier version gets the new ones
// when it is opened).
QStringList lookupIndexStatements(const Dialect &d, bool ifMissing);

// The lock card number of a rom column (the last six hex digits of the
// serial), spelt as its index is built.
inline constexpr int LockCardNumberDigits = 6;
QString lockCardNumberOf(const Dialect &d, const QString &romColumn);

// One column definition of the table notation in the engine's words.
QString columnSql(const Dialect &d, const QString &name, const QString &definition, bool inlinePrimaryKey = true);

// Width of operator.pass: the salted hash, not the typed password.
inline constexpr int OperatorPassWidth = 128;

}  // namespace Schema
