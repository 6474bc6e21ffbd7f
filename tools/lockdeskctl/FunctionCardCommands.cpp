/*
 * Implements the function-card subcommands: issuing function cards, reading the authorisation
 * card, backup cards, packets of rooms and their cards, and renewing cards. RunFunctionCardCommand
 * is the entry point: it calls the supplied openAndLogon with the action names the command needs,
 * then calls settleCardJournal and startEncoder, but only for subcommands that write a card, and
 * then dispatches to one handler. Each handler checks its options and words, builds a request for
 * the core, and turns a status other than done into a Refusal carrying the prompt's reason. On
 * success it prints one JSON object together with plain text lines through print. The option-name
 * sets at the end separate options given alone from options that take a value.
 */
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
#include "functioncards/BackupPacketMessages.h"
#include "functioncards/FailSafeCards.h"
#include "functioncards/FunctionCards.h"
#include "functioncards/PacketCards.h"
#include "functioncards/RenewExpiry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Action names handed to openAndLogon before the matching command runs; the issue kinds take
// theirs from FunctionCardKindInfo instead.
const QString AuthorisationAction = QStringLiteral("A_MC_SysPas");
const QString BackupCardAction = QStringLiteral("A_MC_FailSafeCard");
const QString PacketSettingAction = QStringLiteral("A_PacketSetting");
const QString PacketCardAction = QStringLiteral("A_MC_PacketCard");

// Hands onlyOptions the allowed option names, with the first two command words joined as the
// command's label, e.g. "packet add" or "issue floor". For a one-word command such as "renew" the
// label is that word alone, since mid(0, 2) stops at the list's end.
void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.words().mid(0, 2).join(QLatin1Char(' ')));
}

// "1,2,3" (floors: "G" for the ground floor); at most four numbers.
QList<int> listOption(const Args &a, const QString &name, bool floors)
{
    // Empty parts are skipped before counting, so "1,,2" gives two numbers. Both an empty value
    // and more than ScopeSlots parts are usage errors. Example: --floors G,1,2 gives
    // [FloorCodeOfName("G"), 1, 2].
    QList<int> out;
    const QStringList parts = a.value(name).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > ScopeSlots)
        throw UsageError{QStringLiteral("--%1 takes one to four numbers separated by commas").arg(name)};
    for (const QString &p : parts) {
        // Only floor lists accept "G", in any case; districts and buildings pass every part to
        // intWord.
        if (floors && p.trimmed().compare(QLatin1String("G"), Qt::CaseInsensitive) == 0) {
            out << FloorCodeOfName(p);
            continue;
        }
        out << intWord(p, QStringLiteral("--") + name);
    }
    return out;
}

// A card the core made: a refusal becomes the command's error with the
// reason the core gave; warnings the core showed go to stderr.
template <typename Result> Result madeOrRefused(const Result &result, const FlagPrompt &prompt)
{
    if (result.Status != KW_Done)
        throw Refusal{prompt.reason()};
    for (const QString &w : prompt.warnings())
        err(w);
    return result;
}

// An invalid or absent date prints as an empty string, which the output keeps as an empty field
// rather than dropping it.
QString dateText(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(Dialect::dateFormat()) : QString();
}

// Copies n signed 16-bit card words into a JSON array. issue reads ScopeSlots words from each
// scope array.
QJsonArray words(const int16_t *w, int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(int(w[i]));
    return out;
}

// The same words as comma-joined text, e.g. "3,0,0,0", for the human-readable lines.
QString wordsText(const int16_t *w, int n)
{
    QStringList t;
    for (int i = 0; i < n; ++i)
        t << QString::number(w[i]);
    return t.join(QLatin1Char(','));
}

// One JSON object for each command handed to networked locks, listing every target lock with its
// room, addresses, card data and validity dates.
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

// One text line per handed command, e.g. "Command X to 2 lock(s): 101,102".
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

// Builds the core request for an issue command from its options. Only the options given on the
// command line are set; the other fields keep the request's defaults.
TFunctionCardRequest requestOf(const Args &a, TFunctionCardKind kind)
{
    TFunctionCardRequest r;
    r.Kind = kind;
    r.Holder = a.value(QStringLiteral("holder"));
    const QDateTime now = Clock::now();
    // The current time truncated to the minute: 14:37:52 becomes 14:37:00. The start defaults are
    // taken from this value.
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()));
    // A time card gets a start only and no end. Without --from its start is
    // TimeCardDefaultMinutesAhead minutes after the current minute.
    if (kind == TFunctionCardKind::Time) {
        r.Start = a.has(QStringLiteral("from")) ? dateOption(a, QStringLiteral("from"))
                                                : minute.addSecs(qint64(TimeCardDefaultMinutesAhead) * 60);
    } else {
        r.Start = a.has(QStringLiteral("from")) ? dateOption(a, QStringLiteral("from")) : minute;
        // Without --to the end is 00:00 on today's date one year ahead.
        r.End = a.has(QStringLiteral("to")) ? dateOption(a, QStringLiteral("to"))
                                            : QDateTime(now.date().addYears(1), QTime(0, 0));
    }
    r.ApplyLossReport = a.has(QStringLiteral("override"));
    r.Passage = a.has(QStringLiteral("passage"));
    r.Deadbolt = a.has(QStringLiteral("deadbolt"));
    if (a.has(QStringLiteral("window"))) {
        // Compiled once and reused. It accepts a one- or two-digit hour, e.g. "8:30-17:00". A text
        // such as "25:00-26:00" still matches the pattern, but QTime rejects it, so it reaches the
        // usage error below.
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
    // Both door options together are refused. Giving --auto-doors alone leaves the request's door
    // fields as they are.
    if (a.has(QStringLiteral("common-doors")) && a.has(QStringLiteral("auto-doors")))
        throw UsageError{QStringLiteral("give --common-doors or --auto-doors, not both")};
    if (a.has(QStringLiteral("common-doors"))) {
        const QString hex = a.value(QStringLiteral("common-doors"));
        // Exactly eight hex digits are accepted. CommonDoorMaskOfText turns them into the mask,
        // and AutoCommonDoors is turned off.
        if (!QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{8}$")).match(hex).hasMatch())
            throw UsageError{QStringLiteral("--common-doors takes eight hex digits (door 1 = 01000000)")};
        r.AutoCommonDoors = false;
        r.CommonDoors = CommonDoorMaskOfText(hex);
    }
    if (kind == TFunctionCardKind::Lost) {
        // Exactly one of --card and --type is required: the equality is true when both are given
        // or when neither is.
        if (a.has(QStringLiteral("card")) == a.has(QStringLiteral("type")))
            throw UsageError{QStringLiteral("a lost card takes --card HEX8 or --type CODE")};
        if (a.has(QStringLiteral("card"))) {
            r.LossBy = TLossReportBy::CardNumber;
            r.LostCardNumber = a.value(QStringLiteral("card"));
            // --not-voided applies only to a loss reported by card number.
            r.VoidChoice = a.has(QStringLiteral("not-voided")) ? LostNotVoided : LostVoided;
        } else {
            r.LossBy = TLossReportBy::CardType;
            const int code = intOption(a, QStringLiteral("type"));
            const QVector<QPair<int, QString>> types = LossTypeTitles();
            // The code is translated into its position in LossTypeTitles. The position stays -1
            // when no title has that code, and the last match wins if several have it.
            r.LostTypePosition = -1;
            for (int i = 0; i < types.size(); ++i)
                if (types.at(i).first == code)
                    r.LostTypePosition = i;
        }
    }
    return r;
}

// Writes a function card of the given kind on the card on the encoder. The caller has already
// logged on and started the encoder.
int issue(const Args &a, TFunctionCardKind kind)
{
    only(a, {"holder", "from", "to", "override", "districts", "buildings", "building", "floors", "window", "passage",
             "deadbolt", "common-doors", "auto-doors", "card", "type", "not-voided", "yes"});
    // The words are "issue" and the kind; the kind itself was resolved by the caller.
    if (a.words().size() != 2)
        throw UsageError{QStringLiteral("\"issue\" takes the card kind and no further argument")};
    const TFunctionCardRequest r = requestOf(a, kind);
    // The prompt carries the --yes answer and is placed in ScopedPrompt before the core call.
    // madeOrRefused reads the refusal reason and the warnings from this same prompt.
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    const TFunctionCardResult result = madeOrRefused(IssueFunctionCard(r), *prompt);
    const TLock_Make &c = result.Card;
    // FlagBit[0] of the written card is reported as its type code, and FlagBit[1] as its flags.
    const int type = c.FlagBit[0];
    const QString title = dm().GetCardTypeTitle(type);
    const QString start = dateText(FromEncoderDateTime(c.StartTime));
    // A time card's end is left empty, which switches the text output below to the single "Time"
    // line.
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
    // The text lines show the scope words that match the kind. A building card's buildings are
    // printed from the Floor words, as the card holds them.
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

// Reads the hotel code and card sector from the authorisation card. Both are only printed; the
// message tells the user to restart the program to use them.
int authCard(const Args &a)
{
    only(a, {"yes"});
    if (a.words().size() != 1)
        throw UsageError{QStringLiteral("\"auth-card\" takes no argument")};
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    const TAuthorisationResult r = ReadAuthorisationCard();
    // There is no madeOrRefused here, so warnings from the prompt are not printed.
    if (r.Status != KW_Done)
        throw Refusal{prompt->reason()};
    print(a, {{QStringLiteral("hotelCode"), r.HotelCode}, {QStringLiteral("sector"), r.Sector}},
          {QStringLiteral("Hotel code %1 and card sector %2 taken from the authorisation card; start the program "
                          "again to use them.")
               .arg(r.HotelCode)
               .arg(r.Sector)});
    return 0;
}

// --common-doors HEX8 into a mask; false when the option is not given.
bool commonDoorsOption(const Args &a, TCommonDoorMask *mask)
{
    if (!a.has(QStringLiteral("common-doors")))
        return false;
    const QString hex = a.value(QStringLiteral("common-doors"));
    if (!QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{8}$")).match(hex).hasMatch())
        throw UsageError{QStringLiteral("--common-doors takes eight hex digits (door 1 = 01000000)")};
    *mask = CommonDoorMaskOfText(hex);
    return true;
}

// Collects the room words of a packet card. The first PacketFirstRoomWords words are always
// included, zeros too. After them come words from index CardRoom::ExtraGuestRooms onward, at most
// PacketRoomsMax - PacketFirstRoomWords of them, stopping at the first zero.
QJsonArray roomWords(const TLock_Make &c)
{
    QJsonArray out;
    for (int i = 0; i < PacketFirstRoomWords; ++i)
        out.append(int(c.Room[size_t(i)]));
    for (int i = CardRoom::ExtraGuestRooms; i < CardRoom::ExtraGuestRooms + PacketRoomsMax - PacketFirstRoomWords;
         ++i) {
        if (c.Room[size_t(i)] == 0)
            break;
        out.append(int(c.Room[size_t(i)]));
    }
    return out;
}

// Three forms: "count ROOM" and "due" only query and need no encoder, while "ROOM" writes a backup
// card. The subword is checked before only(), so each form has its own allowed options.
int backupCard(const Args &a)
{
    if (a.word(1) == QLatin1String("count")) {
        only(a, {});
        if (a.words().size() != 3)
            throw UsageError{QStringLiteral("\"backup-card count\" takes one room")};
        const int room = intWord(a.word(2), QStringLiteral("the room"));
        QString error;
        const int n = CountBackupCards(room, &error);
        // A negative count signals failure, with the message in error.
        if (n < 0)
            throw Refusal{error};
        print(a, {{QStringLiteral("room"), room}, {QStringLiteral("count"), n}},
              {QStringLiteral("Room %1: %2 backup card(s) in force").arg(room).arg(n)});
        return 0;
    }
    if (a.word(1) == QLatin1String("due")) {
        only(a, {});
        if (a.words().size() != 2)
            throw UsageError{QStringLiteral("\"backup-card due\" takes no argument")};
        TBackupVoiding v;
        QString error;
        if (!BackupCardsToVoid(&v, &error))
            throw Refusal{error};
        QJsonObject json{{QStringLiteral("count"), v.Count},
                         {QStringLiteral("newestBackup"), dateText(v.NewestBackup)},
                         {QStringLiteral("lostSince"), dateText(v.LostSince)}};
        QStringList lines{QStringLiteral("Backup cards to void: %1").arg(v.Count)};
        // Only when cards are due does the output propose a lost card's window and print the
        // matching "issue lost" command line, with the dates in the format --from and --to accept.
        if (v.Count > 0) {
            json.insert(QStringLiteral("proposedStart"), dateText(v.ProposedStart));
            json.insert(QStringLiteral("proposedEnd"), dateText(v.ProposedEnd));
            lines << QStringLiteral("Newest    %1").arg(dateText(v.NewestBackup))
                  << QStringLiteral("Lost card  issue lost --type 7 --from \"%1\" --to \"%2\"")
                         .arg(v.ProposedStart.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                              v.ProposedEnd.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        }
        print(a, json, lines);
        return 0;
    }
    only(a, {"holder", "from", "to", "override", "passage", "deadbolt", "common-doors", "yes"});
    if (a.words().size() != 2)
        throw UsageError{QStringLiteral("\"backup-card\" takes one room, \"count ROOM\" or \"due\"")};
    TBackupCardRequest r;
    r.Room = intWord(a.word(1), QStringLiteral("the room"));
    r.Holder = a.value(QStringLiteral("holder"));
    const TBackupCardDefaults d = BackupCardDefaults();
    // The start and end default to the core's BackupCardDefaults when --from or --to is absent.
    r.Start = a.has(QStringLiteral("from")) ? dateOption(a, QStringLiteral("from")) : d.Start;
    r.End = a.has(QStringLiteral("to")) ? dateOption(a, QStringLiteral("to")) : d.End;
    r.Override = a.has(QStringLiteral("override"));
    r.Passage = a.has(QStringLiteral("passage"));
    // The deadbolt is forced on when the lock system has DeadboltOverride set to 1, whatever the
    // options say.
    r.Deadbolt = a.has(QStringLiteral("deadbolt")) || LockSystemInfo.DeadboltOverride == 1;
    // AutoCommonDoors is true exactly when --common-doors is absent.
    r.AutoCommonDoors = !commonDoorsOption(a, &r.CommonDoors);
    auto prompt = std::make_shared<FlagPrompt>(a.has(QStringLiteral("yes")));
    ScopedPrompt scoped(prompt);
    const TBackupCardResult result = madeOrRefused(MakeBackupCard(r), *prompt);
    const TLock_Make &c = result.Card;
    const QString start = dateText(FromEncoderDateTime(c.StartTime));
    const QString end = dateText(FromEncoderDateTime(c.EndTime));
    // The output reports the holder trimmed, the fixed backup card type and the core's count of
    // backup cards in force for the room.
    print(a,
          {{QStringLiteral("rom"), result.Rom},
           {QStringLiteral("type"), int(CardType::Backup)},
           {QStringLiteral("room"), r.Room},
           {QStringLiteral("holder"), r.Holder.trimmed()},
           {QStringLiteral("start"), start},
           {QStringLiteral("end"), end},
           {QStringLiteral("explain"), QStringLiteral("OK")},
           {QStringLiteral("flags"), int(c.FlagBit[1])},
           {QStringLiteral("commonDoors"), CommonDoorsText(c)},
           {QStringLiteral("count"), result.Count}},
          {QStringLiteral("Card      %1 written: backup card for room %2").arg(result.Rom).arg(r.Room),
           QStringLiteral("Holder    %1").arg(r.Holder.trimmed()), QStringLiteral("Valid     %1 to %2").arg(start, end),
           QStringLiteral("In force  %1 backup card(s) for the room").arg(result.Count)});
    return 0;
}

// The packet fields shared by every packet subcommand's JSON output.
QJsonObject packetJson(const TPacketInfo &p)
{
    return {{QStringLiteral("id"), p.packet_id},
            {QStringLiteral("name"), p.packet_name},
            {QStringLiteral("remarks"), p.Remarks}};
}

// The packet whose ID is the command's word at index.
TPacketInfo packetOfWord(const Args &a, int index = 2)
{
    // A read error and an unknown ID are reported separately: a non-empty error wins, and an empty
    // optional means no packet has that ID.
    const int id = intWord(a.word(index), QStringLiteral("the packet ID"));
    QString error;
    const std::optional<TPacketInfo> p = PacketOfId(id, &error);
    if (!error.isEmpty())
        throw Refusal{error};
    if (!p)
        throw Refusal{QStringLiteral("There is no packet %1.").arg(id)};
    return *p;
}

// Manages packets of rooms. The caller created the prompt, and SavePacket, DeletePacket and the
// room calls report their refusal reasons through it.
int packet(const Args &a, const std::shared_ptr<FlagPrompt> &prompt)
{
    const QString sub = a.word(1);
    // Each subcommand requires an exact word count, and the message shows its own usage.
    auto words = [&](int n, const char *usage) {
        if (a.words().size() != n)
            throw UsageError{QStringLiteral("usage: packet %1").arg(QLatin1String(usage))};
    };
    if (sub == QLatin1String("list")) {
        only(a, {});
        words(2, "list");
        QVector<TPacketInfo> packets;
        QString error;
        if (!ReadPackets(&packets, &error))
            throw Refusal{error};
        QJsonArray json;
        QStringList lines;
        // Each packet's rooms are read only to count them. A failure on any packet aborts the
        // whole listing.
        for (const TPacketInfo &p : packets) {
            QList<int> rooms;
            if (!ReadPacketRooms(p.packet_info_id, &rooms, &error))
                throw Refusal{error};
            QJsonObject o = packetJson(p);
            o.insert(QStringLiteral("rooms"), int(rooms.size()));
            json.append(o);
            lines << QStringLiteral("%1  %2  (%3 rooms)  %4")
                         .arg(p.packet_id)
                         .arg(p.packet_name)
                         .arg(rooms.size())
                         .arg(p.Remarks);
        }
        if (lines.isEmpty())
            lines << QStringLiteral("No packets.");
        print(a, {{QStringLiteral("packets"), json}}, lines);
        return 0;
    }
    if (sub == QLatin1String("add") || sub == QLatin1String("change")) {
        const bool add = sub == QLatin1String("add");
        if (add)
            only(a, {"name", "remarks"});
        else
            only(a, {"name", "remarks", "new-id"});
        words(3, add ? "add ID [--name N] [--remarks R]" : "change ID [--new-id N] [--name N] [--remarks R]");
        TPacketInfo p;
        // add starts from a default TPacketInfo with only the ID set. change loads the existing
        // packet, so options that are left out keep their stored values.
        if (add)
            p.packet_id = intWord(a.word(2), QStringLiteral("the packet ID"));
        else
            p = packetOfWord(a);
        // --new-id is allowed only for change; the packet is found by its old ID and saved under
        // the new one.
        if (!add && a.has(QStringLiteral("new-id")))
            p.packet_id = intOption(a, QStringLiteral("new-id"));
        if (a.has(QStringLiteral("name")))
            p.packet_name = a.value(QStringLiteral("name"));
        if (a.has(QStringLiteral("remarks")))
            p.Remarks = a.value(QStringLiteral("remarks"));
        if (!SavePacket(&p))
            throw Refusal{prompt->reason()};
        print(a, packetJson(p),
              {QStringLiteral("Packet %1 %2: %3").arg(p.packet_id).arg(add ? "added" : "changed", p.packet_name)});
        return 0;
    }
    if (sub == QLatin1String("delete")) {
        only(a, {});
        words(3, "delete ID");
        const TPacketInfo p = packetOfWord(a);
        if (!DeletePacket(p.packet_info_id))
            throw Refusal{prompt->reason()};
        print(a, packetJson(p), {QStringLiteral("Packet %1 and its rooms deleted.").arg(p.packet_id)});
        return 0;
    }
    if (sub == QLatin1String("rooms")) {
        only(a, {});
        words(3, "rooms ID");
        const TPacketInfo p = packetOfWord(a);
        QList<int> rooms;
        QString error;
        if (!ReadPacketRooms(p.packet_info_id, &rooms, &error))
            throw Refusal{error};
        QJsonArray json;
        QStringList texts;
        for (int r : rooms) {
            json.append(r);
            texts << QString::number(r);
        }
        print(a, {{QStringLiteral("id"), p.packet_id}, {QStringLiteral("rooms"), json}},
              {QStringLiteral("Packet %1: %2")
                   .arg(p.packet_id)
                   .arg(texts.isEmpty() ? QStringLiteral("no rooms") : texts.join(QLatin1Char(',')))});
        return 0;
    }
    if (sub == QLatin1String("add-room") || sub == QLatin1String("remove-room")) {
        only(a, {});
        if (a.words().size() < 4)
            throw UsageError{QStringLiteral("usage: packet %1 ID ROOM...").arg(sub)};
        const TPacketInfo p = packetOfWord(a);
        QList<int> rooms;
        // Every room word is parsed before the first change, so a bad room number stops the
        // command with nothing changed. A refusal in the loop below does not undo the rooms
        // already handled.
        for (int i = 3; i < a.words().size(); ++i)
            rooms << intWord(a.word(i), QStringLiteral("a room"));
        QJsonArray done;
        for (int room : rooms) {
            if (sub == QLatin1String("add-room")) {
                // Any outcome other than Added, such as a room already present or the packet being
                // full, is reported with the prompt's reason.
                if (AddPacketRoom(p.packet_info_id, room) != TPacketRoomAdd::Added)
                    throw Refusal{prompt->reason()};
            } else if (!RemovePacketRoom(p.packet_info_id, room)) {
                // When the core gives no reason, the room is reported as not in the packet.
                const QString reason = prompt->reason();
                throw Refusal{reason.isEmpty()
                                  ? QStringLiteral("Room %1 is not in packet %2.").arg(room).arg(p.packet_id)
                                  : reason};
            }
            done.append(room);
        }
        print(a, {{QStringLiteral("id"), p.packet_id}, {QStringLiteral("rooms"), done}},
              {QStringLiteral("Packet %1: %2 room(s) %3.")
                   .arg(p.packet_id)
                   .arg(done.size())
                   .arg(sub == QLatin1String("add-room") ? "added" : "removed")});
        return 0;
    }
    throw UsageError{QStringLiteral("packet takes list, add, change, delete, rooms, add-room or remove-room")};
}

// Writes a card for every room of the packet; the caller has already started the encoder and
// installed the prompt.
int packetCard(const Args &a, const std::shared_ptr<FlagPrompt> &prompt)
{
    only(a, {"from", "to", "override", "passage", "deadbolt", "common-doors", "yes"});
    if (a.words().size() != 2)
        throw UsageError{QStringLiteral("\"packet-card\" takes one packet ID")};
    // Here the packet ID is word 1, not word 2 as in the packet subcommands.
    const TPacketInfo p = packetOfWord(a, 1);
    TPacketCardRequest r;
    r.PacketInfoID = p.packet_info_id;
    const TPacketCardDefaults d = PacketCardDefaults();
    r.Start = a.has(QStringLiteral("from")) ? dateOption(a, QStringLiteral("from")) : d.Start;
    r.End = a.has(QStringLiteral("to")) ? dateOption(a, QStringLiteral("to")) : d.End;
    r.Override = a.has(QStringLiteral("override"));
    r.Passage = a.has(QStringLiteral("passage"));
    // Unlike backup cards, a packet card's deadbolt follows only the --deadbolt option.
    r.Deadbolt = a.has(QStringLiteral("deadbolt"));
    r.AutoCommonDoors = !commonDoorsOption(a, &r.CommonDoors);
    const TPacketCardResult result = madeOrRefused(MakePacketCard(r), *prompt);
    const TLock_Make &c = result.Card;
    const QString start = dateText(FromEncoderDateTime(c.StartTime));
    const QString end = dateText(FromEncoderDateTime(c.EndTime));
    const QJsonArray rooms = roomWords(c);
    QStringList roomTexts;
    // Zero room words are dropped from the text line but kept in the JSON "rooms" array.
    for (const QJsonValue &v : rooms)
        if (v.toInt() != 0)
            roomTexts << QString::number(v.toInt());
    print(a,
          {{QStringLiteral("rom"), result.Rom},
           {QStringLiteral("packet"), p.packet_id},
           {QStringLiteral("holder"), result.Holder},
           {QStringLiteral("explain"), result.Explain},
           {QStringLiteral("start"), start},
           {QStringLiteral("end"), end},
           {QStringLiteral("rooms"), rooms},
           {QStringLiteral("flags"), int(c.FlagBit[1])}},
          {QStringLiteral("Card      %1 written: packet %2 (%3)").arg(result.Rom).arg(p.packet_id).arg(result.Holder),
           QStringLiteral("Valid     %1 to %2").arg(start, end),
           QStringLiteral("Rooms     %1").arg(roomTexts.join(QLatin1Char(',')))});
    return 0;
}

// Maps the comma-separated names to their codes, matching RenewTypes names without regard to case.
// A name matching several entries adds each of their codes; an unknown name is a usage error,
// quoted up to 40 characters.
QList<int> renewTypesOption(const Args &a)
{
    if (!a.has(QStringLiteral("types")))
        throw UsageError{QStringLiteral("--types takes guest,group,floor,building,master,passage,emergency")};
    QList<int> codes;
    for (const QString &part : a.value(QStringLiteral("types")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool known = false;
        for (const TRenewType &t : RenewTypes)
            if (part.trimmed().compare(QLatin1String(t.Name), Qt::CaseInsensitive) == 0) {
                codes << t.Code;
                known = true;
            }
        if (!known)
            throw UsageError{QStringLiteral("unknown card type \"%1\" in --types").arg(part.left(40))};
    }
    return codes;
}

// A day alone, without a time; a missing option gives an empty value and the same usage error.
QDate dayOption(const Args &a, const QString &name)
{
    const QDate d = QDate::fromString(a.value(name), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw UsageError{QStringLiteral("--%1 takes a date as \"YYYY-MM-DD\"").arg(name)};
    return d;
}

// "renew due" only lists the accept list. Plain "renew" renews the card on the encoder when it is
// due.
int renew(const Args &a, const std::shared_ptr<FlagPrompt> &prompt)
{
    if (a.word(1) == QLatin1String("due")) {
        only(a, {"types", "before"});
        if (a.words().size() != 2)
            throw UsageError{QStringLiteral("\"renew due\" takes no argument")};
        const QList<int> types = renewTypesOption(a);
        QVector<TAcceptRow> rows;
        QString error;
        if (!AcceptList(types, dayOption(a, QStringLiteral("before")), &rows, &error))
            throw Refusal{error};
        QJsonArray json;
        QStringList lines;
        for (const TAcceptRow &r : rows) {
            json.append(QJsonObject{{QStringLiteral("rom"), r.Rom},
                                    {QStringLiteral("title"), r.Title},
                                    {QStringLiteral("holder"), r.Holder},
                                    {QStringLiteral("room"), r.Room},
                                    {QStringLiteral("end"), dateText(r.EndTime)},
                                    {QStringLiteral("explain"), r.Explain}});
            lines << AcceptRowTexts(r).join(QStringLiteral("  "));
        }
        if (lines.isEmpty())
            lines << QStringLiteral("No card in force is due.");
        print(a, {{QStringLiteral("cards"), json}}, lines);
        return 0;
    }
    only(a, {"types", "before", "new", "always-open", "yes"});
    if (a.words().size() != 1)
        throw UsageError{QStringLiteral("\"renew\" takes its settings as options, or \"due\"")};
    TRenewSettings s;
    s.Types = renewTypesOption(a);
    // An empty --types value, e.g. "," with all parts skipped, gives no codes and is refused with
    // the language's message.
    if (s.Types.isEmpty())
        throw Refusal{Language().GetValue(MsgNoRenewTypeTicked)};
    s.ExpiryBefore = dayOption(a, QStringLiteral("before"));
    const QString newText = a.value(QStringLiteral("new"));
    // The full form is tried first. A day alone takes the current hour and minute: "--new" with a
    // day at 14:37 now gives that day at 14:37.
    s.NewExpiry = QDateTime::fromString(newText, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!s.NewExpiry.isValid()) {
        const QDate day = QDate::fromString(newText, QStringLiteral("yyyy-MM-dd"));
        const QDateTime now = Clock::now();
        if (day.isValid())
            s.NewExpiry = QDateTime(day, QTime(now.time().hour(), now.time().minute()));
    }
    if (!s.NewExpiry.isValid())
        throw UsageError{QStringLiteral("--new takes a date as \"YYYY-MM-DD\" or \"YYYY-MM-DD HH:MM\"")};
    // Without --always-open the card's always-open setting is kept.
    const QString open =
        a.has(QStringLiteral("always-open")) ? a.value(QStringLiteral("always-open")) : QStringLiteral("keep");
    if (open == QLatin1String("keep"))
        s.AlwaysOpen = TAlwaysOpen::Keep;
    else if (open == QLatin1String("set"))
        s.AlwaysOpen = TAlwaysOpen::Set;
    else if (open == QLatin1String("remove"))
        s.AlwaysOpen = TAlwaysOpen::Remove;
    else
        throw UsageError{QStringLiteral("--always-open takes keep, set or remove")};
    // The confirmation is the question --yes answers.
    s.AutoConfirm = false;
    const TRenewStep step = RenewCardOnEncoder(s);
    // The JSON is built before the outcome is checked, but it is printed only for a renewed card.
    QJsonObject json{{QStringLiteral("rom"), step.CardNumber},
                     {QStringLiteral("type"), step.Type},
                     {QStringLiteral("title"), step.TypeTitle},
                     {QStringLiteral("holder"), step.Holder},
                     {QStringLiteral("line"), step.Line},
                     {QStringLiteral("renewed"), step.Outcome == TRenewOutcome::Renewed},
                     {QStringLiteral("end"), dateText(FromEncoderDateTime(step.Card.EndTime))},
                     {QStringLiteral("flags"), int(step.Card.FlagBit[1])},
                     {QStringLiteral("commands"), commandsJson(step.Commands)}};
    // A declined confirmation reports the prompt's reason; any other outcome that is not a renewal
    // reports the core's line.
    if (step.Outcome == TRenewOutcome::Declined)
        throw Refusal{prompt->reason()};
    if (step.Outcome != TRenewOutcome::Renewed)
        throw Refusal{step.Line};
    QStringList lines{step.Line,
                      QStringLiteral("Card      %1 (%2) renewed to %3")
                          .arg(step.CardNumber, step.TypeTitle, dateText(FromEncoderDateTime(step.Card.EndTime))),
                      QStringLiteral("Holder    %1").arg(step.Holder)};
    lines << commandLines(step.Commands);
    print(a, json, lines);
    return 0;
}

}  // namespace

// The six first words this file handles.
bool IsFunctionCardCommand(const Args &args)
{
    const QString c = args.word(0);
    return c == QLatin1String("issue") || c == QLatin1String("auth-card") || c == QLatin1String("backup-card") ||
           c == QLatin1String("packet") || c == QLatin1String("packet-card") || c == QLatin1String("renew");
}

// Runs one of the commands above. The logon always comes first; settleCardJournal and startEncoder
// come next, and only for subcommands that write a card.
int RunFunctionCardCommand(const Args &args, const std::function<void(const QStringList &)> &openAndLogon)
{
    if (args.word(0) == QLatin1String("auth-card")) {
        openAndLogon({AuthorisationAction});
        startEncoder();
        return authCard(args);
    }
    const QString command = args.word(0);
    if (command == QLatin1String("backup-card")) {
        // The backup-card action is required for the queries too, but count and due skip the
        // journal and the encoder.
        openAndLogon({BackupCardAction});
        const QString sub = args.word(1);
        if (sub != QLatin1String("count") && sub != QLatin1String("due")) {
            settleCardJournal();
            startEncoder();
        }
        return backupCard(args);
    }
    if (command == QLatin1String("packet") || command == QLatin1String("packet-card") ||
        command == QLatin1String("renew")) {
        // Only packet-card and a renew other than "renew due" use the encoder. Plain packet
        // management and the accept list do not.
        const bool card = command == QLatin1String("packet-card") ||
                          (command == QLatin1String("renew") && args.word(1) != QLatin1String("due"));
        // renew asks for no action name: it passes an empty list.
        openAndLogon(command == QLatin1String("packet")        ? QStringList{PacketSettingAction}
                     : command == QLatin1String("packet-card") ? QStringList{PacketCardAction}
                                                               : QStringList{});
        if (card) {
            settleCardJournal();
            startEncoder();
        }
        // The prompt is created here, once, for the three commands that share it. issue, auth-card
        // and backup-card create their own.
        auto prompt = std::make_shared<FlagPrompt>(args.has(QStringLiteral("yes")));
        ScopedPrompt scoped(prompt);
        if (command == QLatin1String("packet"))
            return packet(args, prompt);
        if (command == QLatin1String("packet-card"))
            return packetCard(args, prompt);
        return renew(args, prompt);
    }
    // Any first word not handled above is treated as issue, and word 1 names the kind. An unknown
    // kind fails before logon.
    const std::optional<TFunctionCardKind> kind = FunctionCardKindOfName(args.word(1));
    if (!kind)
        throw UsageError{QStringLiteral("issue takes time, checkout, data, master, district, building, floor, "
                                        "longopen, emergency or lost")};
    openAndLogon({QLatin1String(FunctionCardKindInfo(*kind).Action)});
    settleCardJournal();
    startEncoder();
    return issue(args, *kind);
}

// The usage text of these commands, shown as part of the program's usage.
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
        "                                    card on the encoder\n"
        "  backup-card ROOM [--holder NAME] [--from \"YYYY-MM-DD HH:MM\"] [--to \"YYYY-MM-DD HH:MM\"]\n"
        "        [--override] [--passage] [--deadbolt] [--common-doors HEX8] [--yes]\n"
        "                                    write a backup card for the room (valid two years)\n"
        "  backup-card count ROOM            backup cards in force for the room\n"
        "  backup-card due                   backup cards a lost card should void, and that lost card\n"
        "  packet list | rooms ID | delete ID\n"
        "  packet add ID [--name N] [--remarks R] | change ID [--new-id N] [--name N] [--remarks R]\n"
        "  packet add-room ID ROOM... | remove-room ID ROOM...\n"
        "                                    packets of rooms (at most 76 rooms each)\n"
        "  packet-card ID [--from ...] [--to ...] [--override] [--passage] [--deadbolt]\n"
        "        [--common-doors HEX8] [--yes]\n"
        "                                    write a card that opens every room of the packet\n"
        "  renew --types guest,group,floor,building,master,passage,emergency --before YYYY-MM-DD\n"
        "        --new \"YYYY-MM-DD[ HH:MM]\" [--always-open keep|set|remove] --yes\n"
        "                                    renew the card on the encoder when it is due\n"
        "  renew due --types ... --before YYYY-MM-DD\n"
        "                                    the cards in force that are due (the accept list)\n");
}

// Options given without a value.
QSet<QString> FunctionCardCommandFlags()
{
    return {QStringLiteral("override"),   QStringLiteral("passage"),    QStringLiteral("deadbolt"),
            QStringLiteral("auto-doors"), QStringLiteral("not-voided"), QStringLiteral("yes")};
}

// The valued options that only packet and renew take.
static QSet<QString> RenewAndPacketValued()
{
    return {QStringLiteral("name"),   QStringLiteral("remarks"), QStringLiteral("new-id"),     QStringLiteral("types"),
            QStringLiteral("before"), QStringLiteral("new"),     QStringLiteral("always-open")};
}

// Every option of these commands that takes a value: the card options joined with the packet and
// renew ones.
QSet<QString> FunctionCardCommandValued()
{
    return QSet<QString>{QStringLiteral("holder"),    QStringLiteral("from"),      QStringLiteral("to"),
                         QStringLiteral("districts"), QStringLiteral("buildings"), QStringLiteral("building"),
                         QStringLiteral("floors"),    QStringLiteral("window"),    QStringLiteral("common-doors"),
                         QStringLiteral("card"),      QStringLiteral("type")}
        .unite(RenewAndPacketValued());
}
