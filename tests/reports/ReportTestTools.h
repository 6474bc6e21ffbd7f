#pragma once

#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>

// Reading back what the reports wrote: a PDF through pdftotext and pdfinfo,
// an .xlsx through unzip (a workbook is a zip of XML parts).

inline QByteArray runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(120000))
        return QByteArray("<" + program.toUtf8() + " did not run>");
    return p.readAllStandardOutput();
}

inline QString pdfText(const QString &pdf)
{
    return QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

// "Pages:" and "Page size:" of pdfinfo.
inline QString pdfInfo(const QString &pdf, const QString &key)
{
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(key)),
                                QRegularExpression::MultilineOption);
    return re.match(info).captured(1).trimmed();
}

inline int pdfPages(const QString &pdf)
{
    return pdfInfo(pdf, QStringLiteral("Pages")).toInt();
}

// A cell of the first sheet as written: its type attribute ("" for a
// number, "inlineStr", "s", "b"), its style index and its value or text.
struct XlsxCell
{
    QString type;
    QString style;
    QString value;
};

inline QByteArray xlsxPart(const QString &file, const QString &part)
{
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
}

// Every cell of sheet 1 by reference ("A1"); the row count in *rows.
inline QHash<QString, XlsxCell> xlsxCells(const QString &file, int *rows = nullptr, int keepRows = 1 << 30)
{
    QHash<QString, XlsxCell> cells;
    QXmlStreamReader x(xlsxPart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref;
    XlsxCell cell;
    int rowCount = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("row")) {
                ++rowCount;
            } else if (x.name() == QLatin1String("c")) {
                ref = x.attributes().value(QLatin1String("r")).toString();
                cell = XlsxCell{x.attributes().value(QLatin1String("t")).toString(),
                                x.attributes().value(QLatin1String("s")).toString(), QString()};
            } else if (x.name() == QLatin1String("v") || x.name() == QLatin1String("t")) {
                cell.value += x.readElementText();
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
            if (rowCount <= keepRows)
                cells.insert(ref, cell);
        }
    }
    if (rows)
        *rows = rowCount;
    return cells;
}
