/*
 * Serves the PMS's key requests through the desk's own card paths and builds the KA answer from
 * what those paths did. serve picks the handler by record type and KT. Each handler validates
 * rooms, key count, the operator's actions and, for new keys, the dates, answering Unprocessable
 * before any card is touched. Every card path runs under a ScopedPrompt holding a fresh
 * AnswerPrompt, which answers the dialogs the path raises and keeps their texts as the failure
 * reason. Keys after the first wait on the NextCard hook; a run cut short answers Refused but
 * still lists the serials made as KI.
 */
#include "PmsKeys.h"

#include "cards/CardCopies.h"
#include "cards/Encoder.h"
#include "cards/GuestCheckIn.h"
#include "cards/GuestCheckOut.h"
#include "core/Clock.h"
#include "core/Info_Unit.h"
#include "core/Permissions.h"
#include "core/Prompt.h"
#include "database/dm_unit.h"
#include "pms/PmsLink.h"

#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace Pms {

namespace {

const QString CheckInAction = QStringLiteral("AQ_GuestIn");
const QString CheckOutAction = QStringLiteral("AQ_GuestLeave");
const QString ExplainPrefix = QStringLiteral("PMS");
constexpr int ExplainWidth = 50;
constexpr int ReservationWidth = 40;
// A KD that cancels more cards than this from one room has met a record
// that does not go away: it stops instead of going round.
constexpr int MaxDeletionsPerRoom = 64;

// What the desk would have shown, kept as the answer's text. Questions get
// the request's answer: a key request never overwrites a card in force on
// the encoder (No), a key deletion is itself the operator's confirmation.
class AnswerPrompt : public Prompt
{
public:
    explicit AnswerPrompt(bool yes)
        : m_yes(yes)
    {}
    // A call counts as a question when its buttons include Cancel or No. With m_yes it is accepted
    // (Ok if offered, else Yes) and its text is not kept. Otherwise it is refused (Cancel if
    // offered, else No) and its text kept as a refusal, as are critical and warning notices; other
    // notices go to m_told. Example: Yes|No with m_yes false returns No and records the text.
    Button message(const QString &, const QString &text, Icon icon, Buttons buttons, Button) override
    {
        const bool question = buttons & (Cancel | No);
        if (question && m_yes)
            return (buttons & Ok) ? Ok : Yes;
        if (question || icon == Critical || icon == Warning)
            m_refusals << text;
        else
            m_told << text;
        if (question)
            return (buttons & Cancel) ? Cancel : No;
        return (buttons & Ok) ? Ok : Yes;
    }
    // File, folder and text requests get an empty answer, and text reports ok as false, so no path
    // run here receives input it did not already have.
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(const QString &, const QString &) override { return {}; }
    QString text(const QString &, const QString &, bool, bool *ok) override
    {
        if (ok)
            *ok = false;
        return {};
    }
    // The last refusal wins over the last plain notice, and the fallback is used only when the
    // desk showed nothing.
    QString reason(const QString &fallback) const
    {
        if (!m_refusals.isEmpty())
            return m_refusals.last();
        if (!m_told.isEmpty())
            return m_told.last();
        return fallback;
    }

private:
    bool m_yes;
    QStringList m_refusals;
    QStringList m_told;
};

// Joins the rooms with commas, for example 101 and 102 become "101,102".
QString roomsText(const QList<int> &rooms)
{
    QStringList t;
    for (int r : rooms)
        t << QString::number(r);
    return t.join(QLatin1Char(','));
}

}  // namespace

// Whitespace is collapsed, the reservation is cut to 40 characters and follows "PMS G#", and the
// whole is cut to 50; an empty reservation gives just "PMS". Example: " A  12 " gives "PMS G#A
// 12".
QString PmsExplain(const QString &reservation)
{
    const QString res = reservation.simplified().left(ReservationWidth);
    return (res.isEmpty() ? ExplainPrefix : ExplainPrefix + QStringLiteral(" G#") + res).left(ExplainWidth);
}

// Exactly six digits are read as year, month and day with 2000 added to the year; any other text,
// or digits that make no calendar day such as month 13, give an invalid QDate.
QDate RecordDate(const QString &text)
{
    static const QRegularExpression six(QStringLiteral("^\\d{6}$"));
    if (!six.match(text).hasMatch())
        return {};
    return QDate(2000 + text.left(2).toInt(), text.mid(2, 2).toInt(), text.mid(4, 2).toInt());
}

KeyDesk::KeyDesk(QHash<QString, bool> enabledActions, NextCard nextCard)
    : m_enabled(std::move(enabledActions))
    , m_nextCard(std::move(nextCard))
{}

// A KD record goes to deletion whatever its KT; any other record is read by KT, N for new and D
// for duplicate, and an unknown KT is quoted in the answer cut to 8 characters.
Record KeyDesk::serve(const Record &r)
{
    if (r.Type == Type::KeyDelete)
        return deleteKeys(r);
    const QString kt = r.value(QStringLiteral("KT"));
    if (kt == QLatin1String("N"))
        return newKeys(r);
    if (kt == QLatin1String("D"))
        return duplicateKeys(r);
    return KeyAnswer(r, Status::Unprocessable,
                     kt.isEmpty() ? QStringLiteral("The key request has no key type (KT N or KT D).")
                                  : QStringLiteral("The key type %1 is not supported (KT N or KT D).").arg(kt.left(8)));
}

// Each RN field may hold a comma list; empty parts are skipped and repeats dropped, keeping first
// order, so RN "101, 102" plus RN "101" gives 101, 102. out is appended to, not cleared, so
// callers pass an empty list.
bool KeyDesk::rooms(const Record &r, QList<int> *out, QString *error) const
{
    for (const QString &field : r.values(QStringLiteral("RN"))) {
        for (const QString &part : field.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int room = part.trimmed().toInt(&ok);
            // The card holds room numbers in 16 bits.
            if (!ok || room <= 0 || room > 32767) {
                *error = QStringLiteral("The room number \"%1\" is not a room number.").arg(part.left(12));
                return false;
            }
            if (!out->contains(room))
                out->append(room);
        }
    }
    if (out->isEmpty()) {
        *error = QStringLiteral("The request names no room (RN).");
        return false;
    }
    return true;
}

// No K# means one key; a present K# must parse as 1 to MaxKeys, and on failure out stays 1.
bool KeyDesk::keyCount(const Record &r, int *out, QString *error) const
{
    *out = 1;
    if (!r.has(QStringLiteral("K#")))
        return true;
    bool ok = false;
    const int n = r.value(QStringLiteral("K#")).toInt(&ok);
    if (!ok || n < 1 || n > MaxKeys) {
        *error = QStringLiteral("The number of keys (K#) must be 1 to %1.").arg(MaxKeys);
        return false;
    }
    *out = n;
    return true;
}

Record KeyDesk::newKeys(const Record &r)
{
    QList<int> roomList;
    int keys = 1;
    QString error;
    if (!rooms(r, &roomList, &error) || !keyCount(r, &keys, &error))
        return KeyAnswer(r, Status::Unprocessable, error);
    if (!m_enabled.value(CheckInAction, false))
        return KeyAnswer(r, Status::Unprocessable,
                         QStringLiteral("Operator %1 may not check guests in.").arg(LockSystemInfo.MakeUser));
    // The room count is checked against the card's room slots before any room lookup, so the copy
    // into request.Rooms below stays within those slots.
    if (roomList.size() > CheckInRoomSlots())
        return KeyAnswer(r, Status::Unprocessable,
                         QStringLiteral("A card holds at most %1 rooms.").arg(CheckInRoomSlots()));
    for (int room : roomList) {
        TCheckInRoom known;
        if (!LookupCheckInRoom(room, &known, &error))
            return KeyAnswer(r, Status::Unprocessable,
                             error.isEmpty() ? QStringLiteral("Room %1 does not exist.").arg(room) : error);
    }

    const QDateTime now = Clock::now();
    // Without GA the stay starts today; GD has no default and must be given.
    QDate arrival = now.date();
    if (r.has(QStringLiteral("GA"))) {
        arrival = RecordDate(r.value(QStringLiteral("GA")));
        if (!arrival.isValid())
            return KeyAnswer(r, Status::Unprocessable, QStringLiteral("The arrival date (GA) is not a date (yyMMdd)."));
    }
    const QDate departure = RecordDate(r.value(QStringLiteral("GD")));
    if (!departure.isValid())
        return KeyAnswer(r, Status::Unprocessable,
                         QStringLiteral("The departure date (GD) is missing or not a date (yyMMdd)."));
    if (departure < arrival)
        return KeyAnswer(r, Status::Unprocessable, QStringLiteral("The departure date is before the arrival date."));

    const TCheckInDefaults defaults = CheckInDefaults();
    TCheckInRequest request;
    for (int i = 0; i < roomList.size(); ++i)
        request.Rooms[size_t(i)] = roomList.at(i);
    request.MoreRooms = roomList.size() > 1;
    // A key for a guest who arrives later opens from the arrival day; one for
    // a guest already here, from now, as at the desk.
    request.CheckIn = arrival > now.date() ? QDateTime(arrival, QTime(0, 0)) : now;
    // The departure's time of day comes from the check-in defaults. Example: a guest already here
    // at 15:00 with departure today and a default check-out of 12:00 gives a CheckOut before
    // CheckIn, which is refused next.
    request.CheckOut = QDateTime(departure, defaults.CheckOut.time());
    if (request.CheckOut <= request.CheckIn)
        return KeyAnswer(r, Status::Unprocessable, QStringLiteral("The departure is not after the arrival."));
    request.GuestName = r.value(QStringLiteral("GN")).simplified();
    request.Deadbolt = defaults.Deadbolt;
    request.Explain = PmsExplain(r.value(QStringLiteral("G#")));

    Record answer;
    QStringList ids;
    QString previousRom;
    // Key 1 is made straight away; each later key first waits on m_nextCard, which gets the
    // previous serial so it can tell a fresh card from the one just written, and a missing hook
    // counts as no card.
    for (int key = 1; key <= keys; ++key) {
        if (key > 1 && !(m_nextCard && m_nextCard(key, keys, previousRom))) {
            error = QStringLiteral("No card for key %1 of %2 was placed on the encoder.").arg(key).arg(keys);
            break;
        }
        // The first key ends the room's earlier keys of the stay as an
        // override check-in; the others join the stay it opened.
        request.Override = key == 1;
        // A fresh prompt per key makes the reason reflect only this key's dialogs; refusing
        // questions means a card in force on the encoder is never overwritten.
        auto prompt = std::make_shared<AnswerPrompt>(false);
        ScopedPrompt scoped(prompt);
        const TCheckInResult result = MakeCheckInCard(request);
        if (result.Status != KW_Done) {
            error = prompt->reason(QStringLiteral("The key could not be made (%1).").arg(result.Status));
            break;
        }
        ids << result.Rom;
        previousRom = result.Rom;
    }
    // No key made answers Refused with the error alone; some made answers Refused with text such
    // as "2 of 3 keys made: ..." plus their serials; all made answers Ok without text.
    if (ids.isEmpty())
        return KeyAnswer(r, Status::Refused, error);
    answer = KeyAnswer(r, error.isEmpty() ? Status::Ok : Status::Refused,
                       error.isEmpty() ? QString()
                                       : QStringLiteral("%1 of %2 keys made: %3").arg(ids.size()).arg(keys).arg(error));
    for (const QString &id : ids)
        answer.add(QStringLiteral("KI"), id);
    return answer;
}

Record KeyDesk::duplicateKeys(const Record &r)
{
    QList<int> roomList;
    int keys = 1;
    QString error;
    if (!rooms(r, &roomList, &error) || !keyCount(r, &keys, &error))
        return KeyAnswer(r, Status::Unprocessable, error);
    if (!m_enabled.value(CheckInAction, false))
        return KeyAnswer(r, Status::Unprocessable,
                         QStringLiteral("Operator %1 may not check guests in.").arg(LockSystemInfo.MakeUser));
    if (roomList.size() != 1)
        return KeyAnswer(r, Status::Unprocessable, QStringLiteral("A duplicate key is made for one room at a time."));
    const int room = roomList.first();
    {
        // The copy window lists every stay; the link operator's room rights
        // still apply as at check-in.
        TCheckInRoom known;
        if (!LookupCheckInRoom(room, &known, &error))
            return KeyAnswer(r, Status::Unprocessable,
                             error.isEmpty() ? QStringLiteral("Room %1 does not exist.").arg(room) : error);
        // The room takes the first of the eight slots and the rest are zero-initialised, as the
        // permission check takes a full slot array.
        std::array<int, 8> roomSlots{room};
        // Operators exempt from room checks skip the permission lookup; all others need the right
        // for this room.
        if (!Permissions::RoomCheckExempt(LockSystemInfo.MakeUser, LockSystemInfo.GroupID) &&
            !Permissions::CheckOperatorPermission(dm().conn(), LockSystemInfo.GroupID, roomSlots))
            return KeyAnswer(
                r, Status::Unprocessable,
                QStringLiteral("Operator %1 may not issue keys for room %2.").arg(LockSystemInfo.MakeUser).arg(room));
    }

    QStringList ids;
    QString previousRom;
    for (int key = 1; key <= keys; ++key) {
        if (key > 1 && !(m_nextCard && m_nextCard(key, keys, previousRom))) {
            error = QStringLiteral("No card for key %1 of %2 was placed on the encoder.").arg(key).arg(keys);
            break;
        }
        // The open stays are read again for every key and the first one is copied each time.
        QVector<TOpenStayLine> stays;
        if (!OpenStayLines(room, &stays, &error))
            break;
        if (stays.isEmpty()) {
            error = QStringLiteral("Room %1 has no stay to make a duplicate key for.").arg(room);
            break;
        }
        auto prompt = std::make_shared<AnswerPrompt>(false);
        ScopedPrompt scoped(prompt);
        const TCopyResult result = MakeCopyCard(stays.first(), false);
        if (result.Status != KW_Done) {
            error = prompt->reason(QStringLiteral("The key could not be made (%1).").arg(result.Status));
            break;
        }
        ids << result.Rom;
        previousRom = result.Rom;
    }
    if (ids.isEmpty())
        return KeyAnswer(r, Status::Refused, error);
    Record answer = KeyAnswer(
        r, error.isEmpty() ? Status::Ok : Status::Refused,
        error.isEmpty() ? QString() : QStringLiteral("%1 of %2 keys made: %3").arg(ids.size()).arg(keys).arg(error));
    for (const QString &id : ids)
        answer.add(QStringLiteral("KI"), id);
    return answer;
}

Record KeyDesk::deleteKeys(const Record &r)
{
    QList<int> roomList;
    QString error;
    if (!rooms(r, &roomList, &error))
        return KeyAnswer(r, Status::Unprocessable, error);
    if (!m_enabled.value(CheckOutAction, false))
        return KeyAnswer(r, Status::Unprocessable,
                         QStringLiteral("Operator %1 may not check guests out.").arg(LockSystemInfo.MakeUser));
    // A site that checks out only with the guest's card refuses every KD before any room is looked
    // at.
    if (LockSystemInfo.MustHaveCardOut)
        return KeyAnswer(r, Status::Refused,
                         QStringLiteral("This hotel checks guests out only with their card (MustHaveCardOut)."));
    for (int room : roomList) {
        TCheckInRoom known;
        if (!LookupCheckInRoom(room, &known, &error))
            return KeyAnswer(r, Status::Unprocessable,
                             error.isEmpty() ? QStringLiteral("Room %1 does not exist.").arg(room) : error);
    }

    // Every key in force before counts as cancelled when it is gone after,
    // the copies that went with their card included.
    QStringList before;
    // Serials in force before any check-out, across all rooms and without repeats, are what the
    // answer compares against afterwards.
    for (int room : roomList) {
        QVector<TGuestCardLine> lines;
        if (!GuestCardLines(room, &lines, &error))
            return KeyAnswer(r, Status::Refused, error);
        for (const TGuestCardLine &l : lines)
            if (!before.contains(l.Rom))
                before << l.Rom;
    }
    // Each room is emptied by checking out the first listed card until none is left; a failed
    // check-out or passing the round limit stops the remaining rooms too.
    for (int room : roomList) {
        int rounds = 0;
        for (;;) {
            QVector<TGuestCardLine> lines;
            if (!GuestCardLines(room, &lines, &error))
                return KeyAnswer(r, Status::Refused, error);
            if (lines.isEmpty())
                break;
            if (++rounds > MaxDeletionsPerRoom) {
                error = QStringLiteral("The keys of room %1 could not all be cancelled.").arg(room);
                break;
            }
            // The check-out of a card ends its copies too, so the list is
            // read again after each one.
            const QString rom = lines.first().Rom;
            // The prompt accepts every question, so confirmations the check-out raises do not stop
            // the deletion.
            auto prompt = std::make_shared<AnswerPrompt>(true);
            ScopedPrompt scoped(prompt);
            const TCheckOutResult result = CheckOutWithoutCard(rom);
            if (!result.CheckedOut) {
                error = prompt->reason(QStringLiteral("The key %1 could not be cancelled.").arg(rom));
                break;
            }
        }
        if (!error.isEmpty())
            break;
    }
    // The cards still listed after the run are read again; a serial from before that appears in
    // none of them is reported as cancelled.
    QStringList cancelled;
    QVector<TGuestCardLine> left;
    QString leftError;
    for (int room : roomList) {
        QVector<TGuestCardLine> lines;
        if (GuestCardLines(room, &lines, &leftError))
            left += lines;
    }
    for (const QString &rom : before)
        if (std::none_of(left.begin(), left.end(), [&](const TGuestCardLine &l) { return l.Rom == rom; }))
            cancelled << rom;
    // Only when nothing went and nothing failed is the answer a plain "no key in force", e.g.
    // "Room(s) 101,102 have no key in force."
    if (cancelled.isEmpty() && error.isEmpty())
        return KeyAnswer(r, Status::Refused,
                         QStringLiteral("Room(s) %1 have no key in force.").arg(roomsText(roomList)));
    // After an error the answer is Refused but still carries, as KI, the serials that did go.
    Record answer = KeyAnswer(r, error.isEmpty() ? Status::Ok : Status::Refused, error);
    for (const QString &id : cancelled)
        answer.add(QStringLiteral("KI"), id);
    return answer;
}

}  // namespace Pms
