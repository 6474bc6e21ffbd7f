/*
 * Runs the report commands cards, guests, stat and export against the database connection of dm().
 * Each command checks its words and options, builds a ReportQuery through the reports library (a
 * BuiltQuery that carries a refusal stops it), and hands the query to deliver or, for stat, to a
 * chart or a master/detail print. Rows go to the terminal as text or JSON, read one at a time, or
 * to an .xlsx or PDF file whose name is reported on standard error. RunReportCommand calls
 * openAndLogon with the command's action before the command runs, and it expects IsReportCommand
 * to have accepted the words first.
 */
#include "ReportCommands.h"

#include "CardCommandSupport.h"
#include "Output.h"

#include "core/Clock.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/ProgramPaths.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "reports/ExcelExport.h"
#include "reports/ReportQueries.h"
#include "reports/Statistics.h"
#include "reports/ui/PrintReport.h"
#include "reports/ui/StatCharts.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPdfWriter>
#include <QSaveFile>
#include <cstring>

namespace {

// The action names handed to openAndLogon, one per command; RunReportCommand uses the export
// action for any word that is not cards, guests or stat.
const QString CardsAction = QStringLiteral("A_Search_MC");
const QString GuestsAction = QStringLiteral("A_SearchGuest");
const QString StatAction = QStringLiteral("A_Stat");
const QString ExportAction = QStringLiteral("A_DataExport");

// The options that make "cards" the search by days.
const char *const CardSearchOptions[] = {"from", "to", "type", "staff", "xlsx", "pdf"};

// Refuses any option outside names, and labels the error with the first two command words, such as
// "stat period".
void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.words().mid(0, 2).join(QLatin1Char(' ')));
}

// The default argument is evaluated at each call, so a day option left out means today by
// Clock::now(); anything that does not parse as yyyy-MM-dd is a usage error rather than an invalid
// date passed on.
QDate dayOption(const Args &a, const QString &name, const QDate &fallback = Clock::now().date())
{
    if (!a.has(name))
        return fallback;
    const QDate d = QDate::fromString(a.value(name), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw UsageError{QStringLiteral("--%1 takes a day as YYYY-MM-DD").arg(name)};
    return d;
}

// Turns a message position into text in the current language.
QString message(int position)
{
    return Language().GetValue(position);
}

// A query builder that refuses carries the message position of its reason, which becomes a Refusal
// in the user's language.
void checkBuilt(const BuiltQuery &b)
{
    if (!b.ok())
        throw Refusal{message(b.refusal)};
}

// Counts the output options; for example --xlsx a --pdf b gives n = 2 and is refused, while no
// output option at all means the terminal.
void outputs(const Args &a)
{
    int n = int(a.has(QStringLiteral("json"))) + int(a.has(QStringLiteral("xlsx"))) + int(a.has(QStringLiteral("pdf")));
    if (n > 1)
        throw UsageError{QStringLiteral("give one of --json, --xlsx and --pdf")};
}

// Reads the whole result into memory, as the PDF reports and charts need every row at once; the
// database error text is appended to the failure message.
ReportTable readTable(const ReportQuery &q)
{
    ReportTable t;
    QString error;
    if (!ReadReportTable(dm().conn(), q, &t, &error))
        throw Refusal{message(MsgReportQueryFailed) + QLatin1Char(' ') + error};
    return t;
}

// Rows as text or JSON, read as they come.
void printRows(const Args &a, const ReportQuery &q)
{
    QueryRowReader rows(dm().conn(), q);
    if (!rows.start(false))
        throw Refusal{message(MsgReportQueryFailed) + QLatin1Char(' ') + rows.error()};
    QStringList names;
    for (const ReportColumn &c : q.columns)
        names << c.field;
    Table t(names);
    QVariantList row;
    // Each cell is typed by its column's kind before it reaches the table, so text and JSON output
    // share the same values.
    while (rows.next(&row)) {
        QVariantList typed;
        for (int c = 0; c < q.columns.size(); ++c)
            typed << TypedCell(row.value(c), q.columns[c].kind);
        t.add(typed);
    }
    // next returns false both at the end and on a failure, so the error text is checked after the
    // loop; a failure midway refuses instead of printing a partial table.
    if (!rows.error().isEmpty())
        throw Refusal{message(MsgReportQueryFailed) + QLatin1Char(' ') + rows.error()};
    if (a.has(QStringLiteral("json")))
        out(QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Indented)));
    else
        out(t.text());
}

// Rows stream from the reader straight into WriteXlsx; the row count goes to standard error so
// standard output stays empty.
void writeXlsx(const ReportQuery &q, const QString &file)
{
    QueryRowReader rows(dm().conn(), q);
    if (!rows.start())
        throw Refusal{message(MsgReportQueryFailed) + QLatin1Char(' ') + rows.error()};
    const ExportResult r = WriteXlsx(file, q.columns, rows);
    if (!r.ok)
        throw Refusal{ExcelErrorMessage(r)};
    err(QStringLiteral("%1 rows written to %2").arg(r.rows).arg(file));
}

void writePdf(const TPrint &report, const QString &file)
{
    QString error;
    if (!report.PrintToPdf(file, &error))
        throw Refusal{message(MsgReportPrintFailed) + QLatin1Char(' ') + error};
    err(QStringLiteral("%1 written").arg(file));
}

void writeChartPdf(StatChart *chart, const QString &file)
{
    // QSaveFile replaces the target only at commit, and the file is made private through its open
    // handle before anything is written.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        throw Refusal{message(MsgReportPrintFailed) + QLatin1Char(' ') + f.errorString()};
    if (QString error; !ProgramPaths::makePrivate(file, f.handle(), &error))
        throw Refusal{message(MsgReportPrintFailed) + QLatin1Char(' ') + error};
    {
        // The writer lives in this block so it is destroyed, finishing the PDF, before commit; a
        // failed paint cancels the write and leaves any existing file as it was.
        QPdfWriter pdf(&f);
        pdf.setResolution(300);
        pdf.setCreator(QStringLiteral("LockDesk"));
        if (!PaintCharts(pdf, {chart})) {
            f.cancelWriting();
            throw Refusal{message(MsgReportPrintFailed)};
        }
    }
    if (!f.commit())
        throw Refusal{message(MsgReportPrintFailed) + QLatin1Char(' ') + f.errorString()};
    err(QStringLiteral("%1 written").arg(file));
}

// The query is written where the options say: .xlsx, PDF of the kind, or
// the terminal.
void deliver(const Args &a, const ReportQuery &q, TLockPrint kind)
{
    // --xlsx is tried before --pdf, but outputs has already refused both together; with neither,
    // rows go to the terminal, as JSON when --json is given.
    if (a.has(QStringLiteral("xlsx"))) {
        writeXlsx(q, a.value(QStringLiteral("xlsx")));
    } else if (a.has(QStringLiteral("pdf"))) {
        // The PDF report takes the whole table and the hotel name, and kind picks which print
        // layout is used.
        TPrint report;
        report.setPrintType(kind);
        report.setRecordset(readTable(q));
        report.setHotelName(LockSystemInfo.HotelName);
        writePdf(report, a.value(QStringLiteral("pdf")));
    } else {
        printRows(a, q);
    }
}

int cards(const Args &a)
{
    only(a, {"from", "to", "type", "staff", "xlsx", "pdf"});
    if (a.words().size() != 1)
        throw UsageError{QStringLiteral("\"cards\" takes no arguments")};
    outputs(a);
    TIssuedCardFilter f;
    // Without --from and --to both days are today, so plain "cards --staff" lists the non-guest
    // cards issued today.
    f.from = dayOption(a, QStringLiteral("from"));
    f.to = dayOption(a, QStringLiteral("to"));
    f.typeTitle = a.value(QStringLiteral("type"));
    f.staffOnly = a.has(QStringLiteral("staff"));
    const BuiltQuery b = MakeCardRecordQuery(dm().dialect(), f);
    checkBuilt(b);
    deliver(a, b.query, ptMakeCard);
    return 0;
}

GuestState stateOption(const Args &a)
{
    const QString s = a.value(QStringLiteral("state"));
    // No --state, or "in", means guests in house.
    if (s.isEmpty() || s == QLatin1String("in"))
        return GuestState::InHouse;
    if (s == QLatin1String("all"))
        return GuestState::All;
    if (s == QLatin1String("out"))
        return GuestState::CheckedOut;
    throw UsageError{QStringLiteral("--state is in, all or out")};
}

int guests(const Args &a)
{
    only(a, {"name", "room", "in-from", "in-to", "due-from", "due-to", "out-from", "out-to", "state", "xlsx", "pdf"});
    if (a.words().size() != 1)
        throw UsageError{QStringLiteral("\"guests\" takes no arguments")};
    outputs(a);
    TGuestSearchFilter f;
    f.name = a.value(QStringLiteral("name"));
    f.room = a.value(QStringLiteral("room"));
    f.inFrom = dayOption(a, QStringLiteral("in-from"));
    f.inTo = dayOption(a, QStringLiteral("in-to"));
    // A due or check-out range is used when either end is given; the missing end falls back to
    // today, so --due-from D alone covers D up to today.
    f.dueTicked = a.has(QStringLiteral("due-from")) || a.has(QStringLiteral("due-to"));
    f.dueFrom = dayOption(a, QStringLiteral("due-from"));
    f.dueTo = dayOption(a, QStringLiteral("due-to"));
    f.outTicked = a.has(QStringLiteral("out-from")) || a.has(QStringLiteral("out-to"));
    f.outFrom = dayOption(a, QStringLiteral("out-from"));
    f.outTo = dayOption(a, QStringLiteral("out-to"));
    f.state = stateOption(a);
    // Check-out days are only accepted for states CheckOutRangeEnabled allows, so with the default
    // in-house state --out-from is a usage error.
    if (f.outTicked && !CheckOutRangeEnabled(f.state))
        throw UsageError{QStringLiteral("--out-from and --out-to need --state all or out")};
    const BuiltQuery b = GuestInRecordQuery(dm().dialect(), f);
    checkBuilt(b);
    deliver(a, b.query, ptGuestInRecord);
    return 0;
}

int stat(const Args &a)
{
    // The word after stat picks the statistic; --json and --pdf exclude each other, and without
    // --pdf the rows print like any other query.
    const QString what = a.word(1);
    if (a.words().size() != 2)
        throw UsageError{QStringLiteral("stat takes occupancy, period or ranking")};
    if (a.has(QStringLiteral("json")) && a.has(QStringLiteral("pdf")))
        throw UsageError{QStringLiteral("give --json or --pdf, not both")};
    const QString pdf = a.value(QStringLiteral("pdf"));
    const QDateTime now = Clock::now();
    if (what == QLatin1String("occupancy")) {
        only(a, {"pdf"});
        const ReportQuery q = OccupancyQuery();
        if (pdf.isEmpty())
            return printRows(a, q), 0;
        writeChartPdf(OccupancyChart(readTable(q), LockSystemInfo.HotelName, now).get(), pdf);
        return 0;
    }
    if (what == QLatin1String("period")) {
        only(a, {"from", "to", "status", "pdf"});
        // Both days default to today; a --to before --from is refused with the reports' own
        // message.
        const QDate first = dayOption(a, QStringLiteral("from")), last = dayOption(a, QStringLiteral("to"));
        if (last < first)
            throw Refusal{message(MsgReportReversedDates)};
        // --status in keeps cards in force, out keeps cancelled ones, and empty or all keeps both.
        const QString s = a.value(QStringLiteral("status"));
        PeriodStatus status = PeriodStatus::All;
        if (s == QLatin1String("in"))
            status = PeriodStatus::InForce;
        else if (s == QLatin1String("out"))
            status = PeriodStatus::Cancelled;
        else if (!s.isEmpty() && s != QLatin1String("all"))
            throw UsageError{QStringLiteral("--status is all, in or out")};
        const ReportQuery q = PeriodQuery(dm().dialect(), status, first, last);
        if (pdf.isEmpty())
            return printRows(a, q), 0;
        writeChartPdf(PeriodChart(readTable(q), LockSystemInfo.HotelName, first, last, now).get(), pdf);
        return 0;
    }
    if (what == QLatin1String("ranking")) {
        only(a, {"name", "pdf"});
        const QString name = a.value(QStringLiteral("name"));
        const ReportQuery q = HolderRankingQuery(name);
        if (pdf.isEmpty())
            return printRows(a, q), 0;
        const ReportTable master = readTable(q);
        // An empty ranking is refused so no empty PDF is written.
        if (master.rows.isEmpty())
            throw Refusal{QStringLiteral("The ranking is empty; nothing was printed.")};
        // A master/detail print: the ranking is the master and the holders' cards the sub
        // recordset, both keyed on the holder field.
        TPrint report;
        report.setPrintType(ptHolderTop);
        report.setMasterRecordset(master);
        report.setSubRecordset(readTable(HolderRankingCardsQuery(name)));
        report.setMasterFields(QStringLiteral("holder"));
        report.setIndexFieldNames(QStringLiteral("holder"));
        report.setHotelName(LockSystemInfo.HotelName);
        writePdf(report, pdf);
        return 0;
    }
    throw UsageError{QStringLiteral("stat takes occupancy, period or ranking")};
}

int exportList(const Args &a)
{
    // Takes no options and exactly three words, as in "export rooms out.xlsx"; the list is always
    // written as .xlsx whatever the file name says.
    only(a, {});
    if (a.words().size() != 3)
        throw UsageError{QStringLiteral("export takes rooms or guests and a file name")};
    const QString what = a.word(1);
    if (what != QLatin1String("rooms") && what != QLatin1String("guests"))
        throw UsageError{QStringLiteral("export takes rooms or guests")};
    writeXlsx(what == QLatin1String("rooms") ? RoomListQuery() : InForceGuestQuery(), a.word(2));
    return 0;
}

}  // namespace

bool IsReportCommand(const Args &args)
{
    const QString c = args.word(0);
    // For cards, any of its search options counts, the output options included, so "cards --xlsx
    // FILE" is also the search by days.
    if (c == QLatin1String("cards")) {
        for (const char *o : CardSearchOptions)
            if (args.has(QLatin1String(o)))
                return true;
        return false;
    }
    return c == QLatin1String("guests") || c == QLatin1String("stat") || c == QLatin1String("export");
}

// openAndLogon runs before the command checks its options, so a usage error can still follow a
// logon; any word that is not cards, guests or stat is run as export.
int RunReportCommand(const Args &args, const std::function<void(const QStringList &)> &openAndLogon)
{
    const QString c = args.word(0);
    if (c == QLatin1String("cards")) {
        openAndLogon({CardsAction});
        return cards(args);
    }
    if (c == QLatin1String("guests")) {
        openAndLogon({GuestsAction});
        return guests(args);
    }
    if (c == QLatin1String("stat")) {
        openAndLogon({StatAction});
        return stat(args);
    }
    openAndLogon({ExportAction});
    return exportList(args);
}

QString ReportCommandsUsage()
{
    return QStringLiteral(
        "  cards --from D --to D [--type TITLE] [--staff] [--xlsx FILE | --pdf FILE]\n"
        "                                    cards issued on the days D (YYYY-MM-DD; today by default);\n"
        "                                    --staff: every card but guest cards\n"
        "  guests [--name N] [--room R] [--in-from D --in-to D] [--due-from D --due-to D]\n"
        "         [--out-from D --out-to D] [--state in|all|out] [--xlsx FILE | --pdf FILE]\n"
        "                                    stays checked in on the days (today by default)\n"
        "  stat occupancy [--pdf FILE]       rooms and occupied places per room type now\n"
        "  stat period --from D --to D [--status all|in|out] [--pdf FILE]\n"
        "                                    guest cards per room type that started in the days\n"
        "  stat ranking [--name N] [--pdf FILE]\n"
        "                                    guests by the number of their guest cards\n"
        "  export rooms|guests FILE.xlsx     the rooms, or the guests whose cards are in force\n");
}

// staff is the only report option that takes no value.
QSet<QString> ReportCommandFlags()
{
    return {QStringLiteral("staff")};
}

// The report options that take a value.
QSet<QString> ReportCommandValued()
{
    return {QStringLiteral("from"),   QStringLiteral("to"),       QStringLiteral("xlsx"),   QStringLiteral("pdf"),
            QStringLiteral("room"),   QStringLiteral("in-from"),  QStringLiteral("in-to"),  QStringLiteral("due-from"),
            QStringLiteral("due-to"), QStringLiteral("out-from"), QStringLiteral("out-to"), QStringLiteral("status")};
}

// Scans the raw argv before any parsing, so it sees both "--pdf FILE" and "--pdf=FILE"; strncmp
// over six characters matches "--pdf=out.pdf" but not "--pdfx", and index 0, the program name, is
// skipped.
bool ReportNeedsPainting(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--pdf") == 0 || std::strncmp(argv[i], "--pdf=", 6) == 0)
            return true;
    return false;
}
