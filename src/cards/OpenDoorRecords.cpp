/*
 * Brings the openings of offline locks into table OpenDoorRecord from the data card on the encoder
 * or from a handset, and lists or clears them. Both readers turn their records into OpenDoorRow
 * values and pass them to StoreOpenDoorRecords, which inserts them in one transaction. Success is
 * reported only after that step. The count and the page of the list build their WHERE clause from
 * the same OpenDoorFilter through whereOf, so the two agree.
 */
#include "cards/OpenDoorRecords.h"

#include "cards/CardRecords.h"
#include "cards/Encoder.h"
#include "cards/OpenDoorMessagePositions.h"
#include "core/Dialect.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "handsets/HandsetOpenings.h"
#include "handsets/LMA.h"
#include "handsets/unt_Handset.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// A data card holds far fewer; a library that never says "no more records"
// must not keep the reading going for ever.
constexpr int MaxDataCardRecords = 65534;

QString caption()
{
    return Language().GetValue(MsgCaption);
}

QString withValue(int position, int value)
{
    return TxLanguage::FormatMessage(Language().GetValue(position), QString::number(value));
}

// The stored row of one record from the card; false for a room or date the
// card's format cannot hold.
bool rowOfRecord(const Encoder::TOpenRecord &r, const std::array<int16_t, Keywright::DataCardSerialWords> &serial,
                 OpenDoorRow *row)
{
    // The room comes as two bytes, high then low, and each must fit in a byte; high 1 with low 5
    // gives room 261.
    const int high = r.roomPair[0], low = r.roomPair[1];
    if (high < 0 || high > 255 || low < 0 || low > 255)
        return false;
    const QDate day(r.openTime[0], r.openTime[1], r.openTime[2]);
    const int hour = r.openTime[3], minute = r.openTime[4];
    // A date such as 31 February, or hour 24, fails here, and the caller counts the record as left
    // out.
    if (!day.isValid() || !QTime::isValid(hour, minute, 0))
        return false;
    row->Room = high * 256 + low;
    row->CardType = r.keyKind;
    // Key kind 2 stores no serial. Other kinds take serial as the last ReadOneOpenDoorRecord
    // filled it.
    row->Rom = r.keyKind == 2 ? QStringLiteral("00000000") : RomText(serial.data());
    row->OpenTime = QDateTime(day, QTime(hour, minute));
    return true;
}

// The WHERE clause of a filter and its values in order.
QString whereOf(const OpenDoorFilter &f, QVariantList *values)
{
    const Dialect &d = dm().dialect();
    QStringList parts;
    // The upper bound is the start of the day after To, compared with <. From 1 March to 3 March
    // therefore keeps times from 1 March 00:00 up to, but not including, 4 March 00:00.
    if (f.UseRange) {
        parts << QStringLiteral("O.OpenTime >= ") + d.dateParam() << QStringLiteral("O.OpenTime < ") + d.dateParam();
        values->append(Dialect::dateValue(f.From.startOfDay()));
        values->append(Dialect::dateValue(f.To.addDays(1).startOfDay()));
    }
    if (f.Room >= 0) {
        parts << QStringLiteral("O.Room = ?");
        values->append(f.Room);
    }
    // With no conditions the clause is empty and values stays as it was, so callers can append
    // further parameters after it.
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

// Values are bound in the order given. A failure to prepare or execute puts the driver's text in
// *error.
bool run(QSqlQuery &q, const QString &sql, const QVariantList &values, QString *error)
{
    if (!q.prepare(sql)) {
        *error = q.lastError().text();
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

bool storeAndTell(const QVector<OpenDoorRow> &rows, Prompt &prompt, OpenDoorReadResult *result)
{
    QString error;
    if (!StoreOpenDoorRecords(rows, &error)) {
        prompt.error(caption(), Language().GetValue(MsgOpeningsNotStored) + QLatin1Char('\n') + error);
        return false;
    }
    result->Stored = int(rows.size());
    return true;
}

}  // namespace

bool StoreOpenDoorRecords(const QVector<OpenDoorRow> &rows, QString *error)
{
    if (rows.isEmpty())
        return true;
    // The inserts run inside t and are committed together at the end; each failure returns before
    // commit().
    CardRecordTransaction t;
    if (!t.ok()) {
        *error = dm().conn().lastError().text();
        return false;
    }
    QSqlQuery q(dm().conn());
    if (!q.prepare(QStringLiteral("INSERT INTO OpenDoorRecord (Room, Rom, OpenTime, CardType) VALUES (?, ?, ") +
                   dm().dialect().dateParam() + QStringLiteral(", ?)"))) {
        *error = q.lastError().text();
        return false;
    }
    for (const OpenDoorRow &r : rows) {
        q.bindValue(0, r.Room);
        q.bindValue(1, r.Rom);
        q.bindValue(2, Dialect::dateValue(r.OpenTime));
        q.bindValue(3, r.CardType);
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
    }
    if (!t.commit()) {
        *error = dm().conn().lastError().text();
        return false;
    }
    return true;
}

OpenDoorReadResult ReadDataCardOpenings(Prompt &prompt, const OpenDoorProgress &progress)
{
    OpenDoorReadResult result;
    std::array<int16_t, Keywright::DataCardSerialWords> serial{};
    result.Status = Encoder::ReadDataCard(serial);
    if (result.Status != KW_Done) {
        prompt.warn(caption(), Language().MakeCardText(result.Status));
        return result;
    }
    QVector<OpenDoorRow> rows;
    // n counts the records read so far. If more than MaxDataCardRecords arrive without
    // KW_NoMoreRecords, the read stops with nothing stored and Ok false.
    for (int n = 0;; ++n) {
        if (n > MaxDataCardRecords) {
            prompt.warn(caption(), Language().GetValue(MsgDataCardTooManyRecords));
            return result;
        }
        Encoder::TOpenRecord record;
        const int16_t r = Encoder::ReadOneOpenDoorRecord(record, serial);
        if (r == KW_NoMoreRecords)
            break;
        if (r != KW_Done) {
            // The card left the encoder or failed mid-way: what was read is
            // an incomplete set, and storing it would store it twice later.
            result.Status = r;
            prompt.warn(caption(), Language().MakeCardText(r));
            return result;
        }
        OpenDoorRow row;
        if (rowOfRecord(record, serial, &row))
            rows.append(row);
        else
            ++result.LeftOut;
        // Progress counts records read, including those left out, not rows stored.
        if (progress)
            progress(n + 1);
    }
    // Nothing is stored until the whole card has been read. A failed store leaves Ok false and
    // Stored 0.
    if (!storeAndTell(rows, prompt, &result))
        return result;
    if (result.LeftOut > 0)
        prompt.warn(caption(), withValue(MsgOpeningsLeftOut, result.LeftOut));
    // Ok is true even when the card held no records or every record was left out.
    result.Ok = true;
    return result;
}

QVector<OpenDoorRow> OpenDoorRowsOfHandset(const QList<TRoomRecord> &records)
{
    QVector<OpenDoorRow> rows;
    rows.reserve(records.size());
    for (const TRoomRecord &r : records)
        rows.append({r.RoomNumber, r.CardNumber, r.OpenTime, r.OpenKind});
    return rows;
}

OpenDoorReadResult ReadHandsetOpenings(TLMA &handset, Prompt &prompt, const OpenDoorProgress &progress)
{
    OpenDoorReadResult result;
    if (handset.GetRoomCount() <= 0) {
        result.Status = HandsetState::NoRecords;
        prompt.inform(caption(), Language().GetValue(MsgHandsetNoRecords));
        return result;
    }
    QList<TRoomRecord> records;
    int state = HandsetState::NoAnswer;
    // When the transfer fails, the handset's state is both the returned Status and the text that
    // is shown.
    if (!handset.GetRecordData(&records, &state)) {
        result.Status = int16_t(state);
        Language().HandsetEvtMsg(int16_t(state));  // shows the handset's text
        return result;
    }
    result.Status = int16_t(state);
    // A handset pulled out before its count was cleared hands the stored ones over again.
    QList<TRoomRecord> fresh;
    QString error;
    // fresh receives only the records that are not yet in the table. On a database error nothing
    // is stored and Ok stays false.
    if (!HandsetRecordsNotStored(dm().conn(), dm().dialect(), records, &fresh, &error)) {
        prompt.error(caption(), Language().GetValue(MsgOpeningsNotStored) + QLatin1Char('\n') + error);
        return result;
    }
    const QVector<OpenDoorRow> rows = OpenDoorRowsOfHandset(fresh);
    if (!storeAndTell(rows, prompt, &result))
        return result;  // the handset keeps its count: nothing is lost
    if (progress)
        progress(result.Stored);
    // Ok is set before the clear question, because the openings are stored whether or not the
    // count is then cleared.
    result.Ok = true;
    if (prompt.askYesNo(caption(), Language().GetValue(MsgClearHandsetCount))) {
        int clearState = HandsetState::NoAnswer;
        result.CountCleared = handset.ClearRoomNumberCount(&clearState);
        if (!result.CountCleared)
            prompt.warn(caption(), withValue(MsgHandsetCountNotCleared, clearState));
    }
    return result;
}

int CountOpenDoorRecords(const OpenDoorFilter &filter, QString *error)
{
    QVariantList values;
    const QString where = whereOf(filter, &values);
    QSqlQuery q(dm().conn());
    // A failed query, or one that returns no row, gives -1. *error keeps run's text if run set
    // one, and otherwise gets the query's text.
    if (!run(q, QStringLiteral("SELECT count(*) FROM OpenDoorRecord O") + where, values, error) || !q.next()) {
        if (error->isEmpty())
            *error = q.lastError().text();
        return -1;
    }
    return q.value(0).toInt();
}

bool FetchOpenDoorRecords(const OpenDoorFilter &filter, int offset, int limit, QVector<OpenDoorListRow> *rows,
                          QString *error)
{
    QVariantList values;
    const QString where = whereOf(filter, &values);
    // LIMIT and OFFSET are the last two placeholders, so they go after the filter's values.
    values << limit << offset;
    QSqlQuery q(dm().conn());
    q.setForwardOnly(true);
    if (!run(q,
             QStringLiteral("SELECT O.Room, O.Rom, K.KeyKind, O.CardType, O.OpenTime FROM OpenDoorRecord O"
                            " LEFT JOIN KeyKindTable K ON O.CardType = K.KeyID") +
                 where + QStringLiteral(" ORDER BY O.OpenTime, O.ID LIMIT ? OFFSET ?"),
             values, error))
        return false;
    // Rows are appended to *rows, which is not cleared first. KeyKind is empty text when
    // KeyKindTable has no row for the CardType.
    while (q.next())
        rows->append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt(),
                      Dialect::toDateTime(q.value(4))});
    return true;
}

bool ClearOpenDoorRecords(Prompt &prompt)
{
    if (!prompt.askYesNo(caption(), Language().GetValue(MsgConfirmClearOpenings)))
        return false;
    QSqlQuery q(dm().conn());
    QString error;
    if (!run(q, dm().dialect().deleteFrom(QStringLiteral("OpenDoorRecord")), {}, &error)) {
        prompt.error(caption(), error);
        return false;
    }
    return true;
}

int16_t EraseDataCardMemory(Prompt &prompt)
{
    // 0 is not one of the encoder statuses, so callers can tell a refusal apart from any encoder
    // result.
    if (!prompt.askYesNo(caption(), Language().GetValue(MsgConfirmEraseDataCard)))
        return 0;
    const int16_t r = Encoder::MF_EraseA1208Eep();
    // Success is shown as information and every other status as a warning, each with the encoder's
    // text for that status.
    if (r == KW_Done)
        prompt.inform(caption(), Language().MakeCardText(r));
    else
        prompt.warn(caption(), Language().MakeCardText(r));
    return r;
}
