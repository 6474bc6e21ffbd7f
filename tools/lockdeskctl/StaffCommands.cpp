/*
 * Runs the staff and dept commands against the staff register: listing, saving, deleting, photo,
 * card number, room access and departments. A member is found by ID or exact name through
 * FindStaffer, and changes go through the masterdata save, delete, grant and revoke functions,
 * which hand back the lock entries to withdraw or load. Those entries then go to the networked
 * locks through sendAccess, so the database is written first and a lock failure only shows in the
 * return code 1. Results print as text lines or JSON through print, and RunStaffCommand calls
 * openAndLogon with the staff or department action before dispatching.
 */
#include "StaffCommands.h"

#include "CardCommandSupport.h"
#include "core/Dialect.h"
#include "core/Info_Unit.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "masterdata/StaffAccess.h"
#include "masterdata/ui/StaffPhoto.h"
#include "network/unt_controls.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

namespace {

// The actions handed to openAndLogon: one for every staff subcommand and one for dept.
const QString StaffAction = QStringLiteral("A_Staffer");
const QString DeptAction = QStringLiteral("A_Dept");

// An invalid date-time prints as an empty string in both the text lines and the JSON.
QString dateText(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(Dialect::dateFormat()) : QString();
}

// count includes the command words while the message counts only arguments: "staff change" needs 3
// words and reports 1 argument, "staff add" needs 2 and reports 0.
void wordCount(const Args &a, int count)
{
    if (a.words().size() != count)
        throw UsageError{QStringLiteral("\"%1\" takes %2 argument(s)")
                             .arg(a.words().mid(0, 2).join(QLatin1Char(' ')))
                             .arg(count - 2)};
}

// A failed masterdata result becomes a Refusal carrying the result's own text.
void check(const TMasterDataResult &r)
{
    if (!r.ok())
        throw Refusal{r.text()};
}

// No match is a Refusal with FindStaffer's error text.
TStafferRow member(const QString &idOrName)
{
    TStafferRow row;
    QString error;
    if (!FindStaffer(dm().conn(), idOrName, &row, &error))
        throw Refusal{error};
    return row;
}

// The JSON fields shared by list, add and change; photo is only whether a photo is stored, not the
// picture.
QJsonObject jsonOf(const TStafferRow &r)
{
    return {{QStringLiteral("id"), r.ID},           {QStringLiteral("name"), r.staffername},
            {QStringLiteral("sex"), r.sex},         {QStringLiteral("joined"), dateText(r.InputDateTime)},
            {QStringLiteral("dept"), r.deptid},     {QStringLiteral("deptName"), r.deptName},
            {QStringLiteral("duty"), r.duty},       {QStringLiteral("phone"), r.phone},
            {QStringLiteral("address"), r.address}, {QStringLiteral("card"), r.cardnumber},
            {QStringLiteral("email"), r.email},     {QStringLiteral("remark"), r.remark},
            {QStringLiteral("photo"), r.hasPhoto}};
}

// Sends a card-user list on a device command thread of its own and waits
// for the whole list; the progress goes to standard error in the staff
// window's words. 0 when at least one lock took it.
int sendAccess(int message, const TTCPIPLockInfos &entries)
{
    // A station without networked locks is refused here; an empty list returns 0 before any
    // command thread is started.
    if (LockSystemInfo.NetWorkLock != 1)
        throw Refusal{QStringLiteral("This station has no networked locks (NetWorkLock is not 1).")};
    if (entries.isEmpty())
        return 0;
    // Settings come from the station; the listener prints only the progress that StaffProgressText
    // turns into text.
    TOperateControl control(TOperateSettings::fromStation());
    control.setProgressListener([](const TOperateProgress &p) {
        const QString text = StaffProgressText(p.Message, p.WParam.toInt(), p.LParam.toInt(), p.Room);
        if (!text.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    control.start();
    // NoTimeout makes doIt wait for the whole list; the control is then stopped, and only a doIt
    // result of 1 gives 0.
    const int r = control.doIt(message, entries, TOperateControl::NoTimeout, true);
    control.stop();
    return r == 1 ? 0 : 1;
}

// A member's new card number replaces the old card in the locks of the
// access rows (on a station with networked locks); 1 when a lock did not
// take it.
int replaceCardInLocks(const TStafferSave &saved)
{
    // Returns 0 without networked locks, so saving still succeeds where sendAccess would refuse.
    // Withdrawals are sent before loads, both are sent even if the first fails, and either failing
    // gives 1.
    if (LockSystemInfo.NetWorkLock != 1)
        return 0;
    const int withdrawn = sendAccess(LockControlMessage::DeleteUser, saved.withdrawn);
    const int loaded = sendAccess(LockControlMessage::AdderUser, saved.loaded);
    return withdrawn != 0 || loaded != 0 ? 1 : 0;
}

// Prints what taking access away did: the first line, the note when some
// locks kept the card, and the counts (the deleted rows under rowsKey).
void printWithdrawal(const Args &a, int id, const TStafferRevoke &r, const QString &rowsKey, const QString &firstLine)
{
    // The note line is added only when locksUnchanged is above zero, while the JSON always carries
    // all four counts.
    QStringList lines{firstLine};
    if (r.locksUnchanged > 0)
        lines << Language().GetValue(StaffMsg::LocksNotChanged);
    print(a,
          {{QStringLiteral("id"), id},
           {rowsKey, r.rowsDeleted},
           {QStringLiteral("withdrawn"), int(r.entries.size())},
           {QStringLiteral("locksUnchanged"), r.locksUnchanged}},
          lines);
}

// The fields of add and change from the options; unchanged where not given.
void applyOptions(const Args &a, TStafferRow *row)
{
    // Each text option overwrites its field only when given, so "staff change 7 --phone X" keeps
    // every other field; a given but empty value clears the field.
    const auto text = [&a](const char *name, QString *field) {
        if (a.has(QLatin1String(name)))
            *field = a.value(QLatin1String(name));
    };
    text("name", &row->staffername);
    text("duty", &row->duty);
    text("phone", &row->phone);
    text("address", &row->address);
    text("email", &row->email);
    text("remark", &row->remark);
    text("card", &row->cardnumber);
    if (a.has(QStringLiteral("sex"))) {
        row->sex = intOption(a, QStringLiteral("sex"));
        // Sex must be 0 or 1; any other number is a usage error.
        if (row->sex != 0 && row->sex != 1)
            throw UsageError{QStringLiteral("--sex takes 0 (male) or 1 (female)")};
    }
    if (a.has(QStringLiteral("dept")))
        row->deptid = intOption(a, QStringLiteral("dept"));
    if (a.has(QStringLiteral("joined")))
        row->InputDateTime = dateOption(a, QStringLiteral("joined"));
}

int staffList(const Args &a)
{
    onlyOptions(a, {}, QStringLiteral("staff list"));
    QVector<TStafferRow> rows;
    QString error;
    if (!ReadStaffers(dm().conn(), &rows, &error))
        throw Refusal{error};
    QJsonArray json;
    QStringList lines;
    // One tab-separated line per member: ID, name, department name, card, joined, and "photo" when
    // one is stored.
    for (const TStafferRow &r : std::as_const(rows)) {
        json.append(jsonOf(r));
        lines << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                     .arg(r.ID)
                     .arg(r.staffername, r.deptName, r.cardnumber, dateText(r.InputDateTime),
                          r.hasPhoto ? QStringLiteral("photo") : QString());
    }
    print(a, {{QStringLiteral("staff"), json}}, lines);
    return 0;
}

int staffSave(const Args &a, bool adding)
{
    onlyOptions(a, {"name", "sex", "dept", "duty", "phone", "address", "email", "remark", "card", "joined"},
                QStringLiteral("staff ") + a.word(1));
    TStafferRow row;
    // add takes no ID word; change takes one and loads the stored row first, so the options only
    // change the fields they name.
    if (adding) {
        wordCount(a, 2);
        // The joined time is set to now before the options are applied, so --joined overrides it.
        row.InputDateTime = QDateTime::currentDateTime();
    } else {
        wordCount(a, 3);
        row = member(a.word(2));
    }
    applyOptions(a, &row);
    // saved carries the result and the lock entries that replaceCardInLocks sends.
    const TStafferSave saved = SaveStafferWithAccess(dm().conn(), row, nullptr, adding);
    const TMasterDataResult &r = saved.result;
    check(r);
    const int code = replaceCardInLocks(saved);
    // The member is read back by the saved ID so the output shows what was stored; the return code
    // is the lock result, so a saved change can still return 1.
    TStafferRow stored = member(QString::number(r.id));
    print(a, jsonOf(stored),
          {QStringLiteral("Staff member %1 %2 %3.")
               .arg(stored.ID)
               .arg(stored.staffername, adding ? QStringLiteral("added") : QStringLiteral("changed"))});
    return code;
}

int staffDelete(const Args &a)
{
    onlyOptions(a, {"withdraw"}, QStringLiteral("staff delete"));
    wordCount(a, 3);
    const TStafferRow row = member(a.word(2));
    QVector<TStafferRoomRow> rooms;
    QString error;
    if (!ReadStafferRooms(dm().conn(), row.ID, &rooms, &error))
        throw Refusal{error};
    // A member with access rows is refused unless --withdraw is given, and the refusal names how
    // many rows there are.
    if (!rooms.isEmpty() && !a.has(QStringLiteral("withdraw")))
        throw Refusal{
            TxLanguage::FormatMessage(Language().GetValue(StaffMsg::DeleteWithdraws), QString::number(rooms.size())) +
            QStringLiteral("\n--withdraw deletes the member and takes the card from those locks.")};
    // With --withdraw the member and access rows are deleted first, then the returned entries are
    // sent to the locks with DeleteUser.
    const TStafferRevoke deleted = DeleteStafferWithAccess(dm().conn(), row.ID);
    check(deleted.result);
    int code = 0;
    if (!deleted.entries.isEmpty())
        code = sendAccess(LockControlMessage::DeleteUser, deleted.entries);
    printWithdrawal(a, row.ID, deleted, QStringLiteral("accessRows"),
                    QStringLiteral("Staff member %1 %2 deleted with %3 access row(s).")
                        .arg(row.ID)
                        .arg(row.staffername)
                        .arg(deleted.rowsDeleted));
    return code;
}

int staffPhoto(const Args &a)
{
    onlyOptions(a, {"clear"}, QStringLiteral("staff photo"));
    const bool clear = a.has(QStringLiteral("clear"));
    // --clear takes only the ID (3 words), a picture needs ID and FILE (4); with --clear jpeg
    // stays empty and that empty array is what SaveStaffer receives.
    wordCount(a, clear ? 3 : 4);
    TStafferRow row = member(a.word(2));
    QByteArray jpeg;
    QString error;
    // The picture is converted to JPEG before anything is saved, so a file that fails conversion
    // changes nothing.
    if (!clear && !PhotoFileToJpeg(a.word(3), &jpeg, &error))
        throw Refusal{error};
    check(SaveStaffer(dm().conn(), row, &jpeg, false));
    print(a, {{QStringLiteral("id"), row.ID}, {QStringLiteral("photoBytes"), int(jpeg.size())}},
          {clear ? QStringLiteral("The photo of staff member %1 was removed.").arg(row.ID)
                 : QStringLiteral("Staff member %1 has a new photo (%2 bytes).").arg(row.ID).arg(jpeg.size())});
    return 0;
}

int staffCard(const Args &a)
{
    onlyOptions(a, {"read", "set"}, QStringLiteral("staff card"));
    wordCount(a, 3);
    // Exactly one of --read and --set: equal answers mean neither or both, which is refused.
    if (a.has(QStringLiteral("read")) == a.has(QStringLiteral("set")))
        throw UsageError{QStringLiteral("\"staff card\" takes --read or --set HEX")};
    TStafferRow row = member(a.word(2));
    if (a.has(QStringLiteral("read"))) {
        // --read starts the encoder first; an empty number refuses with the language text for the
        // result code, or with the code itself when there is no text.
        startEncoder();
        int result = 0;
        row.cardnumber = ReadStaffCardNumber(&result);
        if (row.cardnumber.isEmpty()) {
            const QString text = Language().MakeCardText(int16_t(result));
            throw Refusal{text.isEmpty() ? QStringLiteral("No card was read (%1).").arg(result) : text};
        }
    } else {
        // The --set text is stored as given.
        row.cardnumber = a.value(QStringLiteral("set"));
    }
    const TStafferSave saved = SaveStafferWithAccess(dm().conn(), row, nullptr, false);
    check(saved.result);
    // As in staffSave, the card change goes to the locks and the row is read back for printing.
    const int code = replaceCardInLocks(saved);
    row = member(QString::number(row.ID));
    print(a, {{QStringLiteral("id"), row.ID}, {QStringLiteral("card"), row.cardnumber}},
          {QStringLiteral("Staff member %1 has card number %2.").arg(row.ID).arg(row.cardnumber)});
    return code;
}

int staffRooms(const Args &a)
{
    onlyOptions(a, {}, QStringLiteral("staff rooms"));
    wordCount(a, 3);
    const TStafferRow row = member(a.word(2));
    QVector<TStafferRoomRow> rooms;
    QString error;
    if (!ReadStafferRooms(dm().conn(), row.ID, &rooms, &error))
        throw Refusal{error};
    QJsonArray json;
    QStringList lines;
    for (const TStafferRoomRow &r : std::as_const(rooms)) {
        json.append(QJsonObject{{QStringLiteral("room"), r.room},
                                {QStringLiteral("from"), dateText(r.begdatetime)},
                                {QStringLiteral("to"), dateText(r.enddatetime)},
                                {QStringLiteral("deadbolt"), r.ReverseLock},
                                {QStringLiteral("card"), r.cardnumber}});
        // The text line has room, from, to and "deadbolt" when set; the card number appears only
        // in the JSON.
        lines << QStringLiteral("%1\t%2\t%3\t%4")
                     .arg(r.room)
                     .arg(dateText(r.begdatetime), dateText(r.enddatetime),
                          r.ReverseLock ? QStringLiteral("deadbolt") : QString());
    }
    print(a, {{QStringLiteral("id"), row.ID}, {QStringLiteral("rooms"), json}}, lines);
    return 0;
}

// Room words start at index 3, after "staff", the subcommand and the ID; each must parse as a
// number, and no room at all is a usage error.
QList<int> roomWords(const Args &a)
{
    QList<int> rooms;
    for (int i = 3; i < a.words().size(); ++i)
        rooms << intWord(a.word(i), QStringLiteral("ROOM"));
    if (rooms.isEmpty())
        throw UsageError{QStringLiteral("\"staff %1\" needs at least one room").arg(a.word(1))};
    return rooms;
}

int staffGrant(const Args &a)
{
    onlyOptions(a, {"from", "to", "deadbolt"}, QStringLiteral("staff grant"));
    // At least one room must follow the ID.
    if (a.words().size() < 4)
        throw UsageError{QStringLiteral("\"staff grant\" takes ID ROOM...")};
    const TStafferRow row = member(a.word(2));
    const QDateTime now = QDateTime::currentDateTime();
    // From defaults to now and to a year later; --deadbolt applies to every listed room.
    const QDateTime from = a.has(QStringLiteral("from")) ? dateOption(a, QStringLiteral("from")) : now;
    const QDateTime to = a.has(QStringLiteral("to")) ? dateOption(a, QStringLiteral("to")) : now.addYears(1);
    QVector<TRoomGrant> grants;
    for (int room : roomWords(a))
        grants.append({room, from, to, a.has(QStringLiteral("deadbolt"))});
    // Grants only store rows; nothing reaches the locks until "staff download" sends them.
    check(GrantStafferRooms(dm().conn(), row.ID, grants));
    print(a, {{QStringLiteral("id"), row.ID}, {QStringLiteral("granted"), int(grants.size())}},
          {QStringLiteral("Staff member %1 may open %2 more room(s) from %3 to %4; \"staff download %1\" loads "
                          "them onto the locks.")
               .arg(row.ID)
               .arg(grants.size())
               .arg(dateText(from), dateText(to))});
    return 0;
}

int staffRevoke(const Args &a)
{
    onlyOptions(a, {}, QStringLiteral("staff revoke"));
    const TStafferRow row = member(a.word(2));
    // No wordCount here: roomWords refuses when no room follows the ID. The member's card number
    // goes with the rooms, and the revoked entries are then sent with DeleteUser.
    const TStafferRevoke revoked = RevokeStafferRooms(dm().conn(), row.ID, roomWords(a), row.cardnumber);
    check(revoked.result);
    const int code = sendAccess(LockControlMessage::DeleteUser, revoked.entries);
    printWithdrawal(
        a, row.ID, revoked, QStringLiteral("deleted"),
        QStringLiteral("%1 access row(s) of staff member %2 deleted.").arg(revoked.rowsDeleted).arg(row.ID));
    return code;
}

int staffDownload(const Args &a)
{
    onlyOptions(a, {}, QStringLiteral("staff download"));
    wordCount(a, 3);
    const TStafferRow row = member(a.word(2));
    // A member whose card number gives no lock card number is refused before any entry is built.
    if (LockCardNumberOf(row.cardnumber).isEmpty())
        throw Refusal{Language().GetValue(StaffMsg::NoCardNumber)};
    QString error;
    const TTCPIPLockInfos entries = StafferDownloadEntries(dm().conn(), row.ID, row.cardnumber, &error);
    // Failure is told by the error text, not by the entry list; an empty list sends nothing and
    // returns 0.
    if (!error.isEmpty())
        throw Refusal{error};
    const int code = sendAccess(LockControlMessage::AdderUser, entries);
    print(a, {{QStringLiteral("id"), row.ID}, {QStringLiteral("entries"), int(entries.size())}},
          {QStringLiteral("%1 room(s) of staff member %2 sent to the locks.").arg(entries.size()).arg(row.ID)});
    return code;
}

int dept(const Args &a)
{
    const QString sub = a.word(1);
    // Options are refused for every dept subcommand before the words are checked.
    onlyOptions(a, {}, QStringLiteral("dept ") + sub);
    if (sub == QLatin1String("list")) {
        wordCount(a, 2);
        QVector<TDeptRow> rows;
        QString error;
        if (!ReadDepts(dm().conn(), &rows, &error))
            throw Refusal{error};
        QJsonArray json;
        QStringList lines;
        for (const TDeptRow &d : std::as_const(rows)) {
            json.append(QJsonObject{{QStringLiteral("id"), d.ID}, {QStringLiteral("name"), d.description}});
            lines << QStringLiteral("%1\t%2").arg(d.ID).arg(d.description);
        }
        print(a, {{QStringLiteral("departments"), json}}, lines);
        return 0;
    }
    TMasterDataResult r;
    if (sub == QLatin1String("add")) {
        wordCount(a, 3);
        r = SaveDept(dm().conn(), a.word(2), true);
    } else if (sub == QLatin1String("rename")) {
        wordCount(a, 4);
        // rename takes ID then NAME: word 2 is the ID and word 3 the new name.
        r = SaveDept(dm().conn(), a.word(3), false, intWord(a.word(2), QStringLiteral("ID")));
    } else if (sub == QLatin1String("delete")) {
        wordCount(a, 3);
        r = DeleteDept(dm().conn(), intWord(a.word(2), QStringLiteral("ID")));
        // The printed ID comes from the typed word, so "dept delete 4" reports department 4.
        r.id = a.word(2).toInt();
    } else {
        throw UsageError{QStringLiteral("\"dept\" takes list, add, rename or delete")};
    }
    check(r);
    print(a, {{QStringLiteral("id"), r.id}}, {QStringLiteral("Department %1: %2 done.").arg(r.id).arg(sub)});
    return 0;
}

}  // namespace

bool IsStaffCommand(const Args &args)
{
    const QString c = args.word(0);
    return c == QLatin1String("staff") || c == QLatin1String("dept");
}

int RunStaffCommand(const Args &args, const std::function<void(const QStringList &)> &openAndLogon)
{
    // dept is handled before any staff word; every staff subcommand logs on with the staff action
    // first, even one that then turns out to be unknown.
    if (args.word(0) == QLatin1String("dept")) {
        openAndLogon({DeptAction});
        return dept(args);
    }
    const QString sub = args.word(1);
    openAndLogon({StaffAction});
    if (sub == QLatin1String("list"))
        return staffList(args);
    if (sub == QLatin1String("add") || sub == QLatin1String("change"))
        return staffSave(args, sub == QLatin1String("add"));
    if (sub == QLatin1String("delete"))
        return staffDelete(args);
    if (sub == QLatin1String("photo"))
        return staffPhoto(args);
    if (sub == QLatin1String("card"))
        return staffCard(args);
    if (sub == QLatin1String("rooms"))
        return staffRooms(args);
    if (sub == QLatin1String("grant"))
        return staffGrant(args);
    if (sub == QLatin1String("revoke"))
        return staffRevoke(args);
    if (sub == QLatin1String("download"))
        return staffDownload(args);
    throw UsageError{QStringLiteral("\"staff\" takes list, add, change, delete, photo, card, rooms, grant, revoke or "
                                    "download")};
}

QString StaffCommandsUsage()
{
    return QStringLiteral(
        "  staff list                        the staff register (ID, name, department, card, joined, photo)\n"
        "  staff add --name N [--sex 0|1] [--dept ID] [--duty S] [--phone S] [--address S] [--email S]\n"
        "            [--remark S] [--card HEX] [--joined \"YYYY-MM-DD HH:MM\"]\n"
        "  staff change ID [same options]    ID is the member's ID or exact name\n"
        "  staff delete ID [--withdraw]      a member with access to networked rooms needs --withdraw: the\n"
        "                                    card is taken from those locks (1041) and the access rows go\n"
        "  staff photo ID FILE | ID --clear  store a JPEG or BMP picture as the member's photo, or remove it\n"
        "  staff card ID --read | --set HEX  the card number from the card on the encoder, or typed\n"
        "  staff rooms ID                    the networked rooms the member's card opens\n"
        "  staff grant ID ROOM... [--from \"YYYY-MM-DD HH:MM\"] [--to ...] [--deadbolt]\n"
        "                                    store access (default: now for one year); nothing is sent yet\n"
        "  staff revoke ID ROOM...           delete the access rows and take the card from those locks\n"
        "  staff download ID                 load the member's access onto the locks (1040)\n"
        "  dept list | add NAME | rename ID NAME | delete ID\n");
}

// The staff options that take no value.
QSet<QString> StaffCommandFlags()
{
    return {QStringLiteral("withdraw"), QStringLiteral("read"), QStringLiteral("deadbolt"), QStringLiteral("clear")};
}

// The staff options that take a value.
QSet<QString> StaffCommandValued()
{
    return {QStringLiteral("name"),  QStringLiteral("sex"),     QStringLiteral("dept"),  QStringLiteral("duty"),
            QStringLiteral("phone"), QStringLiteral("address"), QStringLiteral("email"), QStringLiteral("remark"),
            QStringLiteral("card"),  QStringLiteral("joined"),  QStringLiteral("set"),   QStringLiteral("from"),
            QStringLiteral("to")};
}
