/*
 * Carries out checkin, checkout, card, card void and recover from a parsed command line, through
 * the same card cores as the desk's windows. RunGuestCommand logs the operator on with the
 * command's permission through openAndLogon. Except for recover, it then settles this station's
 * card journal before the command runs. The encoder is started where a card on it is read or
 * written. Results go out through print as JSON and text. Malformed lines throw UsageError, and a
 * declined core call throws Refusal, usually with the reason given by the FlagPrompt installed for
 * the command.
 */
#include "GuestCommands.h"

#include "CardCommandSupport.h"
#include "Output.h"
#include "cards/CardInspection.h"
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
#include "network/CardCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The permissions handed to openAndLogon. The card action covers both reading and voiding the card
// on the encoder.
const QString CheckInAction = QStringLiteral("AQ_GuestIn");
const QString CheckOutAction = QStringLiteral("AQ_GuestLeave");
const QString CardAction = QStringLiteral("A_CheckCard");

// onlyOptions with the command word as the name used in its error text.
void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.word(0));
}

// Joins room numbers with commas, for example {101, 102} becomes "101,102". An empty list gives an
// empty string.
QString roomsText(const QList<int> &rooms)
{
    QStringList t;
    for (int r : rooms)
        t << QString::number(r);
    return t.join(QLatin1Char(','));
}

// Each room word fills the next slot of the card's fixed room array. The count is limited by
// CheckInRoomSlots.
int checkIn(const Args &a)
{
    only(a, {"name", "id", "in", "out", "days", "override", "passage", "deadbolt", "common-doors", "yes"});
    if (a.words().size() < 2)
        throw UsageError{QStringLiteral("\"checkin\" takes one or more room numbers")};
    const int roomSlots = CheckInRoomSlots();
    // Word 0 is "checkin", so the room count is the word count minus one. With four slots, five
    // room numbers are refused.
    if (a.words().size() - 1 > roomSlots)
        throw UsageError{QStringLiteral("a card holds at most %1 rooms").arg(roomSlots)};
    if (a.has(QStringLiteral("out")) && a.has(QStringLiteral("days")))
        throw UsageError{QStringLiteral("give --out or --days, not both")};

    const TCheckInDefaults d = CheckInDefaults();
    TCheckInRequest r;
    for (int i = 1; i < a.words().size(); ++i)
        r.Rooms[size_t(i - 1)] = intWord(a.word(i), QStringLiteral("room"));
    // Set whenever more than one room is written on the card.
    r.MoreRooms = a.words().size() > 2;
    r.CheckIn = a.has(QStringLiteral("in")) ? dateOption(a, QStringLiteral("in")) : d.CheckIn;
    // Check-out precedence: --out exactly as given, then --days, then the station's default number
    // of days. Both day-based cases use the station's default check-out time of day.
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
    // The station default turns the deadbolt option on by itself, so the flag can add it but not
    // remove it.
    r.Deadbolt = a.has(QStringLiteral("deadbolt")) || d.Deadbolt;
    if (a.has(QStringLiteral("common-doors"))) {
        const QString hex = a.value(QStringLiteral("common-doors"));
        // Exactly eight hex digits are required, either case. Giving a mask also switches off
        // AutoCommonDoors, so the card carries the mask given instead of an automatic one.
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
    // Start and end come from the card the core wrote, converted from the encoder's form, not from
    // the request. The holder is printed trimmed.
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

// With --no-card, the serial given is checked out without reading a card. Without it, the card on
// the encoder is read after the encoder is started.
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
        // This hotel setting forbids checking out without the card, so --no-card is refused before
        // any lookup.
        if (LockSystemInfo.MustHaveCardOut)
            throw Refusal{QStringLiteral("This hotel checks guests out only with their card (MustHaveCardOut).")};
        // The serial is trimmed and upper-cased before being compared with the serials of the
        // guest cards in force. Only the first 20 characters are echoed back when no card matches.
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

QString yesNo(bool b)
{
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

QString dateText(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(Dialect::dateFormat()) : QString();
}

// Four bytes become eight upper-case hex digits. For example, {1,0,0,0} gives "01000000", the same
// form that --common-doors takes.
QString doorsText(const std::array<uint8_t, 4> &bytes)
{
    QString t;
    for (uint8_t b : bytes)
        t += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return t;
}

// The language table's text for an encoder status. When the table has none, a sentence with the
// raw status number is used instead.
QString encoderText(int16_t status)
{
    const QString text = Language().MakeCardText(status);
    return text.isEmpty() ? QStringLiteral("The card could not be read (%1).").arg(status) : text;
}

// The card on the encoder, field by field as the card window shows it.
int cardOnEncoder(const Args &a)
{
    only(a, {"record"});
    startEncoder();
    auto prompt = std::make_shared<FlagPrompt>(false);
    ScopedPrompt scoped(prompt);
    TCardView v;
    // Fills v from the card on the encoder and returns the encoder status. Nothing is printed
    // unless the read succeeded.
    const int16_t status = ExplainCardOnEncoder(&v, LockSystemInfo.NetWorkLock);
    if (status != KW_Done)
        throw Refusal{encoderText(status)};

    // When the station gives no caption, "Building" labels that field in both outputs.
    const QString buildingCaption = v.BuildingCaption.isEmpty() ? QStringLiteral("Building") : v.BuildingCaption;
    QJsonObject json{{QStringLiteral("rom"), v.Rom},
                     {QStringLiteral("holder"), v.Holder},
                     {QStringLiteral("type"), v.CardCode},
                     {QStringLiteral("shownType"), v.TypeCode},
                     {QStringLiteral("recordedType"), v.RecordedType},
                     {QStringLiteral("title"), v.TypeTitle},
                     {QStringLiteral("fromRecord"), v.FromRecord},
                     {QStringLiteral("recorded"), v.RecordedType != 0},
                     {QStringLiteral("buildingCaption"), buildingCaption},
                     {QStringLiteral("building"), v.BuildingText},
                     {QStringLiteral("floor"), v.FloorText},
                     {QStringLiteral("rooms"), v.RoomsText},
                     {QStringLiteral("start"), dateText(v.Start)},
                     {QStringLiteral("end"), dateText(v.End)},
                     {QStringLiteral("startText"), v.StartText},
                     {QStringLiteral("endText"), v.EndText},
                     {QStringLiteral("lostReport"), v.LostReportText},
                     {QStringLiteral("lostTargetType"), v.LostTargetType},
                     {QStringLiteral("lostCardNumber"), v.LostCardNumber},
                     {QStringLiteral("overrideIndex"), v.OverrideIndex},
                     {QStringLiteral("override"), v.Override},
                     {QStringLiteral("passage"), v.Passage},
                     {QStringLiteral("deadbolt"), v.Deadbolt},
                     {QStringLiteral("commonDoors"), doorsText(v.CommonDoorBytes)},
                     {QStringLiteral("commonDoorButton"), v.CommonDoorEnabled},
                     {QStringLiteral("voidable"), v.Voidable},
                     {QStringLiteral("status"), v.StatusText}};
    // The time window appears in the JSON only when the card has one.
    if (v.HasTimeWindow)
        json.insert(QStringLiteral("timeWindow"), QJsonObject{{QStringLiteral("from"), v.WindowStart.toString()},
                                                              {QStringLiteral("to"), v.WindowEnd.toString()}});

    QStringList lines{QStringLiteral("Card          %1").arg(v.Rom), QStringLiteral("Holder        %1").arg(v.Holder)};
    // A type code of 0 means the card carries no known type. Only its raw card code is shown, and
    // the field lines are skipped.
    if (v.TypeCode != 0) {
        lines << QStringLiteral("Type          %1 (%2)%3")
                     .arg(v.TypeTitle)
                     .arg(v.TypeCode)
                     .arg(v.FromRecord ? QStringLiteral(", from its record in force") : QString());
        const QList<QPair<QString, QString>> fields{
            {buildingCaption, v.BuildingText},      {QStringLiteral("Floor"), v.FloorText},
            {QStringLiteral("Rooms"), v.RoomsText}, {QStringLiteral("Start"), v.StartText},
            {QStringLiteral("End"), v.EndText},     {QStringLiteral("Lost report"), v.LostReportText}};
        // Empty fields are left out. Names are padded to 14 columns so their values line up under
        // "Card          ".
        for (const auto &[name, value] : fields)
            if (!value.isEmpty())
                lines << QStringLiteral("%1%2").arg(name.leftJustified(14), value);
        if (v.HasTimeWindow)
            lines << QStringLiteral("Time table    %1 to %2").arg(v.WindowStart.toString(), v.WindowEnd.toString());
        lines << QStringLiteral("Override      %1 (choice %2), passage %3, deadbolt override %4")
                     .arg(yesNo(v.Override))
                     .arg(v.OverrideIndex)
                     .arg(yesNo(v.Passage), yesNo(v.Deadbolt));
        lines << QStringLiteral("Common doors  %1%2")
                     .arg(doorsText(v.CommonDoorBytes),
                          v.CommonDoorEnabled ? QString() : QStringLiteral(" (the card carries none)"));
    } else {
        lines << QStringLiteral("Type          none (card code %1)").arg(v.CardCode);
    }
    lines << (v.Voidable ? QStringLiteral("In force      yes (card void can void it)")
                         : QStringLiteral("In force      no: %1").arg(v.StatusText));

    // With --record, the rows in force for this serial are added as a table. The columns come from
    // the query itself.
    if (a.has(QStringLiteral("record"))) {
        TCardRecordRows rows;
        QString error;
        if (!InForceCardRows(v.Rom, &rows, &error))
            throw Refusal{error};
        Table t(rows.Columns);
        for (const QVariantList &r : rows.Rows)
            t.add(r);
        json.insert(QStringLiteral("records"), t.json());
        lines << QString() << QStringLiteral("Records in force (%1)").arg(rows.Rows.size()) << t.text().trimmed();
    }
    print(a, json, lines);
    return 0;
}

QJsonObject entryJson(const TNetworkLockInfo &e)
{
    return {{QStringLiteral("room"), e.Room},
            {QStringLiteral("deviceType"), e.DeviceType},
            {QStringLiteral("ip"), e.IpAdder},
            {QStringLiteral("mac"), e.Mac},
            {QStringLiteral("cardNumber"), e.CardNumber},
            {QStringLiteral("cardType"), e.CardType},
            {QStringLiteral("door"), e.DoorNumber}};
}

// Voids the card on the encoder as the card window does.
int voidCard(const Args &a)
{
    // Voids the card on the encoder and prints the commands handed on to networked locks as a
    // result.
    only(a, {"yes"});
    startEncoder();
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    // Cleared before the void, so the list read afterwards holds only the commands produced by
    // this void.
    ClearHandedCardCommands();
    const TCardVoidResult r = VoidCardOnEncoder();
    if (!r.Voided)
        throw Refusal{prompt->reason()};

    QVector<THandedCardCommand> handed = HandedCardCommands();
    // When no command was recorded but the result reports one hand-on, a single DeleteUser entry
    // is built from the result's locks so the output still shows it.
    if (handed.isEmpty() && r.Handed == 1)
        handed.append({LockControlMessage::DeleteUser, r.Locks, {}});
    QJsonArray commands;
    QStringList lines{QStringLiteral("Card %1 voided (%2)%3.")
                          .arg(r.Rom, dm().GetCardTypeTitle(r.CardType),
                               r.Rooms.isEmpty() ? QString() : QStringLiteral(", room(s) ") + roomsText(r.Rooms))};
    for (const THandedCardCommand &c : handed) {
        QJsonArray entries;
        lines << QStringLiteral("Command %1 handed on for %2 lock(s):").arg(c.Command).arg(c.Entries.size());
        for (const TNetworkLockInfo &e : c.Entries) {
            entries.append(entryJson(e));
            lines << QStringLiteral("  room %1  %2  %3  card %4").arg(e.Room).arg(e.IpAdder, e.Mac, e.CardNumber);
        }
        commands.append(QJsonObject{{QStringLiteral("command"), c.Command}, {QStringLiteral("entries"), entries}});
    }
    // What the operator would have been told besides (the networked locks
    // not reached, for one).
    for (const QString &w : prompt->warnings())
        err(w);
    print(a,
          QJsonObject{{QStringLiteral("rom"), r.Rom},
                      {QStringLiteral("voided"), true},
                      {QStringLiteral("cardType"), r.CardType},
                      {QStringLiteral("rooms"), roomsText(r.Rooms)},
                      {QStringLiteral("commands"), commands}},
          lines);
    return 0;
}

// Maps the scope to settleCardJournal's all-stations flag. Its callers ignore the returned text.
QString settle(SettleScope scope)
{
    return settleCardJournal(scope == SettleScope::All);
}

// Settles this station's unfinished card writes, or every station's with --all. It reports what
// was settled card by card.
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
    // Empty text means nothing was left unfinished, and a sentence saying so is printed instead.
    const QString text = SettledCardIntentsText(settled);
    print(a, QJsonObject{{QStringLiteral("settled"), cards}},
          {text.isEmpty() ? QStringLiteral("No card path was left unfinished.") : text});
    return 0;
}

}  // namespace

// "card" counts only when alone or followed by "void" and nothing else. Any other form, such as
// "card foo", is not claimed here.
bool IsGuestCommand(const Args &args)
{
    const QString c = args.word(0);
    return c == QLatin1String("checkin") || c == QLatin1String("checkout") || c == QLatin1String("recover") ||
           (c == QLatin1String("card") &&
            (args.words().size() == 1 || (args.words().size() == 2 && args.word(1) == QLatin1String("void"))));
}

// recover logs on with no action and settles within its own function. The other commands settle
// this station's journal right after logon. Only checkin starts the encoder here, while checkout
// starts it only when a card is to be read.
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
    return args.words().size() == 2 ? voidCard(args) : cardOnEncoder(args);
}

QString GuestCommandsUsage()
{
    return QStringLiteral(
        "  card [--record]                   read and explain the card on the encoder, field by field\n"
        "                                    (--record: its records in force with their columns)\n"
        "  card void [--yes]                 erase the card on the encoder and cancel its records; prints\n"
        "                                    the commands handed on to networked locks\n"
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

// Options that take no value. GuestCommandValued lists those that take one.
QSet<QString> GuestCommandFlags()
{
    return {QStringLiteral("override"), QStringLiteral("passage"), QStringLiteral("deadbolt"),
            QStringLiteral("yes"),      QStringLiteral("all"),     QStringLiteral("record")};
}

QSet<QString> GuestCommandValued()
{
    return {QStringLiteral("id"),   QStringLiteral("in"),           QStringLiteral("out"),
            QStringLiteral("days"), QStringLiteral("common-doors"), QStringLiteral("no-card")};
}
