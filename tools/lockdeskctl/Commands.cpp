/*
 * Runs lockdeskctl's commands. runCommand() sets the program folder, the language and the database
 * closing, then hands a family's command to its own module or runs the built-in master-data and
 * card look-up commands here. Each built-in command first checks its options and word count, then
 * has Session open the database and log the operator on with the permissions it needs, and only
 * then reads or writes. Errors travel as exceptions: UsageError for a wrong command line and
 * Refusal for what the data or the permissions forbid, with refuse() turning a TMasterDataResult
 * into text. Session::print writes a text table, or indented JSON with --json.
 */
#include "Commands.h"
#include "FunctionCardCommands.h"
#include "GroupCommands.h"
#include "GuestCommands.h"
#include "HandsetCommands.h"
#include "InstallCardCommands.h"
#include "LockAdminCommands.h"
#include "NetworkCommands.h"
#include "RecordCommands.h"
#include "ReportCommands.h"
#include "StaffCommands.h"
#include "TaskCommands.h"

#include "Output.h"

#include "core/Info_Unit.h"
#include "core/Permissions.h"
#include "core/ProgramPaths.h"
#include "core/xLanguage.h"
#include "database/DbConnection.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "masterdata/Buildings.h"
#include "masterdata/CardLookup.h"
#include "masterdata/DemoHotel.h"
#include "masterdata/RoomCsv.h"
#include "masterdata/RoomTypes.h"
#include "masterdata/Rooms.h"
#include "shell/Logon.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// readPassword uses this variable when no --password-file is given. Being set is enough, even to
// an empty string.
const QString PasswordEnv = QStringLiteral("LOCKDESK_PASSWORD");

// Permissions a command needs: the main window's actions whose permission
// columns govern the same work in the program.
const QString RoomTypeAction = QStringLiteral("A_RoomType");
const QString BuildingAction = QStringLiteral("A_BuildingSet");
const QString RoomAction = QStringLiteral("A_RoomInfo");
const QString IssuedCardsAction = QStringLiteral("A_Search_MC");
const QString SearchRoomAction = QStringLiteral("A_SearchRoom");

// Every command accepts these options besides its own, and allowed() extends a copy of this set.
const QSet<QString> GlobalOptions = {QStringLiteral("home"), QStringLiteral("user"), QStringLiteral("password-file"),
                                     QStringLiteral("json"), QStringLiteral("help")};

QSet<QString> allowed(std::initializer_list<const char *> names)
{
    QSet<QString> s = GlobalOptions;
    for (const char *n : names)
        s.insert(QLatin1String(n));
    return s;
}

// The message names the command by its first two words, as in "--all is not an option of "room
// add"".
void onlyOptions(const Args &a, const QSet<QString> &allowedOptions)
{
    const QStringList extra = a.unexpected(allowedOptions);
    if (!extra.isEmpty())
        throw UsageError{QStringLiteral("%1 is not an option of \"%2\"")
                             .arg(extra.join(QStringLiteral(", ")), a.words().mid(0, 2).join(QLatin1Char(' ')))};
}

void wordCount(const Args &a, int count)
{
    // The count includes the command and sub-command words, so the message subtracts two. For
    // example, "room delete" (count 3) given no room number reports that it takes 1 argument.
    if (a.words().size() != count)
        throw UsageError{QStringLiteral("\"%1\" takes %2 argument(s)")
                             .arg(a.words().mid(0, 2).join(QLatin1Char(' ')))
                             .arg(count - 2)};
}

QString messageText(int position)
{
    // When the language has no text at that position, "message N" is returned, so the reason is
    // never blank.
    const QString t = Language().GetValue(position);
    return t.isEmpty() ? QStringLiteral("message %1").arg(position) : t;
}

[[noreturn]] void refuse(const TMasterDataResult &r)
{
    // A negative message position means there is no language text. The argument, if there is one,
    // is filled into the text, and the detail follows on its own line, or stands alone when there
    // is no text.
    QString t = r.message >= 0 ? messageText(r.message) : QString();
    if (!r.arg.isEmpty())
        t = TxLanguage::FormatMessage(t, r.arg);
    if (!r.detail.isEmpty())
        t += t.isEmpty() ? r.detail : QStringLiteral("\n") + r.detail;
    throw Refusal{t};
}

// ---- the operator ------------------------------------------------------------

QString readLine(std::FILE *f)
{
    // Reads bytes up to a newline or the end of input. The newline is dropped, as is a trailing
    // carriage return, and the bytes are read as UTF-8.
    QByteArray line;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n')
        line.append(char(c));
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Reads the password with the terminal's echo off.
QString promptPassword(const QString &user)
{
    // The prompt goes to standard error, so standard output holds only the command's result.
    std::fprintf(stderr, "Password for %s: ", qPrintable(user));
    std::fflush(stderr);
    termios old{};
    // Echo is switched off only when standard input is a terminal; otherwise the line is read as
    // it comes.
    const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH discards any input typed before the prompt, so earlier keystrokes cannot
        // become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const QString p = readLine(stdin);
    if (tty) {
        // The old terminal settings come back, and a newline is printed because the Enter key was
        // not echoed.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::fprintf(stderr, "\n");
    }
    return p;
}

QString readPassword(const Args &a, const QString &user)
{
    // The order is the file of --password-file, then LOCKDESK_PASSWORD, then the prompt on a
    // terminal, and otherwise one line from standard input. Only the file's first line counts,
    // without its line end.
    if (a.has(QStringLiteral("password-file"))) {
        QFile f(a.value(QStringLiteral("password-file")));
        if (!f.open(QIODevice::ReadOnly))
            throw Refusal{QStringLiteral("The password file %1 cannot be read: %2").arg(f.fileName(), f.errorString())};
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }
    if (qEnvironmentVariableIsSet(qPrintable(PasswordEnv)))
        return qEnvironmentVariable(qPrintable(PasswordEnv));
    if (isatty(STDIN_FILENO))
        return promptPassword(user);
    return readLine(stdin);
}

// Holds one run's arguments and gives the commands their shared steps: opening the database,
// logging the operator on and printing. It keeps a reference to the Args, so it must not outlive
// the object it was made from.
class Session
{
public:
    explicit Session(const Args &a)
        : m_args(a)
        , m_json(a.has(QStringLiteral("json")))
    {}

    bool json() const { return m_json; }
    const Args &args() const { return m_args; }

    // Opens the database of the settings. With `create`, makes it first when
    // this station has none (as the program's start-up does).
    void open(bool create)
    {
        const TClientConfig cfg = ReadClientConfig();
        if (create) {
            // With create, CheckDatabase makes or opens the database. Without it, a missing SQLite
            // file is refused before connecting, with a pointer to create-db.
            if (!CheckDatabase())
                throw Refusal{QStringLiteral("The database could not be created or opened.")};
        } else if (cfg.ConnType == Dialect::SQLite && !QFileInfo::exists(cfg.DbPath)) {
            throw Refusal{
                QStringLiteral("There is no database at %1 (lockdeskctl create-db makes one).").arg(cfg.DbPath)};
        }
        if (!dm().ConnectDatabase(cfg))
            throw Refusal{QStringLiteral("The database cannot be opened: %1").arg(dm().LastError())};
        // An existing database without the operator table is refused here, with the hint to
        // create-db, rather than at the logon.
        if (!create) {
            QString error;
            if (!HasOperatorTable(dm().conn(), &error))
                throw Refusal{error.isEmpty()
                                  ? QStringLiteral("The database has no tables (lockdeskctl create-db makes them).")
                                  : error};
        }
        // When DatabaseCreated is set, the look-up titles are written in the current language
        // before any command reads them.
        if (DatabaseCreated) {
            QString error;
            if (!RefreshLookupTitles(dm().conn(), CurrentLookupTitles(), true, &error))
                throw Refusal{QStringLiteral("The look-up titles could not be written: %1").arg(error)};
        }
    }

    // Logs the operator on and checks the permission of every action.
    void logon(const QStringList &actions)
    {
        // Without --user, the built-in system operator logs on.
        const QString user =
            m_args.has(QStringLiteral("user")) ? m_args.value(QStringLiteral("user")) : Permissions::SystemOperatorID;
        const QString password = readPassword(m_args, user);
        QString error;
        const std::optional<TLogonResult> r = CheckLogon(db(), user, password, &error);
        // An empty error means the user or the password did not match, and it is reported with the
        // language's logon message.
        if (!r)
            throw Refusal{error.isEmpty() ? messageText(LogonMsg::WrongLogon) : error};
        ApplyLogon(*r);
        Permissions::TGroupRow row;
        if (!Permissions::ReadGroupRow(db(), r->GroupID, &row, &error))
            throw Refusal{error.isEmpty() ? QStringLiteral("The permission group %1 of operator %2 does not exist.")
                                                .arg(r->GroupID)
                                                .arg(r->ID)
                                          : error};
        const QHash<QString, bool> enabled = Permissions::InitMenuRules(row, r->GroupID, LockSystemInfo.LockType);
        // Every action must be enabled, and the first one that is not ends the command. An action
        // missing from the rules counts as disabled.
        for (const QString &action : actions) {
            if (enabled.value(action, false))
                continue;
            QString column;
            // The refusal names the permission column, so that an administrator knows which switch
            // to turn on. If no column lists the action, the name stays empty.
            for (const Permissions::TPermissionColumn &c : Permissions::PermissionColumns)
                if (action == QLatin1String(c.Action))
                    column = QLatin1String(c.Column);
            throw Refusal{
                QStringLiteral("Operator %1 has no permission for this: \"%2\" is off in permission group %3.")
                    .arg(r->ID, column)
                    .arg(r->GroupID)};
        }
    }

    QSqlDatabase db() const { return dm().conn(); }
    const Dialect &dialect() const { return dm().dialect(); }
    TRoomSettings settings() const { return TRoomSettings::from(LockSystemInfo); }

    void print(const Table &t) const
    {
        // JSON mode prints the table's JSON form indented; otherwise the text form is printed.
        if (m_json)
            out(QString::fromUtf8(QJsonDocument(t.json()).toJson(QJsonDocument::Indented)));
        else
            out(t.text());
    }
    void print(const QJsonObject &o, const QString &text) const
    {
        if (m_json)
            out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
        else
            out(text);
    }

private:
    const Args &m_args;
    bool m_json;
};

// ---- tables --------------------------------------------------------------------

Table roomTypeTable(const QVector<TRoomTypeRow> &rows)
{
    // Each table function adds the values in the same order as its column headings, which
    // Table::add expects.
    Table t({QStringLiteral("ID"), QStringLiteral("Title"), QStringLiteral("logogram"), QStringLiteral("guest_count"),
             QStringLiteral("Price"), QStringLiteral("Limit"), QStringLiteral("cardqty")});
    for (const TRoomTypeRow &r : rows)
        t.add({r.ID, r.Title, r.logogram, r.guest_count, r.Price, r.Limit, r.cardqty});
    return t;
}

Table buildingTable(const QVector<TBuildingRow> &rows)
{
    Table t({QStringLiteral("building_id"), QStringLiteral("building_name"), QStringLiteral("building_desc")});
    for (const TBuildingRow &r : rows)
        t.add({r.building_id, r.building_name, r.building_desc});
    return t;
}

Table roomTable(const QVector<TRoomRow> &rows)
{
    Table t({QStringLiteral("Room"), QStringLiteral("room_str"), QStringLiteral("Building"), QStringLiteral("Floor"),
             QStringLiteral("District"), QStringLiteral("RoomType"), QStringLiteral("RoomState"),
             QStringLiteral("locktype"), QStringLiteral("ipadder"), QStringLiteral("SubnetMask"),
             QStringLiteral("Gateway"), QStringLiteral("mac"), QStringLiteral("doordelaytime"),
             QStringLiteral("datasavemode"), QStringLiteral("hostilitybrushcard"), QStringLiteral("switchmac"),
             QStringLiteral("Flag")});
    for (const TRoomRow &r : rows)
        t.add({r.Room, r.room_str, r.Building, r.Floor, r.District, r.RoomType, r.RoomState, r.locktype, r.ipadder,
               r.SubnetMask, r.Gateway, r.mac, r.doordelaytime, r.datasavemode, r.hostilitybrushcard, r.switchmac,
               r.Flag});
    return t;
}

Table cardTable(const QVector<TIssuedCard> &rows)
{
    Table t({QStringLiteral("rom"), QStringLiteral("room"), QStringLiteral("room_str"), QStringLiteral("cardtype"),
             QStringLiteral("title"), QStringLiteral("holder"), QStringLiteral("starttime"), QStringLiteral("endtime"),
             QStringLiteral("cardstatus"), QStringLiteral("makeuser"), QStringLiteral("inputtime")});
    for (const TIssuedCard &c : rows)
        t.add({c.rom, c.room, c.room_str, c.cardtype, c.cardTypeTitle, c.holder, c.starttime, c.endtime, c.cardstatus,
               c.makeuser, c.inputtime});
    return t;
}

Table stayTable(const QVector<TOpenStay> &rows)
{
    Table t({QStringLiteral("guestname"), QStringLiteral("guestid"), QStringLiteral("rom"),
             QStringLiteral("guestintime"), QStringLiteral("guestleaveTime"), QStringLiteral("inputuser")});
    for (const TOpenStay &s : rows)
        t.add({s.guestname, s.guestid, s.rom, s.guestintime, s.guestleaveTime, s.inputuser});
    return t;
}

// ---- commands ------------------------------------------------------------------

QString databaseName(const TClientConfig &cfg)
{
    // For SQLite the file path names the database. For a server, the name is the server name and
    // the fixed database name joined by a slash.
    return cfg.ConnType == Dialect::SQLite ? cfg.DbPath
                                           : cfg.ServerName + QLatin1Char('/') + DbConnection::DatabaseName;
}

int createDb(Session &s)
{
    onlyOptions(s.args(), GlobalOptions);
    wordCount(s.args(), 1);
    // open(true) makes the database only when there is none. DatabaseCreated then tells the output
    // which case happened, and both cases exit with 0.
    s.open(true);
    const QString name = databaseName(ReadClientConfig());
    s.print(QJsonObject{{QStringLiteral("created"), DatabaseCreated}, {QStringLiteral("database"), name}},
            (DatabaseCreated ? QStringLiteral("Database created: ") : QStringLiteral("The database exists already: ")) +
                name + QLatin1Char('\n'));
    return 0;
}

int demo(Session &s)
{
    onlyOptions(s.args(), GlobalOptions);
    wordCount(s.args(), 1);
    s.open(true);
    // A database this very call has just made holds nothing but the built-in
    // operator: whoever may create it may fill it. Any other database asks
    // for an operator who may keep all three kinds of master data.
    if (!DatabaseCreated)
        s.logon({RoomTypeAction, BuildingAction, RoomAction});
    const TMasterDataResult r = DemoHotel::Create(s.db(), s.dialect(), s.settings());
    if (!r.ok())
        refuse(r);
    // The printed counts come from DemoHotel's constants, not from reading the database back.
    s.print(QJsonObject{{QStringLiteral("rooms"), DemoHotel::RoomCount},
                        {QStringLiteral("database"), databaseName(ReadClientConfig())}},
            QStringLiteral("The demo hotel has %1 rooms in %2 buildings.\n")
                .arg(DemoHotel::RoomCount)
                .arg(DemoHotel::Buildings));
    return 0;
}

// room types

void applyRoomTypeOptions(const Args &a, TRoomTypeRow &r)
{
    // Only the options given change the row, so "change" keeps every other field as it was read.
    // --code fills logogram.
    if (a.has(QStringLiteral("title")))
        r.Title = a.value(QStringLiteral("title"));
    if (a.has(QStringLiteral("code")))
        r.logogram = a.value(QStringLiteral("code"));
    if (a.has(QStringLiteral("guests")))
        r.guest_count = intOption(a, QStringLiteral("guests"));
    if (a.has(QStringLiteral("price")))
        r.Price = a.value(QStringLiteral("price")).trimmed();
    if (a.has(QStringLiteral("cards")) && a.has(QStringLiteral("no-limit")))
        throw UsageError{QStringLiteral("--cards and --no-limit exclude each other")};
    // --cards sets a card count and turns Limit off. --no-limit only turns Limit on and leaves
    // cardqty as it was.
    if (a.has(QStringLiteral("cards"))) {
        r.cardqty = intOption(a, QStringLiteral("cards"));
        r.Limit = false;
    }
    if (a.has(QStringLiteral("no-limit")))
        r.Limit = true;
}

int roomType(Session &s)
{
    const Args &a = s.args();
    const QString sub = a.word(1);
    const QSet<QString> editOptions = allowed({"title", "code", "guests", "price", "cards", "no-limit"});
    QVector<TRoomTypeRow> rows;
    QString error;
    if (sub == QLatin1String("list")) {
        onlyOptions(a, GlobalOptions);
        wordCount(a, 2);
        s.open(false);
        s.logon({RoomTypeAction});
        if (!ReadRoomTypes(s.db(), s.dialect(), &rows, &error))
            throw Refusal{error};
        s.print(roomTypeTable(rows));
        return 0;
    }
    if (sub == QLatin1String("add") || sub == QLatin1String("change")) {
        onlyOptions(a, editOptions);
        const bool adding = sub == QLatin1String("add");
        // "add" takes no ID (two words), and "change" takes the ID as its third word. The ID is
        // checked before the database opens, so a bad ID is a usage error even without a database.
        wordCount(a, adding ? 2 : 3);
        TRoomTypeRow row;
        if (!adding)
            row.ID = intWord(a.word(2), QStringLiteral("the room type ID"));
        s.open(false);
        s.logon({RoomTypeAction});
        if (!adding) {
            if (!ReadRoomTypes(s.db(), s.dialect(), &rows, &error))
                throw Refusal{error};
            const auto it =
                std::find_if(rows.cbegin(), rows.cend(), [&](const TRoomTypeRow &r) { return r.ID == row.ID; });
            if (it == rows.cend())
                throw Refusal{QStringLiteral("There is no room type %1.").arg(row.ID)};
            // The stored row is the base, and the options given overwrite only their own fields.
            row = *it;
        }
        applyRoomTypeOptions(a, row);
        const TMasterDataResult r = SaveRoomType(s.db(), s.dialect(), row, adding);
        if (!r.ok())
            refuse(r);
        // The ID comes from the save result, which for "add" is the new row's ID. The list is read
        // again and cut down to that row, so the output shows what was stored.
        row.ID = r.id;
        if (!ReadRoomTypes(s.db(), s.dialect(), &rows, &error))
            throw Refusal{error};
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const TRoomTypeRow &x) { return x.ID != row.ID; }),
                   rows.end());
        s.print(roomTypeTable(rows));
        return 0;
    }
    if (sub == QLatin1String("delete")) {
        onlyOptions(a, GlobalOptions);
        wordCount(a, 3);
        const int id = intWord(a.word(2), QStringLiteral("the room type ID"));
        s.open(false);
        s.logon({RoomTypeAction});
        const TMasterDataResult r = DeleteRoomType(s.db(), id);
        if (!r.ok())
            refuse(r);
        s.print(QJsonObject{{QStringLiteral("deleted"), id}}, QStringLiteral("Room type %1 deleted.\n").arg(id));
        return 0;
    }
    throw UsageError{QStringLiteral("roomtype takes list, add, change or delete")};
}

// buildings

int building(Session &s)
{
    const Args &a = s.args();
    const QString sub = a.word(1);
    QVector<TBuildingRow> rows;
    QString error;
    // Reads all buildings again and prints only the one with the given ID, so the output shows the
    // stored values.
    auto printOne = [&](int id) {
        if (!ReadBuildings(s.db(), &rows, &error))
            throw Refusal{error};
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const TBuildingRow &b) { return b.building_id != id; }),
                   rows.end());
        s.print(buildingTable(rows));
    };
    if (sub == QLatin1String("list")) {
        onlyOptions(a, GlobalOptions);
        wordCount(a, 2);
        s.open(false);
        s.logon({BuildingAction});
        if (!ReadBuildings(s.db(), &rows, &error))
            throw Refusal{error};
        s.print(buildingTable(rows));
        return 0;
    }
    if (sub == QLatin1String("add")) {
        onlyOptions(a, allowed({"name", "desc"}));
        wordCount(a, 3);
        s.open(false);
        s.logon({BuildingAction});
        const TMasterDataResult r =
            SaveBuilding(s.db(), a.word(2), a.value(QStringLiteral("name")), a.value(QStringLiteral("desc")), true);
        // A Cancelled result is reported as a failed save, with the note that building_id needs a
        // number.
        if (r.kind == TMasterDataResult::Cancelled)
            throw Refusal{messageText(MasterDataMsg::SaveFailed) +
                          QStringLiteral("\nbuilding_id: a number is required")};
        if (!r.ok())
            refuse(r);
        printOne(r.id);
        return 0;
    }
    if (sub == QLatin1String("change")) {
        onlyOptions(a, allowed({"number", "name", "desc"}));
        wordCount(a, 3);
        const int id = intWord(a.word(2), QStringLiteral("the building number"));
        s.open(false);
        s.logon({BuildingAction});
        if (!ReadBuildings(s.db(), &rows, &error))
            throw Refusal{error};
        const auto it =
            std::find_if(rows.cbegin(), rows.cend(), [&](const TBuildingRow &b) { return b.building_id == id; });
        if (it == rows.cend())
            throw Refusal{QStringLiteral("There is no building %1.").arg(id)};
        // Without --number the building keeps its number. Name and description fall back to the
        // stored values, so only the options given change.
        const QString number =
            a.has(QStringLiteral("number")) ? a.value(QStringLiteral("number")) : QString::number(id);
        const TMasterDataResult r = SaveBuilding(
            s.db(), number, a.has(QStringLiteral("name")) ? a.value(QStringLiteral("name")) : it->building_name,
            a.has(QStringLiteral("desc")) ? a.value(QStringLiteral("desc")) : it->building_desc, false, id);
        if (!r.ok())
            refuse(r);
        printOne(r.id);
        return 0;
    }
    if (sub == QLatin1String("delete")) {
        onlyOptions(a, GlobalOptions);
        wordCount(a, 3);
        const int id = intWord(a.word(2), QStringLiteral("the building number"));
        s.open(false);
        s.logon({BuildingAction});
        const TMasterDataResult r = DeleteBuilding(s.db(), id);
        if (!r.ok())
            refuse(r);
        s.print(QJsonObject{{QStringLiteral("deleted"), id}}, QStringLiteral("Building %1 deleted.\n").arg(id));
        return 0;
    }
    throw UsageError{QStringLiteral("building takes list, add, change or delete")};
}

// rooms

void applyRoomOptions(const Args &a, TRoomRow &r, const TRoomSettings &settings)
{
    // These helpers change a field only when its option was given, and num() throws a usage error
    // for a word that is not a whole number.
    auto num = [&](const char *name, int *target) {
        if (a.has(QLatin1String(name)))
            *target = intOption(a, QLatin1String(name));
    };
    auto text = [&](const char *name, QString *target) {
        if (a.has(QLatin1String(name)))
            *target = a.value(QLatin1String(name));
    };
    if (a.has(QStringLiteral("number"))) {
        // --number goes through the same parsing as the room word, so it refuses the same input.
        const TMasterDataResult n = ParseRoomNumber(a.value(QStringLiteral("number")), &r.Room);
        if (!n.ok())
            refuse(n);
    }
    if (a.has(QStringLiteral("lock-type"))) {
        const int type = intOption(a, QStringLiteral("lock-type"));
        // Only lock types 0, 1 and 2 are taken. ApplyLockType runs only when the type changes, and
        // the explicit options below run after it, so they override anything it set.
        if (type != LockKind::Offline && type != LockKind::Networked && type != LockKind::NetworkedNoIp)
            throw UsageError{QStringLiteral("--lock-type is 0, 1 or 2")};
        if (type != r.locktype)
            ApplyLockType(r, type, settings);
    }
    text("name", &r.room_str);
    num("building", &r.Building);
    num("floor", &r.Floor);
    num("district", &r.District);
    num("type", &r.RoomType);
    num("state", &r.RoomState);
    text("ip", &r.ipadder);
    text("mask", &r.SubnetMask);
    text("gateway", &r.Gateway);
    text("mac", &r.mac);
    num("door-delay", &r.doordelaytime);
    num("save-mode", &r.datasavemode);
    num("invalid-cards", &r.hostilitybrushcard);
    text("switch", &r.switchmac);
}

TRoomRow findRoom(Session &s, int room)
{
    TRoomRow row;
    QString error;
    // An empty error from ReadRoom means the room does not exist.
    if (!ReadRoom(s.db(), room, &row, &error))
        throw Refusal{error.isEmpty() ? QStringLiteral("There is no room %1.").arg(room) : error};
    return row;
}

int importRooms(Session &s)
{
    const Args &a = s.args();
    onlyOptions(a, GlobalOptions);
    wordCount(a, 3);
    // The file is read before the database opens, so an unreadable file fails without a logon.
    QFile f(a.word(2));
    if (!f.open(QIODevice::ReadOnly))
        throw Refusal{QStringLiteral("%1 cannot be read: %2").arg(f.fileName(), f.errorString())};
    const QString text = QString::fromUtf8(f.readAll());
    s.open(false);
    s.logon({RoomAction});
    QVector<TImportLine> rooms;
    QVector<TImportProblem> problems;
    RoomCsv::parse(text, s.settings(), &rooms, &problems);
    // Every bad line is named in one go: those that are no room at all and
    // those that break a rule of the rooms.
    QString error;
    problems += CheckImportRooms(s.db(), rooms, s.settings(), &error);
    // A stable sort orders the problems by line and keeps the parse problems ahead of the rule
    // problems for the same line.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const TImportProblem &a, const TImportProblem &b) { return a.line < b.line; });
    // Rooms are written only when no problem and no error came up. Problems returned by
    // ImportRooms are reported in the same way.
    if (problems.isEmpty() && error.isEmpty())
        problems = ImportRooms(s.db(), s.dialect(), rooms, s.settings(), &error);
    if (!error.isEmpty())
        throw Refusal{messageText(MasterDataMsg::SaveFailed) + QLatin1Char('\n') + error +
                      QStringLiteral("\nNothing was imported.")};
    if (!problems.isEmpty()) {
        QStringList lines;
        // Each problem becomes "FILE:LINE: text", with the line breaks inside the text turned into
        // " - ", so each problem fits on one line.
        for (const TImportProblem &p : problems)
            lines << QStringLiteral("%1:%2: %3")
                         .arg(f.fileName())
                         .arg(p.line)
                         .arg(QString(p.text).replace(QLatin1Char('\n'), QStringLiteral(" - ")));
        lines << QStringLiteral("Nothing was imported.");
        throw Refusal{lines.join(QLatin1Char('\n'))};
    }
    s.print(QJsonObject{{QStringLiteral("imported"), int(rooms.size())}},
            QStringLiteral("%1 rooms imported.\n").arg(rooms.size()));
    return 0;
}

int room(Session &s)
{
    const Args &a = s.args();
    const QString sub = a.word(1);
    const QSet<QString> editOptions =
        allowed({"number", "name", "building", "floor", "district", "type", "state", "lock-type", "ip", "mask",
                 "gateway", "mac", "door-delay", "save-mode", "invalid-cards", "switch"});
    QString error;
    if (sub == QLatin1String("list")) {
        onlyOptions(a, GlobalOptions);
        wordCount(a, 2);
        s.open(false);
        s.logon({RoomAction});
        QVector<TRoomRow> rows;
        if (!ReadRooms(s.db(), &rows, &error))
            throw Refusal{error};
        s.print(roomTable(rows));
        return 0;
    }
    if (sub == QLatin1String("add") || sub == QLatin1String("change")) {
        onlyOptions(a, editOptions);
        // Both add and change take exactly the room word. A room number that ParseRoomNumber
        // refuses is rejected before the database opens.
        wordCount(a, 3);
        const bool adding = sub == QLatin1String("add");
        TRoomRow row;
        int number = 0;
        const TMasterDataResult n = ParseRoomNumber(a.word(2), &number);
        if (!n.ok())
            refuse(n);
        s.open(false);
        s.logon({RoomAction});
        const TRoomSettings settings = s.settings();
        // "add" starts from a default row holding only the number, and "change" starts from the
        // stored room.
        if (adding)
            row.Room = number;
        else
            row = findRoom(s, number);
        applyRoomOptions(a, row, settings);
        const TMasterDataResult r = SaveRoom(s.db(), s.dialect(), row, settings, adding);
        if (!r.ok())
            refuse(r);
        // After the save the room is read back by its number, which is the new number when
        // --number was given.
        s.print(roomTable({findRoom(s, row.Room)}));
        return 0;
    }
    if (sub == QLatin1String("delete")) {
        onlyOptions(a, GlobalOptions);
        wordCount(a, 3);
        const int number = intWord(a.word(2), QStringLiteral("the room number"));
        s.open(false);
        s.logon({RoomAction});
        // The room is found by its number and deleted by its row ID, so a missing room is refused
        // before any delete.
        const TMasterDataResult r = DeleteRoom(s.db(), findRoom(s, number).ID);
        if (!r.ok())
            refuse(r);
        s.print(QJsonObject{{QStringLiteral("deleted"), number}}, QStringLiteral("Room %1 deleted.\n").arg(number));
        return 0;
    }
    if (sub == QLatin1String("auto")) {
        onlyOptions(a, allowed({"count"}));
        wordCount(a, 2);
        // --count defaults to 1, and zero or less is a usage error.
        const int count = a.has(QStringLiteral("count")) ? intOption(a, QStringLiteral("count")) : 1;
        if (count < 1)
            throw UsageError{QStringLiteral("--count must be at least 1")};
        s.open(false);
        s.logon({RoomAction});
        QSqlDatabase db = s.db();
        // Several rooms land together or not at all.
        if (!db.transaction())
            throw Refusal{MasterData::sqlErrorText(db.lastError())};
        QVector<TRoomRow> added;
        for (int i = 0; i < count; ++i) {
            TRoomRow next;
            // Every round runs on the same connection inside the transaction. With --count 3, a
            // failure in the third round also rolls back the first two rooms.
            const TMasterDataResult r = AutoNumberRoom(db, s.dialect(), s.settings(), &next);
            if (!r.ok()) {
                db.rollback();
                refuse(r);
            }
            added.append(next);
        }
        // A failed commit is rolled back too, and reported with the auto-number message and the
        // SQL error.
        if (!db.commit()) {
            const QString why = MasterData::sqlErrorText(db.lastError());
            db.rollback();
            throw Refusal{messageText(MasterDataMsg::AutoNumberFailed) + QLatin1Char('\n') + why};
        }
        s.print(roomTable(added));
        return 0;
    }
    if (sub == QLatin1String("import"))
        return importRooms(s);
    if (sub == QLatin1String("show")) {
        onlyOptions(a, GlobalOptions);
        wordCount(a, 3);
        const int number = intWord(a.word(2), QStringLiteral("the room number"));
        s.open(false);
        s.logon({SearchRoomAction});
        const TRoomRow row = findRoom(s, number);
        QVector<TOpenStay> stays;
        QVector<TIssuedCard> cards;
        // Both look-ups share the error, and a failure of the first one skips the second.
        if (!CardLookup::OpenStays(s.db(), number, &stays, &error) ||
            !CardLookup::CardsOfRoom(s.db(), number, &cards, &error))
            throw Refusal{error};
        const Table roomT = roomTable({row});
        const Table stayT = stayTable(stays);
        const Table cardT = cardTable(cards);
        // findRoom either returned the room or threw, so roomT holds exactly one row and first()
        // is that room.
        QJsonObject o{{QStringLiteral("room"), roomT.json().first()},
                      {QStringLiteral("stays"), stayT.json()},
                      {QStringLiteral("cards"), cardT.json()}};
        s.print(o, roomT.text() + QStringLiteral("\nStays (%1)\n").arg(stays.size()) + stayT.text() +
                       QStringLiteral("\nCards in force (%1)\n").arg(cards.size()) + cardT.text());
        return 0;
    }
    throw UsageError{QStringLiteral("room takes list, add, change, delete, auto, import or show")};
}

int cards(Session &s)
{
    const Args &a = s.args();
    onlyOptions(a, allowed({"all"}));
    wordCount(a, 1);
    s.open(false);
    s.logon({IssuedCardsAction});
    QVector<TIssuedCard> rows;
    QString error;
    // With --all, every record is listed, not only the cards in force.
    if (!CardLookup::IssuedCards(s.db(), a.has(QStringLiteral("all")), &rows, &error))
        throw Refusal{error};
    s.print(cardTable(rows));
    return 0;
}

int card(Session &s)
{
    const Args &a = s.args();
    onlyOptions(a, GlobalOptions);
    wordCount(a, 2);
    s.open(false);
    s.logon({IssuedCardsAction});
    QVector<TIssuedCard> rows;
    QString error;
    if (!CardLookup::CardsBySerial(s.db(), a.word(1), &rows, &error))
        throw Refusal{error};
    // No record at all is a refusal (exit code 1), not an empty table. The serial in the message
    // is cut to 40 characters.
    if (rows.isEmpty())
        throw Refusal{QStringLiteral("No card with the serial %1 was ever issued.").arg(a.word(1).left(40))};
    s.print(cardTable(rows));
    return 0;
}

}  // namespace

QString usageText()
{
    // The families' usage lines follow the built-in ones in this fixed order.
    return QStringLiteral(
               "Usage: lockdeskctl [--home DIR] [--user ID] [--password-file FILE] [--json] COMMAND ...\n"
               "\n"
               "Commands:\n"
               "  create-db                         create the hotel database when there is none\n"
               "  demo                              fill a database without rooms with the demo hotel\n"
               "  roomtype list\n"
               "  roomtype add --code C [--title T] [--guests N] [--price P] [--cards N | --no-limit]\n"
               "  roomtype change ID [same options]\n"
               "  roomtype delete ID\n"
               "  building list\n"
               "  building add NUMBER --name NAME [--desc TEXT]\n"
               "  building change NUMBER [--number NEW] [--name NAME] [--desc TEXT]\n"
               "  building delete NUMBER\n"
               "  room list\n"
               "  room add ROOM [--name S] [--building N] [--floor N] [--district N] [--type N] [--state N]\n"
               "                [--lock-type 0|1|2] [--ip A] [--mask A] [--gateway A] [--mac CODE]\n"
               "                [--door-delay S] [--save-mode N] [--invalid-cards N] [--switch CODE]\n"
               "  room change ROOM [--number NEW] [same options]\n"
               "  room delete ROOM\n"
               "  room auto [--count N]             append rooms numbered on from the last one\n"
               "  room import FILE.csv              all rooms of the file or none; the first line names the\n"
               "                                    columns: room, name, building, floor, district, type,\n"
               "                                    roomstate, locktype, ip, mask, gateway, mac, doordelaytime,\n"
               "                                    datasavemode, hostilitybrushcard, switchmac\n"
               "  room show ROOM                    the room, its open stays and its cards in force\n"
               "  cards [--all]                     issued cards in force (--all: every record)\n"
               "  card SERIAL                       every record of one card serial\n") +
           GuestCommandsUsage() + GroupCommandsUsage() + FunctionCardCommandsUsage() + HandsetCommandsUsage() +
           NetworkCommandsUsage() + LockAdminCommandsUsage() + RecordCommandsUsage() + InstallCardCommandsUsage() +
           TaskCommandsUsage() + ReportCommandsUsage() + StaffCommandsUsage() +
           QStringLiteral("\n"
                          "The operator (default SYSTEM) logs on with the password of --password-file, of the\n"
                          "environment variable LOCKDESK_PASSWORD, or typed at the prompt; the operator's\n"
                          "permission group applies as in the program. --home (or LOCKDESK_HOME) names the\n"
                          "program folder. Exit codes: 0 done, 1 refused (the reason on standard error), 2 usage.");
}

int runCommand(const Args &args)
{
    // The program folder is set, and made absolute, before the system info and the language are
    // read.
    if (args.has(QStringLiteral("home"))) {
        const QString home = args.value(QStringLiteral("home"));
        if (!QFileInfo(home).isDir())
            throw Refusal{QStringLiteral("The program folder %1 does not exist.").arg(home)};
        ProgramPaths::setProgramFolder(QFileInfo(home).absoluteFilePath());
    }
    LockSystemInfo = ReadSystemInfo();
    Language().Reset();
    // Messages follow the language of the station's system info.
    Language().SetLanguageID(LockSystemInfo.LanguageID);

    // The data module closes its connections again when the process ends;
    // QtSql's list of connections must outlive it, so it is made first.
    QSqlDatabase::connectionNames();
    // The database is closed whenever runCommand leaves, whether by a return or by an exception.
    struct CloseAtEnd
    {
        ~CloseAtEnd() { dm().CloseDatabase(); }
    } closeAtEnd;
    Session s(args);
    // Card commands of check-in, check-out and the card window reach the
    // networked locks through the device command thread, as in the program.
    const std::shared_ptr<void> cardCommandThread = StartCardCommandThread();
    // Each family is asked in turn whether the words are its command, and the first match runs it.
    // The callback gives it the same steps as the built-in commands: open the existing database
    // and log on with the actions the family names. cardCommandThread is declared after
    // closeAtEnd, so it is released first when the function ends.
    if (IsReportCommand(args))
        return RunReportCommand(args, [&s](const QStringList &actions) {
            s.open(false);
            s.logon(actions);
        });
    if (IsTaskCommand(args))
        return RunTaskCommand(args, [&s](const QStringList &actions) {
            s.open(false);
            s.logon(actions);
        });
    if (IsInstallCardCommand(args))
        return RunInstallCardCommand(args, [&s](const QStringList &actions) {
            s.open(false);
            s.logon(actions);
        });
    if (IsRecordCommand(args))
        return RunRecordCommand(args, [&s](const QStringList &actions) {
            s.open(false);
            s.logon(actions);
        });
    if (IsLockAdminCommand(args))
        return RunLockAdminCommand(args, [&s](const QStringList &actions) {
            s.open(false);
            s.logon(actions);
        });
    if (IsNetworkCommand(args))
        return RunNetworkCommand(args, [&s](const QStringList &actions) {
            s.open(false);
            s.logon(actions);
        });
    if (IsGroupCommand(args))
        return RunGroupCommand(args, [&s](const QStringList &actions) {
            s.open(false);
            s.logon(actions);
        });
    if (IsGuestCommand(args))
        return RunGuestCommand(args, [&s](const QStringList &actions) {
            s.open(false);
            s.logon(actions);
        });
    if (IsFunctionCardCommand(args))
        return RunFunctionCardCommand(args, [&s](const QStringList &actions) {
            s.open(false);
            s.logon(actions);
        });
    if (IsHandsetCommand(args))
        return RunHandsetCommand(args, [&s](const QStringList &actions) {
            s.open(false);
            s.logon(actions);
        });
    if (IsStaffCommand(args))
        return RunStaffCommand(args, [&s](const QStringList &actions) {
            s.open(false);
            s.logon(actions);
        });
    // The built-in commands are tried by their first word only when no family has claimed the
    // words.
    const QString command = args.word(0);
    if (command == QLatin1String("create-db"))
        return createDb(s);
    if (command == QLatin1String("demo"))
        return demo(s);
    if (command == QLatin1String("roomtype"))
        return roomType(s);
    if (command == QLatin1String("building"))
        return building(s);
    if (command == QLatin1String("room"))
        return room(s);
    if (command == QLatin1String("cards"))
        return cards(s);
    if (command == QLatin1String("card"))
        return card(s);
    // The unknown command is quoted cut to 40 characters.
    throw UsageError{QStringLiteral("unknown command \"%1\"").arg(command.left(40))};
}
