/*
 * Wraps the card pipeline that function, backup and packet cards share. WriteRecordedCard fills a
 * CardWriteSteps with a journal intent, a record step, the caller's write and a blank-card test,
 * runs it, and turns the outcome into logged and shown messages plus one status.
 * WriteLiftAndDisplay runs after the card itself was written: it adds the lift block and the
 * holder's display block in that order and stops at the first failing status.
 */
#include "functioncards/FunctionCardRecording.h"

#include "cards/CardPipeline.h"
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
#include "functioncards/FunctionCards.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace FunctionCardSupport;

int WriteRecordedCard(const TLock_Make &recorded, const QString &holder, const QString &explain, int room,
                      const QString &operation, const TLock_Make &before, const TLock_Make &image,
                      const std::function<int16_t()> &write, const QString &what)
{
    CardWriteSteps steps;
    // The intent holds the ROM text, the type in FlagBit[0] and a one-room list only for a nonzero
    // room, so a function card (room 0) carries an empty room list.
    steps.Intent = {RomText(recorded), recorded.FlagBit[0], room ? QList<int>{room} : QList<int>{}, operation, {}, {}};
    // The pipeline's record step reports failure by return value, so a thrown TCardRecordError
    // becomes false with its message in *error; the qint64 argument is not used here.
    steps.Record = [&](qint64, QString *error) {
        try {
            RecordIssuedCard(recorded, holder, explain, room);
        } catch (const TCardRecordError &e) {
            *error = e.message();
            return false;
        }
        return true;
    };
    steps.Write = write;
    // before and image are captured by reference; both are parameters, so they live until the
    // pipeline call has returned.
    steps.CarriesNothing = [&] { return CardCarriesNothingOf(before, image); };
    const CardWriteOutcome outcome = WriteCardThroughPipeline(steps);
    // NotRecorded means the database refused before anything was written, so it is logged under
    // what and reported as FunctionCardStop::NotRecorded rather than as an encoder status.
    if (outcome.Status == CardWriteStop::NotRecorded) {
        DebugLog().SaveError(what + QStringLiteral(" not recorded: ") + outcome.Error);
        Prompt::instance().error(msg(MsgCaption), msg(MsgCardNotRecorded) + QLatin1Char(' ') + outcome.Error);
        return FunctionCardStop::NotRecorded;
    }
    if (outcome.Status != KW_Done) {
        // A record that was taken back needs no database message; the encoder status still gets
        // its own message box.
        if (!outcome.TakenBack && !outcome.Error.isEmpty())
            Prompt::instance().error(msg(MsgCaption), msg(MsgCardNotRecorded) + QLatin1Char(' ') + outcome.Error);
        Language().MakeCardMsgBox(int16_t(outcome.Status));
    }
    return outcome.Status;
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
