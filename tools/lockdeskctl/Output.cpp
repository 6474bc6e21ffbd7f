/*
 * Turns command results into printed output: a Table keeps rows of QVariant cells under column
 * names and renders them either as JSON objects through jsonCell or as space-aligned text through
 * textCell. out and err write that output as UTF-8 and flush straight away, so lines on standard
 * output and standard error appear in the order they were written.
 */
#include "Output.h"

#include "core/Dialect.h"

#include <QDateTime>
#include <QJsonDocument>
#include <cstdio>

QJsonValue jsonCell(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QJsonValue::Null;
    // Only these types keep a JSON type of their own; every other type, unsigned integers
    // included, becomes its string form.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Dialect::dateFormat());
    default:
        return v.toString();
    }
}

QString textCell(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(Dialect::dateFormat());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    return v.toString();
}

QJsonArray Table::json() const
{
    QJsonArray a;
    for (const QVariantList &row : m_rows) {
        QJsonObject o;
        // A row shorter than the column list yields invalid variants for the missing cells, so
        // they come out as null; cells past the last column are dropped.
        for (int i = 0; i < m_columns.size(); ++i)
            o.insert(m_columns[i], jsonCell(row.value(i)));
        a.append(o);
    }
    return a;
}

QString Table::text() const
{
    // Each width starts at the header's length, so a column of short cells still fits its name.
    QVector<qsizetype> width(m_columns.size());
    for (int i = 0; i < m_columns.size(); ++i)
        width[i] = m_columns[i].size();
    QVector<QStringList> cells;
    for (const QVariantList &row : m_rows) {
        QStringList line;
        for (int i = 0; i < m_columns.size(); ++i) {
            // A line break inside a cell would break the alignment of every row.
            QString c = textCell(row.value(i));
            c.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
            width[i] = std::max(width[i], c.size());
            line << c;
        }
        cells.append(line);
    }
    auto format = [&](const QStringList &line) {
        QString s;
        for (int i = 0; i < line.size(); ++i)
            s += i + 1 < line.size() ? line[i].leftJustified(width[i] + 2) : line[i];
        return s + QLatin1Char('\n');
    };
    QString t = format(m_columns);
    for (const QStringList &line : cells)
        t += format(line);
    return t;
}

void out(const QString &text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fflush(stdout);
}

void err(const QString &text)
{
    const QByteArray b = text.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fflush(stderr);
}
