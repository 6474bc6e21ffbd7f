#include "GuestCommands.h"

#include "Output.h"
#include "cards/CardIntent.h"
#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/GuestCheckIn.h"
#include "cards/GuestCheckOut.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString CheckInAction = QStringLiteral("AQ_GuestIn");
const QString CheckOutAction = QStringLiteral("AQ_GuestLeave");
const QString CardAction = QStringLiteral("A_CheckCard");
const QString DateTimeInput = QStringLiteral("yyyy-MM-dd HH:mm");

// Answers the windows' questions from --yes: without it every question is
// refused and its text becomes the reason. Other messages go to standard
// error as the windows would show them.
class FlagPrompt : public Prompt
{
public:
    explicit FlagPrompt(bool yes)
        : m_yes(yes)
    {}

    Button message(const QString &, const QString &text, Icon icon, Buttons buttons, Button) override
    {
        const bool question = buttons & (Cancel | No);
        if (!question) {
            if (icon == Critical || icon == Warning)
                m_errors << text;
            else
                m_told << text;
            return (buttons & Ok) ? Ok : Yes;
        }
        if (m_yes)
            return (buttons & Ok) ? Ok : Yes;
        m_refused << text;
        return (buttons & Cancel) ? Cancel : No;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(const QString &, const QString &) override { return {}; }
    QString text(const QString &, const QString &, bool, bool *ok) override
    {
        if (ok)
            *ok = false;
        return {};
    }

    // Why the command did not do its work, from what was shown.
    QString reason() const
    {
        if (!m_refused.isEmpty())
            return m_refused.last() + QStringLiteral(" (answer with --yes)");
        if (!m_errors.isEmpty())
            return m_errors.join(QLatin1Char('\n'));
        return m_told.join(QLatin1Char('\n'));
    }
    const QStringList &told() const { return m_told; }

private:
    bool m_yes;
    QStringList m_refused;
    QStringList m_errors;
    QStringList m_told;
};

void only(const Args &a, std::initializer_list<const char *> names)
{
    QSet<QString> allowed = {QStringLiteral("home"), QStringLiteral("user"), QStringLiteral("password-file"),
                             QStringLiteral("json"), QStringLiteral("help")};
    for (const char *n : names)
        allowed.insert(QLatin1String(n));
    const QStringList extra = a.unexpected(allowed);
    if (!extra.isEmpty())
        throw UsageError{
            QStringLiteral("%1 is not an option of \"%2\"").arg(extra.join(QStringLiteral(", ")), a.word(0))};
}

QDateTime dateOption(const Args &a, const QString &name)
{
    const QDateTime dt = QDateTime::fromString(a.value(name), DateTimeInput);
    if (!dt.isValid())
        throw UsageError{QStringLiteral("--%1 takes a date and time as \"YYYY-MM-DD HH:MM\"").arg(name)};
    return dt;
}

void startEncoder()
{
    const int16_t status = Encoder::EncodeInit(ProgramPaths::iniFile());
    if (status != KW_Done)
        throw Refusal{Language().CardEvtMsg(status).isEmpty()
                          ? QStringLiteral("The card encoder is not ready (%1).").arg(status)
                          : Language().CardEvtMsg(status)};
}

void print(const Args &a, const QJsonObject &json, const QStringList &lines)
{
    if (a.has(QStringLiteral("json")))
        out(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)));
    else
        out(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

QString roomsText(const QList<int> &rooms)
{
    QStringList t;
    for (int r : rooms)
        t << QString::number(r);
    return t.join(QLatin1Char(','));
}

int checkIn(const Args &a)
{
    only(a, {"name", "id", "in", "out", "days", "override", "passage", "deadbolt", "common-doors", "yes"});
    if (a.words().size() < 2)
        throw UsageError{QStringLiteral("\"checkin\" takes one or more room numbers")};
    const int roomSlots = CheckInRoomSlots();
    if (a.words().size() - 1 > roomSlots)
        throw UsageError{QStringLiteral("a card holds at most %1 rooms").arg(roomSlots)};
    if (a.has(QStringLiteral("out")) && a.has(QStringLiteral("days")))
        throw UsageError{QStringLiteral("give --out or --days, not both")};

    const TCheckInDefaults d = CheckInDefaults();
    TCheckInRequest r;
    for (int i = 1; i < a.words().size(); ++i)
        r.Rooms[size_t(i - 1)] = intWord(a.word(i), QStringLiteral("room"));
    r.MoreRooms = a.words().size() > 2;
    r.CheckIn = a.has(QStringLiteral("in")) ? dateOption(a, QStringLiteral("in")) : d.CheckIn;
    if (a.has(QStringLiteral("out")))
        r.CheckOut = dateOption(a, QStringLiteral("out"));
    else if (a.has(QStringLiteral("days")))
        r.CheckOut = CheckOutForDays(r.CheckIn, d.CheckOut.time(), intOption(a, QStringLiteral("days")));
    else
        r.CheckOut = CheckOutForDays(r.CheckIn, d.CheckOut.time(), d.Days);
    r.GuestName = a.value(QStringLiteral("name"));
    r.GuestCode = a.value(QStringLiteral("id"));
    r.Override = a.has(QStringLiteral("override"));
    r.Passage = a.has(QStringLiteral("passage"));
    r.Deadbolt = a.has(QStringLiteral("deadbolt")) || d.Deadbolt;
    if (a.has(QStringLiteral("common-doors"))) {
        const QString hex = a.value(QStringLiteral("common-doors"));
        if (!QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{8}$")).match(hex).hasMatch())
            throw UsageError{QStringLiteral("--common-doors takes eight hex digits (door 1 = 01000000)")};
        r.AutoCommonDoors = false;
        r.CommonDoors = CommonDoorMaskOfText(hex);
    }

    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    const TCheckInResult result = MakeCheckInCard(r);
    if (result.Status != KW_Done)
        throw Refusal{prompt->reason()};
    QJsonObject json{
        {QStringLiteral("rom"), result.Rom},
        {QStringLiteral("rooms"), roomsText(result.Rooms)},
        {QStringLiteral("start"), FromEncoderDateTime(result.Card.StartTime).toString(Dialect::dateFormat())},
        {QStringLiteral("end"), FromEncoderDateTime(result.Card.EndTime).toString(Dialect::dateFormat())},
        {QStringLiteral("holder"), r.GuestName.trimmed()},
        {QStringLiteral("explain"), result.Explain}};
    print(
        a, json,
        {QStringLiteral("Card %1 checked in for room(s) %2, valid %3 to %4.")
             .arg(result.Rom, roomsText(result.Rooms), json.value("start").toString(), json.value("end").toString())});
    return 0;
}

int checkOut(const Args &a)
{
    only(a, {"no-card", "yes"});
    if (a.words().size() != 1)
        throw UsageError{
            QStringLiteral("\"checkout\" takes no argument (--no-card SERIAL for a card that is not here)")};
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    TCheckOutResult result;
    if (a.has(QStringLiteral("no-card"))) {
        if (LockSystemInfo.MustHaveCardOut)
            throw Refusal{QStringLiteral("This hotel checks guests out only with their card (MustHaveCardOut).")};
        const QString rom = a.value(QStringLiteral("no-card")).trimmed().toUpper();
        QVector<TGuestCardLine> lines;
        QString error;
        if (!GuestCardLines(0, &lines, &error))
            throw Refusal{error};
        const bool known =
            std::any_of(lines.begin(), lines.end(), [&](const TGuestCardLine &l) { return l.Rom == rom; });
        if (!known)
            throw Refusal{QStringLiteral("No guest card %1 is in force.").arg(rom.left(20))};
        result = CheckOutWithoutCard(rom);
    } else {
        startEncoder();
        // The receipt is printed from the check-out window; here the
        // question is answered No.
        result = CheckOutWithCard({});
    }
    if (!result.CheckedOut)
        throw Refusal{prompt->reason()};
    print(a, {{QStringLiteral("rom"), result.Rom}, {QStringLiteral("rooms"), roomsText(result.Rooms)}},
          {QStringLiteral("Card %1 checked out of room(s) %2.").arg(result.Rom, roomsText(result.Rooms))});
    return 0;
}

int cardOnEncoder(const Args &a)
{
    only(a, {});
    startEncoder();
    auto prompt = std::make_shared<FlagPrompt>(false);
    ScopedPrompt scoped(prompt);
    TLock_Make card;
    const int16_t status = Encoder::ReadCard(card);
    if (status != KW_Done) {
        const QString text = Language().ReadKey(QStringLiteral("MakeCardEvent"), QString::number(1001 - status));
        throw Refusal{text.isEmpty() ? QStringLiteral("The card could not be read (%1).").arg(status) : text};
    }
    RoomIdsToNumbers(card);
    const QString rom = RomText(card);
    const int type = card.FlagBit[0];
    QList<int> rooms;
    for (int i = 0; i < CardRoom::GuestSlots; ++i)
        if (card.Room[size_t(i)] > 0)
            rooms << card.Room[size_t(i)];
    const QString typeTitle = type == 0 ? QStringLiteral("blank") : dm().GetCardTypeTitle(type);
    const QDateTime start = FromEncoderDateTime(card.StartTime);
    const QDateTime end = FromEncoderDateTime(card.EndTime);
    const int recordedType = GetCardTypeOfCard(rom);
    const QString holder = recordedType ? GetCardHolder(rom) : QString();
    QString doors;
    for (int i = 0; i < 4; ++i)
        doors += QStringLiteral("%1")
                     .arg(card.Room[size_t(CardRoom::CommonDoorBytes + i)] & 0xFF, 2, 16, QLatin1Char('0'))
                     .toUpper();
    QJsonObject json{{QStringLiteral("rom"), rom},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("title"), typeTitle},
                     {QStringLiteral("rooms"), roomsText(rooms)},
                     {QStringLiteral("start"), start.isValid() ? start.toString(Dialect::dateFormat()) : QString()},
                     {QStringLiteral("end"), end.isValid() ? end.toString(Dialect::dateFormat()) : QString()},
                     {QStringLiteral("override"), card.enOverride == 0},
                     {QStringLiteral("passage"), bool(card.FlagBit[1] & CardFlag::Passage)},
                     {QStringLiteral("deadbolt"), bool(card.FlagBit[1] & CardFlag::DeadboltOverride)},
                     {QStringLiteral("commonDoors"), doors},
                     {QStringLiteral("recorded"), recordedType != 0},
                     {QStringLiteral("holder"), holder}};
    QStringList lines{QStringLiteral("Card      %1").arg(rom),
                      QStringLiteral("Type      %1 (%2)").arg(typeTitle).arg(type)};
    if (type != 0) {
        lines << QStringLiteral("Rooms     %1").arg(roomsText(rooms))
              << QStringLiteral("Valid     %1 to %2").arg(json.value("start").toString(), json.value("end").toString())
              << QStringLiteral("Doors     %1").arg(doors);
        lines << (recordedType ? QStringLiteral("In force  holder %1").arg(holder)
                               : QStringLiteral("In force  no (no record in force for this card)"));
    }
    print(a, json, lines);
    return 0;
}

// Settles the card journal's intents that a cut-off card path left: every
// card command does it first (for this computer's paths that no longer run),
// `recover` on its own (--all: every desk's).
QString settle(SettleScope scope)
{
    QVector<SettledCardIntent> settled;
    QString error;
    if (!SettleCardIntents(&settled, &error, scope))
        throw Refusal{QStringLiteral("The card journal could not be settled: %1").arg(error)};
    const QString text = SettledCardIntentsText(settled);
    if (!text.isEmpty())
        err(text);
    return text;
}

int recover(const Args &a)
{
    only(a, {"all"});
    if (a.words().size() != 1)
        throw UsageError{QStringLiteral("\"recover\" takes no argument")};
    QVector<SettledCardIntent> settled;
    QString error;
    if (!SettleCardIntents(&settled, &error,
                           a.has(QStringLiteral("all")) ? SettleScope::All : SettleScope::ThisStation))
        throw Refusal{QStringLiteral("The card journal could not be settled: %1").arg(error)};
    QJsonArray cards;
    for (const SettledCardIntent &c : settled)
        cards.append(QJsonObject{{QStringLiteral("rom"), c.Rom},
                                 {QStringLiteral("rooms"), c.Rooms},
                                 {QStringLiteral("operation"), c.Operation},
                                 {QStringLiteral("operator"), c.MakeUser},
                                 {QStringLiteral("inForce"), c.InForce}});
    const QString text = SettledCardIntentsText(settled);
    print(a, QJsonObject{{QStringLiteral("settled"), cards}},
          {text.isEmpty() ? QStringLiteral("No card path was left unfinished.") : text});
    return 0;
}

}  // namespace

bool IsGuestCommand(const Args &args)
{
    const QString c = args.word(0);
    return c == QLatin1String("checkin") || c == QLatin1String("checkout") || c == QLatin1String("recover") ||
           (c == QLatin1String("card") && args.words().size() == 1);
}

int RunGuestCommand(const Args &args, const std::function<void(const QStringList &)> &openAndLogon)
{
    const QString c = args.word(0);
    if (c == QLatin1String("recover")) {
        openAndLogon({});
        return recover(args);
    }
    if (c == QLatin1String("checkin")) {
        openAndLogon({CheckInAction});
        settle(SettleScope::ThisStation);
        startEncoder();
        return checkIn(args);
    }
    if (c == QLatin1String("checkout")) {
        openAndLogon({CheckOutAction});
        settle(SettleScope::ThisStation);
        return checkOut(args);
    }
    openAndLogon({CardAction});
    settle(SettleScope::ThisStation);
    return cardOnEncoder(args);
}

QString GuestCommandsUsage()
{
    return QStringLiteral(
        "  card                              read and explain the card on the encoder\n"
        "  checkin ROOM [ROOM ...] [--name N] [--id CODE] [--in \"YYYY-MM-DD HH:MM\"]\n"
        "          [--out \"YYYY-MM-DD HH:MM\" | --days N] [--override] [--passage] [--deadbolt]\n"
        "          [--common-doors HEX8] [--yes]\n"
        "                                    write a guest card on the card on the encoder\n"
        "  checkout [--no-card SERIAL] [--yes]\n"
        "                                    check the card on the encoder (or a card not here) out\n"
        "  recover [--all]                   settle card writes a stopped program left unfinished (their\n"
        "                                    records stay in force); --all: every desk's, not only this\n"
        "                                    computer's\n"
        "  (questions of the windows are answered by --yes; without it they refuse with their text)\n");
}

QSet<QString> GuestCommandFlags()
{
    return {QStringLiteral("override"), QStringLiteral("passage"), QStringLiteral("deadbolt"), QStringLiteral("yes"),
            QStringLiteral("all")};
}

QSet<QString> GuestCommandValued()
{
    return {QStringLiteral("id"),   QStringLiteral("in"),           QStringLiteral("out"),
            QStringLiteral("days"), QStringLiteral("common-doors"), QStringLiteral("no-card")};
}
