/*
 * Runs the three "task" subcommands of lockdeskctl: new writes a multi-room task card on the
 * encoder, read decodes a card back into its rooms, and openings lists the door openings a card
 * has collected. Each handler checks its words and options with only(), starts the encoder, calls
 * into TTask and reports through print() as key/value data plus text lines. Bad input becomes a
 * UsageError, and a status other than KW_Done from the core becomes a Refusal carrying the core's
 * message. RunTaskCommand calls openAndLogon before every handler, and the last two functions name
 * the options that take a value (all five) and the flags (none).
 */
#include "TaskCommands.h"

#include "CardCommandSupport.h"
#include "Output.h"
#include "cards/KeywrightAbi.h"
#include "cards/Task.h"
#include "core/Clock.h"
#include "core/xLanguage.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Rejects any option outside names, using the first two words (for example "task new") as the
// command in the message, and rejects any third word, so "task read extra" is a UsageError.
void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.words().mid(0, 2).join(QLatin1Char(' ')));
    if (a.words().size() != 2)
        throw UsageError{QStringLiteral("\"%1\" takes no arguments").arg(a.words().mid(0, 2).join(QLatin1Char(' ')))};
}

// The position of the word in the list (time 0, install 1, guest 2) is turned into the stored
// card-type code by TaskKindCode; an unknown word gives indexOf -1 and so a UsageError. kindName
// reverses this through TaskKindEntry.
int kindOf(const Args &a)
{
    const QStringList names = {QStringLiteral("time"), QStringLiteral("install"), QStringLiteral("guest")};
    const QString kind = a.has(QStringLiteral("kind")) ? a.value(QStringLiteral("kind")) : QStringLiteral("guest");
    const int entry = int(names.indexOf(kind));
    if (entry < 0)
        throw UsageError{QStringLiteral("--kind takes time, install or guest")};
    return TaskKindCode(entry);
}

// "101, 102,,103" gives 101, 102 and 103: parts are trimmed and empty parts skipped, and intWord
// names --rooms when a part is not a number. A value made only of commas leaves the list empty and
// is refused.
QList<int> roomsOf(const Args &a)
{
    QList<int> rooms;
    for (const QString &part : a.value(QStringLiteral("rooms")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        rooms << intWord(part.trimmed(), QStringLiteral("--rooms"));
    if (rooms.isEmpty())
        throw UsageError{QStringLiteral("--rooms takes room numbers separated by commas")};
    return rooms;
}

// The language's list of card-type names is indexed by the entry TaskKindEntry gives; a code whose
// entry falls outside that list is shown as its digits.
QString kindName(int code)
{
    const int entry = TaskKindEntry(code);
    const QStringList names = Language().GetMoreRoomCardType();
    return entry >= 0 && entry < names.size() ? names[entry] : QString::number(code);
}

// Messages of the core are kept for the refusal.
struct Collecting
{
    // prompt is declared before scope, so it is built first and scope receives a live prompt;
    // swapping the two members would hand scope an empty pointer.
    Collecting()
        : prompt(std::make_shared<FlagPrompt>(true))
        , scope(prompt)
    {}
    std::shared_ptr<FlagPrompt> prompt;
    ScopedPrompt scope;
};

int newTask(const Args &a)
{
    only(a, {"kind", "rooms", "from", "to", "days"});
    TTask task;
    task.SetCardType(kindOf(a));
    task.SetRooms(roomsOf(a));
    const QDateTime start = a.has(QStringLiteral("from")) ? dateOption(a, QStringLiteral("from")) : Clock::now();
    QDateTime end;
    // --to takes precedence over --days, and with neither the card lasts one day; TaskEndOfDays
    // supplies only the end date, and the start's time of day is kept.
    if (a.has(QStringLiteral("to")))
        end = dateOption(a, QStringLiteral("to"));
    else
        end = QDateTime(
            TaskEndOfDays(start.date(), a.has(QStringLiteral("days")) ? intOption(a, QStringLiteral("days")) : 1),
            start.time());
    task.SetStartTime(start);
    task.SetEndTime(end);
    startEncoder();
    // Built right before the write so the core's messages during CreateMoreRoomCard land in this
    // prompt, and its reason() becomes the refusal text.
    Collecting c;
    if (task.CreateMoreRoomCard(*c.prompt) != KW_Done)
        throw Refusal{c.prompt->reason()};
    print(a,
          {{QStringLiteral("card"), task.CardNumber()},
           {QStringLiteral("rooms"), int(task.Rooms().size())},
           {QStringLiteral("from"), start.toString(TimeFormat)},
           {QStringLiteral("to"), end.toString(TimeFormat)}},
          {QStringLiteral("task card %1 written for %2 room(s), %3 to %4")
               .arg(task.CardNumber())
               .arg(task.Rooms().size())
               .arg(start.toString(TimeFormat), end.toString(TimeFormat))});
    return 0;
}

int readTask(const Args &a)
{
    only(a, {});
    startEncoder();
    TTask task;
    const int16_t r = task.ReadMoreRoomCard();
    if (r != KW_Done)
        throw Refusal{Language().MakeCardText(r)};
    QVector<TMoreRoomItems> items;
    QString error;
    // Card room numbers are turned into floor, name and room rows; if that fails, the error text
    // it fills in is the refusal.
    if (!TaskRoomItems(task.Rooms(), &items, &error))
        throw Refusal{error};
    Table t({QStringLiteral("floor"), QStringLiteral("name"), QStringLiteral("room")});
    for (const TMoreRoomItems &i : std::as_const(items))
        t.add({i.Floor, i.RoomName, i.RoomNumber});
    // The data output carries the raw kind code, while the text line shows the name from kindName.
    print(a,
          {{QStringLiteral("card"), task.CardNumber()},
           {QStringLiteral("kind"), task.CardType()},
           {QStringLiteral("from"), task.StartTime().toString(TimeFormat)},
           {QStringLiteral("to"), task.EndTime().toString(TimeFormat)},
           {QStringLiteral("rooms"), t.json()}},
          {QStringLiteral("card %1, %2, %3 to %4")
               .arg(task.CardNumber(), kindName(task.CardType()), task.StartTime().toString(TimeFormat),
                    task.EndTime().toString(TimeFormat)),
           t.text().trimmed()});
    return 0;
}

int openings(const Args &a)
{
    only(a, {});
    startEncoder();
    TTask task;
    const int16_t r = task.ReadOpenDoorRecord();
    if (r != KW_Done)
        throw Refusal{Language().MakeCardText(r)};
    Table t({QStringLiteral("time"), QStringLiteral("door")});
    for (const TTaskOpening &o : task.OpenDoorRecords())
        t.add({o.OpenDoorTime, o.DoorNumber});
    print(a,
          {{QStringLiteral("card"), task.CardNumber()},
           {QStringLiteral("count"), task.RecordCount()},
           {QStringLiteral("openings"), t.json()}},
          {QStringLiteral("%1%2").arg(Language().GetValue(78)).arg(task.RecordCount()), t.text().trimmed()});
    return 0;
}

}  // namespace

bool IsTaskCommand(const Args &args)
{
    return args.word(0) == QLatin1String("task");
}

int RunTaskCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon)
{
    const QString sub = args.word(1);
    // The task-card menu is governed by no permission column: any operator
    // who logs on may use it, as in the program.
    if (sub == QLatin1String("new")) {
        openAndLogon({});
        return newTask(args);
    }
    if (sub == QLatin1String("read")) {
        openAndLogon({});
        return readTask(args);
    }
    if (sub == QLatin1String("openings")) {
        openAndLogon({});
        return openings(args);
    }
    // An unknown or missing subcommand is refused before any logon is attempted.
    throw UsageError{QStringLiteral("task takes new, read or openings")};
}

QString TaskCommandsUsage()
{
    return QStringLiteral(
        "  task new --rooms R,R... [--kind time|install|guest] [--from \"YYYY-MM-DD HH:MM\"]\n"
        "           [--to \"YYYY-MM-DD HH:MM\" | --days N]\n"
        "                                    write a task card for up to 224 rooms (default: guest, now, one day),\n"
        "                                    recorded with one record per room\n"
        "  task read                         the task card's kind, validity and rooms\n"
        "  task openings                     the openings the task card collected\n");
}

QSet<QString> TaskCommandFlags()
{
    return {};
}

QSet<QString> TaskCommandValued()
{
    return {QStringLiteral("kind"), QStringLiteral("rooms"), QStringLiteral("from"), QStringLiteral("to"),
            QStringLiteral("days")};
}
