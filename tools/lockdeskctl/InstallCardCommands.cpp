/*
 * Runs install-card, which writes one installation card for a room or a common door, and unit
 * rooms, doors and time, which load the programming unit on the encoder. Each path checks its
 * options, logs on under the installation window's permission and starts the encoder before
 * calling the card core. The core gets an Answering prompt, whose reason becomes the refusal when
 * the core does not report KW_Done. Only unit rooms lets --yes answer the core's questions; the
 * other paths build Answering with false. The unit rooms and unit doors transfers share finish,
 * which prints the count sent and the rooms left out.
 */
#include "InstallCardCommands.h"

#include "CardCommandSupport.h"
#include "Output.h"
#include "cards/InstallCard.h"
#include "cards/KeywrightAbi.h"
#include "core/Clock.h"
#include "database/dm_unit.h"

#include <QJsonArray>
#include <algorithm>

namespace {

// The installation-card window's own permission.
const QString InstallCardAction = QStringLiteral("A_MC_Set");

// Besides checking options, this demands exactly the two command words, so no unit sub-command
// takes a positional argument.
void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.words().mid(0, 2).join(QLatin1Char(' ')));
    if (a.words().size() != 2)
        throw UsageError{QStringLiteral("\"%1\" takes no arguments").arg(a.words().mid(0, 2).join(QLatin1Char(' ')))};
}

// Messages of the core are kept; questions are answered by --yes.
struct Answering
{
    // prompt is declared before scope, so it is built before the ScopedPrompt that takes it.
    explicit Answering(bool yes)
        : prompt(std::make_shared<FlagPrompt>(yes))
        , scope(prompt)
    {}
    std::shared_ptr<FlagPrompt> prompt;
    ScopedPrompt scope;
};

// The stored rooms in building, floor and room order, filtered as asked
// (the installation window's list).
QVector<UnitRoom> listedRooms(const Args &a)
{
    InstallRoomFilter f;
    // An option that is not given becomes -1 in the filter.
    const auto option = [&a](const char *name) {
        const QString n = QLatin1String(name);
        return a.has(n) ? intOption(a, n) : -1;
    };
    f.Building = option("building");
    f.Floor = option("floor");
    f.RoomType = option("type");
    QVector<InstallRoomRow> rows;
    QString error;
    if (!InstallRoomList(f, &rows, &error))
        throw Refusal{error};
    QVector<UnitRoom> rooms;
    rooms.reserve(rows.size());
    // Only the room part of each row is kept, in the order that InstallRoomList returns.
    for (const InstallRoomRow &r : std::as_const(rows))
        rooms.append(r.Room);
    return rooms;
}

int finish(const Args &a, const UnitTransferResult &r, const Answering &answering, const QStringList &status)
{
    // Any status other than KW_Done is refused, with the reason the core left in the prompt.
    if (r.Status != KW_Done)
        throw Refusal{answering.prompt->reason()};
    QStringList lines = status;
    // Rooms the unit had no space for are reported even on success; 101 and 102, for example, give
    // "not sent (the unit is full): 101, 102".
    if (!r.LeftOut.isEmpty()) {
        QStringList rooms;
        for (int room : r.LeftOut)
            rooms << QString::number(room);
        lines << QStringLiteral("not sent (the unit is full): ") + rooms.join(QStringLiteral(", "));
    }
    QJsonArray leftOut;
    for (int room : r.LeftOut)
        leftOut.append(room);
    print(a, {{QStringLiteral("sent"), r.Sent}, {QStringLiteral("left_out"), leftOut}}, lines);
    return 0;
}

// install-card ROOM | --door ID [--holder H] [--from T] [--to T] [--override]
int installCard(const Args &a, const std::function<void(const QStringList &actions)> &openAndLogon)
{
    // install-card has a single command word, so it checks options directly and counts its words
    // itself.
    onlyOptions(a, {"door", "holder", "from", "to", "override"}, QStringLiteral("install-card"));
    InstallCardRequest r;
    if (a.has(QStringLiteral("door"))) {
        // With --door, no room word may follow, so the command must have exactly one word.
        if (a.words().size() != 1)
            throw UsageError{QStringLiteral("\"install-card\" takes a room or --door ID, not both")};
        r.DoorID = intOption(a, QStringLiteral("door"));
        if (r.DoorID == 0)
            throw UsageError{QStringLiteral("--door takes a common door 1..32")};
    } else {
        if (a.words().size() != 2)
            throw UsageError{QStringLiteral("\"install-card\" takes one room or --door ID")};
        r.Room = intWord(a.word(1), QStringLiteral("ROOM"));
    }
    r.Holder = a.value(QStringLiteral("holder"));
    r.Start = a.has(QStringLiteral("from")) ? dateOption(a, QStringLiteral("from")) : Clock::now();
    // Without --to the card lasts one day from its start, so --from 14:00 on its own ends the card
    // at 14:00 the next day.
    r.End = a.has(QStringLiteral("to")) ? dateOption(a, QStringLiteral("to")) : r.Start.addDays(1);
    r.LossApplied = a.has(QStringLiteral("override"));
    // Options are checked before the logon; the logon comes before the encoder is started and the
    // card journal is settled, and both come before the card is written.
    openAndLogon({InstallCardAction});
    startEncoder();
    settleCardJournal();
    // Built with false, so the core's questions are not answered yes during the write.
    Answering answering(false);
    const InstallCardResult result = WriteInstallCard(r, ReadLockParameterSettings(), *answering.prompt);
    if (result.Status != KW_Done)
        throw Refusal{answering.prompt->reason()};
    print(a,
          {{QStringLiteral("card"), result.Rom}, {QStringLiteral("room"), r.Room}, {QStringLiteral("door"), r.DoorID}},
          {QStringLiteral("installation card %1 written for %2")
               .arg(result.Rom, r.DoorID ? QStringLiteral("common door %1").arg(r.DoorID)
                                         : QStringLiteral("room %1").arg(r.Room))});
    return 0;
}

}  // namespace

bool IsInstallCardCommand(const Args &args)
{
    // unit matches on its first word alone; RunInstallCardCommand checks its sub-command.
    return args.word(0) == QLatin1String("unit") || args.word(0) == QLatin1String("install-card");
}

int RunInstallCardCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon)
{
    if (args.word(0) == QLatin1String("install-card"))
        return installCard(args, openAndLogon);
    const QString sub = args.word(1);
    if (sub == QLatin1String("rooms")) {
        // unit rooms is the only unit sub-command that accepts --yes, which answers the core's
        // questions.
        only(args, {"building", "floor", "type", "yes"});
        openAndLogon({InstallCardAction});
        const QVector<UnitRoom> rooms = listedRooms(args);
        startEncoder();
        Answering answering(args.has(QStringLiteral("yes")));
        QStringList status;
        const UnitTransferResult r = SendRoomsToUnit(rooms, ReadLockParameterSettings(), *answering.prompt,
                                                     [&](const QString &t) { status = QStringList{t}; });
        return finish(args, r, answering, status);
    }
    if (sub == QLatin1String("doors")) {
        only(args, {});
        openAndLogon({InstallCardAction});
        startEncoder();
        Answering answering(false);
        // The status line is fixed text, printed whenever the transfer reports KW_Done.
        return finish(args, SendCommonDoorsToUnit(ReadLockParameterSettings(), *answering.prompt), answering,
                      {QStringLiteral("32 common doors sent")});
    }
    if (sub == QLatin1String("time")) {
        only(args, {});
        openAndLogon({InstallCardAction});
        startEncoder();
        Answering answering(false);
        // The same time value is sent and printed, so the output shows exactly what was sent to
        // the unit.
        const QDateTime now = Clock::now();
        if (SendTimeToUnit(now, *answering.prompt) != KW_Done)
            throw Refusal{answering.prompt->reason()};
        print(args, {{QStringLiteral("time"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}},
              {QStringLiteral("clock set to ") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        return 0;
    }
    // Any other word after unit is a usage error.
    throw UsageError{QStringLiteral("unit takes rooms, doors or time")};
}

QString InstallCardCommandsUsage()
{
    return QStringLiteral(
        "  install-card ROOM | --door ID [--holder H] [--from \"YYYY-MM-DD HH:MM\"] [--to ...] [--override]\n"
        "                                    write and record an installation card for a room or a common door\n"
        "                                    (default: now for one day; --override applies the loss report)\n"
        "  unit rooms [--building N] [--floor N] [--type N] [--yes]\n"
        "                                    send the room table to the programming unit on the encoder (at most\n"
        "                                    499 rooms; with more, --yes sends those that fit and names the rest)\n"
        "  unit doors                        send the common-door table (doors 1..32) to the programming unit\n"
        "  unit time                         set the programming unit's clock to now\n");
}

// --yes and --override take no value.
QSet<QString> InstallCardCommandFlags()
{
    return {QStringLiteral("yes"), QStringLiteral("override")};
}

QSet<QString> InstallCardCommandValued()
{
    return {QStringLiteral("building"), QStringLiteral("floor"), QStringLiteral("door"),
            QStringLiteral("holder"),   QStringLiteral("from"),  QStringLiteral("to")};
}
