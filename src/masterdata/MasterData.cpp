/*
 * Shared helpers for saving master data. TMasterDataResult::text builds the shown message from the
 * message number, an argument and database detail, and show puts it in a prompt except for Done
 * and Cancelled. The other helpers check column widths, handle the engine difference in getting an
 * inserted ID, and turn a QSqlError into text or an in-use refusal.
 */
#include "masterdata/MasterData.h"

#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"

#include <QSqlError>
#include <QSqlQuery>

QString TMasterDataResult::text() const
{
    // A negative message number, such as DemoHotel's refused(-1, ...), gives no language text, so
    // only the detail is shown.
    QString t = message >= 0 ? Language().GetValue(message) : QString();
    if (!arg.isEmpty())
        t = TxLanguage::FormatMessage(t, arg);
    // The detail goes on a new line under the message, or stands alone when there is no message.
    if (!detail.isEmpty())
        t += t.isEmpty() ? detail : QStringLiteral("\n") + detail;
    return t;
}

TRoomSettings TRoomSettings::from(const TLockSystemInfo &info)
{
    TRoomSettings s;
    // Only the value 1 counts as on; any other value is off.
    s.NetWorkLock = info.NetWorkLock == 1;
    s.NetWorkSwitch = info.NetWorkSwitch == 1;
    s.DoorDelayTime = info.DoorDelayTime;
    s.DataSaveMode = info.DataSaveMode;
    s.HostilityBrushCard = info.HostilityBrushCard;
    s.UseRoomID = info.UseRoomID;
    return s;
}

namespace MasterData {

void show(const TMasterDataResult &r, Prompt &prompt, int icon)
{
    if (r.kind == TMasterDataResult::Done || r.kind == TMasterDataResult::Cancelled)
        return;
    prompt.message(Language().GetValue(MasterDataMsg::Caption), r.text(), Prompt::Icon(icon), Prompt::Ok, Prompt::Ok);
}

bool fitsColumn(const QString &value, int width)
{
    // size() counts UTF-16 units, so a character outside the Basic Multilingual Plane uses two of
    // the width.
    return value.size() <= width;
}

TMasterDataResult widthRefusal(const QString &field, int width)
{
    return TMasterDataResult::refused(MasterDataMsg::SaveFailed, field,
                                      QStringLiteral("%1: at most %2 characters").arg(field).arg(width));
}

QString returningId(const Dialect &d)
{
    // PostgreSQL inserts return the new ID as a result row; other engines read it through
    // lastInsertId in insertedId.
    return d.engine() == Dialect::PostgreSQL ? QStringLiteral(" returning ID") : QString();
}

int insertedId(QSqlQuery &insert, const Dialect &d)
{
    if (d.engine() == Dialect::PostgreSQL)
        return insert.next() ? insert.value(0).toInt() : 0;
    return insert.lastInsertId().toInt();
}

QString sqlErrorText(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    // The driver's own text is preferred; Qt's combined text is used only when the driver's text
    // is empty.
    return db.isEmpty() ? e.text().trimmed() : db;
}

bool isStillInUse(const QSqlError &e)
{
    // PostgreSQL's foreign_key_violation; SQLite names the constraint in its text.
    return e.nativeErrorCode() == QStringLiteral("23503") ||
           e.databaseText().contains(QStringLiteral("FOREIGN KEY constraint failed"), Qt::CaseInsensitive);
}

TMasterDataResult deleteFailure(const QSqlError &e)
{
    if (isStillInUse(e))
        return TMasterDataResult::refused(MasterDataMsg::SaveFailed, QString());
    return TMasterDataResult::failed(MasterDataMsg::SaveFailed, sqlErrorText(e));
}

}  // namespace MasterData
