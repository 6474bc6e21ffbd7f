// The simulated handsets and record readers of a program folder: each is a
// file in handsets/ (docs/handsets.md). Plugging one in makes the file,
// unplugging removes it; the program's device watch notices either.

#include "core/ProgramPaths.h"
#include "handsets/HidTransport.h"
#include "handsets/LMA.h"
#include "handsets/SimulatedHandset.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace {

using simhid::DeviceFile;
using simhid::Kind;

// Thrown by every failing step and caught in main. main prints the text, to stdout when code is 0
// and to stderr otherwise, and returns code as the exit status. The default is 1 for runtime
// failures; usage errors use 2.
struct Failure
{
    QString text;
    int code = 1;
};

const char Usage[] = "usage: handset [--home DIR] COMMAND ...\n"
                     "  plug lma|reader NAME [--product TEXT]   plug a simulated handset or reader in\n"
                     "  unplug NAME                              pull it out\n"
                     "  list                                     the plugged-in devices\n"
                     "  show NAME                                clock, settings, tables, log slots, records\n"
                     "  add-log NAME ROOM [--building N] [--floor N] [--records N] [--card HEX8] [--kind N]\n"
                     "          [--time \"yyyy-MM-dd HH:mm\"]       a lock's opening log into the next slot\n"
                     "  reader-add NAME ROOM CARD [--id N] [--time \"yyyy-MM-dd HH:mm:ss\"] [--count N]\n"
                     "                                           records presented at the reader\n"
                     "  fault NAME status HEX [COUNT]            answer the next COUNT commands (1) with HEX\n"
                     "  fault NAME fail-writes|fail-reads|unplug-after N\n"
                     "  fault NAME count N                       the reader reports N records\n"
                     "  fault NAME clear                         no more faults\n";

// Writes UTF-8 to stdout without adding a newline, so each caller ends its own text with one.
void out(const QString &s)
{
    std::fputs(s.toUtf8().constData(), stdout);
}

// Never returns: it throws with exit status 2, and the text is the reason followed by the whole
// usage text.
[[noreturn]] void usage(const QString &why)
{
    throw Failure{why + QStringLiteral("\n") + QString::fromLatin1(Usage), 2};
}

// words holds the positional arguments in order, with the command first. options maps an option
// name, without its dashes, to its value; a repeated option keeps its last value because
// QMap::insert replaces.
struct Cmd
{
    QStringList words;
    QMap<QString, QString> options;
    QString option(const QString &name, const QString &def = {}) const { return options.value(name, def); }
    // An absent option returns def unchecked. Base 0 accepts decimal, "0x" hex and leading-zero
    // octal, so "0x10" gives 16 and "010" gives 8. Anything unparsable or outside low..high is a
    // usage error.
    int intOption(const QString &name, int def, int low, int high) const
    {
        if (!options.contains(name))
            return def;
        bool ok = false;
        const int v = options.value(name).toInt(&ok, 0);
        if (!ok || v < low || v > high)
            usage(QStringLiteral("--%1 must be a number from %2 to %3").arg(name).arg(low).arg(high));
        return v;
    }
};

// The same base-0 parsing and range check as intOption, applied to a positional word.
int number(const QString &text, const QString &what, int low, int high)
{
    bool ok = false;
    const int v = text.toInt(&ok, 0);
    if (!ok || v < low || v > high)
        usage(QStringLiteral("%1 must be a number from %2 to %3").arg(what).arg(low).arg(high));
    return v;
}

QString folder()
{
    return SimulatedHandsetFolder();
}

// Maps a device name to <folder>/NAME.hid, so "desk1" becomes <folder>/desk1.hid. The pattern
// admits no path separator, and the leading-dot check also rules out ".", ".." and hidden files.
QString fileOf(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    if (!plain.match(name).hasMatch() || name.startsWith(QLatin1Char('.')))
        usage(QStringLiteral("a device name is 1 to 64 letters, digits, '.', '_' or '-'"));
    return folder() + QLatin1Char('/') + name + QStringLiteral(".hid");
}

// The error text from open is dropped; any failure to open is reported as the device not being
// plugged in, with exit status 1.
void openDevice(DeviceFile &f, const QString &name)
{
    QString error;
    if (!f.open(&error))
        throw Failure{QStringLiteral("no device \"%1\" is plugged in").arg(name)};
}

// Exactly eight hex digits become four bytes: "1A2B3C4D" gives 0x1A 0x2B 0x3C 0x4D.
QByteArray card4(const QString &hex)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    if (!re.match(hex).hasMatch())
        usage(QStringLiteral("a card number is 8 hex digits"));
    return QByteArray::fromHex(hex.toLatin1());
}

// Without --time this is the current local time. Otherwise the text must match format exactly, and
// the year is held to 2000..2099, the range that show's decoding of 2000 plus a two-digit year can
// represent.
QDateTime timeOption(const Cmd &c, const QString &format)
{
    if (!c.options.contains(QStringLiteral("time")))
        return QDateTime::currentDateTime();
    const QDateTime t = QDateTime::fromString(c.option(QStringLiteral("time")), format);
    if (!t.isValid() || t.date().year() < 2000 || t.date().year() > 2099)
        usage(QStringLiteral("--time must be \"%1\" between 2000 and 2099").arg(format));
    return t;
}

// Needs exactly "plug KIND NAME", and a kind that parses but is Other is refused. An existing file
// is never overwritten. The folder is created on demand, and the default product text follows the
// kind.
int plug(const Cmd &c)
{
    if (c.words.size() != 3)
        usage(QStringLiteral("plug takes a kind and a name"));
    Kind kind;
    if (!DeviceFile::parseKind(c.words[1], &kind) || kind == Kind::Other)
        usage(QStringLiteral("the kind is lma or reader"));
    const QString file = fileOf(c.words[2]);
    if (QFile::exists(file))
        throw Failure{QStringLiteral("\"%1\" is plugged in already").arg(c.words[2])};
    QDir().mkpath(folder());
    const QString product = c.option(QStringLiteral("product"), kind == Kind::Handset ? QStringLiteral("LMA Handset")
                                                                                      : QStringLiteral("ZI168 Reader"));
    QString error;
    if (!DeviceFile::create(file, kind, product, &error))
        throw Failure{error};
    out(QStringLiteral("plugged in %1 (%2) as %3\n").arg(c.words[2], c.words[1], file));
    return 0;
}

// QFile::remove returns false both when the file is absent and when it cannot be removed; both
// cases are reported as not plugged in.
int unplug(const Cmd &c)
{
    if (c.words.size() != 2)
        usage(QStringLiteral("unplug takes a name"));
    if (!QFile::remove(fileOf(c.words[1])))
        throw Failure{QStringLiteral("no device \"%1\" is plugged in").arg(c.words[1])};
    out(QStringLiteral("unplugged %1\n").arg(c.words[1]));
    return 0;
}

// Enumerates through SimulatedHidTransport rather than listing the folder directly. The name is
// the file's base name, and the ids are four zero-padded hex digits, so vendor 0x1A prints as
// "001a".
int list()
{
    const QVector<HidDeviceInfo> devices = SimulatedHidTransport(folder()).enumerate();
    for (const HidDeviceInfo &d : devices)
        out(QStringLiteral("%1  %2:%3  %4\n")
                .arg(QFileInfo(d.path).completeBaseName())
                .arg(d.vendorId, 4, 16, QLatin1Char('0'))
                .arg(d.productId, 4, 16, QLatin1Char('0'))
                .arg(d.product));
    if (devices.isEmpty())
        out(QStringLiteral("no simulated devices in %1\n").arg(folder()));
    return 0;
}

// A 32-byte marker that is all zero reads as valid, all 0xFF as invalid, and anything else as
// damaged. Entries are 8 bytes each from base and are read until the first all-zero or all-0xFF
// entry, or until capacity is reached. Each prints as e[0]-(e[1]*256+e[2]), so bytes 01 01 2D show
// as "1-301".
QString tableText(DeviceFile &f, const QString &title, int base, int marker, int capacity)
{
    const QByteArray m = f.readMemory(marker, 32);
    const QString state = m == QByteArray(32, '\0')         ? QStringLiteral("valid")
                          : m == QByteArray(32, char(0xFF)) ? QStringLiteral("invalid (0xFF)")
                                                            : QStringLiteral("damaged");
    QStringList rooms;
    for (int i = 0; i < capacity; ++i) {
        const QByteArray e = f.readMemory(base + i * 8, 8);
        if (e == QByteArray(8, '\0') || e == QByteArray(8, char(0xFF)))
            break;
        rooms << QStringLiteral("%1-%2").arg(uint8_t(e[0])).arg(uint8_t(e[1]) * 256 + uint8_t(e[2]));
    }
    QString text = QStringLiteral("%1: marker %2, %3 entries\n").arg(title, state).arg(rooms.size());
    if (!rooms.isEmpty())
        text += QStringLiteral("  ") + rooms.join(QLatin1Char(' ')) + QLatin1Char('\n');
    return text;
}

// Prints a header line with the kind and product, then any fault keys. A fault key is shown only
// when it is non-empty and not "0", which is why "fault clear" emptying them hides them all. The
// rest depends on the kind.
int show(const Cmd &c)
{
    if (c.words.size() != 2)
        usage(QStringLiteral("show takes a name"));
    DeviceFile f(fileOf(c.words[1]));
    openDevice(f, c.words[1]);
    QString text =
        QStringLiteral("%1: %2, \"%3\"\n").arg(c.words[1], DeviceFile::kindName(f.kind()), f.value("product"));
    for (const char *key :
         {"force-status", "force-count", "fail-writes", "fail-reads", "unplug-after", "reported-count"})
        if (!f.value(QLatin1String(key)).isEmpty() && f.value(QLatin1String(key)) != QLatin1String("0"))
            text += QStringLiteral("fault %1 = %2\n").arg(QLatin1String(key), f.value(QLatin1String(key)));
    if (f.kind() == Kind::Handset) {
        text += QStringLiteral("clock: %1 (weekday %2)\n")
                    .arg(f.value("clock", QStringLiteral("not set")), f.value("weekday", QStringLiteral("-")));
        text += QStringLiteral("hotel number: %1, sector %2, data-save %3\n")
                    .arg(f.value("hotel"), f.value("sector"), f.value("data-save", QStringLiteral("0")));
        const QByteArray pw = QByteArray::fromHex(f.value("password").toLatin1());
        QString pwText = QStringLiteral("none");
        // The password field is decoded from hex and shown only when it is 32 bytes with 0xAA at
        // byte 8. Its first four bytes are printed in hex without zero padding, so 0x05 prints as
        // "5". A field of any other shape shows "none", and an empty field shows "not set".
        if (pw.size() == 32 && uint8_t(pw[8]) == 0xAA)
            pwText = QStringLiteral("%1%2%3%4")
                         .arg(int(pw[0]), 0, 16)
                         .arg(int(pw[1]), 0, 16)
                         .arg(int(pw[2]), 0, 16)
                         .arg(int(pw[3]), 0, 16)
                         .toUpper();
        else if (f.value("password").isEmpty())
            pwText = QStringLiteral("not set");
        text += QStringLiteral("password: %1\n").arg(pwText);
        text += tableText(f, QStringLiteral("guest-room table"), HandsetMemory::GuestTable, HandsetMemory::GuestMarker,
                          HandsetMemory::MaxGuestRooms);
        text += tableText(f, QStringLiteral("common-door table"), HandsetMemory::CommonTable,
                          HandsetMemory::CommonMarker, HandsetMemory::MaxCommonDoors);
        const int count = f.intValue("log-count");
        text += QStringLiteral("log slots in use: %1\n").arg(count);
        // The loop is capped at MaxLogSlots even if log-count is larger. Slot bytes 16..19 are
        // read as building, a big-endian room and floor, so 01 01 2D 03 shows building 1 room 301
        // floor 3. The record count comes from TLMA::ParseLogSlot.
        for (int i = 0; i < std::min(count, int(HandsetMemory::MaxLogSlots)); ++i) {
            const QByteArray slot =
                f.readMemory(HandsetMemory::LogSlotBase + i * HandsetMemory::LogSlotSize, HandsetMemory::LogSlotSize);
            QList<TRoomRecord> records;
            TLMA::ParseLogSlot(reinterpret_cast<const uint8_t *>(slot.constData()), int(slot.size()), &records);
            text += QStringLiteral("  slot %1: building %2 room %3 floor %4, %5 records\n")
                        .arg(i)
                        .arg(uint8_t(slot[16]))
                        .arg(uint8_t(slot[17]) * 256 + uint8_t(slot[18]))
                        .arg(uint8_t(slot[19]))
                        .arg(records.size());
        }
    } else if (f.kind() == Kind::Reader) {
        text += QStringLiteral("clock: %1\n").arg(f.readerClock().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        text += QStringLiteral("reader ID: %1, card key: %2, hotel sector %3, consumption sector %4\n")
                    .arg(f.value("id"), f.value("key"), f.value("hotel-sector"), f.value("consume-sector"));
        const int count = f.recordCount();
        text += QStringLiteral("records: %1\n").arg(count);
        // Each record is copied to offset 7 of a zeroed 65-byte buffer, so record byte k sits at
        // answer[7+k]. Record bytes 0..5 are BCD year, month, day, hour, minute and second, byte 6
        // is the reader, bytes 7..8 are a big-endian room, and bytes 9..12 are the card, so room
        // bytes 01 2D show 301.
        for (int i = 0; i < count; ++i) {
            const QByteArray r = f.record(i);
            uint8_t answer[65] = {};
            std::copy(r.cbegin(), r.cend(), answer + 7);
            const QDateTime when = QDateTime(
                QDate(2000 + simhid::fromBcd(answer[7]), simhid::fromBcd(answer[8]), simhid::fromBcd(answer[9])),
                QTime(simhid::fromBcd(answer[10]), simhid::fromBcd(answer[11]), simhid::fromBcd(answer[12])));
            text += QStringLiteral("  %1  reader %2  room %3  card %4\n")
                        .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        .arg(answer[13])
                        .arg(answer[14] * 256 + answer[15])
                        .arg(QString::fromLatin1(r.mid(9, 4).toHex().toUpper()));
        }
    }
    out(text);
    return 0;
}

// The next free slot is the current log-count, and a full handset is refused. The floor defaults
// to room/100 mod 256, so room 305 gives floor 3. Record i uses the card with i added to its last
// byte, wrapping mod 256, and a time i*10 minutes after the start: i=2 with the default card gives
// 1A2B3C4F at 20 minutes. The slot is written first, then log-count is raised and the header
// saved.
int addLog(const Cmd &c)
{
    if (c.words.size() != 3)
        usage(QStringLiteral("add-log takes a name and a room"));
    DeviceFile f(fileOf(c.words[1]));
    openDevice(f, c.words[1]);
    if (f.kind() != Kind::Handset)
        throw Failure{QStringLiteral("\"%1\" is not a handset").arg(c.words[1])};
    const int room = number(c.words[2], QStringLiteral("the room"), 0, 65535);
    const int slotIndex = f.intValue("log-count");
    if (slotIndex >= HandsetMemory::MaxLogSlots)
        throw Failure{QStringLiteral("all ten log slots are in use; the program reads them and clears the count")};
    const int building = c.intOption(QStringLiteral("building"), 1, 0, 255);
    const int floor = c.intOption(QStringLiteral("floor"), room / 100 % 256, 0, 255);
    const int count = c.intOption(QStringLiteral("records"), 5, 0, 800);
    const int kind = c.intOption(QStringLiteral("kind"), 3, 0, 15);
    const QByteArray card = card4(c.option(QStringLiteral("card"), QStringLiteral("1A2B3C4D")));
    const QDateTime start = timeOption(c, QStringLiteral("yyyy-MM-dd HH:mm"));
    QVector<simhid::LogRecord> records;
    for (int i = 0; i < count; ++i) {
        QByteArray cardN = card;
        cardN[3] = char(uint8_t(cardN[3]) + i);
        records.append({cardN, kind, start.addSecs(qint64(i) * 600)});
    }
    if (!f.writeMemory(HandsetMemory::LogSlotBase + slotIndex * HandsetMemory::LogSlotSize,
                       simhid::packLogSlot(building, room, floor, records)))
        throw Failure{QStringLiteral("the device file could not be written")};
    f.setIntValue(QStringLiteral("log-count"), slotIndex + 1);
    if (!f.saveHeader())
        throw Failure{QStringLiteral("the device file could not be written")};
    out(QStringLiteral("log slot %1: room %2, %3 records\n").arg(slotIndex).arg(room).arg(count));
    return 0;
}

// The reader id defaults to the file's "id" value, or 1 when that is missing. count runs from 1 to
// ReaderCapacity. The records go one second apart with the same room and card, and the first
// append that fails ends the command with status 1.
int readerAdd(const Cmd &c)
{
    if (c.words.size() != 4)
        usage(QStringLiteral("reader-add takes a name, a room and a card number"));
    DeviceFile f(fileOf(c.words[1]));
    openDevice(f, c.words[1]);
    if (f.kind() != Kind::Reader)
        throw Failure{QStringLiteral("\"%1\" is not a reader").arg(c.words[1])};
    const int room = number(c.words[2], QStringLiteral("the room"), 0, 65535);
    const QByteArray card = card4(c.words[3]);
    const int id = c.intOption(QStringLiteral("id"), f.intValue("id", 1), 0, 255);
    const int count = c.intOption(QStringLiteral("count"), 1, 1, simhid::ReaderCapacity);
    const QDateTime start = timeOption(c, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int i = 0; i < count; ++i)
        if (!f.appendRecord(simhid::packReaderRecord(start.addSecs(i), id, room, card)))
            throw Failure{QStringLiteral("the reader is full or its file could not be written")};
    out(QStringLiteral("%1 now holds %2 records\n").arg(c.words[1]).arg(f.recordCount()));
    return 0;
}

// Each fault edits header values in memory, and the header is saved once after whichever branch
// ran. "clear" empties all six keys. "status" reads plain hex, so "1f" is stored as "0x1f", with a
// count of 1 unless given. The other three counts are stored under the fault's own word, and
// "count" is stored as reported-count. The closing echo repeats the fault words as given.
int fault(const Cmd &c)
{
    if (c.words.size() < 3)
        usage(QStringLiteral("fault takes a name and a fault"));
    DeviceFile f(fileOf(c.words[1]));
    openDevice(f, c.words[1]);
    const QString what = c.words[2];
    if (what == QLatin1String("clear")) {
        for (const char *key :
             {"force-status", "force-count", "fail-writes", "fail-reads", "unplug-after", "reported-count"})
            f.setValue(QLatin1String(key), QString());
    } else if (what == QLatin1String("status")) {
        if (c.words.size() < 4 || c.words.size() > 5)
            usage(QStringLiteral("fault NAME status HEX [COUNT]"));
        bool ok = false;
        const int status = c.words[3].toInt(&ok, 16);
        if (!ok || status < 0 || status > 255)
            usage(QStringLiteral("the status is a hex byte"));
        f.setValue(QStringLiteral("force-status"), QStringLiteral("0x%1").arg(status, 2, 16, QLatin1Char('0')));
        f.setIntValue(QStringLiteral("force-count"),
                      c.words.size() == 5 ? number(c.words[4], QStringLiteral("the count"), 1, 1000000) : 1);
    } else if (what == QLatin1String("fail-writes") || what == QLatin1String("fail-reads") ||
               what == QLatin1String("unplug-after")) {
        if (c.words.size() != 4)
            usage(QStringLiteral("fault NAME %1 N").arg(what));
        f.setIntValue(what, number(c.words[3], QStringLiteral("the count"), 0, 1000000));
    } else if (what == QLatin1String("count")) {
        if (c.words.size() != 4)
            usage(QStringLiteral("fault NAME count N"));
        f.setIntValue(QStringLiteral("reported-count"), number(c.words[3], QStringLiteral("the count"), 0, 65535));
    } else {
        usage(QStringLiteral("unknown fault \"%1\"").arg(what.left(40)));
    }
    if (!f.saveHeader())
        throw Failure{QStringLiteral("the device file could not be written")};
    out(QStringLiteral("%1: %2\n").arg(c.words[1], c.words.mid(2).join(QLatin1Char(' '))));
    return 0;
}

// Words not starting with "--" are positional, including "-5", and options may come before or
// after the command. An option must be in valued and is given as "--name=value" or "--name value".
// A bare "--help" throws with status 0, so the usage text goes to stdout and the exit status is 0.
// A valued option with nothing after it is a usage error.
Cmd parse(const QStringList &args)
{
    static const QSet<QString> valued = {"home", "product", "building", "floor", "records",
                                         "card", "kind",    "time",     "id",    "count"};
    Cmd c;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            c.words << a;
            continue;
        }
        QString name = a.mid(2), value;
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        } else if (name == QLatin1String("help")) {
            throw Failure{QString::fromLatin1(Usage), 0};
        } else if (valued.contains(name) && i + 1 < args.size()) {
            value = args[++i];
        } else {
            usage(QStringLiteral("--%1 needs a value or is not an option").arg(name));
        }
        if (!valued.contains(name))
            usage(QStringLiteral("unknown option --%1").arg(name));
        c.options.insert(name, value);
    }
    return c;
}

}  // namespace

// --home is applied before any command runs. The first positional word picks the command, and a
// missing or unknown command ends in a usage error with its name cut to 40 characters.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        const Cmd c = parse(app.arguments().mid(1));
        if (c.options.contains(QStringLiteral("home")))
            ProgramPaths::setProgramFolder(c.option(QStringLiteral("home")));
        const QString command = c.words.value(0);
        if (command == QLatin1String("plug"))
            return plug(c);
        if (command == QLatin1String("unplug"))
            return unplug(c);
        if (command == QLatin1String("list"))
            return list();
        if (command == QLatin1String("show"))
            return show(c);
        if (command == QLatin1String("add-log"))
            return addLog(c);
        if (command == QLatin1String("reader-add"))
            return readerAdd(c);
        if (command == QLatin1String("fault"))
            return fault(c);
        usage(command.isEmpty() ? QStringLiteral("no command")
                                : QStringLiteral("unknown command \"%1\"").arg(command.left(40)));
    } catch (const Failure &f) {
        // Adds a newline only when the text lacks one, because usage texts already end with one.
        std::fputs(
            (f.text + (f.text.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n"))).toUtf8().constData(),
            f.code == 0 ? stdout : stderr);
        return f.code;
    }
}
