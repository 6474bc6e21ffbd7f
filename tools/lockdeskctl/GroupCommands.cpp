#include "GroupCommands.h"

#include "CardCommandSupport.h"
#include "cards/CardCopies.h"
#include "cards/CardIntent.h"
#include "cards/CardModification.h"
#include "cards/StayExtension.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace {

const QString ExtendAction = QStringLiteral("AQ_GuestContinueIn");
// The copy window's own action has no permission column: a copy is a further
// guest card of a stay, so it takes the check-in permission.
const QString CopyAction = QStringLiteral("AQ_GuestIn");
const QString ModifyAction = QStringLiteral("A_ModifyCard");

QString dateText(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(Dialect::dateFormat()) : QString();
}

int extend(const Args &a)
{
    onlyOptions(a, {"out", "days"}, a.word(0));
    if (a.words().size() != 1)
        throw UsageError{QStringLiteral("\"extend\" takes no argument: it extends the card on the encoder")};
    if (a.has(QStringLiteral("out")) && a.has(QStringLiteral("days")))
        throw UsageError{QStringLiteral("give --out or --days, not both")};
    auto prompt = std::make_shared<FlagPrompt>(false);
    ScopedPrompt scoped(prompt);
    const TExtensionCard read = ReadCardForExtension();
    if (read.Status != KW_Done)
        throw Refusal{Language().MakeCardText(read.Status).isEmpty()
                          ? QStringLiteral("The card could not be read (%1).").arg(read.Status)
                          : Language().MakeCardText(read.Status)};
    QDateTime leave = ProposedLeave(read.End, LockSystemInfo.TimeTolerance);
    if (a.has(QStringLiteral("out"))) {
        leave = dateOption(a, QStringLiteral("out"));
    } else if (a.has(QStringLiteral("days"))) {
        const int days = intOption(a, QStringLiteral("days"));
        if (days < 1 || days > 3650)
            throw UsageError{QStringLiteral("--days takes a number of days from 1 to 3650")};
        leave = ProposedLeave(read.End, LockSystemInfo.TimeTolerance).addDays(days - 1);
    }
    const TExtensionResult r = ExtendStay(read, leave);
    if (r.Status != KW_Done)
        throw Refusal{prompt->reason()};
    print(a, {{QStringLiteral("rom"), read.Rom}, {QStringLiteral("end"), dateText(r.End)}},
          {QStringLiteral("Card %1 now ends %2.").arg(read.Rom, dateText(r.End))});
    return 0;
}

int copyList(const Args &a)
{
    if (a.words().size() > 2)
        throw UsageError{QStringLiteral("\"copy --list\" takes at most one room number")};
    const int room = a.words().size() == 2 ? intWord(a.word(1), QStringLiteral("room")) : 0;
    QVector<TOpenStayLine> lines;
    QString error;
    if (!OpenStayLines(room, &lines, &error))
        throw Refusal{error};
    QJsonArray json;
    QStringList text;
    for (const TOpenStayLine &l : lines) {
        json.append(QJsonObject{{QStringLiteral("room"), l.Room},
                                {QStringLiteral("building"), l.Building},
                                {QStringLiteral("floor"), l.Floor},
                                {QStringLiteral("rom"), l.Rom},
                                {QStringLiteral("guest"), l.GuestName},
                                {QStringLiteral("in"), dateText(l.GuestInTime)},
                                {QStringLiteral("out"), dateText(l.GuestLeaveTime)}});
        text << QStringLiteral("%1  %2  %3  %4 .. %5")
                    .arg(l.Room, 6)
                    .arg(l.Rom, -8)
                    .arg(l.GuestName.left(20), -20)
                    .arg(dateText(l.GuestInTime), dateText(l.GuestLeaveTime));
    }
    if (text.isEmpty())
        text << QStringLiteral("No open stays.");
    print(a, {{QStringLiteral("stays"), json}}, text);
    return 0;
}

int copy(const Args &a)
{
    if (a.has(QStringLiteral("list"))) {
        onlyOptions(a, {"list"}, a.word(0));
        return copyList(a);
    }
    onlyOptions(a, {"override", "yes"}, a.word(0));
    if (a.words().size() != 2)
        throw UsageError{QStringLiteral("\"copy\" takes one room number (or --list [ROOM])")};
    const int room = intWord(a.word(1), QStringLiteral("room"));
    QVector<TOpenStayLine> lines;
    QString error;
    if (!OpenStayLines(room, &lines, &error))
        throw Refusal{error};
    if (lines.isEmpty())
        throw Refusal{QStringLiteral("Room %1 has no open stay.").arg(room)};
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    const TCopyResult r = MakeCopyCard(lines.first(), a.has(QStringLiteral("override")));
    if (r.Status != KW_Done)
        throw Refusal{prompt->reason()};
    print(a, {{QStringLiteral("rom"), r.Rom}, {QStringLiteral("room"), room}},
          {QStringLiteral("Card %1 copies the card of room %2 (guest %3, until %4).")
               .arg(r.Rom)
               .arg(room)
               .arg(lines.first().GuestName, dateText(lines.first().GuestLeaveTime))});
    return 0;
}

// Up to four numbers from 1 to 32767, comma-separated.
TScopeWords scopeOption(const Args &a, const QString &name)
{
    TScopeWords words{};
    const QStringList parts = a.value(name).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > int(words.size()))
        throw UsageError{QStringLiteral("--%1 takes one to four numbers, comma-separated").arg(name)};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int n = parts.at(i).trimmed().toInt(&ok);
        if (!ok || n < 1 || n > 32767)
            throw UsageError{QStringLiteral("--%1 takes numbers from 1 to 32767").arg(name)};
        words[size_t(i)] = n;
    }
    return words;
}

int modify(const Args &a)
{
    onlyOptions(a, {"out", "floors", "districts", "buildings", "window-end"}, a.word(0));
    if (a.words().size() != 1)
        throw UsageError{QStringLiteral("\"modify\" takes no argument: it modifies the card on the encoder")};
    auto prompt = std::make_shared<FlagPrompt>(false);
    ScopedPrompt scoped(prompt);
    const TModifyCard read = ReadCardForModification();
    if (read.Status != KW_Done)
        throw Refusal{Language().MakeCardText(read.Status).isEmpty()
                          ? QStringLiteral("The card could not be read (%1).").arg(read.Status)
                          : Language().MakeCardText(read.Status)};
    TModifyRequest r = ModifyRequestOfCard(read);
    if (a.has(QStringLiteral("out")))
        r.End = dateOption(a, QStringLiteral("out")).addSecs(qint64(LockSystemInfo.TimeTolerance) * 60);
    if (a.has(QStringLiteral("floors")) && !ParseFloorList(a.value(QStringLiteral("floors")), &r.Floors))
        throw UsageError{QStringLiteral("--floors takes one to four floors from 1 to 255, G for the ground floor")};
    if (a.has(QStringLiteral("districts")))
        r.Districts = scopeOption(a, QStringLiteral("districts"));
    if (a.has(QStringLiteral("buildings")))
        r.Buildings = scopeOption(a, QStringLiteral("buildings"));
    if (a.has(QStringLiteral("window-end"))) {
        r.WindowEnd = QTime::fromString(a.value(QStringLiteral("window-end")), QStringLiteral("HH:mm"));
        if (!r.WindowEnd.isValid())
            throw UsageError{QStringLiteral("--window-end takes a time of day as HH:MM")};
    }
    const TModifyResult result = ModifyCard(read, r);
    if (result.Status == ModifyStop::NotRewritable)
        throw Refusal{QStringLiteral("A card of type %1 is not rewritten; it was left as it is.").arg(read.CardType)};
    if (result.Status != KW_Done)
        throw Refusal{prompt->reason()};
    print(a,
          {{QStringLiteral("rom"), read.Rom},
           {QStringLiteral("type"), read.CardType},
           {QStringLiteral("end"), dateText(r.End)},
           {QStringLiteral("explain"), result.Explain}},
          {QStringLiteral("Card %1 now ends %2%3.")
               .arg(read.Rom, dateText(r.End),
                    result.Explain.isEmpty() ? QString() : QStringLiteral(" (scope %1)").arg(result.Explain))});
    return 0;
}

}  // namespace

bool IsGroupCommand(const Args &args)
{
    const QString c = args.word(0);
    return c == QLatin1String("extend") || c == QLatin1String("copy") || c == QLatin1String("modify");
}

int RunGroupCommand(const Args &args, const std::function<void(const QStringList &)> &openAndLogon)
{
    const QString c = args.word(0);
    const bool listing = c == QLatin1String("copy") && args.has(QStringLiteral("list"));
    openAndLogon({c == QLatin1String("extend")   ? ExtendAction
                  : c == QLatin1String("modify") ? ModifyAction
                                                 : CopyAction});
    if (listing)
        return copy(args);
    settleCardJournal();
    startEncoder();
    if (c == QLatin1String("modify"))
        return modify(args);
    return c == QLatin1String("extend") ? extend(args) : copy(args);
}

QString GroupCommandsUsage()
{
    return QStringLiteral(
        "  extend [--out \"YYYY-MM-DD HH:MM\" | --days N]\n"
        "                                    extend the stay of the guest card on the encoder to that leave\n"
        "                                    time (default: one day more); card, records and stay follow\n"
        "  copy --list [ROOM]                the open stays a card can be copied for\n"
        "  copy ROOM [--override] [--yes]    write a further guest card for the room's open stay\n"
        "  modify [--out \"YYYY-MM-DD HH:MM\"] [--floors G,1] [--districts 1,2] [--buildings 1,3]\n"
        "         [--window-end HH:MM]       rewrite the card on the encoder by its type (end; scope and\n"
        "                                    daily end of floor, district and building cards)\n");
}

QSet<QString> GroupCommandFlags()
{
    return {QStringLiteral("list"), QStringLiteral("override"), QStringLiteral("yes")};
}

QSet<QString> GroupCommandValued()
{
    return {QStringLiteral("out"),       QStringLiteral("days"),      QStringLiteral("floors"),
            QStringLiteral("districts"), QStringLiteral("buildings"), QStringLiteral("window-end")};
}
