/*
 * Reads, checks, stores and deletes rows of table roomtype. The card-limit column's name and its
 * boolean form come from the Dialect. SaveRoomType always runs ValidateRoomType before it touches
 * the database. Prices travel as decimal text and are read back with two decimals.
 */
#include "masterdata/RoomTypes.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Accepts an optional minus sign, 1 to 15 digits, then optionally a point and 1 to 4 digits.
// "12.5" passes; ".5", "12.", "1e3" and " 12" (leading blank) are refused.
bool isDecimal(const QString &text)
{
    // NUMERIC(19,4): fifteen digits before the point, four after.
    static const QRegularExpression re(QStringLiteral("^-?\\d{1,15}(\\.\\d{1,4})?$"));
    return re.match(text).hasMatch();
}

QVariant priceValue(const QString &price)
{
    // An empty price is bound as a null value typed as a string, so the column stores NULL rather
    // than an empty text.
    return price.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(price);
}

QString priceText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A NULL price reads back as "". A numeric value is shown with two decimals, so 12.5 gives
    // "12.50" and a stored 12.3456 gives "12.35". A value that does not convert is returned as its
    // text.
    return ok ? QString::number(d, 'f', 2) : v.toString();
}

}  // namespace

bool ReadRoomTypes(const QSqlDatabase &db, const Dialect &d, QVector<TRoomTypeRow> *out, QString *error)
{
    out->clear();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select ID, title, logogram, guest_count, price, %1, cardqty from roomtype order by ID")
                    .arg(d.limitColumn()))) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next()) {
        TRoomTypeRow r;
        r.ID = q.value(0).toInt();
        r.Title = q.value(1).toString();
        r.logogram = q.value(2).toString();
        r.guest_count = q.value(3).toInt();
        r.Price = priceText(q.value(4));
        // A NULL limit reads as true, meaning the type has no card limit.
        r.Limit = q.value(5).isNull() || q.value(5).toBool();
        r.cardqty = q.value(6).toInt();
        out->append(r);
    }
    return true;
}

TMasterDataResult ValidateRoomType(const TRoomTypeRow &row)
{
    // The short code is tested trimmed but stored as written. The checks run in this order: empty
    // short code, then title width, then short-code width, then price.
    if (row.logogram.trimmed().isEmpty())
        return TMasterDataResult::refused(MasterDataMsg::ShortCodeEmpty, QStringLiteral("logogram"));
    if (!MasterData::fitsColumn(row.Title, RoomTypeColumn::TitleWidth))
        return MasterData::widthRefusal(QStringLiteral("Title"), RoomTypeColumn::TitleWidth);
    if (!MasterData::fitsColumn(row.logogram, RoomTypeColumn::LogogramWidth))
        return MasterData::widthRefusal(QStringLiteral("logogram"), RoomTypeColumn::LogogramWidth);
    if (!row.Price.isEmpty() && !isDecimal(row.Price))
        return TMasterDataResult::refused(MasterDataMsg::SaveFailed, QStringLiteral("Price"),
                                          QStringLiteral("Price: not a decimal number"));
    return {};
}

TMasterDataResult SaveRoomType(QSqlDatabase db, const Dialect &d, const TRoomTypeRow &row, bool adding)
{
    TMasterDataResult r = ValidateRoomType(row);
    if (!r.ok())
        return r;
    QSqlQuery q(db);
    const QString limit = d.limitColumn();
    // An insert asks for the new key with returningId so that insertedId can read it afterwards.
    if (adding)
        q.prepare(QStringLiteral("insert into roomtype (title, logogram, guest_count, price, %1, cardqty) "
                                 "values (?, ?, ?, ?, ?, ?)")
                      .arg(limit) +
                  MasterData::returningId(d));
    else
        q.prepare(QStringLiteral("update roomtype set title=?, logogram=?, guest_count=?, price=?, %1=?, cardqty=? "
                                 "where ID=?")
                      .arg(limit));
    // Values are bound positionally in the order of the placeholders. The update's where ID=?
    // comes last, so row.ID is bound last.
    q.addBindValue(row.Title);
    q.addBindValue(row.logogram);
    q.addBindValue(row.guest_count);
    q.addBindValue(priceValue(row.Price));
    q.addBindValue(d.boolValue(row.Limit));
    q.addBindValue(row.cardqty);
    if (!adding)
        q.addBindValue(row.ID);
    if (!q.exec())
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, MasterData::sqlErrorText(q.lastError()));
    // An update that matched no row (for example, the type was deleted meanwhile) is reported as a
    // failure instead of a silent success.
    if (!adding && q.numRowsAffected() == 0)
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, QStringLiteral("No room type %1.").arg(row.ID));
    r.id = adding ? MasterData::insertedId(q, d) : row.ID;
    return r;
}

TMasterDataResult DeleteRoomType(QSqlDatabase db, int id)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from roomtype where ID=?"));
    q.addBindValue(id);
    // Engine errors go through deleteFailure, which shows only the designed message when rooms
    // still use the type.
    if (!q.exec())
        return MasterData::deleteFailure(q.lastError());
    if (q.numRowsAffected() == 0)
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, QStringLiteral("No room type %1.").arg(id));
    return {};
}
