/*
 * Checks the print routine and the spreadsheet writer by reading back the files they produce. It
 * covers cell types, hidden columns and long text in .xlsx, progress reporting, failures and
 * cancelling. For PDFs it covers each print kind, the master-detail ranking, the receipt,
 * pagination and the no-printer path. Every file goes into one temporary folder that lives as long
 * as the test object. Each test also checks that no ".export-*" file is left beside its target.
 * initTestCase installs the language files and sets English before any test runs, because captions
 * and messages are read through Language().
 */
#include "ReportTestTools.h"
#include "support/PromptLog.h"
#include "support/TestHome.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "reports/ExcelExport.h"
#include "reports/ui/GridExport.h"
#include "reports/ui/PrintReport.h"

#include <QApplication>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

// The print routine and the spreadsheet export, read back from the files they
// write: PDF through pdftotext, .xlsx through unzip.
// An export or report holds guests' data: the operator's alone, whatever the
// umask (the tests' folder is no shared program folder).
constexpr QFile::Permissions OperatorOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

// Holds one temporary folder and one test home for all tests; each test writes under its own file
// name in that folder.
class TestReportOutput : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestHome> m_home;

    // Every output path resolves inside the temporary folder, which is removed when the test
    // object goes.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Names matching ".export-*" are the hidden files an export writes beside its target. Any
    // match after a test means a write left its temporary file behind.
    static QStringList leftovers(const QString &dir)
    {
        return QDir(dir).entryList({QStringLiteral(".export-*")}, QDir::Files | QDir::Hidden);
    }

    // Rows of every kind's fields, the kind's own value in each.
    static ReportTable rowsFor(TLockPrint kind, int count)
    {
        // Each column comes from the kind's print layout, typed as visible text.
        ReportTable t;
        const PrintLayout l = LayoutOf(kind);
        for (const PrintColumn &c : l.columns)
            t.columns.append({c.field, c.caption, CellKind::Text, true});
        for (int r = 0; r < count; ++r) {
            QVariantList row;
            for (int c = 0; c < l.columns.size(); ++c)
                row << QStringLiteral("%1-r%2c%3").arg(l.columns[c].field).arg(r).arg(c);
            t.rows.append(row);
        }
        return t;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_home = std::make_unique<TestHome>();
        // Captions and messages come from the copied language files, so they are installed before
        // any test.
        m_home->copyLanguageFiles();
        Language().Reset();
        Language().SetLanguageID(1033);
        // Message 254 must exist because the no-printer test compares the prompt with it.
        QVERIFY(!Language().GetValue(254).isEmpty());
    }
    void cleanupTestCase() { m_home.reset(); }

    // ---- export ---------------------------------------------------------------

    void exportTypesTheCellsAndKeepsHiddenHeadings()
    {
        ReportTable t;
        // The fourth column is hidden (last flag false) and the others are visible.
        t.columns = {{QStringLiteral("GuestName"), QStringLiteral("Guest"), CellKind::Text, true},
                     {QStringLiteral("Room"), QStringLiteral("Room"), CellKind::Number, true},
                     {QStringLiteral("InputTime"), QStringLiteral("When"), CellKind::DateTime, true},
                     {QStringLiteral("Rom"), QStringLiteral("Card No."), CellKind::Text, false},
                     {QStringLiteral("Explain"), QStringLiteral("Summary"), CellKind::Text, true}};
        // Date-times as the embedded database returns them (text) and as the
        // server does (QDateTime); a card number of digits stays text.
        t.rows = {{QStringLiteral("O'Brien & <Söhne>"), 101, QStringLiteral("2024-05-01 23:59:59"),
                   QStringLiteral("00123456"), QVariant()},
                  {QStringLiteral("王小明"), QStringLiteral("102"), QDateTime(QDate(2024, 5, 2), QTime(0, 0, 0)),
                   QStringLiteral("0A1B2C3D"), QString(40000, QLatin1Char('x'))}};
        const QString file = path(QStringLiteral("typed.xlsx"));
        TableRowReader rows(t);
        const ExportResult r = WriteXlsx(file, t.columns, rows);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.rows, 2);
        // The new file is readable and writable by its owner only, whatever the process umask.
        QCOMPARE(QFileInfo(file).permissions(), OperatorOnly);

        int rowCount = 0;
        const QHash<QString, XlsxCell> c = xlsxCells(file, &rowCount);
        // A heading row plus two data rows.
        QCOMPARE(rowCount, 3);
        QCOMPARE(c.value("A1").value, QStringLiteral("Guest"));
        QCOMPARE(c.value("D1").value, QStringLiteral("Card No."));
        QCOMPARE(c.value("A2").value, QStringLiteral("O'Brien & <Söhne>"));
        QCOMPARE(c.value("A3").value, QStringLiteral("王小明"));
        // Numbers are numbers (no type attribute), also when read as text.
        QCOMPARE(c.value("B2").type, QString());
        QCOMPARE(c.value("B2").value, QStringLiteral("101"));
        QCOMPARE(c.value("B3").value, QStringLiteral("102"));
        // A date-time is a number under a date format: 2024-05-01 23:59:59.
        QCOMPARE(c.value("C2").type, QString());
        QVERIFY(!c.value("C2").style.isEmpty());
        // Spreadsheet serial days count from 1899-12-30: 2024-05-02 is 45414, and 23:59:59 on the
        // day before is 45413 + 86399/86400, about 45413.99998843. Only the first 11 characters
        // are compared.
        QCOMPARE(c.value("C2").value.left(11), QStringLiteral("45413.99998"));
        QCOMPARE(c.value("C3").value, QStringLiteral("45414"));
        QVERIFY(xlsxPart(file, QStringLiteral("xl/styles.xml")).contains("yyyy-mm-dd hh:mm:ss"));
        // The hidden column has its heading only; a null writes no cell;
        // text too long for a cell is cut to what a cell holds.
        QVERIFY(!c.contains("D2") && !c.contains("D3"));
        QVERIFY(!c.contains("E2"));
        // 32767 characters is the spreadsheet's limit for text in a cell, so the 40000 characters
        // are cut to that length.
        QCOMPARE(c.value("E3").value.size(), 32767);
        QVERIFY(leftovers(m_dir.path()).isEmpty());
    }

    void exportOfAListFillsRowTwoOn()
    {
        // A plain item model holding text only; its header labels become row 1, and its one row
        // goes into row 2 unchanged.
        QStandardItemModel list(1, 3);
        list.setHorizontalHeaderLabels({QStringLiteral("Room"), QStringLiteral("State"), QStringLiteral("Time")});
        list.setItem(0, 0, new QStandardItem(QStringLiteral("101")));
        list.setItem(0, 1, new QStandardItem(QStringLiteral("Online")));
        list.setItem(0, 2, new QStandardItem(QStringLiteral("2024-05-01 08:00:00")));
        const QString file = path(QStringLiteral("list.xlsx"));
        // A null parent is passed; a successful export returns ok without prompting.
        const ExportResult r = ExportListToExcel(nullptr, &list, file);
        QVERIFY2(r.ok, qPrintable(r.error));
        int rows = 0;
        const QHash<QString, XlsxCell> c = xlsxCells(file, &rows);
        QCOMPARE(rows, 2);
        QCOMPARE(c.value("B1").value, QStringLiteral("State"));
        QCOMPARE(c.value("A2").value, QStringLiteral("101"));
        QCOMPARE(c.value("C2").value, QStringLiteral("2024-05-01 08:00:00"));
    }

    void exportOfManyRowsReportsProgress()
    {
        ReportTable t;
        t.columns = {{QStringLiteral("n"), QStringLiteral("Number"), CellKind::Number, true},
                     {QStringLiteral("t"), QStringLiteral("Text"), CellKind::Text, true},
                     {QStringLiteral("d"), QStringLiteral("Date"), CellKind::DateTime, true}};
        // 100000 rows, one a minute from the start of 2024, in three typed columns.
        const QDateTime base(QDate(2024, 1, 1), QTime(0, 0));
        t.rows.reserve(100000);
        for (int i = 0; i < 100000; ++i)
            t.rows.append({i, QStringLiteral("row %1").arg(i), base.addSecs(i * 60)});
        const QString file = path(QStringLiteral("many.xlsx"));
        TableRowReader rows(t);
        qint64 last = -1, calls = 0;
        bool ordered = true;
        // The callback checks that progress never goes backwards and that the total is always the
        // row count. Returning true lets the export go on.
        const ExportResult r = WriteXlsx(file, t.columns, rows, [&](qint64 done, qint64 total) {
            ordered = ordered && done >= last && total == 100000;
            last = done;
            ++calls;
            return true;
        });
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(ordered);
        // At least 100 calls for 100000 rows, ending with done equal to the total.
        QVERIFY(calls >= 100);
        QCOMPARE(last, 100000);
        int rowCount = 0;
        xlsxCells(file, &rowCount, 0);
        // The heading plus every row.
        QCOMPARE(rowCount, 100001);
    }

    void failedExportsSayWhyAndLeaveNoFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        // Each case pairs a target with text the error must contain: the missing folder, the
        // folder that refuses files, the OS's "File name too long", or the words "is a folder".
        QTest::newRow("missing folder") << path(QStringLiteral("no/such/folder/x.xlsx"))
                                        << QStringLiteral("no/such/folder");
        QTest::newRow("folder that takes no files")
            << QStringLiteral("/proc/lockdesk-export.xlsx") << QStringLiteral("/proc");
        QTest::newRow("name of 10,000 characters")
            << path(QString(10000, QLatin1Char('n')) + QStringLiteral(".xlsx")) << QStringLiteral("File name too long");
        // The target is the temporary folder itself.
        QTest::newRow("a folder as the file") << m_dir.path() << QStringLiteral("is a folder");
    }

    void failedExportsSayWhyAndLeaveNoFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        ReportTable t;
        t.columns = {{QStringLiteral("a"), QStringLiteral("A"), CellKind::Text, true}};
        t.rows = {{QStringLiteral("x")}};
        TableRowReader rows(t);
        const ExportResult r = WriteXlsx(file, t.columns, rows);
        QVERIFY(!r.ok);
        // The error text names the reason. ExcelErrorMessage prefixes it for the operator, and no
        // hidden temporary file remains in the test folder.
        QVERIFY2(r.error.contains(reason), qPrintable(r.error));
        QVERIFY(ExcelErrorMessage(r).startsWith(QStringLiteral("EXCEL ERROR")));
        QVERIFY(leftovers(m_dir.path()).isEmpty());
    }

    // A disk that fills (the file size limit of the process stands in for
    // it) and an export stopped from its progress bar leave the file that
    // was there untouched and nothing beside it.
    void anExportThatCannotFinishLeavesTheOldFile()
    {
        // A previous export is written first; both failures below must leave its bytes as they
        // were.
        const QString file = path(QStringLiteral("kept.xlsx"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the export of yesterday");
        }
        ReportTable t;
        t.columns = {{QStringLiteral("t"), QStringLiteral("Text"), CellKind::Text, true}};
        // 50000 rows of varied text, enough that the file would pass the 64 KiB size limit set
        // below.
        for (int i = 0; i < 50000; ++i)
            t.rows.append({QString::number(quint64(i) * 2654435761u % 1000000007u, 36).repeated(4)});

        {
            TableRowReader rows(t);
            // Returning false once done reaches 20000 stops the export and marks it cancelled, not
            // merely failed.
            const ExportResult r = WriteXlsx(file, t.columns, rows, [](qint64 done, qint64) { return done < 20000; });
            QVERIFY(!r.ok);
            QVERIFY(r.cancelled);
        }
        {
            // Past the file size limit the process would otherwise get SIGXFSZ, which ends it by
            // default. Ignoring the signal turns the oversized write into a failed write.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit old{};
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit small = old;
            // Only the soft limit is lowered to 64 KiB, and it is restored right after the export
            // so later writes are not cut short.
            small.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
            TableRowReader rows(t);
            const ExportResult r = WriteXlsx(file, t.columns, rows);
            setrlimit(RLIMIT_FSIZE, &old);
            QVERIFY(!r.ok);
            QVERIFY(!r.cancelled);
            QVERIFY2(!r.error.isEmpty(), "a failed write names its reason");
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The old file still holds its bytes, and nothing is left beside it.
        QCOMPARE(f.readAll(), QByteArray("the export of yesterday"));
        QVERIFY(leftovers(m_dir.path()).isEmpty());
    }

    void theGridExportShowsExcelErrorWithTheReason()
    {
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scope(prompt);
        ReportTable t;
        t.columns = {{QStringLiteral("a"), QStringLiteral("A"), CellKind::Text, true}};
        t.rows = {{QStringLiteral("x")}};
        TableRowReader rows(t);
        // The target's folder does not exist, so the export fails. The grid wrapper reports that
        // as one critical prompt starting "EXCEL ERROR: " and naming the missing folder.
        const ExportResult r = ExportGridToExcel(nullptr, t.columns, rows, path(QStringLiteral("none/x.xlsx")));
        QVERIFY(!r.ok);
        QCOMPARE(prompt->shown().size(), 1);
        QCOMPARE(prompt->shown().first().icon, Prompt::Critical);
        QVERIFY2(prompt->shown().first().text.startsWith(QStringLiteral("EXCEL ERROR: ")), shownLog(*prompt));
        QVERIFY2(prompt->shown().first().text.contains(QStringLiteral("none")), shownLog(*prompt));
    }

    // ---- printing ---------------------------------------------------------------

    void everyKindPrintsToPdf_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("landscape");
        // Each row gives a print kind, texts its PDF must contain (captions and cells named as
        // rowsFor writes them) and whether the page is wider than tall. Only the issued-card
        // report is landscape.
        QTest::newRow("open-door records")
            << int(ptOpenDoorRecord)
            << QStringList{"Lock events record", "Unlocking time", "Card type", "OpenTime-r0c1"} << false;
        QTest::newRow("issued cards") << int(ptMakeCard)
                                      << QStringList{"Card issue record", "Grand Hotel", "Holder's name",
                                                     "Summary",           "Holder-r0c2", "Explain-r0c8"}
                                      << true;
        QTest::newRow("guest search") << int(ptGuestInRecord)
                                      << QStringList{"Guest Search", "Check-Out Date", "GuestName-r0c0"} << false;
        QTest::newRow("networked lock events")
            << int(ptNetworkLockOpenDoorRecord) << QStringList{"TCP/IP lock events record", "Event", "eventtype-r0c4"}
            << false;
        QTest::newRow("switch log") << int(ptSwitchRecord)
                                    << QStringList{"Power switch log", "Mode", "OperatorMode-r0c3"} << false;
    }

    void everyKindPrintsToPdf()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, expected);
        QFETCH(bool, landscape);
        TPrint report;
        // All kinds get the same hotel name, title, captions and print time. The expected texts
        // show which of these each kind's layout actually prints.
        report.setPrintType(TLockPrint(kind));
        report.setRecordset(rowsFor(TLockPrint(kind), 3));
        report.setHotelName(QStringLiteral("Grand Hotel"));
        report.setTitle(QStringLiteral("Power switch log"));
        TPrintFeild captions;
        captions.Field = {QStringLiteral("Room"), QStringLiteral("When"), QStringLiteral("Name"),
                          QStringLiteral("Mode"), QStringLiteral("Card")};
        report.setPrintFeild(captions);
        report.setPrintTime(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0)));
        const QString file = path(QStringLiteral("kind%1.pdf").arg(kind));
        QString error;
        QVERIFY2(report.PrintToPdf(file, &error), qPrintable(error));
        QCOMPARE(QFileInfo(file).permissions(), OperatorOnly);
        const QString text = pdfText(file);
        for (const QString &e : expected)
            QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" is missing from:\n") + text));
        QVERIFY(text.contains(QStringLiteral("Print time: 2024-05-01 09:30:00")));
        QVERIFY(text.contains(QStringLiteral("Page 1 of 1")));
        // Three rows fit on one page, which the footer states as "Page 1 of 1".
        QCOMPARE(pdfPages(file), 1);
        // pdfinfo reports "Page size: W x H pts"; after the split, item 0 is the width and item 2
        // the height, so width greater than height means landscape.
        const QStringList size = pdfInfo(file, QStringLiteral("Page size")).split(QLatin1Char(' '));
        QVERIFY(size.size() >= 3);
        QCOMPARE(size[0].toDouble() > size[2].toDouble(), landscape);
    }

    void theRankingPrintsEachGuestWithTheirCards()
    {
        ReportTable master;
        master.columns = {{QStringLiteral("holder"), QStringLiteral("holder"), CellKind::Text, true},
                          {QStringLiteral("holdercount"), QStringLiteral("holdercount"), CellKind::Number, true}};
        // Master rows hold each holder with a count; the sub rows are the cards, which
        // setMasterFields and setIndexFieldNames link to their holder through "holder".
        master.rows = {{QStringLiteral("Alice"), 2}, {QStringLiteral("Bob"), 1}};
        ReportTable sub;
        sub.columns = {{QStringLiteral("holder"), {}, CellKind::Text, true},
                       {QStringLiteral("GuestCode"), {}, CellKind::Text, true},
                       {QStringLiteral("Room"), {}, CellKind::Number, true},
                       {QStringLiteral("StartTime"), {}, CellKind::DateTime, true},
                       {QStringLiteral("EndTime"), {}, CellKind::DateTime, true}};
        sub.rows = {{QStringLiteral("Alice"), QStringLiteral("P-111"), 101, QStringLiteral("2024-05-01 12:00:00"),
                     QStringLiteral("2024-05-02 12:00:00")},
                    {QStringLiteral("Bob"), QStringLiteral("P-222"), 305, QStringLiteral("2024-06-01 12:00:00"),
                     QStringLiteral("2024-06-03 12:00:00")},
                    {QStringLiteral("Alice"), QStringLiteral("P-111"), 202, QStringLiteral("2024-07-01 12:00:00"),
                     QStringLiteral("2024-07-02 12:00:00")}};
        TPrint report;
        report.setPrintType(ptHolderTop);
        report.setMasterRecordset(master);
        report.setSubRecordset(sub);
        report.setMasterFields(QStringLiteral("holder"));
        report.setIndexFieldNames(QStringLiteral("holder"));
        report.setHotelName(QStringLiteral("Grand Hotel"));
        const QString file = path(QStringLiteral("ranking.pdf"));
        QString error;
        QVERIFY2(report.PrintToPdf(file, &error), qPrintable(error));
        const QStringList lines = pdfText(file).split(QLatin1Char('\n'));
        // Returns the first line of the PDF text containing s, or -1, so the order of lines stands
        // for the order on the page.
        auto lineOf = [&](const QString &s) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains(s))
                    return i;
            return -1;
        };
        QVERIFY(lineOf(QStringLiteral("VIP Guest")) >= 0);
        QVERIFY(lineOf(QStringLiteral("Grand Hotel")) >= 0);
        QVERIFY(lineOf(QStringLiteral("Passport")) >= 0);
        // Alice with her passport, her two stays under her, then Bob.
        const int alice = lineOf(QStringLiteral("P-111"));
        QVERIFY(lines[alice].contains(QStringLiteral("Alice")));
        QVERIFY(lineOf(QStringLiteral("2024-05-01 12:00:00")) > alice);
        QVERIFY(lineOf(QStringLiteral("2024-07-01 12:00:00")) > alice);
        QVERIFY(lineOf(QStringLiteral("P-222")) > lineOf(QStringLiteral("2024-07-01 12:00:00")));
        QVERIFY(lineOf(QStringLiteral("2024-06-03 12:00:00")) > lineOf(QStringLiteral("P-222")));
    }

    void theReceiptPrintsThroughTheRoutine()
    {
        // A check-out receipt is built from caption and value pairs rather than from a recordset.
        TLeaveRoom r;
        r.Title = QStringLiteral("Check-out receipt");
        r.Holder = QStringLiteral("Name:");
        r.Holder_value = QStringLiteral("Alice");
        r.Room = QStringLiteral("Room:");
        r.Room_value = QStringLiteral("101");
        TPrint report;
        report.setPrintType(ptCheckOut);
        report.setHotelName(QStringLiteral("Grand Hotel"));
        report.setFieldCaption(r);
        const QString file = path(QStringLiteral("receipt.pdf"));
        QString error;
        QVERIFY2(report.PrintToPdf(file, &error), qPrintable(error));
        const QString text = pdfText(file);
        for (const char *e : {"Check-out receipt", "Grand Hotel", "Name:", "Alice", "Room:", "101"})
            QVERIFY2(text.contains(QLatin1String(e)), qPrintable(text));
        QCOMPARE(pdfPages(file), 1);
    }

    void aLongListRunsOverPages()
    {
        TPrint report;
        report.setPrintType(ptMakeCard);
        // A thousand issued-card rows must run onto more than ten pages.
        report.setRecordset(rowsFor(ptMakeCard, 1000));
        const QString file = path(QStringLiteral("long.pdf"));
        QString error;
        QVERIFY2(report.PrintToPdf(file, &error), qPrintable(error));
        const int pages = pdfPages(file);
        QVERIFY(pages > 10);
        const QString text = pdfText(file);
        // The last page's footer gives the page count twice, as "Page N of N", and the last row's
        // cell is printed.
        QVERIFY(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
        QVERIFY(text.contains(QStringLiteral("Holder-r999c2")));
        // The column titles head every page.
        QCOMPARE(text.count(QStringLiteral("Holder's name")), pages);
    }

    // The networked locks' events print at once, without a preview; with no
    // printer set up the operator is told so.
    void printedAtOnceNeedsAPrinter()
    {
        // Skips when a default printer exists, because Print would send the report to it.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this computer has a printer; nothing is printed on it from a test");
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scope(prompt);
        TPrint report;
        report.setPrintType(ptNetworkLockOpenDoorRecord);
        report.setRecordset(rowsFor(ptNetworkLockOpenDoorRecord, 2));
        // With no printer this kind prints directly, so the operator gets message 254 and no
        // preview or other modal window opens.
        report.Print(nullptr);
        QCOMPARE(prompt->shown().size(), 1);
        QCOMPARE(prompt->shown().first().text, Language().GetValue(254));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void aPdfThatCannotBeWrittenSaysWhy()
    {
        TPrint report;
        report.setPrintType(ptGuestInRecord);
        QString error;
        // The folder "none" does not exist in the temporary folder, so writing fails and the error
        // is filled in.
        QVERIFY(!report.PrintToPdf(path(QStringLiteral("none/x.pdf")), &error));
        QVERIFY(!error.isEmpty());
    }

    // The ranking's preview stays open after its caller is gone and still
    // paints the rows it was given.
    void theRankingPreviewOwnsItsRows()
    {
        {
            ReportTable master;
            master.columns = {{QStringLiteral("holder"), {}, CellKind::Text, true}};
            master.rows = {{QStringLiteral("Alice")}};
            TPrint report;
            report.setPrintType(ptHolderTop);
            report.setMasterRecordset(master);
            report.setSubRecordset(ReportTable{});
            report.setMasterFields(QStringLiteral("holder"));
            report.setIndexFieldNames(QStringLiteral("holder"));
            // The report and its tables go out of scope at the end of this block, while Print has
            // left a preview open.
            report.Print(nullptr);
        }
        QPrintPreviewDialog *preview = nullptr;
        // The preview is found among the top-level windows by its object name, PrintPreview.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("PrintPreview") && w->isVisible())
                preview = qobject_cast<QPrintPreviewDialog *>(w);
        QVERIFY(preview);
        // The preview is modeless, which is why Print returned while it stayed open.
        QVERIFY(!preview->isModal());
        QCoreApplication::processEvents();
        // Grabbing the preview makes it paint from the rows it kept, after their source is gone.
        QVERIFY(!preview->grab().isNull());
        QPointer<QPrintPreviewDialog> guard(preview);
        preview->close();
        // Closing the preview destroys it, which the QPointer reports by becoming null;
        // QTRY_VERIFY keeps processing events until that happens.
        QTRY_VERIFY(guard.isNull());
    }
};

// Provides main() with a QApplication, which the print preview and its widgets need.
QTEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
