#include "cards/GuestCheckOut.h"

#include "cards/CardCopies.h"
#include "cards/CardPipeline.h"

#include "cards/CardTypes.h"
#include "cards/Encoder.h"
#include "cards/GuestCheckIn.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/RoomStates.h"
#include "core/StayStates.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "network/CardCommands.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

constexpr int TcpLock = 1;

// Positions of the leave-room list: title, holder, room, check-in,
// check-out, print date, operator.
enum LeaveRoomCaption { CapTitle, CapHolder, CapRoom, CapCheckIn, CapCheckOut, CapPrintDate, CapOperator };

QSqlDatabase db()
{
    return dm().conn();
}

QString joinRooms(const QList<int> &rooms)
{
    QStringList texts;
    for (int r : rooms)
        texts << QString::number(r);
    return texts.join(QLatin1Char(','));
}

QString formatRooms(QString text, const QString &rooms)
{
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    return at >= 0 ? text.replace(at, 2, rooms) : text;
}

// Rooms of the rom's in-force guest rows, in table order.
QList<int> guestRoomsOfCard(const QString &rom)
{
    QList<int> rooms;
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select room from makecardrecord where cardstatus = ? and cardtype = ? and rom = ? "
                                  "order by ID"),
                   {CardStatus::InForce, int(CardType::Guest), rom}))
        return rooms;
    while (q.next())
        if (!q.value(0).isNull())
            rooms << q.value(0).toInt();
    return rooms;
}

void postRoomRefresh(const QList<int> &rooms)
{
    TRoomStateChange change;
    for (int i = 0; i < rooms.size() && i < TRoomStateChange::Slots; ++i) {
        change.Rooms[size_t(i)] = rooms.at(i);
        change.States[size_t(i)] = FstNormal;
    }
    PostMainWindowMessage(WindowMessage::RoomStateRefresh, QVariant::fromValue(change));
}

// Inside the caller's transaction: the card's records and those of its
// copies cancelled, its rooms released; copyLocks gets the copies' locks.
bool cancelWithCopies(const QString &rom, TTCPIPLockInfos *copyLocks, QString *error)
{
    if (!CancelCopiesOfCard(rom, copyLocks, error))
        return false;
    if (ReleaseAndCancelCard(rom))
        return true;
    *error = LastCardRecordError();
    return false;
}

// Cancels the card's records and those of its copies in one transaction:
// the stay the copies open ends with the card. The copies' networked locks
// forget them.
bool cancel(const QString &rom, TCheckOutResult *result, QObject *receiver)
{
    TTCPIPLockInfos copyLocks;
    QString error;
    bool done = false;
    {
        CardRecordTransaction t;
        done = t.ok() && HoldRooms(result->Rooms) && cancelWithCopies(rom, &copyLocks, &error) && t.commit();
        if (!done && error.isEmpty())
            error = LastCardRecordError();
    }
    if (!done) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        return false;
    }
    if (!copyLocks.isEmpty())
        SendCardCommand(LockControlMessage::DeleteUser, copyLocks, receiver);
    result->CheckedOut = true;
    postRoomRefresh(result->Rooms);
    return true;
}

}  // namespace

bool GuestCardLines(int room, QVector<TGuestCardLine> *lines, QString *error)
{
    lines->clear();
    QString sql = QStringLiteral("select rom, room, holder, guestcode, starttime, endtime, makeuser, inputtime "
                                 "from makecardrecord where cardstatus = ? and cardtype = ?");
    QVariantList values{CardStatus::InForce, int(CardType::Guest)};
    if (room > 0) {
        sql += QStringLiteral(" and room = ?");
        values << room;
    }
    sql += QStringLiteral(" order by room, rom");
    QSqlQuery q(db());
    if (!ExecBound(q, sql, values)) {
        *error = q.lastError().text();
        DebugLog().SaveError(QStringLiteral("Check-out list: ") + *error);
        return false;
    }
    while (q.next()) {
        TGuestCardLine l;
        l.Rom = q.value(0).toString();
        l.Room = q.value(1).toInt();
        l.Holder = q.value(2).toString();
        l.GuestCode = q.value(3).toString();
        l.StartTime = Dialect::toDateTime(q.value(4));
        l.EndTime = Dialect::toDateTime(q.value(5));
        l.MakeUser = q.value(6).toString();
        l.InputTime = Dialect::toDateTime(q.value(7));
        lines->append(l);
    }
    return true;
}

bool LeaveRoomReceipt(const QString &rom, TLeaveRoom *receipt)
{
    QSqlQuery q(db());
    if (!ExecBound(q,
                   QStringLiteral("select holder, starttime from makecardrecord where cardstatus = ? and cardtype = ? "
                                  "and rom = ? order by ID"),
                   {CardStatus::InForce, int(CardType::Guest), rom}) ||
        !q.next())
        return false;
    const QStringList captions = Language().GetLeaveRoom();
    receipt->Title = captions.value(CapTitle);
    receipt->Holder = captions.value(CapHolder);
    receipt->Room = captions.value(CapRoom);
    receipt->CheckIn = captions.value(CapCheckIn);
    receipt->CheckOut = captions.value(CapCheckOut);
    receipt->PrintDate = captions.value(CapPrintDate);
    receipt->Operator = captions.value(CapOperator);
    receipt->Holder_value = q.value(0).toString();
    receipt->CheckIn_value = Dialect::toDateTime(q.value(1)).toString(Dialect::dateFormat());
    q.finish();
    receipt->Room_value = joinRooms(guestRoomsOfCard(rom));
    const QString now = Clock::now().toString(Dialect::dateFormat());
    receipt->CheckOut_value = now;
    receipt->PrintDate_value = now;
    receipt->Operator_value = LockSystemInfo.MakeUser;
    return true;
}

TCheckOutResult CheckOutWithCard(const TReceiptPrinter &printer, QObject *receiver)
{
    TCheckOutResult result;
    TLock_Make card;
    const int16_t read = Encoder::ReadCard(card);
    if (read != KW_Done) {
        Language().MakeCardMsgBox(read);
        return result;
    }
    result.Rom = RomText(card);
    if (!IsGuestCard(card)) {
        Prompt::instance().message(Language().GetValue(MsgCaption), Language().GetValue(MsgNotGuestCard),
                                   Prompt::Information, Prompt::Ok, Prompt::Ok);
        return result;
    }
    result.Rooms = guestRoomsOfCard(result.Rom);

    if (!Prompt::instance().askOkCancel(Language().GetValue(MsgCaption),
                                        formatRooms(Language().GetValue(MsgReuseGuestCard), joinRooms(result.Rooms))))
        return result;

    // Only once the operator confirmed do the networked locks forget the
    // card; when they cannot be told, the check-out stops here.
    if (LockSystemInfo.NetWorkLock == 1) {
        result.Locks = NetworkLocksForCard(result.Rom, QString(), QString());
        if (!result.Locks.isEmpty() && SendCardCommand(LockControlMessage::DeleteUser, result.Locks, receiver) != 1) {
            Prompt::instance().warn(Language().GetValue(MsgCaption), Language().GetValue(MsgLocksNotDeleted));
            return result;
        }
    }

    // The receipt is read while the records are still in force, and printed
    // once the card is erased.
    TLeaveRoom receipt;
    const bool haveReceipt = LeaveRoomReceipt(result.Rom, &receipt);

    // The records (the card's and its copies') go only with the card: a card
    // the encoder could not erase still opens the doors, so its records stay
    // in force until it is erased or checked out deliberately without it.
    TTCPIPLockInfos copyLocks;
    CardEraseSteps steps;
    steps.Rom = result.Rom;
    steps.Rooms = result.Rooms;
    steps.Cancel = [&](QString *error) { return cancelWithCopies(result.Rom, &copyLocks, error); };
    steps.Erase = [&] { return Encoder::ClearCardData(card); };
    const CardEraseOutcome erased = EraseCardThroughPipeline(steps);
    if (erased.Status == CardWriteStop::NotRecorded) {
        Prompt::instance().error(Language().GetValue(MsgCaption), erased.Error);
        return result;
    }
    if (erased.Status != KW_Done) {
        DebugLog().SaveError(QStringLiteral("Check-out of %1: the card was not erased (%2); nothing was cancelled")
                                 .arg(result.Rom)
                                 .arg(erased.Status));
        Prompt::instance().warn(Language().GetValue(MsgCaption), Language().MakeCardText(int16_t(erased.Status)) +
                                                                     QLatin1Char('\n') +
                                                                     Language().GetValue(MsgCardNotErased));
        return result;
    }
    Language().MakeCardMsgBox(KW_Done);
    result.CheckedOut = true;
    postRoomRefresh(result.Rooms);
    if (!copyLocks.isEmpty())
        SendCardCommand(LockControlMessage::DeleteUser, copyLocks, receiver);

    if (Prompt::instance().askYesNo(Language().GetValue(MsgCaption), Language().GetValue(MsgPrintReceipt))) {
        if (haveReceipt && printer) {
            // A printer fault does not touch the check-out: the card is blank by now.
            try {
                printer(receipt);
            } catch (const std::exception &e) {
                DebugLog().SaveError(QStringLiteral("Check-out receipt: ") + QString::fromLocal8Bit(e.what()));
                Prompt::instance().warn(Language().GetValue(MsgCaption), QString::fromLocal8Bit(e.what()));
            }
        }
    }
    return result;
}

TCheckOutResult CheckOutWithoutCard(const QString &rom, QObject *receiver)
{
    TCheckOutResult result;
    result.Rom = rom;
    if (LockSystemInfo.MustHaveCardOut || rom.isEmpty())
        return result;
    result.Rooms = guestRoomsOfCard(rom);
    if (result.Rooms.isEmpty())
        return result;
    if (!Prompt::instance().askOkCancel(Language().GetValue(MsgCaption),
                                        Language().GetValue(MsgCheckOutRooms) + joinRooms(result.Rooms)))
        return result;

    // Only the cards whose records this check-out cancels leave the locks:
    // this card (its locks are looked up while its records are in force)
    // and its copies. Another guest's card of the room stays in force, and
    // stays in the lock.
    if (LockSystemInfo.NetWorkLock == 1)
        result.Locks = NetworkLocksForCard(rom, QString(), QString());
    if (cancel(rom, &result, receiver) && !result.Locks.isEmpty())
        SendCardCommand(LockControlMessage::DeleteUser, result.Locks, receiver);
    return result;
}
