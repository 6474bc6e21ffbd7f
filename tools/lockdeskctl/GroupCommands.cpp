/*
 * Carries out the extend, copy, modify, group, booking and team commands from a parsed command
 * line by calling the card and group cores, then printing each result twice through print: as JSON
 * fields and as text lines. RunGroupCommand is the entry point. It first has openAndLogon open the
 * database and log the operator on with one action's permission, then starts the matching command
 * function. For the commands that touch a card, it or the command settles the card journal and
 * starts the encoder before the core is called. Each command checks its options with onlyOptions
 * and its word count, throwing UsageError for a malformed line and Refusal when the core declines.
 * A FlagPrompt, installed by ScopedPrompt for the command's duration, answers the core's
 * questions, and its reason() supplies the refusal text.
 */
#include "GroupCommands.h"

#include "CardCommandSupport.h"
#include "cards/CardCopies.h"
#include "cards/CardIntent.h"
#include "cards/CardModification.h"
#include "cards/GroupCheckIn.h"
#include "cards/GuestCheckIn.h"
#include "cards/StayExtension.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <memory>

namespace {

// Each action below names a permission. RunGroupCommand hands exactly one of them to openAndLogon,
// and the choice depends on the command word.
const QString ExtendAction = QStringLiteral("AQ_GuestContinueIn");
// The copy window's own action has no permission column: a copy is a further
// guest card of a stay, so it takes the check-in permission.
const QString CopyAction = QStringLiteral("AQ_GuestIn");
const QString ModifyAction = QStringLiteral("A_ModifyCard");
const QString GroupInfoAction = QStringLiteral("A_GroupInfo");
const QString BookingAction = QStringLiteral("A_GroupCheckIn");
// Team cards are guest cards written room by room: the check-in permission.
const QString TeamAction = QStringLiteral("AQ_GuestIn");

// Gives an empty string for an invalid date, so the JSON field and the text line show nothing
// instead of Qt's output for a null date. The format is the station's, taken from Dialect.
QString dateText(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(Dialect::dateFormat()) : QString();
}

// Runs after RunGroupCommand has settled the journal and started the encoder. The default leave
// time is ProposedLeave of the card's current end, using the station's time tolerance. --out
// replaces that default outright. --days counts from the same proposal.
int extend(const Args &a)
{
    onlyOptions(a, {"out", "days"}, a.word(0));
    if (a.words().size() != 1)
        throw UsageError{QStringLiteral("\"extend\" takes no argument: it extends the card on the encoder")};
    if (a.has(QStringLiteral("out")) && a.has(QStringLiteral("days")))
        throw UsageError{QStringLiteral("give --out or --days, not both")};
    // Built with false, so a question the core asks during the extension is refused. That
    // refusal's text then becomes the Refusal thrown when ExtendStay fails.
    auto prompt = std::make_shared<FlagPrompt>(false);
    ScopedPrompt scoped(prompt);
    const TExtensionCard read = ReadCardForExtension();
    // The language table gives the text for an encoder status. When it has none, the raw status
    // number goes into a fallback sentence.
    if (read.Status != KW_Done)
        throw Refusal{Language().MakeCardText(read.Status).isEmpty()
                          ? QStringLiteral("The card could not be read (%1).").arg(read.Status)
                          : Language().MakeCardText(read.Status)};
    QDateTime leave = ProposedLeave(read.End, LockSystemInfo.TimeTolerance);
    if (a.has(QStringLiteral("out"))) {
        leave = dateOption(a, QStringLiteral("out"));
    } else if (a.has(QStringLiteral("days"))) {
        const int days = intOption(a, QStringLiteral("days"));
        // 3650 days caps the request at about ten years. Zero and negative counts are usage
        // errors, not empty extensions.
        if (days < 1 || days > 3650)
            throw UsageError{QStringLiteral("--days takes a number of days from 1 to 3650")};
        // The proposal already counts as the first day, so --days 1 gives exactly the default and
        // --days 3 lands two days after it.
        leave = ProposedLeave(read.End, LockSystemInfo.TimeTolerance).addDays(days - 1);
    }
    const TExtensionResult r = ExtendStay(read, leave);
    if (r.Status != KW_Done)
        throw Refusal{prompt->reason()};
    // The end printed is the one ExtendStay reports in its result, not the leave time that was
    // asked for.
    print(a, {{QStringLiteral("rom"), read.Rom}, {QStringLiteral("end"), dateText(r.End)}},
          {QStringLiteral("Card %1 now ends %2.").arg(read.Rom, dateText(r.End))});
    return 0;
}

// Lists open stays that a copy can be made for. With no room word it passes 0 to OpenStayLines. It
// needs no encoder, because RunGroupCommand sends --list here before settling the journal or
// starting the encoder.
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
        // A negative width in QString::arg left-justifies. Room 101 therefore becomes "   101",
        // right-aligned in six columns. The serial is padded to eight columns on the right, and
        // the guest name is cut to 20 characters and padded to 20.
        text << QStringLiteral("%1  %2  %3  %4 .. %5")
                    .arg(l.Room, 6)
                    .arg(l.Rom, -8)
                    .arg(l.GuestName.left(20), -20)
                    .arg(dateText(l.GuestInTime), dateText(l.GuestLeaveTime));
    }
    // The JSON keeps an empty array, while the text gets a sentence so the output is never blank.
    if (text.isEmpty())
        text << QStringLiteral("No open stays.");
    print(a, {{QStringLiteral("stays"), json}}, text);
    return 0;
}

// --list is checked first and accepts no other option. Every other form needs exactly one room
// word after "copy".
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
    // OpenStayLines succeeding with no lines means the room exists in the query but has no stay to
    // copy.
    if (lines.isEmpty())
        throw Refusal{QStringLiteral("Room %1 has no open stay.").arg(room)};
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    // Only the first open stay line of the room is copied. The caption printed below is taken from
    // that same line.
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
    // The limit is the capacity of TScopeWords. Empty parts are dropped by SkipEmptyParts, so
    // "1,,2" yields two numbers, while "" or "," yields none and is refused.
    if (parts.isEmpty() || parts.size() > int(words.size()))
        throw UsageError{QStringLiteral("--%1 takes one to four numbers, comma-separated").arg(name)};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int n = parts.at(i).trimmed().toInt(&ok);
        if (!ok || n < 1 || n > 32767)
            throw UsageError{QStringLiteral("--%1 takes numbers from 1 to 32767").arg(name)};
        // Slots beyond the parts given keep the value from the {} initialisation. For example,
        // "3,7" fills only the first two.
        words[size_t(i)] = n;
    }
    return words;
}

// Reads the card on the encoder and starts from the request that ModifyRequestOfCard derives from
// it. Only the fields whose options are given are replaced, so a bare "modify" rewrites the card
// with the values it already carries.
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
    // ParseFloorList writes into r.Floors and reports a bad list by returning false. The message
    // states the accepted forms.
    if (a.has(QStringLiteral("floors")) && !ParseFloorList(a.value(QStringLiteral("floors")), &r.Floors))
        throw UsageError{QStringLiteral("--floors takes one to four floors from 1 to 255, G for the ground floor")};
    if (a.has(QStringLiteral("districts")))
        r.Districts = scopeOption(a, QStringLiteral("districts"));
    if (a.has(QStringLiteral("buildings")))
        r.Buildings = scopeOption(a, QStringLiteral("buildings"));
    if (a.has(QStringLiteral("window-end"))) {
        // An unparsable time gives an invalid QTime, which is refused rather than written as a
        // window end.
        r.WindowEnd = QTime::fromString(a.value(QStringLiteral("window-end")), QStringLiteral("HH:mm"));
        if (!r.WindowEnd.isValid())
            throw UsageError{QStringLiteral("--window-end takes a time of day as HH:MM")};
    }
    const TModifyResult result = ModifyCard(read, r);
    // NotRewritable is tested before the general failure, so this case gets its own text naming
    // the card type instead of the prompt's reason.
    if (result.Status == ModifyStop::NotRewritable)
        throw Refusal{QStringLiteral("A card of type %1 is not rewritten; it was left as it is.").arg(read.CardType)};
    if (result.Status != KW_Done)
        throw Refusal{prompt->reason()};
    // The end printed is the requested r.End, including any tolerance added to --out. The core's
    // explanation is appended in parentheses only when it is not empty.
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

// --- group, booking, team ----------------------------------------------------

QJsonObject groupJson(const GuestGroup &g)
{
    // The JSON form of one group, used both for each entry of "group list" and as the whole output
    // of "group change".
    return {{QStringLiteral("id"), g.GroupID},
            {QStringLiteral("name"), g.Name},
            {QStringLiteral("contact"), g.Contact},
            {QStringLiteral("phone"), g.Phone},
            {QStringLiteral("country"), g.Country},
            {QStringLiteral("address"), g.Address},
            {QStringLiteral("added"), dateText(g.AddDt)},
            {QStringLiteral("user"), g.AddUser}};
}

// Copies only the options that are present. A change therefore keeps every field not named on the
// command line. The address is never set from here.
void groupFields(const Args &a, GuestGroup *g)
{
    if (a.has(QStringLiteral("name")))
        g->Name = a.value(QStringLiteral("name"));
    if (a.has(QStringLiteral("contact")))
        g->Contact = a.value(QStringLiteral("contact"));
    if (a.has(QStringLiteral("phone")))
        g->Phone = a.value(QStringLiteral("phone"));
    if (a.has(QStringLiteral("country")))
        g->Country = a.value(QStringLiteral("country"));
}

// Dispatches on the second word. A missing word means "list". Any other unknown word ends in the
// usage error at the bottom.
int group(const Args &a)
{
    const QString sub = a.word(1);
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    QString error;
    QVector<GuestGroup> groups;
    if (sub.isEmpty() || sub == QLatin1String("list")) {
        // An empty option list means "group list" accepts no options at all.
        onlyOptions(a, {}, QStringLiteral("group list"));
        if (!GuestGroups(&groups, &error))
            throw Refusal{error};
        QJsonArray json;
        QStringList text;
        for (const GuestGroup &g : std::as_const(groups)) {
            json.append(groupJson(g));
            text << QStringLiteral("%1  %2  %3").arg(g.GroupID, 5).arg(g.Name, -20).arg(g.Contact);
        }
        if (text.isEmpty())
            text << QStringLiteral("No groups.");
        print(a, {{QStringLiteral("groups"), json}}, text);
        return 0;
    }
    if (sub == QLatin1String("add")) {
        onlyOptions(a, {"name", "contact", "phone", "country"}, QStringLiteral("group add"));
        // Exactly two words ("group add") are allowed, and --name is required. The other fields
        // are optional.
        if (a.words().size() != 2 || !a.has(QStringLiteral("name")))
            throw UsageError{QStringLiteral("\"group add\" takes --name NAME")};
        GuestGroup g;
        groupFields(a, &g);
        const int id = AddGuestGroup(g, &error);
        // AddGuestGroup signals failure with an ID of zero or below. The refusal text comes from
        // the prompt, not from error.
        if (id <= 0)
            throw Refusal{prompt->reason()};
        print(a, {{QStringLiteral("id"), id}}, {QStringLiteral("Group %1 added.").arg(id)});
        return 0;
    }
    if (sub == QLatin1String("change") || sub == QLatin1String("delete")) {
        if (sub == QLatin1String("change"))
            onlyOptions(a, {"name", "contact", "phone", "country"}, QStringLiteral("group change"));
        else
            onlyOptions(a, {}, QStringLiteral("group delete"));
        // Three words are required: "group", the sub-command, and the group ID.
        if (a.words().size() != 3)
            throw UsageError{QStringLiteral("\"group %1\" takes a group ID").arg(sub)};
        const int id = intWord(a.word(2), QStringLiteral("group ID"));
        // The full list is fetched so an unknown ID is refused with its own message before the
        // core is asked to change or delete anything. For a change, the stored record also serves
        // as the base that groupFields overlays.
        if (!GuestGroups(&groups, &error))
            throw Refusal{error};
        const auto it =
            std::find_if(groups.cbegin(), groups.cend(), [id](const GuestGroup &g) { return g.GroupID == id; });
        if (it == groups.cend())
            throw Refusal{QStringLiteral("There is no group %1.").arg(id)};
        if (sub == QLatin1String("delete")) {
            if (!DeleteGuestGroup(id, &error))
                throw Refusal{prompt->reason()};
            print(a, {{QStringLiteral("id"), id}}, {QStringLiteral("Group %1 deleted.").arg(id)});
            return 0;
        }
        GuestGroup g = *it;
        groupFields(a, &g);
        if (!ChangeGuestGroup(g, &error))
            throw Refusal{prompt->reason()};
        print(a, groupJson(g), {QStringLiteral("Group %1 changed.").arg(id)});
        return 0;
    }
    throw UsageError{QStringLiteral("\"group\" takes list, add, change or delete")};
}

// Each comma-separated part is trimmed and parsed by intWord, so "101, 102" works. A value with no
// number in it, such as ",", is a usage error.
QList<int> roomsOption(const Args &a)
{
    QList<int> rooms;
    for (const QString &part : a.value(QStringLiteral("rooms")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        rooms << intWord(part.trimmed(), QStringLiteral("room"));
    if (rooms.isEmpty())
        throw UsageError{QStringLiteral("--rooms takes room numbers, comma-separated")};
    return rooms;
}

// The stay the options give: --in (default now) and --out or --days
// (default: the station's days and leave time).
QPair<QDateTime, QDateTime> stayOptions(const Args &a)
{
    // Both the default and the --days case use CheckOutForDays with the station's default
    // check-out time of day. The default is computed from the chosen check-in, so --in alone also
    // moves the default check-out.
    if (a.has(QStringLiteral("out")) && a.has(QStringLiteral("days")))
        throw UsageError{QStringLiteral("give --out or --days, not both")};
    const TCheckInDefaults d = CheckInDefaults();
    const QDateTime in = a.has(QStringLiteral("in")) ? dateOption(a, QStringLiteral("in")) : d.CheckIn;
    QDateTime out = CheckOutForDays(in, d.CheckOut.time(), d.Days);
    if (a.has(QStringLiteral("out"))) {
        out = dateOption(a, QStringLiteral("out"));
    } else if (a.has(QStringLiteral("days"))) {
        const int days = intOption(a, QStringLiteral("days"));
        if (days < 1 || days > 3650)
            throw UsageError{QStringLiteral("--days takes a number of days from 1 to 3650")};
        out = CheckOutForDays(in, d.CheckOut.time(), days);
    }
    return {in, out};
}

// Fetches every booking and every booking room in two queries. Room rows are fetched with 0 as the
// booking ID. Each booking then collects its rooms by matching RecID. In the text form, a room
// with an open stay is marked with "*", for example "101*,102".
int bookingList(const Args &a)
{
    QVector<GroupBooking> bookings;
    QVector<GroupBookingRoom> rooms;
    QString error;
    if (!GroupBookings(&bookings, &error) || !GroupBookingRooms(0, &rooms, &error))
        throw Refusal{error};
    QJsonArray json;
    QStringList text;
    for (const GroupBooking &b : std::as_const(bookings)) {
        QJsonArray roomJson;
        QStringList roomText;
        for (const GroupBookingRoom &r : std::as_const(rooms)) {
            if (r.RecID != b.RecID)
                continue;
            roomJson.append(QJsonObject{{QStringLiteral("room"), r.Room}, {QStringLiteral("open_stay"), r.OpenStay}});
            roomText << QString::number(r.Room) + (r.OpenStay ? QStringLiteral("*") : QString());
        }
        json.append(QJsonObject{{QStringLiteral("rec"), b.RecID},
                                {QStringLiteral("group"), b.GroupID},
                                {QStringLiteral("name"), b.GroupName},
                                {QStringLiteral("in"), dateText(b.InTime)},
                                {QStringLiteral("out"), dateText(b.OutTime)},
                                {QStringLiteral("rooms"), roomJson}});
        // A booking whose GroupID is 0 has no saved group, so its name column reads "(not saved)".
        text << QStringLiteral("%1  %2  %3 .. %4  %5")
                    .arg(b.RecID, 5)
                    .arg(b.GroupID ? b.GroupName : QStringLiteral("(not saved)"), -20)
                    .arg(dateText(b.InTime), dateText(b.OutTime), roomText.join(QLatin1Char(',')));
    }
    // The legend for "*" is added only when at least one booking is listed.
    if (text.isEmpty())
        text << QStringLiteral("No open bookings.");
    else
        text << QStringLiteral("(* = the room has an open stay)");
    print(a, {{QStringLiteral("bookings"), json}}, text);
    return 0;
}

// "booking list" returns before the prompt is created, because it asks no questions. Every other
// sub-command gets a prompt that --yes answers.
int booking(const Args &a)
{
    const QString sub = a.word(1);
    if (sub.isEmpty() || sub == QLatin1String("list")) {
        onlyOptions(a, {}, QStringLiteral("booking list"));
        return bookingList(a);
    }
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    if (sub == QLatin1String("new")) {
        onlyOptions(a, {"group", "rooms", "in", "out", "days"}, QStringLiteral("booking new"));
        if (a.words().size() != 2 || !a.has(QStringLiteral("group")) || !a.has(QStringLiteral("rooms")))
            throw UsageError{QStringLiteral("\"booking new\" takes --group ID --rooms 101,102")};
        const int groupID = intOption(a, QStringLiteral("group"));
        const auto stay = stayOptions(a);
        // stayOptions runs before roomsOption, so a bad date is reported before a bad room list.
        // NewGroupBooking signals failure with a record number of zero or below.
        const int rec = NewGroupBooking(roomsOption(a), stay.first, stay.second, groupID);
        if (rec <= 0)
            throw Refusal{prompt->reason()};
        print(a, {{QStringLiteral("rec"), rec}}, {QStringLiteral("Booking %1 made.").arg(rec)});
        return 0;
    }
    // Four words are needed: "booking", the sub-command, the booking ID and the room. Only --yes
    // is accepted.
    if (sub == QLatin1String("add-room") || sub == QLatin1String("remove-room")) {
        onlyOptions(a, {"yes"}, QStringLiteral("booking ") + sub);
        if (a.words().size() != 4)
            throw UsageError{QStringLiteral("\"booking %1\" takes a booking ID and a room").arg(sub)};
        const int rec = intWord(a.word(2), QStringLiteral("booking ID"));
        const int room = intWord(a.word(3), QStringLiteral("room"));
        const bool done =
            sub == QLatin1String("add-room") ? AddRoomToBooking(rec, room) : RemoveRoomFromBooking(rec, room);
        if (!done)
            throw Refusal{prompt->reason()};
        print(a, {{QStringLiteral("rec"), rec}, {QStringLiteral("room"), room}},
              {sub == QLatin1String("add-room")
                   ? QStringLiteral("Room %1 added to booking %2.").arg(room).arg(rec)
                   : QStringLiteral("Room %1 removed from booking %2.").arg(room).arg(rec)});
        return 0;
    }
    if (sub == QLatin1String("encode")) {
        onlyOptions(a, {"override", "yes"}, QStringLiteral("booking encode"));
        if (a.words().size() != 4)
            throw UsageError{QStringLiteral("\"booking encode\" takes a booking ID and a room")};
        const int rec = intWord(a.word(2), QStringLiteral("booking ID"));
        const int room = intWord(a.word(3), QStringLiteral("room"));
        // "encode" is the only booking sub-command that writes a card, so only it settles the
        // journal and starts the encoder. This must happen before EncodeGroupRoom.
        settleCardJournal();
        startEncoder();
        const TCheckInResult r = EncodeGroupRoom(rec, room, a.has(QStringLiteral("override")));
        if (r.Status != KW_Done)
            throw Refusal{prompt->reason()};
        print(a, {{QStringLiteral("rec"), rec}, {QStringLiteral("room"), room}, {QStringLiteral("rom"), r.Rom}},
              {QStringLiteral("Card %1 written for room %2 of booking %3.").arg(r.Rom).arg(room).arg(rec)});
        return 0;
    }
    if (sub == QLatin1String("checkout")) {
        onlyOptions(a, {"yes"}, QStringLiteral("booking checkout"));
        if (a.words().size() != 3)
            throw UsageError{QStringLiteral("\"booking checkout\" takes a booking ID")};
        const int rec = intWord(a.word(2), QStringLiteral("booking ID"));
        // On success the result lists the serials of the cards the checkout cancelled. They are
        // printed as a JSON array and counted in the text.
        const GroupCheckOutResult r = CheckOutGroupBooking(rec);
        if (!r.CheckedOut)
            throw Refusal{prompt->reason()};
        print(a, {{QStringLiteral("rec"), rec}, {QStringLiteral("cards"), QJsonArray::fromStringList(r.Roms)}},
              {QStringLiteral("Booking %1 checked out; %2 card(s) cancelled.").arg(rec).arg(r.Roms.size())});
        return 0;
    }
    throw UsageError{QStringLiteral("\"booking\" takes list, new, add-room, remove-room, encode or checkout")};
}

// Every word after "team" is a room. --code defaults to "1" as the document number. The stay comes
// from the same stayOptions rules as "booking new".
int team(const Args &a)
{
    onlyOptions(a, {"name", "code", "in", "out", "days", "override", "by-type", "yes"}, QStringLiteral("team"));
    if (a.words().size() < 2 || !a.has(QStringLiteral("name")))
        throw UsageError{QStringLiteral("\"team\" takes one or more rooms and --name TEAM")};
    TeamCardRequest r;
    for (int i = 1; i < a.words().size(); ++i)
        r.Rooms << intWord(a.word(i), QStringLiteral("room"));
    const auto stay = stayOptions(a);
    r.CheckIn = stay.first;
    r.CheckOut = stay.second;
    r.TeamName = a.value(QStringLiteral("name"));
    r.DocumentNumber = a.has(QStringLiteral("code")) ? a.value(QStringLiteral("code")) : QStringLiteral("1");
    r.Override = a.has(QStringLiteral("override"));
    r.ByRoomType = a.has(QStringLiteral("by-type"));
    r.Announce = false;  // the command line named the rooms
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    // The journal is settled and the encoder started here, because RunGroupCommand returns to
    // team() before reaching its own encoder start.
    settleCardJournal();
    startEncoder();
    const TeamCardResult result = MakeTeamCards(r);
    QJsonArray skipped;
    for (int room : result.Skipped)
        skipped.append(room);
    // When nothing was written but the core finished and reported skipped rooms, the message
    // blames open stays and lists every room given on the command line. Any other zero-card
    // outcome is refused with the prompt's reason.
    if (result.Written == 0) {
        if (result.Status == KW_Done && !result.Skipped.isEmpty())
            throw Refusal{QStringLiteral("No card was written: room(s) %1 have an open stay.")
                              .arg(QStringList(a.words().mid(1)).join(QLatin1Char(',')))};
        throw Refusal{prompt->reason()};
    }
    print(a,
          {{QStringLiteral("cards"), QJsonArray::fromStringList(result.Roms)},
           {QStringLiteral("skipped"), skipped},
           {QStringLiteral("status"), result.Status}},
          {QStringLiteral("%1 team card(s) written: %2.").arg(result.Written).arg(result.Roms.join(QLatin1Char(',')))});
    // Exits with 1 when some cards were written but the core stopped before finishing. The cards
    // already written are still printed.
    return result.Status == KW_Done ? 0 : 1;
}

}  // namespace

// The first word alone decides. Sub-commands and their argument counts are checked later by each
// command.
bool IsGroupCommand(const Args &args)
{
    const QString c = args.word(0);
    return c == QLatin1String("extend") || c == QLatin1String("copy") || c == QLatin1String("modify") ||
           c == QLatin1String("group") || c == QLatin1String("booking") || c == QLatin1String("team");
}

// Logon always comes first, so every command runs with the permission of its action checked.
int RunGroupCommand(const Args &args, const std::function<void(const QStringList &)> &openAndLogon)
{
    const QString c = args.word(0);
    if (c == QLatin1String("group")) {
        openAndLogon({GroupInfoAction});
        return group(args);
    }
    if (c == QLatin1String("booking")) {
        openAndLogon({BookingAction});
        return booking(args);
    }
    if (c == QLatin1String("team")) {
        openAndLogon({TeamAction});
        return team(args);
    }
    // Decided before logon because "copy --list" takes the copy permission but must skip the
    // journal and encoder steps below.
    const bool listing = c == QLatin1String("copy") && args.has(QStringLiteral("list"));
    openAndLogon({c == QLatin1String("extend")   ? ExtendAction
                  : c == QLatin1String("modify") ? ModifyAction
                                                 : CopyAction});
    if (listing)
        return copy(args);
    // Settling comes before starting the encoder, and both come before the card is read by extend,
    // copy or modify.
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
        "                                    daily end of floor, district and building cards)\n"
        "  group list | add --name N [--contact C] [--phone P] [--country C] | change ID [...] | delete ID\n"
        "                                    the hotel's groups\n"
        "  booking list                      the open group bookings and their rooms\n"
        "  booking new --group ID --rooms 101,102 [--in \"YYYY-MM-DD HH:MM\"] [--out ... | --days N]\n"
        "  booking add-room|remove-room REC ROOM [--yes]\n"
        "  booking encode REC ROOM [--override] [--yes]\n"
        "                                    write the group card of a booked room on the encoder\n"
        "  booking checkout REC --yes        check the whole booking out (its cards are cancelled)\n"
        "  team ROOM... --name TEAM [--code DOC] [--in ...] [--out ... | --days N] [--override] [--by-type]\n"
        "                                    team cards for vacant rooms (--by-type: one per guest place)\n");
}

// Flags take no value. The Valued set below lists the options that take one.
QSet<QString> GroupCommandFlags()
{
    return {QStringLiteral("list"), QStringLiteral("override"), QStringLiteral("yes"), QStringLiteral("by-type")};
}

QSet<QString> GroupCommandValued()
{
    return {QStringLiteral("out"),       QStringLiteral("days"),      QStringLiteral("floors"),
            QStringLiteral("districts"), QStringLiteral("buildings"), QStringLiteral("window-end"),
            QStringLiteral("in"),        QStringLiteral("group"),     QStringLiteral("rooms"),
            QStringLiteral("contact"),   QStringLiteral("phone"),     QStringLiteral("country")};
}
