#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// What a command prints: rows under named columns, as aligned text or as
// JSON (an array of objects keyed by column name).
class Table
{
public:
    explicit Table(QStringList columns)
        : m_columns(std::move(columns))
    {}
    void add(const QVariantList &row) { m_rows.append(row); }

    QJsonArray json() const;
    // Columns padded to their widest cell; the header line first.
    QString text() const;

private:
    QStringList m_columns;
    QVector<QVariantList> m_rows;
};

// A JSON value for a cell (date-times as "yyyy-MM-dd HH:mm:ss", null as null).
QJsonValue jsonCell(const QVariant &v);
QString textCell(const QVariant &v);

// Writes to standard output in UTF-8.
void out(const QString &text);
// Writes one line to standard error in UTF-8.
void err(const QString &text);
