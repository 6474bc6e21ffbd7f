/*
 * Runs the records sub-commands, which read door-opening records from a handset or data card, list
 * the stored records, delete them, or erase a data card. RunRecordCommand first calls openAndLogon
 * with the data-card window's permission and then dispatches on the second word. IsRecordCommand
 * decides beforehand whether a command line belongs here. Questions raised during a sub-command
 * are answered by an Answering object from its --yes or --clear-handset flag, and failures are
 * thrown as Refusal carrying the prompt's messages. Results go through print, or through a Table
 * for list.
 */
#include "RecordCommands.h"

#include "CardCommandSupport.h"
#include "Output.h"
#include "cards/KeywrightAbi.h"
#include "cards/OpenDoorRecords.h"
#include "core/Prompt.h"
#include "handsets/LMA.h"

#include <QJsonDocument>

namespace {

// The window's own permission governs every sub-command.
const QString ReadDataCardAction = QStringLiteral("A_ReadDataCard");

const QStringList SubCommands = {QStringLiteral("read"), QStringLiteral("list"), QStringLiteral("clear"),
                                 QStringLiteral("erase-card")};

// Checks the options against the allowed names, using the first two words, such as "records list",
// as the label, and refuses any third word.
void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.words().mid(0, 2).join(QLatin1Char(' ')));
    if (a.words().size() != 2)
        throw UsageError{QStringLiteral("\"%1\" takes no arguments").arg(a.words().mid(0, 2).join(QLatin1Char(' ')))};
}

QDate dayOf(const Args &a, const QString &name)
{
    const QDate d = QDate::fromString(a.value(name), Qt::ISODate);
    if (!d.isValid())
        throw UsageError{QStringLiteral("--%1 takes a day as YYYY-MM-DD").arg(name)};
    return d;
}

// Messages of the core are kept; questions are answered by the flag.
struct Answering
{
    // prompt is declared before scope, so the FlagPrompt exists when scope is built from it, and
    // scope is destroyed first when the object goes away.
    explicit Answering(bool yes)
        : prompt(std::make_shared<FlagPrompt>(yes))
        , scope(prompt)
    {}
    std::shared_ptr<FlagPrompt> prompt;
    ScopedPrompt scope;
};

int read(const Args &a)
{
    only(a, {"clear-handset"});
    Answering answering(a.has(QStringLiteral("clear-handset")));
    TLMA handset;
    OpenDoorReadResult r;
    QString source;
    // An attached handset takes precedence; only when none is attached is the encoder started and
    // the data card read.
    if (handset.HasHandset()) {
        source = QStringLiteral("handset");
        r = ReadHandsetOpenings(handset, *answering.prompt);
    } else {
        source = QStringLiteral("data card");
        startEncoder();
        r = ReadDataCardOpenings(*answering.prompt);
    }
    if (!r.Ok) {
        // On failure the refusal carries every warning and message the prompt collected, one per
        // line.
        const QStringList shown = answering.prompt->warnings() + answering.prompt->told();
        throw Refusal{shown.join(QLatin1Char('\n'))};
    }
    QStringList lines{QStringLiteral("%1 opening record(s) stored from the %2").arg(r.Stored).arg(source)};
    lines << answering.prompt->warnings();
    if (source == QLatin1String("handset"))
        lines << (r.CountCleared ? QStringLiteral("the handset's record count was cleared")
                                 : QStringLiteral("the handset keeps its records (clear them with --clear-handset)"));
    print(a,
          {{QStringLiteral("source"), source},
           {QStringLiteral("stored"), r.Stored},
           {QStringLiteral("left_out"), r.LeftOut},
           {QStringLiteral("handset_cleared"), r.CountCleared}},
          lines);
    return 0;
}

int list(const Args &a)
{
    only(a, {"from", "to", "room"});
    OpenDoorFilter f;
    if (a.has(QStringLiteral("from")) || a.has(QStringLiteral("to"))) {
        f.UseRange = true;
        // When only one end of the range is given, the other is filled with a distant day, so
        // --from alone lists everything from that day on.
        f.From = a.has(QStringLiteral("from")) ? dayOf(a, QStringLiteral("from")) : QDate(1900, 1, 1);
        f.To = a.has(QStringLiteral("to")) ? dayOf(a, QStringLiteral("to")) : QDate(9999, 12, 30);
    }
    if (a.has(QStringLiteral("room")))
        f.Room = intOption(a, QStringLiteral("room"));
    QVector<OpenDoorListRow> rows;
    QString error;
    constexpr int Page = 5000;
    // Fetches in pages of 5000 until a page comes back short: with 12000 matching rows the calls
    // add 5000, 5000 and 2000 and stop; with exactly 10000 a third call adds none and stops.
    for (int offset = 0;; offset += Page) {
        const qsizetype before = rows.size();
        if (!FetchOpenDoorRecords(f, offset, Page, &rows, &error))
            throw Refusal{error};
        if (rows.size() - before < Page)
            break;
    }
    Table t({QStringLiteral("room"), QStringLiteral("card"), QStringLiteral("kind"), QStringLiteral("kind_name"),
             QStringLiteral("time")});
    for (const OpenDoorListRow &r : rows)
        t.add({r.Room, r.Rom, r.KeyID, r.KeyKind, r.OpenTime});
    out(a.has(QStringLiteral("json"))
            ? QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Compact)) + QLatin1Char('\n')
            : t.text());
    return 0;
}

}  // namespace

bool IsRecordCommand(const Args &args)
{
    // Returns false for a bare "records" or an unknown sub-command, so such lines are not
    // dispatched here.
    return args.word(0) == QLatin1String("records") && SubCommands.contains(args.word(1));
}

int RunRecordCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon)
{
    const QString sub = args.word(1);
    // Log-on happens before any sub-command checks its options.
    openAndLogon({ReadDataCardAction});
    if (sub == QLatin1String("read"))
        return read(args);
    if (sub == QLatin1String("list"))
        return list(args);
    if (sub == QLatin1String("clear")) {
        only(args, {"yes"});
        Answering answering(args.has(QStringLiteral("yes")));
        if (!ClearOpenDoorRecords(*answering.prompt))
            throw Refusal{answering.prompt->reason()};
        print(args, {{QStringLiteral("cleared"), true}}, {QStringLiteral("every opening record deleted")});
        return 0;
    }
    // Reaching this point means the sub-command is erase-card, since IsRecordCommand admits only
    // the four names; the encoder is started only when --yes is given.
    only(args, {"yes"});
    Answering answering(args.has(QStringLiteral("yes")));
    if (args.has(QStringLiteral("yes")))
        startEncoder();
    if (EraseDataCardMemory(*answering.prompt) != KW_Done)
        throw Refusal{answering.prompt->reason()};
    print(args, {{QStringLiteral("erased"), true}}, answering.prompt->told());
    return 0;
}

QString RecordCommandsUsage()
{
    return QStringLiteral(
        "  records read [--clear-handset]    store the openings of the handset (when attached) or of the data\n"
        "                                    card on the encoder; --clear-handset clears the handset's count after\n"
        "  records list [--from D] [--to D] [--room N]\n"
        "                                    the stored openings of those whole days (YYYY-MM-DD)\n"
        "  records clear --yes               delete every stored opening\n"
        "  records erase-card --yes          erase the openings held by the data card on the encoder\n");
}

// Options that take no value; RecordCommandValued lists those that take one.
QSet<QString> RecordCommandFlags()
{
    return {QStringLiteral("clear-handset"), QStringLiteral("yes")};
}

QSet<QString> RecordCommandValued()
{
    return {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("room")};
}
