#include "InstallCardCommands.h"

#include "CardCommandSupport.h"
#include "Output.h"
#include "cards/InstallCard.h"
#include "cards/KeywrightAbi.h"
#include "core/Clock.h"
#include "database/dm_unit.h"
#include "masterdata/Rooms.h"

#include <QJsonArray>
#include <algorithm>

namespace {

// The installation-card window's own permission.
const QString InstallCardAction = QStringLiteral("A_MC_Set");

void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.words().mid(0, 2).join(QLatin1Char(' ')));
    if (a.words().size() != 2)
        throw UsageError{QStringLiteral("\"%1\" takes no arguments").arg(a.words().mid(0, 2).join(QLatin1Char(' ')))};
}

// Messages of the core are kept; questions are answered by --yes.
struct Answering
{
    explicit Answering(bool yes)
        : prompt(std::make_shared<FlagPrompt>(yes))
        , scope(prompt)
    {}
    std::shared_ptr<FlagPrompt> prompt;
    ScopedPrompt scope;
};

// The stored rooms in building, floor and room order, filtered as asked.
QVector<UnitRoom> listedRooms(const Args &a)
{
    QVector<TRoomRow> rows;
    QString error;
    if (!ReadRooms(dm().conn(), &rows, &error))
        throw Refusal{error};
    const int building = a.has(QStringLiteral("building")) ? intOption(a, QStringLiteral("building")) : -1;
    const int floor = a.has(QStringLiteral("floor")) ? intOption(a, QStringLiteral("floor")) : -1;
    std::sort(rows.begin(), rows.end(), [](const TRoomRow &x, const TRoomRow &y) {
        return std::tie(x.Building, x.Floor, x.Room) < std::tie(y.Building, y.Floor, y.Room);
    });
    QVector<UnitRoom> rooms;
    for (const TRoomRow &r : std::as_const(rows))
        if ((building < 0 || r.Building == building) && (floor < 0 || r.Floor == floor))
            rooms.append({r.Room, r.Building, r.Floor, r.District});
    return rooms;
}

int finish(const Args &a, const UnitTransferResult &r, const Answering &answering, const QStringList &status)
{
    if (r.Status != KW_Done)
        throw Refusal{answering.prompt->reason()};
    QStringList lines = status;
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

}  // namespace

bool IsInstallCardCommand(const Args &args)
{
    return args.word(0) == QLatin1String("unit");
}

int RunInstallCardCommand(const Args &args, const std::function<void(const QStringList &actions)> &openAndLogon)
{
    const QString sub = args.word(1);
    if (sub == QLatin1String("rooms")) {
        only(args, {"building", "floor", "yes"});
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
        return finish(args, SendCommonDoorsToUnit(ReadLockParameterSettings(), *answering.prompt), answering,
                      {QStringLiteral("32 common doors sent")});
    }
    if (sub == QLatin1String("time")) {
        only(args, {});
        openAndLogon({InstallCardAction});
        startEncoder();
        Answering answering(false);
        const QDateTime now = Clock::now();
        if (SendTimeToUnit(now, *answering.prompt) != KW_Done)
            throw Refusal{answering.prompt->reason()};
        print(args, {{QStringLiteral("time"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}},
              {QStringLiteral("clock set to ") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        return 0;
    }
    throw UsageError{QStringLiteral("unit takes rooms, doors or time")};
}

QString InstallCardCommandsUsage()
{
    return QStringLiteral(
        "  unit rooms [--building N] [--floor N] [--yes]\n"
        "                                    send the room table to the programming unit on the encoder (at most\n"
        "                                    499 rooms; with more, --yes sends those that fit and names the rest)\n"
        "  unit doors                        send the common-door table (doors 1..32) to the programming unit\n"
        "  unit time                         set the programming unit's clock to now\n");
}

QSet<QString> InstallCardCommandFlags()
{
    return {QStringLiteral("yes")};
}

QSet<QString> InstallCardCommandValued()
{
    return {QStringLiteral("building"), QStringLiteral("floor")};
}
