#include "FunctionCardCommands.h"

#include "CardCommandSupport.h"
#include "Output.h"
#include "cards/CardIntent.h"
#include "cards/CardRom.h"
#include "cards/Encoder.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/FunctionCards.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString AuthorisationAction = QStringLiteral("A_MC_SysPas");

void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.words().mid(0, 2).join(QLatin1Char(' ')));
}

// "1,2,3" (floors: "G" for the ground floor); at most four numbers.
QList<int> listOption(const Args &a, const QString &name, bool floors)
{
    QList<int> out;
    const QStringList parts = a.value(name).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > ScopeSlots)
        throw UsageError{QStringLiteral("--%1 takes one to four numbers separated by commas").arg(name)};
    for (const QString &p : parts) {
        if (floors && p.trimmed().compare(QLatin1String("G"), Qt::CaseInsensitive) == 0) {
            out << FloorCodeOfName(p);
            continue;
        }
        out << intWord(p, QStringLiteral("--") + name);
    }
    return out;
}

QString dateText(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(Dialect::dateFormat()) : QString();
}

QJsonArray words(const int16_t *w, int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(int(w[i]));
    return out;
}

QString wordsText(const int16_t *w, int n)
{
    QStringList t;
    for (int i = 0; i < n; ++i)
        t << QString::number(w[i]);
    return t.join(QLatin1Char(','));
}

QJsonArray commandsJson(const QVector<THandedCardCommand> &commands)
{
    QJsonArray out;
    for (const THandedCardCommand &c : commands) {
        QJsonArray entries;
        for (const TNetworkLockInfo &e : c.Entries)
            entries.append(QJsonObject{{QStringLiteral("room"), e.Room},
                                       {QStringLiteral("ip"), e.IpAdder},
                                       {QStringLiteral("mac"), e.Mac},
                                       {QStringLiteral("cardNumber"), e.CardNumber},
                                       {QStringLiteral("cardType"), e.UserCardType},
                                       {QStringLiteral("deadbolt"), e.DeadboltId},
                                       {QStringLiteral("start"), dateText(e.BegDateTime)},
                                       {QStringLiteral("end"), dateText(e.EndDateTime)}});
        out.append(QJsonObject{{QStringLiteral("command"), c.Command}, {QStringLiteral("entries"), entries}});
    }
    return out;
}

QStringList commandLines(const QVector<THandedCardCommand> &commands)
{
    QStringList lines;
    for (const THandedCardCommand &c : commands) {
        QStringList rooms;
        for (const TNetworkLockInfo &e : c.Entries)
            rooms << QString::number(e.Room);
        lines << QStringLiteral("Command   %1 to %2 lock(s): %3")
                     .arg(c.Command)
                     .arg(c.Entries.size())
                     .arg(rooms.join(QLatin1Char(',')));
    }
    return lines;
}

TFunctionCardRequest requestOf(const Args &a, TFunctionCardKind kind)
{
    TFunctionCardRequest r;
    r.Kind = kind;
    r.Holder = a.value(QStringLiteral("holder"));
    const QDateTime now = Clock::now();
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()));
    if (kind == TFunctionCardKind::Time) {
        r.Start = a.has(QStringLiteral("from")) ? dateOption(a, QStringLiteral("from"))
                                                : minute.addSecs(qint64(TimeCardDefaultMinutesAhead) * 60);
    } else {
        r.Start = a.has(QStringLiteral("from")) ? dateOption(a, QStringLiteral("from")) : minute;
        r.End = a.has(QStringLiteral("to")) ? dateOption(a, QStringLiteral("to"))
                                            : QDateTime(now.date().addYears(1), QTime(0, 0));
    }
    r.ApplyLossReport = a.has(QStringLiteral("override"));
    r.Passage = a.has(QStringLiteral("passage"));
    r.Deadbolt = a.has(QStringLiteral("deadbolt"));
    if (a.has(QStringLiteral("window"))) {
        static const QRegularExpression window(QStringLiteral("^(\\d{1,2}:\\d{2})-(\\d{1,2}:\\d{2})$"));
        const QRegularExpressionMatch m = window.match(a.value(QStringLiteral("window")));
        const QTime from = m.hasMatch() ? QTime::fromString(m.captured(1), QStringLiteral("H:mm")) : QTime();
        const QTime to = m.hasMatch() ? QTime::fromString(m.captured(2), QStringLiteral("H:mm")) : QTime();
        if (!from.isValid() || !to.isValid())
            throw UsageError{QStringLiteral("--window takes a daily window as \"HH:MM-HH:MM\"")};
        r.WindowStart = from;
        r.WindowEnd = to;
    }
    if (a.has(QStringLiteral("districts")))
        r.Districts = listOption(a, QStringLiteral("districts"), false);
    if (a.has(QStringLiteral("buildings")))
        r.Buildings = listOption(a, QStringLiteral("buildings"), false);
    if (a.has(QStringLiteral("building")))
        r.FloorBuilding = intOption(a, QStringLiteral("building"));
    if (a.has(QStringLiteral("floors")))
        r.Floors = listOption(a, QStringLiteral("floors"), true);
    if (a.has(QStringLiteral("common-doors")) && a.has(QStringLiteral("auto-doors")))
        throw UsageError{QStringLiteral("give --common-doors or --auto-doors, not both")};
    if (a.has(QStringLiteral("common-doors"))) {
        const QString hex = a.value(QStringLiteral("common-doors"));
        if (!QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{8}$")).match(hex).hasMatch())
            throw UsageError{QStringLiteral("--common-doors takes eight hex digits (door 1 = 01000000)")};
        r.AutoCommonDoors = false;
        r.CommonDoors = CommonDoorMaskOfText(hex);
    }
    if (kind == TFunctionCardKind::Lost) {
        if (a.has(QStringLiteral("card")) == a.has(QStringLiteral("type")))
            throw UsageError{QStringLiteral("a lost card takes --card HEX8 or --type CODE")};
        if (a.has(QStringLiteral("card"))) {
            r.LossBy = TLossReportBy::CardNumber;
            r.LostCardNumber = a.value(QStringLiteral("card"));
            r.VoidChoice = a.has(QStringLiteral("not-voided")) ? LostNotVoided : LostVoided;
        } else {
            r.LossBy = TLossReportBy::CardType;
            const int code = intOption(a, QStringLiteral("type"));
            const QVector<QPair<int, QString>> types = LossTypeTitles();
            r.LostTypePosition = -1;
            for (int i = 0; i < types.size(); ++i)
                if (types.at(i).first == code)
                    r.LostTypePosition = i;
        }
    }
    return r;
}

int issue(const Args &a, TFunctionCardKind kind)
{
    only(a, {"holder", "from", "to", "override", "districts", "buildings", "building", "floors", "window", "passage",
             "deadbolt", "common-doors", "auto-doors", "card", "type", "not-voided", "yes"});
    if (a.words().size() != 2)
        throw UsageError{QStringLiteral("\"issue\" takes the card kind and no further argument")};
    const TFunctionCardRequest r = requestOf(a, kind);
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    const TFunctionCardResult result = IssueFunctionCard(r);
    if (result.Status != KW_Done)
        throw Refusal{prompt->reason()};
    for (const QString &w : prompt->warnings())
        err(w);
    const TLock_Make &c = result.Card;
    const int type = c.FlagBit[0];
    const QString title = dm().GetCardTypeTitle(type);
    const QString start = dateText(FromEncoderDateTime(c.StartTime));
    const QString end = kind == TFunctionCardKind::Time ? QString() : dateText(FromEncoderDateTime(c.EndTime));
    QJsonObject json{{QStringLiteral("rom"), result.Rom},
                     {QStringLiteral("kind"), QLatin1String(FunctionCardKindInfo(kind).Name)},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("holder"), result.Holder},
                     {QStringLiteral("start"), start},
                     {QStringLiteral("end"), end},
                     {QStringLiteral("explain"), result.Explain},
                     {QStringLiteral("enOverride"), int(c.enOverride)},
                     {QStringLiteral("building"), int(c.Building)},
                     {QStringLiteral("floor"), words(c.Floor.data(), ScopeSlots)},
                     {QStringLiteral("district"), words(c.District.data(), ScopeSlots)},
                     {QStringLiteral("timeWindow"), words(c.TimeWindow.data(), ScopeSlots)},
                     {QStringLiteral("flags"), int(c.FlagBit[1])},
                     {QStringLiteral("commonDoors"), CommonDoorsText(c)},
                     {QStringLiteral("commands"), commandsJson(result.Commands)}};
    QStringList lines{QStringLiteral("Card      %1 written: %2 (%3)").arg(result.Rom, title).arg(type),
                      QStringLiteral("Holder    %1").arg(result.Holder),
                      end.isEmpty() ? QStringLiteral("Time      %1").arg(start)
                                    : QStringLiteral("Valid     %1 to %2").arg(start, end)};
    if (!result.Explain.isEmpty())
        lines << QStringLiteral("Explain   %1").arg(result.Explain);
    if (kind == TFunctionCardKind::Floor)
        lines << QStringLiteral("Floors    building %1, words %2")
                     .arg(c.Building)
                     .arg(wordsText(c.Floor.data(), ScopeSlots));
    if (kind == TFunctionCardKind::Building)
        lines << QStringLiteral("Buildings words %1").arg(wordsText(c.Floor.data(), ScopeSlots));
    if (kind == TFunctionCardKind::District)
        lines << QStringLiteral("Districts words %1").arg(wordsText(c.District.data(), ScopeSlots));
    lines << commandLines(result.Commands);
    print(a, json, lines);
    return 0;
}

int authCard(const Args &a)
{
    only(a, {"yes"});
    if (a.words().size() != 1)
        throw UsageError{QStringLiteral("\"auth-card\" takes no argument")};
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    const TAuthorisationResult r = ReadAuthorisationCard();
    if (r.Status != KW_Done)
        throw Refusal{prompt->reason()};
    print(a, {{QStringLiteral("hotelCode"), r.HotelCode}, {QStringLiteral("sector"), r.Sector}},
          {QStringLiteral("Hotel code %1 and card sector %2 taken from the authorisation card; start the program "
                          "again to use them.")
               .arg(r.HotelCode)
               .arg(r.Sector)});
    return 0;
}

}  // namespace

bool IsFunctionCardCommand(const Args &args)
{
    const QString c = args.word(0);
    return c == QLatin1String("issue") || c == QLatin1String("auth-card");
}

int RunFunctionCardCommand(const Args &args, const std::function<void(const QStringList &)> &openAndLogon)
{
    if (args.word(0) == QLatin1String("auth-card")) {
        openAndLogon({AuthorisationAction});
        startEncoder();
        return authCard(args);
    }
    const std::optional<TFunctionCardKind> kind = FunctionCardKindOfName(args.word(1));
    if (!kind)
        throw UsageError{QStringLiteral("issue takes time, checkout, data, master, district, building, floor, "
                                        "longopen, emergency or lost")};
    openAndLogon({QLatin1String(FunctionCardKindInfo(*kind).Action)});
    settleCardJournal();
    startEncoder();
    return issue(args, *kind);
}

QString FunctionCardCommandsUsage()
{
    return QStringLiteral(
        "  issue time|checkout|data|master|district|building|floor|longopen|emergency|lost\n"
        "        [--holder NAME] [--from \"YYYY-MM-DD HH:MM\"] [--to \"YYYY-MM-DD HH:MM\"] [--override]\n"
        "        [--districts 1,2] [--buildings 1,3] [--building N --floors G,1,2]\n"
        "        [--window HH:MM-HH:MM] [--passage] [--deadbolt] [--common-doors HEX8 | --auto-doors]\n"
        "        lost: --card HEX8 [--not-voided] | --type CODE          [--yes]\n"
        "                                    write a function card on the card on the encoder (a time\n"
        "                                    card sets the clock to --from); prints the card and the\n"
        "                                    commands handed to networked locks\n"
        "  auth-card --yes                   take the hotel code and card sector from the authorisation\n"
        "                                    card on the encoder\n");
}

QSet<QString> FunctionCardCommandFlags()
{
    return {QStringLiteral("override"),   QStringLiteral("passage"),    QStringLiteral("deadbolt"),
            QStringLiteral("auto-doors"), QStringLiteral("not-voided"), QStringLiteral("yes")};
}

QSet<QString> FunctionCardCommandValued()
{
    return {QStringLiteral("holder"),    QStringLiteral("from"),      QStringLiteral("to"),
            QStringLiteral("districts"), QStringLiteral("buildings"), QStringLiteral("building"),
            QStringLiteral("floors"),    QStringLiteral("window"),    QStringLiteral("common-doors"),
            QStringLiteral("card"),      QStringLiteral("type")};
}
