/*
 * Keeps the networked-lock rooms a staff member may open (table stafferroom) and turns those
 * grants into card-user entries for the locks. Revocation, deletion and a card-number change first
 * write the database inside a Transaction and build lock entries from the committed result.
 * TStafferRevoke or TStafferSave hands those entries to the caller, together with counts or the
 * save result. Entries always carry the decimal lock number from LockCardNumberOf, never the
 * stored hex text. StaffProgressText turns the card sender's progress messages into status text.
 */
#include "masterdata/StaffAccess.h"

#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "network/CardCommands.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const Dialect &dialectOf(const QSqlDatabase &db)
{
    return db.driverName() == Dialect::postgresql().driverName() ? Dialect::postgresql() : Dialect::sqlite();
}

TMasterDataResult dbFailure(const QSqlQuery &q)
{
    return TMasterDataResult::failed(MasterDataMsg::SaveFailed, MasterData::sqlErrorText(q.lastError()));
}

// The card-user entry of one access row.
TNetworkLockInfo entryOf(const TStafferRoomRow &r, const QString &lockCardNumber)
{
    TNetworkLockInfo e;
    e.Room = r.room;
    e.IpAdder = r.ipadder;
    e.Mac = r.mac;
    e.DeviceType = r.locktype;
    // The number comes from the caller, not from r.cardnumber, so each caller decides which number
    // the lock adds or withdraws.
    e.CardNumber = lockCardNumber;
    e.CardType = NetworkLockUserCardType;
    e.UserCardType = NetworkLockUserCardType;
    e.DoorNumber = NetworkLockUserDoor;
    e.BegDateTime = r.begdatetime;
    e.EndDateTime = r.enddatetime;
    // The grant's ReverseLock flag becomes DeadboltId 1 or 0.
    e.DeadboltId = r.ReverseLock ? 1 : 0;
    return e;
}

// Rolls back unless committed.
class Transaction
{
public:
    // m_open records whether the transaction began. When it did not, open() is false and the
    // destructor rolls nothing back.
    explicit Transaction(QSqlDatabase db)
        : m_db(db)
        , m_open(db.transaction())
    {}
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    bool open() const { return m_open; }
    // After a failed commit m_open stays true, so the destructor still rolls back. After a
    // successful one, it does nothing.
    bool commit()
    {
        m_open = !m_db.commit();
        return !m_open;
    }
    QString error() const { return m_db.lastError().text(); }

private:
    QSqlDatabase m_db;
    bool m_open;
};

// The withdrawal of the given rows, and how many of them have no card number.
// A row withdraws the number it was granted with (the one its lock was
// given), whatever the card box shows now; the box only stands in for a row
// granted without one.
void withdrawalOf(const QVector<TStafferRoomRow> &rows, const QString &cardText, TStafferRevoke *out)
{
    // The number from the card box is used only for rows granted without a number of their own.
    const QString given = LockCardNumberOf(cardText);
    for (const TStafferRoomRow &r : rows) {
        const QString granted = LockCardNumberOf(r.cardnumber);
        // For example, a row granted with "00ABCDEF" withdraws 11259375 even when the box now
        // shows "123". A row granted blank falls back to the box's 291.
        const QString number = granted.isEmpty() ? given : granted;
        // A row with no usable number, or whose lock is not networked, sends nothing and is only
        // counted in locksUnchanged.
        if (number.isEmpty() || r.locktype != LockKind::Networked)
            ++out->locksUnchanged;
        else
            out->entries.append(entryOf(r, number));
    }
}

// The member and its access rows, read before a change to both.
bool readMemberAndRooms(const QSqlDatabase &db, int stafferId, TStafferRow *member, QVector<TStafferRoomRow> *rows,
                        TMasterDataResult *result)
{
    QString error;
    // The rooms are read only when the member was found. The error of whichever read failed
    // becomes a save-failed result.
    if (ReadStaffer(db, stafferId, member, &error) && ReadStafferRooms(db, stafferId, rows, &error))
        return true;
    *result = TMasterDataResult::failed(MasterDataMsg::SaveFailed, error);
    return false;
}

}  // namespace

bool ReadStafferRooms(const QSqlDatabase &db, int stafferId, QVector<TStafferRoomRow> *out, QString *error)
{
    out->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The inner join and the lock-type filter keep only grants whose room still exists and still
    // has a networked lock. Rows come in grant order.
    q.prepare(QStringLiteral("select A.room, A.room_str, B.begdatetime, B.enddatetime, B.ReverseLock, B.cardnumber, "
                             "A.ipadder, A.mac, A.locktype from roominfo A inner join stafferroom B on A.room = B.room "
                             "where A.locktype = ? and B.stafferid = ? order by B.ID"));
    q.addBindValue(LockKind::Networked);
    q.addBindValue(stafferId);
    if (!q.exec()) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next()) {
        TStafferRoomRow r;
        r.room = q.value(0).toInt();
        r.roomName = q.value(1).toString();
        r.begdatetime = Dialect::toDateTime(q.value(2));
        r.enddatetime = Dialect::toDateTime(q.value(3));
        r.ReverseLock = q.value(4).toBool();
        r.cardnumber = q.value(5).toString();
        r.ipadder = q.value(6).toString();
        r.mac = q.value(7).toString();
        r.locktype = q.value(8).toInt();
        out->append(r);
    }
    return true;
}

bool ReadGrantableRooms(const QSqlDatabase &db, int stafferId, QVector<TGrantableRoom> *out, QString *error)
{
    out->clear();
    QSqlQuery q(db);
    // "room is not null" is needed because NOT IN against a list holding a NULL matches no row in
    // SQL, which would empty the list.
    q.prepare(QStringLiteral("select room, room_str from roominfo where locktype = ? and room not in "
                             "(select room from stafferroom where stafferid = ? and room is not null) order by room"));
    q.addBindValue(LockKind::Networked);
    q.addBindValue(stafferId);
    if (!q.exec()) {
        *error = MasterData::sqlErrorText(q.lastError());
        return false;
    }
    while (q.next())
        out->append({q.value(0).toInt(), q.value(1).toString()});
    return true;
}

TMasterDataResult GrantStafferRooms(QSqlDatabase db, int stafferId, const QVector<TRoomGrant> &grants)
{
    TStafferRow member;
    QString error;
    if (!ReadStaffer(db, stafferId, &member, &error))
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, error);
    QVector<TGrantableRoom> open;
    if (!ReadGrantableRooms(db, stafferId, &open, &error))
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, error);
    // Every grant is checked before anything is written. A room not on the grantable list, because
    // it is not networked or is already granted, is refused with its number as arg. A missing
    // date, or an end not after the begin, is refused too.
    for (const TRoomGrant &g : grants) {
        const bool offered =
            std::any_of(open.cbegin(), open.cend(), [&g](const TGrantableRoom &r) { return r.room == g.Room; });
        if (!offered) {
            TMasterDataResult r = TMasterDataResult::refused(StaffMsg::RoomNotNetworked, QStringLiteral("room"));
            r.arg = QString::number(g.Room);
            return r;
        }
        if (!g.BegDateTime.isValid() || !g.EndDateTime.isValid() || g.EndDateTime <= g.BegDateTime)
            return TMasterDataResult::refused(StaffMsg::AccessDatesReversed, QStringLiteral("enddatetime"));
    }
    const Dialect &d = dialectOf(db);
    Transaction t(db);
    if (!t.open())
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, t.error());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into stafferroom (stafferid, staffername, cardnumber, begdatetime, enddatetime, "
                             "ReverseLock, room) values (?, ?, ?, %1, %1, ?, ?)")
                  .arg(d.dateParam()));
    // Each grant copies the member's name and stored card number. A failing insert returns early,
    // and the Transaction's destructor rolls back every grant of this call.
    for (const TRoomGrant &g : grants) {
        q.addBindValue(stafferId);
        q.addBindValue(member.staffername);
        q.addBindValue(member.cardnumber);
        q.addBindValue(Dialect::dateValue(g.BegDateTime));
        q.addBindValue(Dialect::dateValue(g.EndDateTime));
        q.addBindValue(d.boolValue(g.Deadbolt));
        q.addBindValue(g.Room);
        if (!q.exec())
            return dbFailure(q);
    }
    if (!t.commit())
        return TMasterDataResult::failed(MasterDataMsg::SaveFailed, t.error());
    return {};
}

TTCPIPLockInfos StafferDownloadEntries(const QSqlDatabase &db, int stafferId, const QString &cardText, QString *error)
{
    TTCPIPLockInfos entries;
    const QString number = LockCardNumberOf(cardText);
    // A blank or non-hex card gives no entries and leaves *error untouched. A failed read also
    // gives none, but sets *error.
    if (number.isEmpty())
        return entries;
    QVector<TStafferRoomRow> rows;
    if (!ReadStafferRooms(db, stafferId, &rows, error))
        return entries;
    for (const TStafferRoomRow &r : std::as_const(rows))
        entries.append(entryOf(r, number));
    return entries;
}

TStafferRevoke RevokeStafferRooms(QSqlDatabase db, int stafferId, const QList<int> &rooms, const QString &cardText)
{
    TStafferRevoke out;
    // The grant rows are read before the delete because the withdrawal needs them and they are
    // gone afterwards.
    QVector<TStafferRoomRow> all;
    QString error;
    if (!ReadStafferRooms(db, stafferId, &all, &error)) {
        out.result = TMasterDataResult::failed(MasterDataMsg::SaveFailed, error);
        return out;
    }
    QVector<TStafferRoomRow> chosen;
    for (const TStafferRoomRow &r : std::as_const(all))
        if (rooms.contains(r.room))
            chosen.append(r);
    Transaction t(db);
    if (!t.open()) {
        out.result = TMasterDataResult::failed(MasterDataMsg::SaveFailed, t.error());
        return out;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from stafferroom where stafferid = ? and room = ?"));
    // A room the member holds no grant for deletes nothing and adds 0 to rowsDeleted.
    for (int room : rooms) {
        q.addBindValue(stafferId);
        q.addBindValue(room);
        if (!q.exec()) {
            out.result = dbFailure(q);
            return out;
        }
        out.rowsDeleted += q.numRowsAffected();
    }
    if (!t.commit()) {
        out.result = TMasterDataResult::failed(MasterDataMsg::SaveFailed, t.error());
        return out;
    }
    // Lock entries are built only after the commit, so a rolled-back revoke asks the locks for
    // nothing.
    withdrawalOf(chosen, cardText, &out);
    return out;
}

TStafferRevoke DeleteStafferWithAccess(QSqlDatabase db, int stafferId)
{
    TStafferRevoke out;
    TStafferRow member;
    QVector<TStafferRoomRow> rows;
    if (!readMemberAndRooms(db, stafferId, &member, &rows, &out.result))
        return out;
    Transaction t(db);
    if (!t.open()) {
        out.result = TMasterDataResult::failed(MasterDataMsg::SaveFailed, t.error());
        return out;
    }
    // The grants go before the staffer row in one transaction, so a failure keeps both. The
    // withdrawal falls back to the member's stored card number read beforehand.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from stafferroom where stafferid = ?"));
    q.addBindValue(stafferId);
    if (!q.exec()) {
        out.result = dbFailure(q);
        return out;
    }
    out.rowsDeleted = q.numRowsAffected();
    q.prepare(QStringLiteral("delete from staffer where ID = ?"));
    q.addBindValue(stafferId);
    if (!q.exec()) {
        out.result = dbFailure(q);
        return out;
    }
    if (!t.commit()) {
        out.result = TMasterDataResult::failed(MasterDataMsg::SaveFailed, t.error());
        return out;
    }
    withdrawalOf(rows, member.cardnumber, &out);
    return out;
}

TStafferSave SaveStafferWithAccess(QSqlDatabase db, const TStafferRow &row, const QByteArray *photo, bool adding)
{
    TStafferSave out;
    // A new member has no grants yet, so there is nothing to reload on any lock.
    if (adding) {
        out.result = SaveStaffer(db, row, photo, true);
        return out;
    }
    TStafferRow before;
    QVector<TStafferRoomRow> rows;
    if (!readMemberAndRooms(db, row.ID, &before, &rows, &out.result))
        return out;
    Transaction t(db);
    if (!t.open()) {
        out.result = TMasterDataResult::failed(MasterDataMsg::SaveFailed, t.error());
        return out;
    }
    // SaveStaffer runs on the same connection, so its update belongs to this transaction and is
    // rolled back with it.
    out.result = SaveStaffer(db, row, photo, false);
    if (!out.result.ok())
        return out;
    // The member is read back so that the stored, normalised numbers are compared. A box reading "
    // 1a2b " against a stored "1A2B" therefore counts as no change.
    TStafferRow after;
    QString error;
    if (!ReadStaffer(db, row.ID, &after, &error)) {
        out.result = TMasterDataResult::failed(MasterDataMsg::SaveFailed, error);
        return out;
    }
    if (after.cardnumber != before.cardnumber) {
        QSqlQuery q(db);
        // Every grant row of the member gets the new number, including rows of rooms no longer
        // networked, which are missing from rows.
        q.prepare(QStringLiteral("update stafferroom set cardnumber = ? where stafferid = ?"));
        q.addBindValue(after.cardnumber);
        q.addBindValue(row.ID);
        if (!q.exec()) {
            out.result = dbFailure(q);
            return out;
        }
        const QString number = LockCardNumberOf(after.cardnumber);
        for (const TStafferRoomRow &r : std::as_const(rows)) {
            const QString granted = LockCardNumberOf(r.cardnumber);
            // Numbers that differ as text but give the same lock number, such as "ABCDEF" and
            // "00ABCDEF" (both 11259375), need no lock work.
            if (granted == number)
                continue;
            // For example, going from "00ABCDEF" to "123" withdraws 11259375 and loads 291. Going
            // to blank only withdraws.
            if (!granted.isEmpty())
                out.withdrawn.append(entryOf(r, granted));
            if (!number.isEmpty())
                out.loaded.append(entryOf(r, number));
        }
    }
    if (!t.commit()) {
        out.result = TMasterDataResult::failed(MasterDataMsg::SaveFailed, t.error());
        // The entries describe a change that was rolled back, so they are dropped.
        out.withdrawn.clear();
        out.loaded.clear();
    }
    return out;
}

int SendStaffAccess(int command, const TTCPIPLockInfos &entries, QObject *receiver)
{
    return SendCardCommand(command, entries, receiver);
}

QString StaffProgressText(int message, int wParam, int lParam, int room)
{
    // wParam gives the sending stage. Messages other than card-user add and delete give an empty
    // text.
    enum { Start = 0, Done = 1, Failed = 2, Finished = 3 };
    const bool adding = message == WindowMessage::CardUserAdd;
    if (!adding && message != WindowMessage::CardUserDelete)
        return {};
    const auto withRoom = [room](int position) {
        return QStringLiteral("%1 %2").arg(room).arg(Language().GetValue(position));
    };
    switch (wParam) {
    case Start:
        // A start with lParam 0 is shown as Sending. Otherwise it is the loading or deleting text,
        // prefixed with the room, as in "101 " plus that text.
        return withRoom(lParam == 0 ? StaffMsg::Sending : adding ? StaffMsg::LoadingUsers : StaffMsg::DeletingUsers);
    case Done:
        return withRoom(adding ? StaffMsg::UsersLoaded : StaffMsg::UsersDeleted);
    case Failed:
        // In the failed stage, lParam carries the control result whose text is shown.
        return Language().ControlMsg(int16_t(lParam));
    case Finished:
        // The finished text for adding has no room prefix, while the one for deleting has.
        return adding ? Language().GetValue(StaffMsg::Finished) : withRoom(StaffMsg::Finished);
    default:
        return {};
    }
}
