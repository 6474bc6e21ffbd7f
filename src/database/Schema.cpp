/*
 * Keeps every table of the hotel database in one engine-neutral notation and turns it into CREATE
 * statements for SQLite or PostgreSQL. makeTables builds the list once behind tables(). columnSql
 * reads each definition's leading type and its identity, primary key, not null, null and default
 * words, then writes the column in the engine's words. createStatements walks the tables in order
 * and adds each table's unique index and foreign keys: inline on SQLite, and as ALTER TABLE once
 * roomtype exists on PostgreSQL. It ends with the look-up indexes, which share their lock card
 * expression with lockCardNumberOf so that queries and indexes spell it alike.
 */
#include "database/Schema.h"

#include "core/PasswordHash.h"

#include <QHash>
#include <QRegularExpression>

namespace Schema {

namespace {

// Keep the operator password column in step with the hash it stores.
static_assert(OperatorPassWidth >= PasswordHash::PasswordHashMaxLength, "operator.pass cannot hold a hash");

// Every permission column of groups gets this definition; columnSql turns it into a boolean NOT
// NULL column whose default is the dialect's false literal.
const char *const BitNN = "bit not null default 0";

// Each Column keeps raw char pointers, so every definition here must be a string literal or
// outlive the program, as passDef does below.
QVector<Table> makeTables()
{
    QVector<Table> t;
    // The double space in "int  PRIMARY KEY" is harmless: columnSql collapses whitespace before
    // matching, giving "building_id integer NOT NULL PRIMARY KEY" on PostgreSQL.
    t.append({"building",
              {{"building_id", "int  PRIMARY KEY"},
               {"building_name", "varchar(100) null"},
               {"building_desc", "varchar(100) null"}},
              "buildingindex",
              "building_id"});
    // The unique index on c_title makes a second card type with the same title fail to insert.
    t.append(
        {"cardtype", {{"ID", "int PRIMARY KEY"}, {"c_title", "varchar(100) Not null"}}, "cardtypeindex", "c_title"});
    t.append({"commondoor",
              {{"ID", "int identity PRIMARY KEY"},
               {"cd_title", "varchar(30) null"},
               {"cd_describe", "varchar(50) null"},
               {"enabled", "bit not null default 0"},
               {"cd_note", "varchar(50) null"},
               {"ipaddress", "varchar(20) null"},
               {"SubnetMask", "varchar(20) null"},
               {"Gateway", "varchar(20) null"},
               {"port", "int null default 2008"},
               {"mac", "varchar(20) null"},
               {"doordelaytime", "int null"},
               {"datasavemode", "tinyint null"},
               {"hostilitybrushcard", "int null"},
               {"locktype", "int null default 0"},
               {"Longopendoor", "int null default 0"},
               {"Flag", "int null default 0"}}});
    // The unique index here repeats the identity key ID, which is already unique.
    t.append({"group_checkin_rec",
              {{"ID", "int identity PRIMARY KEY"},
               {"rec_id", "int not null"},
               {"group_id", "int not null default 0"},
               {"room", "int not null"},
               {"in_num", "int null"},
               {"deposit", "money null"},
               {"room_rate", "money null"},
               {"other_fee", "money null"},
               {"in_time", "datetime null"},
               {"out_time", "datetime null"},
               {"contact", "varchar(50) null"},
               {"address", "varchar(255) null"},
               {"fax", "varchar(50) null"},
               {"post_code", "varchar(20) null"},
               {"add_dt", "datetime null"},
               {"add_user", "varchar(50) null"},
               {"booking", "int not null default 0"},
               {"enoverride", "tinyint not null default 0"},
               {"leavetime", "datetime null"}},
              "group_checkin_index",
              "ID"});
    t.append({"group_info",
              {{"group_id", "int identity PRIMARY KEY"},
               {"group_name", "varchar(255) null"},
               {"country", "varchar(50) null"},
               {"phone", "varchar(50) null"},
               {"contact", "varchar(50) null"},
               {"address", "varchar(255) null"},
               {"fax", "varchar(50) null"},
               {"post_code", "varchar(20) null"},
               {"add_dt", "datetime null"},
               {"add_user", "varchar(50) null"}},
              "group_info_index",
              "group_id"});
    t.append({"Packet_Rooms",
              {{"ID", "int identity PRIMARY KEY"},
               {"packet_info_id", "int not null default 0"},
               {"room", "int not null"},
               {"remarks", "varchar(255) null"}},
              "Packet_Rooms_index",
              "ID"});
    t.append({"Packet_Info",
              {{"packet_info_id", "int identity PRIMARY KEY"},
               {"packet_id", "int not null default 0"},
               {"packet_name", "varchar(255) null"},
               {"remarks", "varchar(255) null"}},
              "packet_info_index",
              "packet_info_id"});
    // Built apart from the list so that the permission columns can be appended after its three
    // fixed columns before the table is added.
    Table groups{
        "groups",
        {{"ID", "int identity PRIMARY KEY"}, {"groupname", "varchar(20) Not null"}, {"explain", "varchar(200) null"}}};
    // Each name becomes one bit column with default false, in this order after explain; a new
    // permission goes at the end of this list.
    for (const char *perm : {"systeminfo",        "SysPasCard",
                             "DataConn",          "DataBaseBack",
                             "DataBaseResume",    "roomtype",
                             "BuildingInfo",      "roominfo",
                             "CommondoorSetting", "DefaultCommonDoors",
                             "GroupInfo",         "DeviceInit",
                             "operatormanage",    "Groups",
                             "Department",        "Staffer",
                             "timecard",          "ClientCard",
                             "checkoutcard",      "datacard",
                             "overridecard",      "ReadControlData",
                             "Waitmakecard",      "SearchGuest",
                             "SearchRoom",        "OpenDoorRecord",
                             "checkin",           "Groupcheckin",
                             "ModifyGuestCard",   "checkout",
                             "VerifyCard",        "Search_MC",
                             "mastercard",        "districtcard",
                             "buildingcard",      "floorcard",
                             "longopencard",      "ModifyCard",
                             "StatisticsCenter",  "NetworkLockParameterset",
                             "emergentcard",      "PacketSetting",
                             "PacketCard",        "DataExport",
                             "FailSafeCard",      "Zi168"})
        groups.columns.append(Column{perm, BitNN});
    t.append(groups);
    t.append({"guestinrecord",
              {{"ID", "int identity PRIMARY KEY"},
               {"guestname", "varchar(20) null default 'empty'"},
               {"guestid", "varchar(20) null default 'empty'"},
               {"room", "int not null"},
               {"rom", "varchar(8) not null"},
               {"guestintime", "datetime not null"},
               {"guestleaveTime", "datetime not null"},
               {"leavetime", "datetime null"},
               {"enoverride", "tinyint not null default 0"},
               {"inputuser", "varchar(20) null"},
               {"inputtime", "datetime not null"},
               {"group_id", "int not null default 0"},
               {"guest_sn", "int null default 1"},
               {"door_id", "varchar(20) null"},
               {"room_str", "varchar(20) null"}}});
    // keyid has no primary key and no null word, so columnSql writes no nullability clause and the
    // engine's default applies.
    t.append({"keykindtable", {{"keyid", "tinyint"}, {"keykind", "varchar(50) Not null"}}});
    // The extra look-up indexes further down serve this table most; their column lists must name
    // columns that exist here.
    t.append({"makecardrecord",
              {{"ID", "int identity PRIMARY KEY"},
               {"room", "int null"},
               {"rom", "varchar(20) not null"},
               {"building", "int null"},
               {"floor", "int null"},
               {"district", "int null"},
               {"cardtype", "int not null"},
               {"makeuser", "varchar(20) not null default 'empty'"},
               {"starttime", "datetime null"},
               {"endtime", "datetime null"},
               {"enoverride", "tinyint not null default 0"},
               {"holder", "varchar(20) null default 'empty'"},
               {"explain", "varchar(50) null"},
               {"inputtime", "datetime not null"},
               {"cardstatus", "tinyint not null default 0"},
               {"door_id", "varchar(20) null"},
               {"room_str", "varchar(20) null"},
               {"guestcourse", "varchar(40) null"},
               {"timebegintable", "datetime null"},
               {"timeendtable", "datetime null"},
               {"CommonDoors", "varchar(20) null"},
               {"GuestCode", "varchar(20) null"},
               {"Deadboltoverride", "bit null"},
               {"override", "bit null"},
               {"Passagemode", "bit null"},
               {"Picture", "GENERAL null"}}});
    t.append({"waitmakecard",
              {{"ID", "int identity PRIMARY KEY"},
               {"room", "int null"},
               {"rom", "varchar(20) not null"},
               {"cardtype", "int not null"},
               {"starttime", "datetime null"},
               {"endtime", "datetime null"},
               {"cardstatus", "tinyint not null default 0"},
               {"Deadboltoverride", "bit null"},
               {"ipaddress", "varchar(20) null"},
               {"mac", "varchar(20) null"}}});
    t.append({"opendoorrecord",
              {{"ID", "int identity PRIMARY KEY"},
               {"room", "int not null"},
               {"rom", "varchar(8) null"},
               {"cardtype", "int not null"},
               {"opentime", "datetime not null"},
               {"door_id", "varchar(20) null"},
               {"room_str", "varchar(20) null"}}});
    t.append({"Zi168record",
              {{"ID", "int identity PRIMARY KEY"},
               {"room", "int not null"},
               {"rom", "varchar(8) null"},
               {"Zi168ID", "int null"},
               {"BrushCardDate", "datetime not null"}}});
    // Static because the Column below keeps only constData(): a local QByteArray would leave the
    // operator table pointing at freed memory once makeTables returns. With a width of 128 this
    // reads "varchar(128) Not null".
    static const QByteArray passDef = QByteArray("varchar(") + QByteArray::number(OperatorPassWidth) + ") Not null";
    t.append({"operator",
              {{"ID", "varchar(20) PRIMARY KEY"},
               {"pass", passDef.constData()},
               {"branch", "int null"},
               {"staffer", "varchar(20)"},
               {"groupid", "int not null"},
               {"thetime", "datetime"},
               {"MustHaveCard", "bit default 0"},
               {"photo", "GENERAL null"}}});
    // The unique index names "Room" while the column is "room"; both engines match unquoted
    // identifiers without regard to case, so two rows with one room number are refused.
    t.append({"roominfo",
              {{"ID", "int identity PRIMARY KEY"},
               {"room", "int not null default 1"},
               {"building", "int null default 1"},
               {"floor", "int null default 1"},
               {"district", "int default 1"},
               {"roomtype", "int null default 1"},
               {"roomstate", "tinyint null default 0"},
               {"common_door", "int null default 1"},
               {"guest_sn", "int null default 1"},
               {"guest_count", "int null default 1"},
               {"room_id", "int null"},
               {"door_id", "varchar(20) null"},
               {"room_str", "varchar(20) null"},
               {"ipadder", "varchar(20) null"},
               {"SubnetMask", "varchar(20) null"},
               {"Gateway", "varchar(20) null"},
               {"port", "int null default 2008"},
               {"mac", "varchar(20) null"},
               {"doordelaytime", "int null"},
               {"datasavemode", "tinyint null"},
               {"hostilitybrushcard", "int null"},
               {"locktype", "int null default 0"},
               {"Longopendoor", "int null default 0"},
               {"Flag", "int null default 0"},
               {"switchmac", "varchar(20) null"}},
              "roomInfoindex",
              "Room"});
    t.append({"brushcardlog",
              {{"ID", "int identity PRIMARY KEY"},
               {"brushcardtime", "datetime null"},
               {"Room", "int null"},
               {"cardno", "varchar(40) null"},
               {"mac", "varchar(20) null"},
               {"dooradder", "int null"},
               {"eventtype", "varchar(100) null"},
               {"cardtype", "varchar(20) null"},
               {"holder", "varchar(80) null"}}});
    // These three lookup tables have plain tinyint keys with no identity, so every insert must
    // supply its ID.
    t.append({"roomstatetype", {{"ID", "tinyint PRIMARY KEY"}, {"state_title", "varchar(20) null"}}});
    t.append({"locktype", {{"ID", "tinyint PRIMARY KEY"}, {"Type_title", "varchar(20) null"}}});
    t.append({"DataSaveMode", {{"ID", "tinyint PRIMARY KEY"}, {"Mode_title", "varchar(100) null"}}});
    // Limit is quoted through identifier(); the bit default 1 becomes the dialect's true literal.
    t.append({"roomtype",
              {{"ID", "int identity PRIMARY KEY"},
               {"title", "varchar(30) null"},
               {"guest_count", "int null"},
               {"price", "money null"},
               {"Limit", "bit default 1"},
               {"cardqty", "int default 1"},
               {"logogram", "varchar(30) null"}}});
    t.append({"dept", {{"ID", "int identity PRIMARY KEY"}, {"description", "varchar(50) null"}}});
    t.append({"staffer",
              {{"ID", "int identity PRIMARY KEY"},
               {"staffername", "varchar(50) null"},
               {"sex", "tinyint null"},
               {"InputDateTime", "datetime null"},
               {"deptid", "int null"},
               {"duty", "varchar(18) null"},
               {"papernumber", "varchar(36) null"},
               {"phone", "varchar(18) null"},
               {"address", "varchar(100) null"},
               {"cardnumber", "varchar(24) null"},
               {"email", "varchar(50) null"},
               {"remark", "varchar(200) null"},
               {"photo", "GENERAL null"}}});
    t.append({"stafferroom",
              {{"ID", "int identity PRIMARY KEY"},
               {"stafferid", "int null"},
               {"staffername", "varchar(50) null"},
               {"cardnumber", "varchar(24) null"},
               {"begdatetime", "datetime"},
               {"enddatetime", "datetime"},
               {"ReverseLock", "bit"},
               {"room", "int null"}}});
    t.append(
        {"OperatorRoomLimit",
         {{"ID", "int identity PRIMARY KEY"}, {"GroupID", "int null"}, {"Limit", "bit null"}, {"room", "int null"}}});
    t.append({"NetworkSwitchOperator",
              {{"ID", "int identity PRIMARY KEY"},
               {"Room", "int null"},
               {"Rom", "varchar(20) null"},
               {"OperatorTime", "DateTime null"},
               {"Holder", "varchar(80) null"},
               {"OperatorMode", "varchar(80) null"}}});
    return t;
}

// Look-up indexes the board, the card records and the queries lean on. They
// change no column; the names say which table they serve.
struct ExtraIndex
{
    // name is what the index-adding step in dm_unit compares, in lower case, with the engine's
    // list of existing indexes; columns may hold %lockcard%, replaced per engine.
    const char *name;
    const char *table;
    const char *columns;
};
// "%lockcard%" stands for the lock card number of a rom, the last six hex
// digits of its serial, in the engine's words (Dialect::lastCharacters):
// a look-up must spell the expression exactly so for the index to serve it.
const ExtraIndex ExtraIndexes[] = {
    {"ix_makecardrecord_rom", "makecardrecord", "rom"},
    {"ix_makecardrecord_room_status", "makecardrecord", "room, cardstatus"},
    {"ix_makecardrecord_inputtime", "makecardrecord", "inputtime"},
    // The in-force cards of one type (scope cards for a lock, holder look-ups).
    {"ix_makecardrecord_status_type_rom", "makecardrecord", "cardstatus, cardtype, rom"},
    // A lock or a switch reports only the lock card number of a card.
    {"ix_makecardrecord_lockcard", "makecardrecord", "%lockcard%, cardstatus"},
    // The board counts the guest cards in force per room.
    {"ix_makecardrecord_status_type_room", "makecardrecord", "cardstatus, cardtype, room"},
    {"ix_guestinrecord_room_enoverride", "guestinrecord", "room, enoverride"},
    // The board reads the open stays, a few among years of closed ones.
    {"ix_guestinrecord_enoverride_room", "guestinrecord", "enoverride, room"},
    // The guest search and the occupancy over a period read by date.
    {"ix_guestinrecord_guestintime", "guestinrecord", "guestintime"},
    {"ix_makecardrecord_type_starttime", "makecardrecord", "cardtype, starttime"},
    // The cards in force of some types that end by a day (the renewal's
    // accept list), and the backup cards in force issued since a lost card.
    {"ix_makecardrecord_status_type_end", "makecardrecord", "cardstatus, cardtype, endtime"},
    {"ix_makecardrecord_status_type_start", "makecardrecord", "cardstatus, cardtype, starttime"},
    {"ix_guestinrecord_rom", "guestinrecord", "rom"},
    {"ix_brushcardlog_time", "brushcardlog", "brushcardtime"},
    // A collected record is stored once: the look-up of the same time and lock.
    {"ix_brushcardlog_time_mac", "brushcardlog", "brushcardtime, mac"},
    {"ix_opendoorrecord_opentime", "opendoorrecord", "opentime"},
    {"ix_waitmakecard_room", "waitmakecard", "room"},
};

// Only "Limit" is treated as reserved, in any letter case; every other column name is written as
// given.
bool isKeyword(const QString &name)
{
    return name.compare(QLatin1String("Limit"), Qt::CaseInsensitive) == 0;
}

QString identifier(const Dialect &d, const QString &name)
{
    return isKeyword(name) ? d.quoteIdentifier(name) : name;
}

}  // namespace

// Built on the first call and kept for the life of the process, so the returned reference and
// every pointer in it stay valid; C++ makes that first initialisation thread-safe.
const QVector<Table> &tables()
{
    static const QVector<Table> t = makeTables();
    return t;
}

const QVector<ForeignKey> &foreignKeysOf(const QString &table)
{
    // Keys are the table names exactly as written in makeTables; the look-up is case-sensitive, so
    // "Operator" finds nothing.
    static const QHash<QString, QVector<ForeignKey>> fks = {
        {QStringLiteral("operator"), {{"PK_operator_groups", "groupid", "groups", "ID"}}},
        {QStringLiteral("roominfo"),
         {{"PK_roominfo_roomstatetype", "roomstate", "roomstatetype", "ID"},
          {"PK_roominfo_roomtype", "roomtype", "roomtype", "ID"},
          {"PK_roominfo_building", "building", "building", "building_id"}}},
        {QStringLiteral("makecardrecord"), {{"PK_makecardrecord_cardtype", "cardtype", "cardtype", "ID"}}},
    };
    // A static empty vector, because a reference to a local would dangle once the function
    // returns.
    static const QVector<ForeignKey> none;
    const auto it = fks.constFind(table);
    return it == fks.constEnd() ? none : *it;
}

// Example on PostgreSQL: ("port", "int null default 2008") gives "port integer NULL DEFAULT 2008";
// on SQLite, "port INTEGER NULL DEFAULT 2008".
QString columnSql(const Dialect &d, const QString &name, const QString &definition, bool inlinePrimaryKey)
{
    // Any engine other than PostgreSQL gets the SQLite spelling.
    const bool pg = d.engine() == Dialect::PostgreSQL;
    // Matching works on the lowered copy, while the default value is cut from def so that quoted
    // defaults such as 'empty' keep their case.
    const QString def = definition.simplified();
    const QString lower = def.toLower();
    static const QRegularExpression typeRe(
        QStringLiteral("^(int|tinyint|bit|money|datetime|general|image|varchar\\((\\d+)\\))"));
    // Anchored at the start: the type must be the first word, and varchar's width is captured as
    // group 2.
    const QRegularExpressionMatch m = typeRe.match(lower);
    // Every definition must begin with one of the listed types; this check runs only in debug
    // builds.
    Q_ASSERT(m.hasMatch());
    const QString type = m.captured(1);
    // Found anywhere in the definition; an identity column ignores every other word, including
    // null and default.
    const bool identity = lower.contains(QLatin1String("identity"));
    const bool primaryKey = lower.contains(QLatin1String("primary key"));
    const bool notNull = lower.contains(QLatin1String("not null"));

    QString sql = identifier(d, name) + QLatin1Char(' ');
    // SQLite accepts AUTOINCREMENT only on an INTEGER PRIMARY KEY column, which is why the whole
    // column is spelt here at once.
    if (identity) {
        // The identity column is the row's key on both engines.
        sql += pg ? QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                  : QStringLiteral("INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
        return sql;
    }
    // Marks a bit column so that its default goes through boolLiteral: a PostgreSQL boolean column
    // does not take the integer 0 or 1 as a default.
    bool isBit = false;
    if (type == QLatin1String("int"))
        sql += pg ? QStringLiteral("integer") : QStringLiteral("INTEGER");
    else if (type == QLatin1String("tinyint"))
        sql += pg ? QStringLiteral("smallint") : QStringLiteral("TINYINT");
    else if (type == QLatin1String("bit")) {
        sql += pg ? QStringLiteral("boolean") : QStringLiteral("BOOLEAN");
        isBit = true;
    } else if (type == QLatin1String("money"))
        sql += QStringLiteral("NUMERIC(19,4)");
    else if (type == QLatin1String("datetime"))
        sql += pg ? QStringLiteral("timestamp") : QStringLiteral("DATETIME");
    else if (type == QLatin1String("general") || type == QLatin1String("image"))
        sql += pg ? QStringLiteral("bytea") : QStringLiteral("BLOB");
    else
        sql += QStringLiteral("varchar(%1)").arg(m.captured(2));

    // inlinePrimaryKey false keeps the NOT NULL but leaves the key clause to whatever statement
    // the caller builds.
    if (primaryKey) {
        // SQLite would otherwise let a NULL into a key that is not a rowid.
        if (inlinePrimaryKey)
            sql += QStringLiteral(" NOT NULL PRIMARY KEY");
        else
            sql += QStringLiteral(" NOT NULL");
    } else if (notNull) {
        sql += QStringLiteral(" NOT NULL");
    } else if (lower.contains(QLatin1String(" null"))) {
        sql += QStringLiteral(" NULL");
    }
    // toLower keeps the length of these ASCII definitions, so the offset found in lower points at
    // the same place in def; the 8 skips "default ".
    const int defAt = lower.indexOf(QLatin1String("default "));
    if (defAt >= 0) {
        const QString value = def.mid(defAt + 8).trimmed();
        sql += QStringLiteral(" DEFAULT ");
        // Any bit default other than "0" counts as true. For example, Limit "bit default 1" gets
        // boolLiteral(true).
        sql += isBit ? d.boolLiteral(value != QLatin1String("0")) : value;
    }
    return sql;
}

// Example shape for dept: "CREATE TABLE dept (", then one column per line joined by commas, then
// ")". Tables with a unique index are followed by its CREATE unique index statement.
QStringList createStatements(const Dialect &d)
{
    const bool pg = d.engine() == Dialect::PostgreSQL;
    // The CRLF breaks only lay out the statement text; the engines treat them as whitespace.
    const QString nl = QStringLiteral("\r\n");
    QStringList out;
    // Example: "CONSTRAINT PK_operator_groups FOREIGN KEY (groupid) REFERENCES groups (ID)".
    auto foreignKeyClause = [&](const ForeignKey &fk) {
        return QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)")
            .arg(QLatin1String(fk.name), QLatin1String(fk.column), QLatin1String(fk.refTable),
                 QLatin1String(fk.refColumn));
    };
    for (const Table &t : tables()) {
        const QString name = QLatin1String(t.name);
        QStringList cols;
        for (const Column &c : t.columns)
            cols << columnSql(d, QLatin1String(c.name), QLatin1String(c.definition));
        // SQLite cannot add a constraint to an existing table: there the
        // foreign keys are part of the table's own statement (it accepts a
        // reference to a table created later).
        if (!pg)
            for (const ForeignKey &fk : foreignKeysOf(name))
                cols << foreignKeyClause(fk);
        out << QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" (") + nl +
                   cols.join(QStringLiteral(",") + nl) + nl + QLatin1Char(')');
        // Tables declared without an index leave uniqueIndex as nullptr and are skipped.
        if (t.uniqueIndex)
            out << QStringLiteral("CREATE unique index %1 ON %2(%3)")
                       .arg(QLatin1String(t.uniqueIndex), name, QLatin1String(t.uniqueIndexColumn));
        // By the time roomtype is created, operator, roominfo and makecardrecord exist, and so do
        // the tables they reference (groups, roomstatetype, building, cardtype), so each ALTER
        // finds both sides.
        if (pg && name == ForeignKeysAfter) {
            // Must list the same tables as the keys in foreignKeysOf. A table missing here would
            // get its keys on SQLite but not on PostgreSQL.
            for (const char *table : {"operator", "roominfo", "makecardrecord"}) {
                QStringList clauses;
                for (const ForeignKey &fk : foreignKeysOf(QLatin1String(table)))
                    clauses << QStringLiteral("ADD ") + foreignKeyClause(fk);
                // One ALTER per table, with its clauses comma-joined; roominfo, for example, gets
                // three ADD CONSTRAINT clauses in one statement.
                out << QStringLiteral("ALTER TABLE ") + QLatin1String(table) + nl +
                           clauses.join(QStringLiteral(",") + nl);
            }
        }
    }
    // Added last, after every table exists; plain CREATE INDEX because the database is new.
    out << lookupIndexStatements(d, false);
    return out;
}

QStringList lookupIndexStatements(const Dialect &d, bool ifMissing)
{
    QStringList out;
    // The index-adding step in dm_unit takes the sixth space-separated word of the IF NOT EXISTS
    // form as the index name. The name must stay in that place and contain no spaces.
    const QString create = ifMissing ? QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                                     : QStringLiteral("CREATE INDEX %1 ON %2(%3)");
    // Emitted in the order of ExtraIndexes; only the lock card index has its placeholder replaced,
    // with the expression built on the column rom.
    for (const ExtraIndex &ix : ExtraIndexes)
        out << create.arg(QLatin1String(ix.name), QLatin1String(ix.table),
                          QString::fromLatin1(ix.columns)
                              .replace(QLatin1String("%lockcard%"), lockCardNumberOf(d, QStringLiteral("rom"))));
    return out;
}

// The digit count comes from LockCardNumberDigits in the header. Queries that look up a lock card
// number must call this same function so that their expression matches the index.
QString lockCardNumberOf(const Dialect &d, const QString &romColumn)
{
    return d.lastCharacters(romColumn, LockCardNumberDigits);
}

}  // namespace Schema
