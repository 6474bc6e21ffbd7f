/*
 * Writes a report as an .xlsx sheet with libxlsxwriter: a header row of column titles, then one
 * row per record from a RowReader, with cells typed by each column's kind. The workbook is built
 * in a temporary file beside the target and made private to the operators. It is checked with
 * CheckXlsxSheet once written and only then renamed to the target name, so a failed or cancelled
 * export leaves nothing under that name. Workbook wraps the library's book, sheet and date format,
 * and ListRowReader feeds plain string lists through the same path.
 */
#include "reports/ExcelExport.h"

#include "core/ProgramPaths.h"
#include "reports/XlsxCheck.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace {

// A cell holds at most this many characters; longer text is cut, not refused.
constexpr int MaxCellText = 32767;
// Progress is reported after this many rows.
constexpr qint64 ProgressStep = 1000;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Owns one workbook with a single sheet and a date format. The destructor closes a book that
// close() has not closed, so an early return still releases it.
class Workbook
{
public:
    Workbook(const QString &file, const QString &tmpDir)
        : m_tmpDir(QFile::encodeName(tmpDir))
    {
        lxw_workbook_options options{};
        // Constant-memory mode writes each row out as it goes, so rows must come in ascending
        // order, as WriteXlsx gives them.
        options.constant_memory = LXW_TRUE;
        // The pointer refers into the member m_tmpDir, so it stays valid for as long as the book.
        options.tmpdir = m_tmpDir.data();
        options.use_zip64 = LXW_FALSE;  // the check reads the plain zip directory
        m_book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        if (m_book) {
            m_sheet = workbook_add_worksheet(m_book, nullptr);
            m_date = workbook_add_format(m_book);
            format_set_num_format(m_date, "yyyy-mm-dd hh:mm:ss");
        }
    }
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    bool ok() const { return m_book && m_sheet && m_date; }

    lxw_error text(lxw_row_t r, lxw_col_t c, QString s)
    {
        // Counted in UTF-16 units: longer text is cut at 32767, not refused.
        if (s.size() > MaxCellText)
            s.truncate(MaxCellText);
        return worksheet_write_string(m_sheet, r, c, s.toUtf8().constData(), nullptr);
    }
    lxw_error cell(lxw_row_t r, lxw_col_t c, const QVariant &raw, CellKind kind)
    {
        const QVariant v = TypedCell(raw, kind);
        // An invalid value from TypedCell leaves the cell empty without an error.
        if (!v.isValid())
            return LXW_NO_ERROR;
        switch (v.typeId()) {
        case QMetaType::Double:
            return worksheet_write_number(m_sheet, r, c, v.toDouble(), nullptr);
        case QMetaType::Bool:
            return worksheet_write_boolean(m_sheet, r, c, v.toBool(), nullptr);
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            // Milliseconds are dropped: only whole seconds reach the cell.
            lxw_datetime x{dt.date().year(),          uint8_t(dt.date().month()),  uint8_t(dt.date().day()),
                           uint8_t(dt.time().hour()), uint8_t(dt.time().minute()), double(dt.time().second())};
            return worksheet_write_datetime(m_sheet, r, c, &x, m_date);
        }
        default:
            return text(r, c, v.toString());
        }
    }
    // Closes the book (writes the file); the reason on failure.
    QString close()
    {
        const lxw_error e = workbook_close(m_book);
        m_book = nullptr;
        if (e == LXW_NO_ERROR)
            return {};
        QString why = QString::fromUtf8(lxw_strerror(e));
        // errno is read as the close left it. WriteXlsx clears errno beforehand, so an older error
        // is not reported.
        if (errno != 0)
            why += QStringLiteral(" (%1)").arg(systemError(errno));
        return why;
    }

private:
    QByteArray m_tmpDir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_date = nullptr;
};

ExportResult failed(const QString &why)
{
    ExportResult r;
    r.error = why;
    return r;
}

}  // namespace

ExportResult WriteXlsx(const QString &fileName, const QVector<ReportColumn> &columns, RowReader &rows,
                       const ExportProgress &progress)
{
    if (fileName.isEmpty())
        return failed(QStringLiteral("No file name was given."));
    if (columns.isEmpty() || columns.size() > LXW_COL_MAX)
        return failed(QStringLiteral("A sheet holds 1 to %1 columns.").arg(LXW_COL_MAX));
    const QFileInfo target(fileName);
    // NAME_MAX counts bytes, so the name's UTF-8 length is what gets compared.
    if (target.fileName().toUtf8().size() > NAME_MAX)
        return failed(QStringLiteral("%1: %2").arg(target.fileName().left(40) + QStringLiteral("..."),
                                                   systemError(ENAMETOOLONG)));
    if (target.isDir())
        return failed(QStringLiteral("%1 is a folder.").arg(fileName));

    // The workbook is written beside the target under a name of its own and
    // takes the target's name only when it is complete.
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.export-XXXXXX.xlsx.part"));
    if (!part.open())
        return failed(QStringLiteral("%1: %2").arg(target.absolutePath(), part.errorString()));
    const QString partName = part.fileName();
    // The sheet holds guests' data: the file is the operators' alone from its
    // first byte to its last (checked again before it takes the name).
    QString modeError;
    if (!ProgramPaths::makePrivate(fileName, part.handle(), &modeError))
        return failed(modeError);
    // Closed so that the workbook can open the file by name. The QTemporaryFile still owns the
    // file and removes it on any early return.
    part.close();

    ExportResult result;
    {
        // The book lives in this inner scope, so on every exit it is closed before part's
        // destructor removes the file.
        Workbook book(partName, target.absolutePath());
        if (!book.ok())
            return failed(QStringLiteral("The workbook could not be started (out of memory)."));
        for (int c = 0; c < columns.size(); ++c)
            if (lxw_error e = book.text(0, lxw_col_t(c), columns[c].title))
                return failed(QString::fromUtf8(lxw_strerror(e)));

        const qint64 total = rows.expected();
        if (progress && !progress(0, total)) {
            result.cancelled = true;
            return result;
        }
        QVariantList row;
        qint64 n = 0;
        qint64 filledRows = 0;  // rows with a cell: the sheet holds only those
        while (rows.next(&row)) {
            // Row 0 holds the titles, so data row n goes to sheet row n + 1. A row whose index
            // would reach LXW_ROW_MAX is refused.
            if (n + 1 >= LXW_ROW_MAX)
                return failed(QStringLiteral("A sheet holds at most %1 rows; the list has more.").arg(LXW_ROW_MAX - 1));
            const lxw_row_t r = lxw_row_t(n + 1);
            bool filled = false;
            for (int c = 0; c < columns.size(); ++c) {
                // A hidden column or a null value leaves its cell empty, and the column positions
                // stay as in the header.
                if (!columns[c].visible || row.value(c).isNull())
                    continue;
                if (lxw_error e = book.cell(r, lxw_col_t(c), row.value(c), columns[c].kind))
                    return failed(QString::fromUtf8(lxw_strerror(e)));
                filled = true;
            }
            if (filled)
                ++filledRows;
            ++n;
            // Progress is reported every 1000 rows. A false answer cancels the export and leaves
            // result.ok false.
            if (progress && n % ProgressStep == 0 && !progress(n, total)) {
                result.cancelled = true;
                return result;
            }
        }
        // A reader that stopped on a failure ends the loop just as an exhausted one does, so its
        // error is checked here.
        if (!rows.error().isEmpty())
            return failed(rows.error());
        errno = 0;
        const QString why = book.close();
        if (!why.isEmpty())
            return failed(QStringLiteral("%1: %2").arg(fileName, why));
        QString damage;
        // The expected count is the filled rows plus the header row.
        if (!CheckXlsxSheet(partName, filledRows + 1, &damage))
            return failed(QStringLiteral("%1: %2").arg(fileName, damage));
        // This last report cannot cancel: its answer is ignored.
        if (progress)
            progress(n, total);
        result.rows = n;
    }
    if (!ProgramPaths::makePrivate(partName, -1, &modeError))
        return failed(modeError);
    if (std::rename(QFile::encodeName(partName).constData(), QFile::encodeName(fileName).constData()) != 0)
        return failed(QStringLiteral("%1: %2").arg(fileName, systemError(errno)));
    // After the rename, the temporary name no longer holds the file, so part's destructor must not
    // remove anything under that name.
    part.setAutoRemove(false);
    result.ok = true;
    return result;
}

namespace {
class ListRowReader : public RowReader
{
public:
    // Holds a reference, so items must outlive the reader, as they do in WriteListXlsx.
    explicit ListRowReader(const QVector<QStringList> &items)
        : m_items(items)
    {}
    bool next(QVariantList *row) override
    {
        if (m_next >= m_items.size())
            return false;
        // The row is cleared first because the caller reuses one list, and each string becomes a
        // text value.
        row->clear();
        for (const QString &s : m_items[m_next])
            row->append(s);
        ++m_next;
        return true;
    }
    qint64 expected() const override { return m_items.size(); }

private:
    const QVector<QStringList> &m_items;
    int m_next = 0;
};
}  // namespace

ExportResult WriteListXlsx(const QString &fileName, const QVector<ReportColumn> &columns,
                           const QVector<QStringList> &items, const ExportProgress &progress)
{
    ListRowReader reader(items);
    return WriteXlsx(fileName, columns, reader, progress);
}

QString ExcelErrorMessage(const ExportResult &r)
{
    // The fixed ExcelErrorText prefix, followed by the export's reason.
    return QLatin1String(ExcelErrorText) + QStringLiteral(": ") + r.error;
}
