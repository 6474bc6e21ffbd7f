/*
 * Turns room CSV text into room rows plus a list of per-line problems. splitRecords cuts the text
 * into records, each tagged with the line it starts on. parse strips a leading byte-order mark and
 * maps each header name through columnsByName, where several aliases can name one column. Each
 * data record is then built into a TRoomRow with ParseRoomNumber, toNumber and ApplyLockType. Any
 * header fault ends parsing with a single problem; a bad data record adds one problem and is
 * skipped, and the remaining records are still parsed.
 */
#include "masterdata/RoomCsv.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace RoomCsv {

namespace {

// The columns a row can fill. Aliases such as room_str and name map to the same value, so the
// duplicate check in parse catches a column named twice under different aliases.
enum Column {
    ColRoom,
    ColName,
    ColBuilding,
    ColFloor,
    ColDistrict,
    ColType,
    ColState,
    ColLockType,
    ColIp,
    ColMask,
    ColGateway,
    ColMac,
    ColDoorDelay,
    ColSaveMode,
    ColInvalidCards,
    ColSwitch
};

// Built once on first use. The keys are all lower case, so parse lower-cases and trims each header
// name before looking it up.
const QHash<QString, Column> &columnsByName()
{
    static const QHash<QString, Column> names = {
        {QStringLiteral("room"), ColRoom},
        {QStringLiteral("room_str"), ColName},
        {QStringLiteral("name"), ColName},
        {QStringLiteral("building"), ColBuilding},
        {QStringLiteral("floor"), ColFloor},
        {QStringLiteral("district"), ColDistrict},
        {QStringLiteral("roomtype"), ColType},
        {QStringLiteral("type"), ColType},
        {QStringLiteral("roomstate"), ColState},
        {QStringLiteral("locktype"), ColLockType},
        {QStringLiteral("ipadder"), ColIp},
        {QStringLiteral("ip"), ColIp},
        {QStringLiteral("subnetmask"), ColMask},
        {QStringLiteral("mask"), ColMask},
        {QStringLiteral("gateway"), ColGateway},
        {QStringLiteral("mac"), ColMac},
        {QStringLiteral("doordelaytime"), ColDoorDelay},
        {QStringLiteral("datasavemode"), ColSaveMode},
        {QStringLiteral("hostilitybrushcard"), ColInvalidCards},
        {QStringLiteral("switchmac"), ColSwitch},
    };
    return names;
}

// A whole number in int range; `emptyValue` when the field is empty and one is allowed.
bool toNumber(const QString &field, int *out, const std::optional<int> &emptyValue = std::nullopt)
{
    // Surrounding blanks are ignored, so " 12 " gives 12. An empty field with no emptyValue fails,
    // because toInt fails on empty text. "3.5" also fails, and *out is left untouched whenever
    // false is returned.
    const QString t = field.trimmed();
    if (t.isEmpty() && emptyValue) {
        *out = *emptyValue;
        return true;
    }
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok)
        *out = v;
    return ok;
}

}  // namespace

QStringList columnNames()
{
    // QHash keys come back in no fixed order; sorting keeps the "known columns" list in the
    // unknown-column message stable and alphabetical.
    QStringList names = columnsByName().keys();
    names.sort();
    return names;
}

// A small state machine that walks character by character. `line` counts every newline, including
// those inside quoted fields, so each record's line number is the line its first character is on.
bool splitRecords(const QString &text, QVector<TCsvRecord> *out, int *badLine)
{
    out->clear();
    int line = 1;
    TCsvRecord rec{1, {}};
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    int quoteLine = 0;
    const qsizetype n = text.size();
    // Closes the record with its last field and starts the next one at the current `line`, which
    // the caller has already advanced past the newline. A lone empty field that never saw any
    // character, comma or quote is a blank line. The ",\n" case differs: the comma sets
    // fieldStarted, so it yields a record of two empty fields, which parse reports as a
    // field-count mismatch.
    auto endRecord = [&]() {
        rec.fields.append(field);
        // A line with nothing on it at all is skipped.
        if (!(rec.fields.size() == 1 && rec.fields.first().isEmpty() && !fieldStarted))
            out->append(rec);
        field.clear();
        fieldStarted = false;
        rec = TCsvRecord{line, {}};
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one literal quote, so "a""b" gives a"b.
                // Any other quote closes the quoted part.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only when nothing has been collected for the field yet. A
        // quote in the middle of a field is kept as an ordinary character.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
            quoteLine = line;
        } else if (c == QLatin1Char(',')) {
            rec.fields.append(field);
            field.clear();
            fieldStarted = true;
        } else if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
            continue;
        } else if (c == QLatin1Char('\n')) {
            ++line;
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Reaching the end while still inside quotes rejects the whole text. badLine names the line
    // where that quote opened, not the last line.
    if (quoted) {
        *badLine = quoteLine;
        return false;
    }
    // Handles a last record with no trailing newline. When the text ends in a newline, nothing is
    // pending and no empty record is added.
    if (fieldStarted || !field.isEmpty())
        endRecord();
    return true;
}

void parse(const QString &text, const TRoomSettings &settings, QVector<TImportLine> *rooms,
           QVector<TImportProblem> *problems)
{
    rooms->clear();
    problems->clear();
    QVector<TCsvRecord> records;
    int badLine = 0;
    // Works on a copy so that removing the byte-order mark leaves the caller's text unchanged.
    QString body = text;
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    if (!splitRecords(body, &records, &badLine)) {
        problems->append({badLine, QStringLiteral("a quoted field is not closed")});
        return;
    }
    if (records.isEmpty()) {
        problems->append({1, QStringLiteral("the file is empty; the first line names the columns")});
        return;
    }
    // The first non-blank record is the header. Every record after it is data and keeps its own
    // line number.
    const TCsvRecord header = records.takeFirst();
    QVector<Column> columns;
    QSet<Column> seen;
    for (const QString &h : header.fields) {
        const auto it = columnsByName().constFind(h.trimmed().toLower());
        if (it == columnsByName().constEnd()) {
            // The echoed name is cut to 40 characters so a stray long header does not flood the
            // message.
            problems->append({header.line, QStringLiteral("unknown column \"%1\"; known columns: %2")
                                               .arg(h.trimmed().left(40), columnNames().join(QStringLiteral(", ")))});
            return;
        }
        if (seen.contains(*it)) {
            problems->append({header.line, QStringLiteral("column \"%1\" is named twice").arg(h.trimmed())});
            return;
        }
        seen.insert(*it);
        columns.append(*it);
    }
    if (!seen.contains(ColRoom)) {
        problems->append({header.line, QStringLiteral("the column \"room\" is missing")});
        return;
    }

    for (const TCsvRecord &rec : std::as_const(records)) {
        // A record must have exactly as many fields as the header names. Otherwise it cannot be
        // matched column by column and is skipped as a problem.
        if (rec.fields.size() != columns.size()) {
            problems->append(
                {rec.line,
                 QStringLiteral("%1 fields where the first line names %2").arg(rec.fields.size()).arg(columns.size())});
            continue;
        }
        // Holds only the columns the header names. A column left out is absent here, and number()
        // then leaves the TRoomRow default in place.
        QHash<Column, QString> v;
        for (int i = 0; i < columns.size(); ++i)
            v.insert(columns[i], rec.fields[i]);

        TRoomRow row;
        QString why;
        // The first reason found wins. Once `why` is set, later columns are not checked, so a line
        // reports a single problem.
        auto number = [&](Column c, const char *name, int *target, std::optional<int> emptyValue) {
            if (!why.isEmpty() || !v.contains(c))
                return;
            if (!toNumber(v.value(c), target, emptyValue))
                why = QStringLiteral("%1: not a whole number: \"%2\"").arg(QLatin1String(name), v.value(c).left(40));
        };
        const TMasterDataResult roomNumber = ParseRoomNumber(v.value(ColRoom), &row.Room);
        if (!roomNumber.ok())
            why = roomNumber.text();
        // An empty building, floor, district or room type becomes 1; an empty room state becomes
        // 0.
        number(ColBuilding, "building", &row.Building, 1);
        number(ColFloor, "floor", &row.Floor, 1);
        number(ColDistrict, "district", &row.District, 1);
        number(ColType, "roomtype", &row.RoomType, 1);
        number(ColState, "roomstate", &row.RoomState, 0);
        int lockType = LockKind::Offline;
        number(ColLockType, "locktype", &lockType, LockKind::Offline);
        if (why.isEmpty() && lockType != LockKind::Offline && lockType != LockKind::Networked &&
            lockType != LockKind::NetworkedNoIp)
            why = QStringLiteral("locktype: %1 is not 0, 1 or 2").arg(lockType);
        // ApplyLockType runs before the three lock numbers are read, so a CSV value overrides the
        // configured one. Each of those numbers passes its current value as emptyValue, so an
        // empty field keeps what ApplyLockType set. For example, locktype 1 with an empty
        // doordelaytime takes settings.DoorDelayTime.
        if (why.isEmpty())
            ApplyLockType(row, lockType, settings);
        number(ColDoorDelay, "doordelaytime", &row.doordelaytime, row.doordelaytime);
        number(ColSaveMode, "datasavemode", &row.datasavemode, row.datasavemode);
        number(ColInvalidCards, "hostilitybrushcard", &row.hostilitybrushcard, row.hostilitybrushcard);
        if (!why.isEmpty()) {
            problems->append({rec.line, why});
            continue;
        }
        // Texts are copied untrimmed here. CheckImportRooms trims them later and gives an empty
        // name the room number.
        row.room_str = v.value(ColName);
        // For type 2, ApplyLockType has already cleared the address, and the CSV's ip column is
        // not used.
        if (lockType != LockKind::NetworkedNoIp)
            row.ipadder = v.value(ColIp);
        row.SubnetMask = v.value(ColMask);
        row.Gateway = v.value(ColGateway);
        row.mac = v.value(ColMac);
        row.switchmac = v.value(ColSwitch);
        rooms->append({rec.line, row});
    }
}

}  // namespace RoomCsv
