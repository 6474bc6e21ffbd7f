/*
 * Tests group bookings and team cards against a temporary card database and a simulated encoder,
 * running each case once for every engine that addCardTestEngines supplies. Each test installs a
 * scripted prompt through ScopedPrompt, so confirmation dialogs are answered from a queue and
 * their texts can be compared with formatted language messages. A fixed clock, set in init and
 * dropped in cleanup, makes the start and end times of written cards predictable. cleanup also
 * restores the lock-system globals that the tests change. CardLayingPrompt couples the prompt to
 * the encoder so that each team-card announcement lays a fresh blank card, and the last test
 * starts six external processes at once to create bookings concurrently.
 */
#include "CardTestDb.h"
#include "CheckInStay.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/CardRom.h"
#include "cards/GroupCheckIn.h"
#include "cards/GroupMessagePositions.h"
#include "cards/GuestCheckOut.h"
#include "core/Clock.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "network/CardCommands.h"

#include <QProcess>
#include <QtTest>

using CheckInStay::at;
using CheckInStay::cardOnEncoder;

// Lays a new blank card on the encoder whenever a team card is announced,
// as the operator does, and answers the announcement from its own script
// (the other messages are answered as scripted).
class CardLayingPrompt : public ScriptedPrompt
{
public:
    // Keeps a reference to the encoder, so the encoder must outlive the prompt; in teamCards the
    // encoder is declared before the prompt and is therefore destroyed after it.
    explicit CardLayingPrompt(SimulatedEncoder &enc)
        : m_enc(enc)
    {}
    // The answers are consumed front to back, one per announcement. Once the list is used up, each
    // further announcement gets its default button.
    void setAnnouncementAnswers(const QVector<Button> &answers) { m_announced = answers; }
    // Filters the base class's record of shown messages down to team-card announcements and keeps
    // their texts in the order shown, so a test can check which rooms were announced and how
    // often.
    QStringList announcements() const
    {
        QStringList out;
        for (const Shown &s : shown())
            if (s.caption == Language().GetValue(MsgTeamCardCaption))
                out << s.text;
        return out;
    }
    Button message(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                   Button defaultButton) override
    {
        // Every other message falls through to the base script, so setNextAnswer still drives the
        // check-out questions asked later in the same test.
        if (caption != Language().GetValue(MsgTeamCardCaption))
            return ScriptedPrompt::message(caption, text, icon, buttons, defaultButton);
        // The counter names the laid cards t1, t2, t3 and so on, and gives each one a distinct
        // serial. teamCards later places t3 again to check out with that card.
        ++m_laid;
        // The card is laid before the announcement is answered, so a blank card lies on the
        // encoder whatever the answer is, including Cancel.
        m_enc.newCardOnEncoder(QStringLiteral("t%1").arg(m_laid), QStringLiteral("7A00000%1").arg(m_laid));
        // The base call only records the message in shown(); its scripted answer is ignored in
        // favour of the announcement answers.
        ScriptedPrompt::message(caption, text, icon, buttons, defaultButton);
        return m_announced.isEmpty() ? defaultButton : m_announced.takeFirst();
    }

private:
    SimulatedEncoder &m_enc;
    QVector<Button> m_announced;
    int m_laid = 0;
};

// Groups, group bookings and team cards: bookings put together and saved,
// their cards written room by room and recorded (holder = the group), the
// whole booking checked out; team cards recorded and checked out with the
// card. Both engines, the simulated encoder.
class TestGroupCheckIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<Clock::ScopedNow> m_now;

    // Reads the first value of a scalar query as an int; used for the count(*) checks.
    static int count(const CardTestDb &db, const QString &sql, const QVariantList &values = {})
    {
        return db.value(sql, values).toInt();
    }

    // Returns the new group's ID, or 0 when AddGuestGroup refuses, which badInput expects for an
    // over-long or blank name. The error text is discarded.
    static int addGroup(const QString &name)
    {
        GuestGroup g;
        g.Name = name;
        g.Contact = QStringLiteral("Mr Chen");
        QString error;
        return AddGuestGroup(g, &error);
    }

    // Builds the exact text a prompt should show by formatting message n with one value, so
    // expected and shown texts can be compared directly.
    static QString message(int n, const QString &value)
    {
        return TxLanguage::FormatMessage(Language().GetValue(n), value);
    }

    // A saved booking of the rooms for the group, 2024-05-01 14:00 to 05-03 12:00.
    static int savedBooking(int groupID, const QList<int> &rooms)
    {
        // Creates the booking, then saves it with the group. The result is 0 if the save fails; a
        // non-positive result from NewGroupBooking is passed through without attempting the save.
        const int rec = NewGroupBooking(rooms, at(QStringLiteral("2024-05-01T14:00:00")),
                                        at(QStringLiteral("2024-05-03T12:00:00")));
        if (rec > 0 && !SaveGroupBooking(rec, groupID, at(QStringLiteral("2024-05-01T14:00:00")),
                                         at(QStringLiteral("2024-05-03T12:00:00"))))
            return 0;
        return rec;
    }

private slots:
    void init()
    {
        // Fixes the clock at 13:55, five minutes before the 14:00 check-in used by every booking;
        // the override lasts until cleanup resets it.
        m_now = std::make_unique<Clock::ScopedNow>([] { return at(QStringLiteral("2024-05-01T13:55:00")); });
    }
    void cleanup()
    {
        m_now.reset();
        // Restores the globals that some tests change, so that every test starts with networking
        // off, no time tolerance and the default operator.
        LockSystemInfo.NetWorkLock = 0;
        LockSystemInfo.TimeTolerance = 0;
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    }

    // A booking of three rooms (one networked): a room added twice is
    // refused with 88; three cards recorded with the group as holder, three
    // stays with the group's ID, the rooms occupied and the lock told (1040).
    // The check-out cancels all three at once, closes the stays, frees the
    // rooms, closes the booking and tells the lock to forget the card (1041).
    void bookingOfThreeRooms_data() { addCardTestEngines(); }
    void bookingOfThreeRooms()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        db.addRoom(102);
        // Room 201 is the only room given the extra arguments and is the networked one; it alone
        // appears in the lock command checked below.
        db.addRoom(201, 2, 1, 1, 1, QStringLiteral("0A0B0C0D"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink scopedSink(sink);
        // Networking sends lock commands to the collecting sink. A tolerance of 30 widens
        // validity: check-in 14:00 becomes a card start of 13:30, and check-out 12:00 becomes an
        // end of 12:30, as the loop checks.
        LockSystemInfo.NetWorkLock = 1;
        LockSystemInfo.TimeTolerance = 30;

        const int group = addGroup(QStringLiteral("Spring Tour"));
        QVERIFY2(group > 0, shownLog(*prompt));
        const int rec = savedBooking(group, {101, 102});
        QVERIFY2(rec > 0, shownLog(*prompt));
        QVERIFY(AddRoomToBooking(rec, 201));
        // Clears the log so that only the duplicate-room message is compared.
        prompt->clear();
        QVERIFY(!AddRoomToBooking(rec, 102));
        QCOMPARE(prompt->shownTexts(), QStringList{message(MsgBookingRoomTwice, QStringLiteral("102"))});
        // Three rows: two from the saved booking plus room 201; the refused duplicate adds none.
        QCOMPARE(count(db, "select count(*) from group_checkin_rec where rec_id = ?", {rec}), 3);

        QVector<GroupBooking> bookings;
        QString error;
        QVERIFY(GroupBookings(&bookings, &error));
        QCOMPARE(bookings.size(), 1);
        QCOMPARE(bookings[0].GroupName, QStringLiteral("Spring Tour"));

        const QStringList serials{QStringLiteral("4D3C2B01"), QStringLiteral("4D3C2B02"), QStringLiteral("4D3C2B03")};
        const QList<int> rooms{101, 102, 201};
        // Each pass lays a fresh blank card with its own serial before encoding, because
        // EncodeGroupRoom writes onto whatever card is on the encoder.
        for (int i = 0; i < rooms.size(); ++i) {
            enc.newCardOnEncoder(QStringLiteral("g%1").arg(i), serials[i]);
            const TCheckInResult r = EncodeGroupRoom(rec, rooms[i], false);
            QVERIFY2(r.Status == KW_Done, shownLog(*prompt));
            const TLock_Make card = cardOnEncoder();
            QCOMPARE(card.Room[0], int16_t(rooms[i]));
            QCOMPARE(FromEncoderDateTime(card.StartTime), at(QStringLiteral("2024-05-01T13:30:00")));
            QCOMPARE(FromEncoderDateTime(card.EndTime), at(QStringLiteral("2024-05-03T12:30:00")));
            QCOMPARE(card.enOverride, int16_t(1));
        }
        QCOMPARE(count(db, "select count(*) from makecardrecord where cardstatus = 0 and holder = 'Spring Tour' and "
                           "explain = 'Group check-in'"),
                 3);
        QCOMPARE(count(db, "select count(*) from guestinrecord where enoverride = 0 and group_id = ?", {group}), 3);
        QCOMPARE(count(db, "select count(*) from roominfo where roomstate = 5"), 3);
        QCOMPARE(count(db, "select count(*) from cardintent"), 0);
        QVector<GroupBookingRoom> bookingRooms;
        QVERIFY(GroupBookingRooms(rec, &bookingRooms, &error));
        QCOMPARE(bookingRooms.size(), 3);
        QVERIFY(bookingRooms[0].OpenStay && bookingRooms[2].OpenStay);
        // Only one lock command is sent, because only room 201 is networked.
        QCOMPARE(sink->Sent.size(), 1);
        QCOMPARE(sink->Sent[0].Command, 1040);
        QCOMPARE(sink->Sent[0].Entries[0].Room, 201);

        // Cancel at 91 changes nothing; OK checks the whole booking out.
        sink->Sent.clear();
        prompt->clear();
        // The answer is queued before the call. The first question asked is the booking check-out
        // confirmation, whose text is checked next.
        prompt->setNextAnswer(Prompt::Cancel);
        QVERIFY(!CheckOutGroupBooking(rec).CheckedOut);
        QCOMPARE(prompt->shownTexts(), QStringList{message(MsgCheckOutBooking, QString::number(rec))});
        QCOMPARE(count(db, "select count(*) from makecardrecord where cardstatus = 0"), 3);
        prompt->setNextAnswer(Prompt::Ok);
        const GroupCheckOutResult out = CheckOutGroupBooking(rec);
        QVERIFY2(out.CheckedOut, shownLog(*prompt));
        // Roms has one entry per cancelled card, three here.
        QCOMPARE(out.Roms.size(), 3);
        QCOMPARE(count(db, "select count(*) from makecardrecord where cardstatus = 0"), 0);
        QCOMPARE(count(db, "select count(*) from guestinrecord where enoverride = 0"), 0);
        QCOMPARE(count(db, "select count(*) from roominfo where roomstate <> 0"), 0);
        QCOMPARE(count(db, "select count(*) from group_checkin_rec where enoverride = 0"), 0);
        // The booking rows are kept and marked with a leave time rather than deleted.
        QVERIFY(count(db, "select count(*) from group_checkin_rec where leavetime is not null") == 3);
        QCOMPARE(sink->Sent.size(), 1);
        QCOMPARE(sink->Sent[0].Command, 1041);
        QCOMPARE(sink->Sent[0].Entries.size(), 1);
        // Only the networked room's card reaches the lock, identified by the number
        // CardNumberOfRom derives from the third serial.
        QCOMPARE(sink->Sent[0].Entries[0].CardNumber, QString::number(CardNumberOfRom(serials[2])));
    }

    // Unsaved bookings: showing the window clears this operator's only;
    // "Select..."/"Save" gives the group; removing a room asks 90 first; a
    // card that is not blank is erased only after 87 was answered OK, and a
    // booking without a group gets no card.
    void unsavedBookingsAndNotBlankCard_data() { addCardTestEngines(); }
    void unsavedBookingsAndNotBlankCard()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        db.addRoom(102);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        const int group = addGroup(QStringLiteral("Choir"));

        // The operator is switched to create a booking owned by another desk, then switched back,
        // so that ClearUnsavedBookings must leave that booking alone.
        LockSystemInfo.MakeUser = QStringLiteral("desk2");
        const int other = NewGroupBooking({101}, at(QStringLiteral("2024-05-01T14:00:00")),
                                          at(QStringLiteral("2024-05-02T12:00:00")));
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
        // Room 101 is listed twice, yet the count below is 2, so the duplicate is collapsed rather
        // than refused.
        const int mine = NewGroupBooking({101, 102, 101}, at(QStringLiteral("2024-05-01T14:00:00")),
                                         at(QStringLiteral("2024-05-02T12:00:00")));
        // Booking IDs are consecutive across operators.
        QVERIFY(other > 0 && mine == other + 1);
        QCOMPARE(count(db, "select count(*) from group_checkin_rec where rec_id = ?", {mine}), 2);
        enc.newCardOnEncoder(QStringLiteral("b"), QStringLiteral("11223344"));
        // A blank card lies ready, but the unsaved booking has no group, so no card is written.
        QCOMPARE(EncodeGroupRoom(mine, 101, false).Status, GroupStop::NoGroup);
        QString error;
        QVERIFY(ClearUnsavedBookings(&error));
        QCOMPARE(count(db, "select count(*) from group_checkin_rec where rec_id = ?", {mine}), 0);
        QCOMPARE(count(db, "select count(*) from group_checkin_rec where rec_id = ?", {other}), 1);

        const int rec = savedBooking(group, {101, 102});
        // IDs keep rising after the unsaved bookings are cleared, so the saved booking is above
        // the other desk's.
        QVERIFY(rec > other);
        prompt->clear();
        prompt->setNextAnswer(Prompt::Cancel);
        QVERIFY(!RemoveRoomFromBooking(rec, 102));
        QCOMPARE(prompt->shownTexts(), QStringList{message(MsgRemoveBookingRoom, QStringLiteral("102"))});
        prompt->setNextAnswer(Prompt::Ok);
        QVERIFY(RemoveRoomFromBooking(rec, 102));
        QCOMPARE(count(db, "select count(*) from group_checkin_rec where rec_id = ?", {rec}), 1);

        // A card written elsewhere and never recorded lies on the encoder.
        TLock_Make foreign = ValidImage();
        // Room 305 does not exist in the database and nothing records this card, so it is not
        // blank yet unknown to the records.
        foreign.Room[0] = 305;
        foreign.FlagBit[0] = CardType::Guest;
        QCOMPARE(Encoder::MakeGuestCard(foreign), int16_t(KW_Done));
        prompt->clear();
        prompt->setNextAnswer(Prompt::Cancel);
        // With Cancel the call stops as Declined: the card keeps room 305 and nothing is recorded.
        QCOMPARE(EncodeGroupRoom(rec, 101, false).Status, GroupStop::Declined);
        QCOMPARE(prompt->shownTexts(), QStringList{Language().GetValue(MsgCardNotBlankErase)});
        QCOMPARE(cardOnEncoder().Room[0], int16_t(305));
        QCOMPARE(count(db, "select count(*) from makecardrecord"), 0);
        prompt->setNextAnswer(Prompt::Ok);
        // The card laid before the NoGroup attempt was only rewritten by MakeGuestCard and keeps
        // its serial, which is what the new record holds.
        QVERIFY2(EncodeGroupRoom(rec, 101, true).Status == KW_Done, shownLog(*prompt));
        QCOMPARE(cardOnEncoder().Room[0], int16_t(101));
        QCOMPARE(cardOnEncoder().enOverride, int16_t(0));
        QCOMPARE(count(db, "select count(*) from makecardrecord where rom = '11223344' and cardstatus = 0"), 1);
    }

    // Bad input leaves nothing behind: names too long for the cards' holder
    // or empty, a booking of a room that does not exist, a group deleted or
    // renamed under an open booking.
    void badInput_data() { addCardTestEngines(); }
    void badInput()
    {
        CARD_TEST_DB(db);
        db.addRoom(101);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        QString error;

        // 255 characters exceed GroupHolderWidth, and the message names that width; a name of
        // spaces only counts as empty.
        QCOMPARE(addGroup(QString(255, QLatin1Char('x'))), 0);
        QCOMPARE(addGroup(QStringLiteral("   ")), 0);
        QCOMPARE(prompt->shownTexts(), (QStringList{message(MsgGroupNameTooLong, QString::number(GroupHolderWidth)),
                                                    Language().GetValue(MsgGroupNameEmpty)}));
        QCOMPARE(count(db, "select count(*) from group_info"), 0);

        const int group = addGroup(QStringLiteral("Choir"));
        prompt->clear();
        // Room 999 was never added, so the whole booking is refused, including room 101; the row
        // count stays 0.
        QCOMPARE(NewGroupBooking({101, 999}, at(QStringLiteral("2024-05-01T14:00:00")),
                                 at(QStringLiteral("2024-05-02T12:00:00")), group),
                 0);
        // A check-in after the check-out is refused before anything is stored.
        QCOMPARE(NewGroupBooking({101}, at(QStringLiteral("2024-05-02T14:00:00")),
                                 at(QStringLiteral("2024-05-01T12:00:00")), group),
                 0);
        QCOMPARE(prompt->shownTexts(), (QStringList{message(MsgBookingRoomMissing, QStringLiteral("999")),
                                                    Language().GetValue(MsgCheckOutNotAfterCheckIn)}));
        QCOMPARE(count(db, "select count(*) from group_checkin_rec"), 0);

        const int rec = NewGroupBooking({101}, at(QStringLiteral("2024-05-01T14:00:00")),
                                        at(QStringLiteral("2024-05-02T12:00:00")), group);
        QVERIFY(rec > 0);
        // While the booking is open, deleting or renaming the group fails, but other fields can
        // change if the name stays the same.
        QVERIFY(!DeleteGuestGroup(group, &error));
        GuestGroup renamed;
        renamed.GroupID = group;
        renamed.Name = QStringLiteral("Choir B");
        QVERIFY(!ChangeGuestGroup(renamed, &error));
        renamed.Name = QStringLiteral("Choir");
        renamed.Phone = QStringLiteral("555-0100");
        QVERIFY(ChangeGuestGroup(renamed, &error));
        QCOMPARE(db.value("select group_name from group_info where group_id = ?", {group}).toString(),
                 QStringLiteral("Choir"));
        QCOMPARE(db.value("select phone from group_info where group_id = ?", {group}).toString(),
                 QStringLiteral("555-0100"));
        prompt->setNextAnswer(Prompt::Ok);
        QVERIFY(CheckOutGroupBooking(rec).CheckedOut);
        // Once its booking is checked out, the group can be deleted.
        QVERIFY(DeleteGuestGroup(group, &error));
        QCOMPARE(count(db, "select count(*) from group_info"), 0);
    }

    // Team cards: an occupied room is passed over; with cards by room type a
    // room of two places gets two recorded cards on one stay, each announced
    // first (Cancel passes over that card). A team card is checked out with
    // the card like a guest's.
    void teamCards_data() { addCardTestEngines(); }
    void teamCards()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        // A room type with two guests and a card quantity of 2; with ByRoomType, room 101 below
        // gets two recorded cards.
        db.exec(QStringLiteral("insert into roomtype (title, guest_count, cardqty) values ('Twin', 2, 2)"));
        const int twin = db.value("select max(ID) from roomtype").toInt();
        db.addRoom(101, 1, 1, 1, 0, {}, {}, twin);
        db.addRoom(102, 1, 1, 1, 0, {}, {}, twin);
        db.addRoom(201, 2, 1, 1, 0, {}, {}, twin);
        // Room 102 is given an open stay, so it counts as occupied and is passed over.
        db.openStay(102, QStringLiteral("99999999"));
        auto prompt = std::make_shared<CardLayingPrompt>(enc);
        ScopedPrompt scoped(prompt);

        QVector<TeamRoomLine> lines;
        QString error;
        // Only 101 is returned: 102 is occupied, and 201 is left out by the filter's other fields.
        QVERIFY(TeamRoomLines({QStringLiteral("Twin"), 0, 1, TeamRoomChoice::Vacant}, &lines, &error));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].Room, 101);
        QCOMPARE(lines[0].GuestCount, 2);
        QVERIFY(TeamRoomLines({{}, 0, 0, TeamRoomChoice::Occupied}, &lines, &error));
        QCOMPARE(lines.size(), 1);
        // The occupied line carries the guest name of the stay opened for 102.
        QCOMPARE(lines[0].GuestName, QStringLiteral("guest"));
        QVERIFY(TeamRoomLines({{}, 0, 0, TeamRoomChoice::All}, &lines, &error));
        QCOMPARE(lines.size(), 3);

        TeamCardRequest r;
        r.Rooms = {102, 101, 201};
        r.CheckIn = at(QStringLiteral("2024-05-01T14:00:00"));
        r.CheckOut = at(QStringLiteral("2024-05-02T12:00:00"));
        r.TeamName = QStringLiteral("Red Team");
        r.DocumentNumber = QStringLiteral("T-77");
        r.ByRoomType = true;
        // Trace: 102 is occupied and gets no announcement; 101's two cards (t1, t2) get Ok; 201's
        // first card (t3) gets Ok and its second (t4) gets Cancel. That gives three written cards,
        // with 201 listed as skipped alongside 102.
        prompt->setAnnouncementAnswers({Prompt::Ok, Prompt::Ok, Prompt::Ok, Prompt::Cancel});
        const TeamCardResult result = MakeTeamCards(r);
        QVERIFY2(result.Written == 3, shownLog(*prompt));
        QCOMPARE(result.Skipped, (QList<int>{102, 201}));
        QCOMPARE(prompt->announcements(), (QStringList{message(MsgTeamCardFor, QStringLiteral("101")),
                                                       message(MsgTeamCardFor, QStringLiteral("101")),
                                                       message(MsgTeamCardFor, QStringLiteral("201")),
                                                       message(MsgTeamCardFor, QStringLiteral("201"))}));
        QCOMPARE(count(db, "select count(*) from makecardrecord where cardstatus = 0 and holder = 'Red Team' and "
                           "GuestCode = 'T-77' and room = 101"),
                 2);
        QCOMPARE(count(db, "select count(*) from guestinrecord where enoverride = 0 and room = 101"), 1);
        // The stay's guest ID is the request's document number.
        QCOMPARE(db.value("select guestid from guestinrecord where enoverride = 0 and room = 201").toString(),
                 QStringLiteral("T-77"));
        QCOMPARE(db.value("select roomstate from roominfo where room = 201").toInt(), 5);
        // 102's existing stay is untouched: still exactly one row.
        QCOMPARE(count(db, "select count(*) from guestinrecord where room = 102"), 1);

        // Checked out with the card: the stay closes, the room is free.
        enc.place(QStringLiteral("t3"));
        prompt->clear();
        // Two answers are queued for the two questions asked during the check-out.
        prompt->setNextAnswer(Prompt::Ok);
        prompt->setNextAnswer(Prompt::No);
        QVERIFY2(CheckOutWithCard({}).CheckedOut, shownLog(*prompt));
        QCOMPARE(count(db, "select count(*) from makecardrecord where cardstatus = 0 and room = 201"), 0);
        QCOMPARE(count(db, "select count(*) from guestinrecord where enoverride = 0 and room = 201"), 0);
        QCOMPARE(db.value("select roomstate from roominfo where room = 201").toInt(), 0);

        r.Rooms = {201};
        // A 21-character team name is refused as invalid input. 201 is vacant again, so the name
        // alone causes the refusal, and no card is recorded.
        r.TeamName = QString(21, QLatin1Char('n'));
        QCOMPARE(MakeTeamCards(r).Status, CheckInStop::InvalidInput);
        QCOMPARE(count(db, "select count(*) from makecardrecord where cardstatus = 0 and room = 201"), 0);
    }

    // Two desks create bookings at the same moment: every booking gets its
    // own rec_id.
    void twoDesksCreateBookings_data() { addCardTestEngines(); }
    void twoDesksCreateBookings()
    {
        CARD_TEST_DB(db);
        // The child processes run against this home directory, so the language files are copied
        // into it first.
        db.home().copyLanguageFiles();
        for (int room = 101; room <= 106; ++room)
            db.addRoom(room);
        const int group = addGroup(QStringLiteral("Choir"));
        QVERIFY(group > 0);
        std::vector<std::unique_ptr<QProcess>> desks;
        // All six processes start before any is awaited, so their bookings overlap. Each books a
        // room and the next one, with 106 wrapping to 101, so every room appears in two bookings.
        for (int room = 101; room <= 106; ++room) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LOCKDESK_PASSWORD"), QStringLiteral("8"));
            p->setProcessEnvironment(env);
            p->start(SimulatedEncoder::appDir() + QStringLiteral("/lockdeskctl"),
                     {QStringLiteral("--home"), db.home().path(), QStringLiteral("booking"), QStringLiteral("new"),
                      QStringLiteral("--group"), QString::number(group), QStringLiteral("--rooms"),
                      QStringLiteral("%1,%2").arg(room).arg(room == 106 ? 101 : room + 1)});
            desks.push_back(std::move(p));
        }
        for (auto &p : desks) {
            // Waits up to a minute for each process; a nonzero exit reports its standard error.
            QVERIFY(p->waitForFinished(60000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        // Twelve rows is six bookings of two rooms each. Six distinct IDs, each with exactly two
        // rows, show that no two desks shared a rec_id.
        QCOMPARE(count(db, "select count(*) from group_checkin_rec"), 12);
        QCOMPARE(count(db, "select count(distinct rec_id) from group_checkin_rec"), 6);
        QCOMPARE(count(db, "select count(*) from (select rec_id from group_checkin_rec group by rec_id "
                           "having count(*) = 2) x"),
                 6);
    }
};

QTEST_GUILESS_MAIN(TestGroupCheckIn)
#include "tst_groupcheckin.moc"
