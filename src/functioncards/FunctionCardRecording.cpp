#include "functioncards/FunctionCardRecording.h"

#include "cards/CardIntent.h"
#include "cards/CardRecords.h"
#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/MifareSectors.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/FunctionCardSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace FunctionCardSupport;

bool RecordCardBeforeWrite(const TLock_Make &card, const QString &holder, const QString &explain, int room,
                           const QString &operation, TFunctionCardRecorded *made, QString *error)
{
    *made = {};
    made->Rom = RomText(card);
    if (!EnsureCardIntentTable(error))
        return false;
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok()) {
        *error = LastCardRecordError();
        return false;
    }
    QSqlQuery last(db());
    if (!ExecBound(last, QStringLiteral("select max(ID) from makecardrecord")) || !last.next()) {
        *error = dbFailure(QStringLiteral("Card records"), last);
        return false;
    }
    made->LastRecordBefore = last.value(0).toLongLong();
    last.finish();
    try {
        RecordIssuedCard(card, holder, explain, room);
    } catch (const TCardRecordError &e) {
        *error = e.message();
        return false;
    }
    made->IntentID =
        RecordCardIntent({made->Rom, card.FlagBit[0], room ? QList<int>{room} : QList<int>{}, operation}, error);
    if (made->IntentID < 0)
        return false;
    if (!t.commit()) {
        *error = db().lastError().text();
        return false;
    }
    return true;
}

bool TakeBackCardRecord(const TFunctionCardRecorded &made, QString *error)
{
    CardRecordTransaction t(CardRecordTransaction::HoldWrites);
    if (!t.ok()) {
        *error = LastCardRecordError();
        return false;
    }
    QSqlQuery q(db());
    if (!ExecBound(q, QStringLiteral("delete from makecardrecord where rom = ? and cardstatus = ? and ID > ?"),
                   {made.Rom, CardStatus::InForce, made.LastRecordBefore})) {
        *error = dbFailure(QStringLiteral("Undo card record"), q);
        return false;
    }
    if (made.IntentID >= 0 && !ForgetCardIntent(made.IntentID, error))
        return false;
    if (!t.commit()) {
        *error = db().lastError().text();
        return false;
    }
    return true;
}

bool SameCardContent(const TLock_Make &a, const TLock_Make &b)
{
    return a.FlagBit == b.FlagBit && a.Room == b.Room && a.Floor == b.Floor && a.District == b.District &&
           a.Building == b.Building && a.TimeWindow == b.TimeWindow && a.StartTime == b.StartTime &&
           a.EndTime == b.EndTime && a.enOverride == b.enOverride;
}

bool CardCarriesNothingOf(const TLock_Make &before, const TLock_Make &image)
{
    TLock_Make lying;
    if (Encoder::ReadCard(lying) != KW_Done || RomText(lying) != RomText(image))
        return false;
    if (lying.FlagBit[0] == 0)
        return true;
    if (before.FlagBit[0] != 0 && SameCardContent(lying, before))
        return true;
    TLock_Make erase = lying;
    return Encoder::ClearCardData(erase) == KW_Done;
}

int16_t WriteLiftAndDisplay(int16_t status, const TCheckInRoom &room, const TLock_Make &image, const TLiftEntries &lift,
                            const QString &holder)
{
    if (status == KW_Done && LockSystemInfo.Lift == 1) {
        const TValidity v{FromEncoderDateTime(image.StartTime), FromEncoderDateTime(image.EndTime)};
        Encoder::TM1Block block = LiftDataBlock(room, v, lift);
        status = WriteM1CommonData(block);
    }
    if (status == KW_Done && !holder.isEmpty()) {
        Encoder::TM1Block display = M1DisplayBlock(holder);
        status = WriteM1LCDData(display);
    }
    return status;
}

int16_t SettleCardRecord(int16_t status, const TLock_Make &before, const TLock_Make &image,
                         const TFunctionCardRecorded &made, const QString &what)
{
    QString error;
    if (status == KW_Done) {
        if (!ForgetCardIntent(made.IntentID, &error))
            DebugLog().SaveError(what + QStringLiteral(" journal: ") + error);
        return status;
    }
    if (CardCarriesNothingOf(before, image)) {
        if (!TakeBackCardRecord(made, &error)) {
            DebugLog().SaveError(what + QStringLiteral(" not taken back: ") + error);
            Prompt::instance().error(msg(MsgCaption), msg(MsgCardNotRecorded) + QLatin1Char(' ') + error);
        }
    } else {
        DebugLog().SaveError(what + QStringLiteral(" %1 may be written; its record stays in force").arg(made.Rom));
        ForgetCardIntent(made.IntentID, &error);
    }
    Language().MakeCardMsgBox(status);
    return status;
}
