/*
 * Runs the hid, handset, reader and breakfast commands. Each handler checks its options and word
 * count, opens the database and logs on under the settings permission, then opens the handset
 * (TLMA) or the breakfast reader (TLA168) and refuses unless one answers. Device calls report a
 * handset state, and finish turns that state either into a refusal or into printed text and JSON.
 * A Collected object sends the core's messages to a FlagPrompt built with true, so that handlers
 * can read its reasons and messages back when they refuse. The hid list command only enumerates
 * the HID transport and needs no database.
 */
#include "HandsetCommands.h"

#include "CardCommandSupport.h"
#include "Output.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "handsets/HandsetActions.h"
#include "handsets/HidTransport.h"
#include "handsets/LA168.h"
#include "handsets/LMA.h"
#include "handsets/Zi168Records.h"
#include "masterdata/Rooms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The settings dialog's permission governs the handset page and the reader window.
const QString SettingsAction = QStringLiteral("A_SetSys");
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Rejects any option outside names, and names the command by its first two words, for example
// "handset time".
void only(const Args &a, std::initializer_list<const char *> names)
{
    onlyOptions(a, names, a.words().mid(0, 2).join(QLatin1Char(' ')));
}

// low and high count every word, the two command words included, so the message subtracts 2. For
// example, words(a, 2, 3) given four words reports "takes 0 to 1 argument(s)".
void words(const Args &a, int low, int high)
{
    const int n = int(a.words().size());
    if (n < low || n > high)
        throw UsageError{
            QStringLiteral("\"%1\" takes %2 argument(s)")
                .arg(a.words().mid(0, 2).join(QLatin1Char(' ')))
                .arg(low == high ? QString::number(low - 2) : QStringLiteral("%1 to %2").arg(low - 2).arg(high - 2))};
}

// The device's text for a state; a refusal (exit 1) unless the state is 0.
int finish(const Args &a, int state, QJsonObject json = {}, QStringList lines = {})
{
    // Looked up for every state, so success lines and refusals share the device wording.
    const QString text = Language().HandsetEvtMsg(int16_t(state));
    // When the language has no text for the state, the refusal names the raw number instead.
    if (state != HandsetState::Done)
        throw Refusal{text.isEmpty() ? QStringLiteral("device state %1").arg(state) : text};
    // On success the state and its text are added to the caller's JSON fields, and the text is
    // printed after the caller's lines.
    json.insert(QStringLiteral("state"), state);
    json.insert(QStringLiteral("text"), text);
    lines.append(text);
    print(a, json, lines);
    return 0;
}

// Checked before any command is sent; with no handset the refusal carries the text of the NoAnswer
// state.
template <class Device> void needDevice(const Device &d)
{
    if (!d.HasHandset())
        throw Refusal{Language().HandsetEvtMsg(HandsetState::NoAnswer)};
}

// Messages of the core go to the lines printed, not to a box.
class Collected
{
public:
    // m_prompt is declared before m_scope, so it already exists when the ScopedPrompt is built
    // from it for the object's lifetime.
    Collected()
        : m_prompt(std::make_shared<FlagPrompt>(true))
        , m_scope(m_prompt)
    {}
    FlagPrompt &prompt() { return *m_prompt; }

private:
    std::shared_ptr<FlagPrompt> m_prompt;
    ScopedPrompt m_scope;
};

// Lists the HID devices without calling openAndLogon, so it needs no database and no logon.
int hidList(const Args &a)
{
    only(a, {});
    words(a, 2, 2);
    Table t({QStringLiteral("path"), QStringLiteral("vendor"), QStringLiteral("product_id"), QStringLiteral("product"),
             QStringLiteral("manufacturer"), QStringLiteral("serial")});
    for (const HidDeviceInfo &d : DefaultHidTransport().enumerate())
        t.add({d.path, QStringLiteral("%1").arg(d.vendorId, 4, 16, QLatin1Char('0')),
               QStringLiteral("%1").arg(d.productId, 4, 16, QLatin1Char('0')), d.product, d.manufacturer,
               d.serialNumber});
    // --json prints only the table's JSON, without the state fields that finish would add.
    if (a.has(QStringLiteral("json")))
        out(QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Indented)));
    else
        out(t.text());
    return 0;
}

TRoomList roomTable(const QVector<TRoomRow> &rows, int building)
{
    // The room parameter byte carries the door-alarm tone the settings hold.
    const int alarm = LockSystemInfo.DoorAlarmSound;
    // Only 0, 16, 32 and 48 pass through; any other setting sends 0.
    const int parameter = (alarm == 0 || alarm == 16 || alarm == 32 || alarm == 48) ? alarm : 0;
    TRoomList list;
    for (const TRoomRow &r : rows) {
        // A building of 0 or less keeps the rooms of every building.
        if (building > 0 && r.Building != building)
            continue;
        THdRoomInfo h;
        h.SetBuilding(r.Building);
        h.SetRoomnumber(r.Room);
        h.SetFloor(r.Floor);
        h.SetDistrict(r.District);
        h.SetRoomparameter(parameter);
        // Keeps the low six bits of the motor interval and sets bit 6, so 5 and 0x85 both become
        // 0x45.
        h.SetMotorInterval((LockSystemInfo.MotorInterval & 0x3F) | 0x40);
        list.AddRoom(h);
    }
    return list;
}

// Each branch checks options and words before logging on, so a usage error never opens the
// database; the logon also comes before the handset is opened.
int handset(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    const QString sub = a.word(1);
    // Built before any branch so that the core's messages land in c.prompt(), which the hotel and
    // password branches pass to the core.
    Collected c;
    if (sub == QLatin1String("time")) {
        only(a, {"time"});
        words(a, 2, 2);
        openAndLogon({SettingsAction});
        const QDateTime when =
            a.has(QStringLiteral("time")) ? dateOption(a, QStringLiteral("time")) : QDateTime::currentDateTime();
        TLMA lma;
        needDevice(lma);
        // Starts as NoAnswer, so if the call never sets the state, finish refuses with the
        // no-answer text.
        int state = HandsetState::NoAnswer;
        lma.SetHandsetTime(&state, when);
        return finish(a, state, {{QStringLiteral("time"), when.toString(TimeFormat)}},
                      {QStringLiteral("clock: %1").arg(when.toString(TimeFormat))});
    }
    if (sub == QLatin1String("hotel")) {
        only(a, {});
        words(a, 2, 2);
        openAndLogon({SettingsAction});
        TLMA lma;
        needDevice(lma);
        const int state = SendHandsetHotel(lma, LockSystemInfo.Pass, HandsetSector(), c.prompt());
        // InvalidParameter gets the hotel-number message instead of the device text that finish
        // would give.
        if (state == HandsetState::InvalidParameter)
            throw Refusal{Language().GetValue(MsgHandsetHotelNumber)};
        return finish(a, state, {{QStringLiteral("sector"), HandsetSector()}},
                      {QStringLiteral("hotel number %1, sector %2").arg(LockSystemInfo.Pass).arg(HandsetSector())});
    }
    if (sub == QLatin1String("password")) {
        only(a, {});
        // The password word is optional: the command takes two or three words.
        words(a, 2, 3);
        openAndLogon({SettingsAction});
        TLMA lma;
        needDevice(lma);
        const int state = SendHandsetPassword(lma, a.word(2), c.prompt());
        if (state == HandsetState::InvalidParameter)
            throw Refusal{c.prompt().reason().isEmpty() ? Language().GetValue(6) : c.prompt().reason()};
        return finish(a, state);
    }
    if (sub == QLatin1String("rooms")) {
        only(a, {"building"});
        words(a, 2, 2);
        openAndLogon({SettingsAction});
        QVector<TRoomRow> rows;
        QString error;
        if (!ReadRooms(dm().conn(), &rows, &error))
            throw Refusal{error};
        const TRoomList list =
            roomTable(rows, a.has(QStringLiteral("building")) ? intOption(a, QStringLiteral("building")) : 0);
        // Checked before the handset is opened, so a table that is too long never reaches the
        // device.
        if (list.FRoomCount > HandsetMemory::MaxGuestRooms)
            throw Refusal{Language().GetValue(MsgHandsetTableTooLong)};
        TLMA lma;
        needDevice(lma);
        int state = HandsetState::NoAnswer;
        lma.SetRoomNumber(ebOn, GuestRoom, &state, list);
        return finish(a, state, {{QStringLiteral("rooms"), list.FRoomCount}},
                      {QStringLiteral("%1 rooms sent").arg(list.FRoomCount)});
    }
    if (sub == QLatin1String("logs")) {
        only(a, {});
        words(a, 2, 2);
        openAndLogon({SettingsAction});
        TLMA lma;
        needDevice(lma);
        QList<TRoomRecord> records;
        int state = HandsetState::NoAnswer;
        // The records are tabulated whatever the state; when the state is not Done, finish refuses
        // and the table is never printed.
        lma.GetRecordData(&records, &state);
        Table t({QStringLiteral("room"), QStringLiteral("building"), QStringLiteral("floor"), QStringLiteral("kind"),
                 QStringLiteral("time"), QStringLiteral("card")});
        for (const TRoomRecord &r : records)
            t.add({r.RoomNumber, r.Building, r.Floor, r.OpenKind, r.OpenTime, r.CardNumber});
        // The table text is trimmed and printed before the state text.
        return finish(a, state, {{QStringLiteral("records"), t.json()}}, {t.text().trimmed()});
    }
    if (sub == QLatin1String("clear-logs")) {
        only(a, {});
        words(a, 2, 2);
        openAndLogon({SettingsAction});
        TLMA lma;
        needDevice(lma);
        int state = HandsetState::NoAnswer;
        lma.ClearRoomNumberCount(&state);
        return finish(a, state);
    }
    // Any other sub-command word is a usage error.
    throw UsageError{QStringLiteral("handset takes time, hotel, password, rooms, logs or clear-logs")};
}

// Unlike handset, this checks the sub-command against one list first and accepts --time for every
// sub-command. One logon and one reader check serve all branches, and each branch checks its word
// count only after the device is opened.
int reader(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    const QString sub = a.word(1);
    Collected c;
    static const QStringList known = {"status", "set-clock", "set-id", "set-key", "set-sectors", "collect", "clear"};
    if (!known.contains(sub))
        throw UsageError{QStringLiteral("reader takes %1").arg(known.join(QStringLiteral(", ")))};
    only(a, {"time"});
    openAndLogon({SettingsAction});
    TLA168 device;
    needDevice(device);
    if (sub == QLatin1String("status")) {
        words(a, 2, 2);
        const TReaderStatus s = ReadReaderStatus(device);
        // finish judges the device state as it stands after the status read.
        return finish(a, device.DeviceState(),
                      {{QStringLiteral("id"), s.id},
                       {QStringLiteral("clock"), s.clock.toString(TimeFormat)},
                       {QStringLiteral("records"), s.recordCount}},
                      {QStringLiteral("reader ID %1, clock %2, %3 records")
                           .arg(s.id)
                           .arg(s.clock.toString(TimeFormat))
                           .arg(s.recordCount)});
    }
    if (sub == QLatin1String("set-clock")) {
        words(a, 2, 2);
        const QDateTime when =
            a.has(QStringLiteral("time")) ? dateOption(a, QStringLiteral("time")) : QDateTime::currentDateTime();
        return finish(a, device.SetDeviceDateTime(when));
    }
    if (sub == QLatin1String("set-id")) {
        words(a, 3, 3);
        // IDs outside 1 to 255 are a usage error, raised after the device has been opened.
        const int id = intWord(a.word(2), QStringLiteral("the reader ID"));
        if (id < 1 || id > 255)
            throw UsageError{QStringLiteral("the reader ID is 1 to 255")};
        return finish(a, device.SetZI168ID(id));
    }
    if (sub == QLatin1String("set-key")) {
        words(a, 2, 3);
        // Without a key, the hotel code (as the window proposes it).
        const QString key = a.words().size() == 3 ? a.word(2) : LockSystemInfo.Pass;
        int state = HandsetState::NoAnswer;
        // Refused here only when the call fails and leaves the state at NoAnswer, using the first
        // message the core told or "no key". Any other outcome reaches finish with its state.
        if (!SetReaderKey(device, key, c.prompt(), &state) && state == HandsetState::NoAnswer)
            throw Refusal{c.prompt().told().value(0, QStringLiteral("no key"))};
        return finish(a, state);
    }
    if (sub == QLatin1String("set-sectors")) {
        words(a, 4, 4);
        const int hotel = intWord(a.word(2), QStringLiteral("the hotel sector"));
        const int consumption = intWord(a.word(3), QStringLiteral("the consumption sector"));
        // Each sector must be 1 to 14. Equal sectors pass this check and get their own message
        // below.
        if (hotel < 1 || hotel > 14 || consumption < 1 || consumption > 14)
            throw UsageError{QStringLiteral("sectors are 1 to 14")};
        int state = HandsetState::NoAnswer;
        // A failure with equal sectors gets the equal-sectors message; in every other case finish
        // judges the state.
        if (!SetReaderSectors(device, hotel, consumption, c.prompt(), &state) && hotel == consumption)
            throw Refusal{Language().GetValue(MsgReaderSectorsEqual)};
        return finish(a, state);
    }
    if (sub == QLatin1String("clear")) {
        words(a, 2, 2);
        return finish(a, device.ClearRecord());
    }
    // collect
    words(a, 2, 2);
    // Stores the reader's records in the database and then clears the reader, reporting how many
    // were read and how many were new.
    const TZi168Collect r = CollectZi168Records(device, dm().conn(), dm().dialect(), c.prompt());
    // Success needs both the records stored and the reader cleared.
    if (!r.done || !r.cleared) {
        // The refusal text gathers what the core told and warned, plus the device text when the
        // state is not Done.
        QStringList why = c.prompt().told() + c.prompt().warnings();
        if (r.state != HandsetState::Done)
            why << Language().HandsetEvtMsg(int16_t(r.state));
        // The empty-reader case is not done, zero records read and a Done state; it prints zero
        // counts with the collected messages and exits 0.
        if (!r.done && r.read == 0 && r.state == HandsetState::Done) {
            // An empty reader is no failure.
            print(a, {{QStringLiteral("read"), 0}, {QStringLiteral("added"), 0}}, why);
            return 0;
        }
        throw Refusal{why.join(QLatin1Char('\n'))};
    }
    return finish(a, r.state, {{QStringLiteral("read"), r.read}, {QStringLiteral("added"), r.added}},
                  {QStringLiteral("%1 records read, %2 new stored, reader cleared").arg(r.read).arg(r.added)});
}

// Lists breakfast records already stored in the database; no reader is opened.
int breakfast(const Args &a, const std::function<void(const QStringList &)> &openAndLogon)
{
    if (a.word(1) != QLatin1String("list"))
        throw UsageError{QStringLiteral("breakfast takes list")};
    only(a, {"from", "to", "room"});
    words(a, 2, 2);
    openAndLogon({SettingsAction});
    TZi168Filter f;
    // The date filter is on when either bound is given; the bound left out takes the fixed
    // earliest or latest date below, so --from alone matches everything from then on.
    if (a.has(QStringLiteral("from")) || a.has(QStringLiteral("to"))) {
        f.byDate = true;
        f.from = a.has(QStringLiteral("from")) ? dateOption(a, QStringLiteral("from"))
                                               : QDateTime(QDate(1900, 1, 1), QTime(0, 0));
        f.to = a.has(QStringLiteral("to")) ? dateOption(a, QStringLiteral("to"))
                                           : QDateTime(QDate(9999, 12, 31), QTime(0, 0));
    }
    if (a.has(QStringLiteral("room")))
        f.roomText = QString::number(intOption(a, QStringLiteral("room")));
    QVector<TZi168Row> rows;
    QString error;
    if (!ListZi168Records(dm().conn(), dm().dialect(), f, &rows, &error))
        throw Refusal{error};
    Table t({QStringLiteral("time"), QStringLiteral("room"), QStringLiteral("card"), QStringLiteral("reader")});
    for (const TZi168Row &r : rows)
        t.add({r.BrushCardDate, r.Room, r.Rom, r.Zi168ID});
    if (a.has(QStringLiteral("json")))
        out(QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Indented)));
    else
        out(t.text() + Language().GetValue(MsgReaderRecordCount) + QString::number(rows.size()) + QLatin1Char('\n'));
    return 0;
}

}  // namespace

// hid matches only when list follows it; handset, reader and breakfast match on the first word
// alone, and their handlers check the sub-command.
bool IsHandsetCommand(const Args &args)
{
    const QString c = args.word(0);
    return (c == QLatin1String("hid") && args.word(1) == QLatin1String("list")) || c == QLatin1String("handset") ||
           c == QLatin1String("reader") || c == QLatin1String("breakfast");
}

// Expects IsHandsetCommand to have matched already: any first word other than hid, handset or
// reader runs breakfast.
int RunHandsetCommand(const Args &args, const std::function<void(const QStringList &)> &openAndLogon)
{
    const QString c = args.word(0);
    if (c == QLatin1String("hid"))
        return hidList(args);
    if (c == QLatin1String("handset"))
        return handset(args, openAndLogon);
    if (c == QLatin1String("reader"))
        return reader(args, openAndLogon);
    return breakfast(args, openAndLogon);
}

QString HandsetCommandsUsage()
{
    return QStringLiteral("  hid list                          the attached HID devices (real and simulated)\n"
                          "  handset time [--time \"YYYY-MM-DD HH:MM\"]\n"
                          "                                    set the handset's clock (now without --time)\n"
                          "  handset hotel                     send the hotel code and the card sector\n"
                          "  handset password [HEX4]           send the handset password (none without one)\n"
                          "  handset rooms [--building N]      send the guest-room table of the hotel's rooms\n"
                          "  handset logs                      read the locks' opening logs from the handset\n"
                          "  handset clear-logs                clear the handset's log count\n"
                          "  reader status                     the breakfast reader's ID, clock and record count\n"
                          "  reader set-clock [--time \"YYYY-MM-DD HH:MM\"] | set-id N | set-key [HEX8]\n"
                          "         | set-sectors HOTEL CONSUMPTION | clear\n"
                          "                                    set the reader up, or clear its records\n"
                          "  reader collect                    store the reader's records, then clear the reader\n"
                          "  breakfast list [--from \"YYYY-MM-DD HH:MM\"] [--to \"YYYY-MM-DD HH:MM\"] [--room N]\n"
                          "                                    the stored breakfast records\n");
}

// These commands add no options that stand without a value.
QSet<QString> HandsetCommandFlags()
{
    return {};
}

QSet<QString> HandsetCommandValued()
{
    return {QStringLiteral("time"), QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("room")};
}
