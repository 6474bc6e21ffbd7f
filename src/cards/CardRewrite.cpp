#include "cards/CardRewrite.h"

#include "cards/Encoder.h"
#include "core/Dialect.h"
#include "database/dm_unit.h"

#include <QSqlError>
#include <QSqlQuery>

bool SameCardSerial(const TLock_Make &a, const TLock_Make &b)
{
    for (size_t i = 0; i < 4; ++i)
        if (a.Rom[i] != b.Rom[i])
            return false;
    return true;
}

TCardRewrite RewriteCardOnEncoder(const TLock_Make &lying, const TLock_Make &changed, const TLock_Make &read,
                                  const std::function<int16_t(TLock_Make &)> &writeChanged,
                                  const std::function<int16_t(TLock_Make &)> &writeBack,
                                  const std::function<bool(const TLock_Make &)> &matchesRead)
{
    TCardRewrite r;
    TLock_Make erase = lying;
    r.Status = Encoder::ClearCardData(erase);
    TLock_Make written = changed;
    if (r.Status == KW_Done)
        r.Status = writeChanged(written);
    if (r.Status == KW_Done)
        return r;
    // The card goes back as it was read. One that may carry either image is
    // recorded in both cases, so its records keep the change.
    TLock_Make back;
    r.Erased = Encoder::ReadCard(back) == KW_Done && back.FlagBit[0] == 0 && SameCardSerial(back, read);
    TLock_Make original = read;
    const bool restored = !r.Erased || writeBack(original) == KW_Done;
    TLock_Make check;
    r.AsRead = restored && Encoder::ReadCard(check) == KW_Done && SameCardSerial(check, read) && matchesRead(check);
    return r;
}

bool SetStayLeaveTime(qlonglong stayId, const QVariant &leave, QString *error)
{
    QSqlQuery u(dm().conn());
    if (ExecBound(
            u,
            QStringLiteral("update guestinrecord set guestleavetime = %1 where ID = ?").arg(dm().dialect().dateParam()),
            {leave, stayId}))
        return true;
    *error = u.lastError().text();
    return false;
}
