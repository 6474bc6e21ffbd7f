/*
 * Reads and writes departments and the staff register. Each function opens its own query on the
 * given connection, picks the SQL dialect from the driver name, and reports failure either as
 * false with *error or as a TMasterDataResult carrying the save-failed message. Every staff read
 * selects the same column list joined to dept and maps it through stafferOf, so the grid, lookups
 * by ID and searches by name fill TStafferRow alike. The photo is only flagged there, and
 * ReadStafferPhoto fetches its bytes on demand. Card numbers pass through NormaliseStaffCardNumber
 * before they are stored or turned into the locks' decimal form.
 */
#include "masterdata/Staff.h"

#include "cards/Encoder.h"
#include "core/ProgramPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Any driver other than the PostgreSQL one is treated as SQLite.
const Dialect &dialectOf(const QSqlDatabase &db)
{
    return db.driverName() == Dialect::postgresql().driverName() ? Dialect::postgresql() : Dialect::sqlite();
}

TMasterDataResult dbFailure(const QSqlQuery &q)
{
    return TMasterDataResult::failed(MasterDataMsg::SaveFailed, MasterData::sqlErrorText(q.lastError()));
}

// The text starts after "select" so each caller appends its own where and order clause. The left
// join keeps members whose deptid matches no department, whose deptName then comes back empty. The
// last column turns the photo into 0 or 1 so the blob itself is not read. The column order must
// match the indices in stafferOf.
const QString StafferColumns =
    QStringLiteral("s.ID, s.staffername, s.sex, s.InputDateTime, s.deptid, d.description, s.duty, s.phone, s.address, "
                   "s.cardnumber, s.email, s.remark, case when s.photo is null then 0 else 1 end "
                   "from staffer s left join dept d on d.ID = s.deptid");

TStafferRow stafferOf(const QSqlQuery &q)
{
    TStafferRow r;
    r.ID = q.value(0).toInt();
    r.staffername = q.value(1).toString();
    r.sex = q.value(2).toInt();
    // Dates go through Dialect::toDateTime rather than QVariant::toDateTime, matching how
    // SaveStaffer binds them through Dialect::dateValue.
    r.InputDateTime = Dialect::toDateTime(q.value(3));
    r.deptid = q.value(4).toInt();
    r.deptName = q.value(5).toString();
    r.duty = q.value(6).toString();
    r.phone = q.value(7).toString();
    r.address = q.value(8).toString();
    r.cardnumber = q.value(9).toString();
    r.email = q.value(10).toString();
    r.remark = q.value(11).toString();
    r.hasPhoto = q.value(12).toInt() != 0;
    return r;
}

}  // namespace

bool ReadDepts(const QSqlDatabase &db, QVector<TDeptRow> *out, QString *error)
{
    out->clear();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select ID, description from dept order by ID"))) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next())
        out->append({q.value(0).toInt(), q.value(1).toString()});
    return true;
}

// The trimmed name is both the one checked and the one stored, so surrounding blanks never count
// against DeptWidth.
TMasterDataResult SaveDept(QSqlDatabase db, const QString &name, bool adding, int id)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return TMasterDataResult::refused(StaffMsg::DeptNameEmpty, QStringLiteral("description"));
    if (!MasterData::fitsColumn(trimmed, StaffColumn::DeptWidth))
        return MasterData::widthRefusal(QStringLiteral("description"), StaffColumn::DeptWidth);
    const Dialect &d = dialectOf(db);
    QSqlQuery q(db);
    if (adding) {
        // returningId appends the dialect's clause so that insertedId can read the new key after
        // exec.
        q.prepare(QStringLiteral("insert into dept (description) values (?)") + MasterData::returningId(d));
        q.addBindValue(trimmed);
    } else {
        q.prepare(QStringLiteral("update dept set description=? where ID=?"));
        q.addBindValue(trimmed);
        q.addBindValue(id);
    }
    if (!q.exec())
        return dbFailure(q);
    // An update whose ID matches no row succeeds in SQL, so it is turned into a failure here.
    if (!adding && q.numRowsAffected() == 0)
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, QStringLiteral("No department %1.").arg(id));
    TMasterDataResult r;
    r.id = adding ? MasterData::insertedId(q, d) : id;
    return r;
}

// Only the dept row goes; staffer rows keep the deleted department's number.
TMasterDataResult DeleteDept(QSqlDatabase db, int id)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from dept where ID=?"));
    q.addBindValue(id);
    if (!q.exec())
        return dbFailure(q);
    if (q.numRowsAffected() == 0)
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, QStringLiteral("No department %1.").arg(id));
    return {};
}

bool ReadStaffers(const QSqlDatabase &db, QVector<TStafferRow> *out, QString *error)
{
    out->clear();
    QSqlQuery q(db);
    // The rows are read once in order, so the query need not keep them for scrolling back.
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select ") + StafferColumns + QStringLiteral(" order by s.ID"))) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next())
        out->append(stafferOf(q));
    return true;
}

bool ReadStaffer(const QSqlDatabase &db, int id, TStafferRow *out, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select ") + StafferColumns + QStringLiteral(" where s.ID=?"));
    q.addBindValue(id);
    if (!q.exec()) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    if (!q.next()) {
        *error = QStringLiteral("No staff member %1.").arg(id);
        return false;
    }
    *out = stafferOf(q);
    return true;
}

// A text that parses as an integer is always looked up as an ID, so a member whose name is digits
// cannot be found by name. A name must match exactly. When two or more members share it, false is
// returned with an error asking for the ID, although *out already holds the first of them.
bool FindStaffer(const QSqlDatabase &db, const QString &idOrName, TStafferRow *out, QString *error)
{
    bool isNumber = false;
    const int id = idOrName.toInt(&isNumber);
    if (isNumber)
        return ReadStaffer(db, id, out, error);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select ") + StafferColumns + QStringLiteral(" where s.staffername=? order by s.ID"));
    q.addBindValue(idOrName);
    if (!q.exec()) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    if (!q.next()) {
        *error = QStringLiteral("No staff member %1.").arg(idOrName.left(60));
        return false;
    }
    *out = stafferOf(q);
    if (q.next()) {
        *error = QStringLiteral("More than one staff member is called %1: give the ID.").arg(idOrName.left(60));
        return false;
    }
    return true;
}

// The folder is made first, and the file goes through QSaveFile, which writes aside and renames on
// commit. The file is made private through its handle before any byte is written. A refusal there
// cancels the write, so nothing lands. A short write or a failed commit reports the device's
// error.
bool SaveCameraPhoto(const QString &file, const QByteArray &image, QString *error)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        *error = QStringLiteral("The folder %1 cannot be created.").arg(QFileInfo(file).absolutePath());
        return false;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    if (!ProgramPaths::makePrivate(file, out.handle(), error)) {
        out.cancelWriting();
        return false;
    }
    if (out.write(image) != image.size() || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

bool ReadStafferPhoto(const QSqlDatabase &db, int id, QByteArray *jpeg, QString *error)
{
    jpeg->clear();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select photo from staffer where ID=?"));
    q.addBindValue(id);
    if (!q.exec()) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    // No row for the ID, or a null photo, leaves *jpeg empty and still returns true.
    if (q.next())
        *jpeg = q.value(0).toByteArray();
    return true;
}

bool NormaliseStaffCardNumber(const QString &text, QString *out)
{
    // Blanks are trimmed and letters raised first, so " 1a2b " is accepted and returned as "1A2B".
    // An empty text passes and is returned empty.
    const QString t = text.trimmed().toUpper();
    // The pattern is built once with CardDigits (8), so nine digits or any non-hex character is
    // refused.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{1,%1}$").arg(StaffColumn::CardDigits));
    if (!t.isEmpty() && !hex.match(t).hasMatch())
        return false;
    *out = t;
    return true;
}

QString LockCardNumberOf(const QString &cardNumber)
{
    QString t;
    if (!NormaliseStaffCardNumber(cardNumber, &t) || t.isEmpty())
        return {};
    bool ok = false;
    // For example, "00ABCDEF" gives right(6) "ABCDEF", which is 11259375. A short number such as
    // "123" is used whole, giving 291.
    const quint32 n = t.right(6).toUInt(&ok, 16);
    return ok ? QString::number(n) : QString();
}

// Checks run in a fixed order and stop at the first failure: name empty, name width (message with
// NameWidth as arg), card number, then the other widths in table order. Nothing is written until
// all of them pass.
TMasterDataResult SaveStaffer(QSqlDatabase db, const TStafferRow &row, const QByteArray *photo, bool adding)
{
    const QString name = row.staffername.trimmed();
    if (name.isEmpty())
        return TMasterDataResult::refused(StaffMsg::StaffNameEmpty, QStringLiteral("staffername"));
    if (!MasterData::fitsColumn(name, StaffColumn::NameWidth)) {
        TMasterDataResult r = TMasterDataResult::refused(StaffMsg::NameTooLongForCard, QStringLiteral("staffername"));
        r.arg = QString::number(StaffColumn::NameWidth);
        return r;
    }
    QString card;
    if (!NormaliseStaffCardNumber(row.cardnumber, &card))
        return TMasterDataResult::refused(StaffMsg::CardNumberInvalid, QStringLiteral("cardnumber"));
    // The entries hold references into row, so the table lives only within this call.
    const struct
    {
        const QString &value;
        const char *field;
        int width;
    } widths[] = {{row.duty, "duty", StaffColumn::DutyWidth},
                  {row.phone, "phone", StaffColumn::PhoneWidth},
                  {row.address, "address", StaffColumn::AddressWidth},
                  {row.email, "email", StaffColumn::EmailWidth},
                  {row.remark, "remark", StaffColumn::RemarkWidth}};
    for (const auto &w : widths)
        if (!MasterData::fitsColumn(w.value, w.width))
            return MasterData::widthRefusal(QLatin1String(w.field), w.width);

    const Dialect &d = dialectOf(db);
    // This assignment list is used only by the update. The insert spells out its own columns. Both
    // take the date placeholder from d.dateParam().
    QString columns = QStringLiteral("staffername=?, sex=?, InputDateTime=%1, deptid=?, duty=?, phone=?, address=?, "
                                     "cardnumber=?, email=?, remark=?")
                          .arg(d.dateParam());
    if (photo)
        columns += QStringLiteral(", photo=?");
    QSqlQuery q(db);
    if (adding)
        q.prepare(QStringLiteral("insert into staffer (staffername, sex, InputDateTime, deptid, duty, phone, address, "
                                 "cardnumber, email, remark%1) values (?, ?, %2, ?, ?, ?, ?, ?, ?, ?%3)")
                      .arg(photo ? QStringLiteral(", photo") : QString(), d.dateParam(),
                           photo ? QStringLiteral(", ?") : QString()) +
                  MasterData::returningId(d));
    else
        q.prepare(QStringLiteral("update staffer set ") + columns + QStringLiteral(" where ID=?"));
    // Bind order must follow the placeholders: the ten fields, then the photo when given, then the
    // ID for an update.
    q.addBindValue(name);
    // Any sex value other than 1 is stored as 0.
    q.addBindValue(row.sex == 1 ? 1 : 0);
    q.addBindValue(Dialect::dateValue(row.InputDateTime));
    q.addBindValue(row.deptid);
    q.addBindValue(row.duty);
    q.addBindValue(row.phone);
    q.addBindValue(row.address);
    q.addBindValue(card);
    q.addBindValue(row.email);
    q.addBindValue(row.remark);
    if (photo)
        q.addBindValue(photo->isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(*photo));
    if (!adding)
        q.addBindValue(row.ID);
    if (!q.exec())
        return dbFailure(q);
    if (!adding && q.numRowsAffected() == 0)
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, QStringLiteral("No staff member %1.").arg(row.ID));
    TMasterDataResult r;
    r.id = adding ? MasterData::insertedId(q, d) : row.ID;
    return r;
}

// *result is set even when the read fails, so the caller can show the encoder's code.
QString ReadStaffCardNumber(int *result)
{
    std::array<int16_t, Keywright::SerialExWords> buffer{};
    const int16_t r = Encoder::ReadCardSnEx(buffer, 7);
    if (result)
        *result = r;
    if (r != KW_Done)
        return {};
    QString number;
    // Words 3, 2 and 1, in that order, each give their low byte as two upper-case hex digits. For
    // example, 0x12, 0xAB and 0x05 give "12AB05".
    for (int i = 3; i >= 1; --i)
        number += QStringLiteral("%1").arg(quint8(buffer[size_t(i)]), 2, 16, QLatin1Char('0')).toUpper();
    return number;
}
