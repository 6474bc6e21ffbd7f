/*
 * Exercises guest check-in and check-out end to end. Each test builds a card database, lays cards
 * on the simulated encoder and installs a scripted prompt whose answers are queued in the order
 * the questions come. It then calls MakeCheckInCard, CheckOutWithCard or CheckOutWithoutCard and
 * checks the card image read back from the encoder and the rows in makecardrecord, guestinrecord
 * and roominfo. Most tests run once per database engine through their _data functions. The current
 * time is fixed per test by a clock override set in init and dropped in cleanup, so every expected
 * time is relative to 2024-05-01 13:55. Tests that change the global LockSystemInfo put the fields
 * back, since the values would otherwise carry into later tests.
 */
#include "CardTestDb.h"
#include "CheckInStay.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/GuestCheckIn.h"
#include "cards/GuestCheckOut.h"
#include "core/Clock.h"
#include "core/Prompt.h"
#include "network/CardCommands.h"

#include <QtTest>

// Check-in and check-out through the core, against a real database on both
// engines and the simulated encoder, with cards laid on it by the card tool.
class TestCheckIn : public QObject
{
    Q_OBJECT

private:
    // Thin forwarders to CheckInStay, so the tests read the same as the other check-in tests that
    // share those helpers.
    static QDateTime at(const QString &text) { return CheckInStay::at(text); }
    static TCheckInRequest stay(const QList<int> &rooms, const QString &guest = QStringLiteral("Ann Lee"))
    {
        return CheckInStay::stay(rooms, guest);
    }
    static TLock_Make cardOnEncoder() { return CheckInStay::cardOnEncoder(); }

    // Returns the first column of the first row as an int, so it also serves for single-value
    // selects such as roomstate, override or cardtype, not only for count(*).
    static int count(const CardTestDb &db, const QString &sql, const QVariantList &values = {})
    {
        return db.value(sql, values).toInt();
    }

    // Room state as stored in roominfo; the tests expect 5 for an occupied room and 0 once it is
    // freed.
    static int roomState(const CardTestDb &db, int room)
    {
        return count(db, QStringLiteral("select roomstate from roominfo where room = ?"), {room});
    }

    // Stays still open for the room: rows that no override has closed (enoverride = 0).
    static int openStays(const CardTestDb &db, int room)
    {
        return count(db, QStringLiteral("select count(*) from guestinrecord where room = ? and enoverride = 0"),
                     {room});
    }

    // Cards in force across all rooms and card types, counted by cardstatus = 0; refusals compare
    // this before and after to show nothing was issued.
    static int inForce(const CardTestDb &db)
    {
        return count(db, QStringLiteral("select count(*) from makecardrecord where cardstatus = 0"));
    }

    // Checks a guest in on a new blank card; fails the test unless it is recorded.
    static QString checkIn(const SimulatedEncoder &enc, const QString &name, const TCheckInRequest &r)
    {
        // Lays a fresh blank card under the given name, so a later enc.place(name) can put this
        // very card back on the encoder.
        enc.newCardOnEncoder(name);
        const TCheckInResult result = MakeCheckInCard(r);
        // A refusal is only logged here; the comparisons that follow in each test are what fail,
        // and the Rom of the result is passed on either way.
        if (result.Status != KW_Done)
            qWarning("check-in refused: %d", result.Status);
        return result.Rom;
    }

    // Owned here so the fixed clock lives exactly from init to cleanup; resetting the pointer ends
    // the override before the next test.
    std::unique_ptr<Clock::ScopedNow> m_now;

private slots:
    void init()
    {
        // Every expected time in the tests below is derived from this instant, 13:55 on the first
        // of May.
        m_now = std::make_unique<Clock::ScopedNow>([] { return at(QStringLiteral("2024-05-01T13:55:00")); });
    }
    void cleanup() { m_now.reset(); }

    // One row per database engine; CARD_TEST_DB in the test builds the database for the row.
    void wholeStay_data() { addCardTestEngines(); }
    void wholeStay()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101, 3, 1, 2);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        // The ROM is given explicitly so the result's Rom can be compared with a known value.
        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B1A"));
        const TCheckInResult in = MakeCheckInCard(stay({101}));
        QCOMPARE(in.Status, int(KW_Done));
        QCOMPARE(in.Rom, QStringLiteral("4D3C2B1A"));
        // The last message shown is the success text, key 1001 of MakeCardEvent; on failure the
        // whole prompt log is printed.
        QVERIFY2(prompt->shownTexts().last() ==
                     Language().ReadKey(QStringLiteral("MakeCardEvent"), QStringLiteral("1001")),
                 shownLog(*prompt));

        // Card read back from the encoder: a guest card for room 101 only (second room slot
        // empty), valid from 14:00 on the day of arrival to 12:00 two days later, although now is
        // 13:55.
        const TLock_Make card = cardOnEncoder();
        QCOMPARE(card.FlagBit[0], int16_t(CardType::Guest));
        QCOMPARE(card.Room[0], int16_t(101));
        QCOMPARE(card.Room[1], int16_t(0));
        QCOMPARE(FromEncoderDateTime(card.StartTime), at(QStringLiteral("2024-05-01T14:00:00")));
        QCOMPARE(FromEncoderDateTime(card.EndTime), at(QStringLiteral("2024-05-03T12:00:00")));

        // Exactly one issued-card row for this ROM, in force, of card type 4 (guest), with the
        // holder and 'OK' in explain.
        QCOMPARE(count(db,
                       "select count(*) from makecardrecord where rom = ? and room = 101 and cardstatus = 0 "
                       "and cardtype = 4 and holder = 'Ann Lee' and explain = 'OK'",
                       {in.Rom}),
                 1);
        QCOMPARE(count(db,
                       "select count(*) from guestinrecord where room = 101 and rom = ? and enoverride = 0 "
                       "and guestname = 'Ann Lee' and guestid = 'P1234567'",
                       {in.Rom}),
                 1);
        // After check-in the room shows state 5 (occupied).
        QCOMPARE(roomState(db, 101), 5);

        // Clear the log so that shownTexts().first() below is the check-out question, which must
        // name room 101.
        prompt->clear();
        prompt->setNextAnswer(Prompt::Ok);  // 139: check out the rooms of this card
        prompt->setNextAnswer(Prompt::No);  // 129: no receipt
        const TCheckOutResult out = CheckOutWithCard({});
        QVERIFY(out.CheckedOut);
        QVERIFY2(prompt->shownTexts().first().contains(QStringLiteral("101")),
                 qPrintable(prompt->shownTexts().join('|')));
        // Check-out erases the card: no card type and no room are left on it.
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(0));
        QCOMPARE(cardOnEncoder().Room[0], int16_t(0));
        QCOMPARE(inForce(db), 0);
        // The issued-card row is taken out of force and its explain text is replaced by a
        // revocation note starting with "Revoke time:".
        QVERIFY(db.value("select explain from makecardrecord where rom = ?", {in.Rom})
                    .toString()
                    .startsWith("Revoke time:"));
        QCOMPARE(openStays(db, 101), 0);
        // The stay is closed at the fixed now, 13:55, not at the planned departure.
        QCOMPARE(db.value("select leavetime from guestinrecord where rom = ?", {in.Rom}).toDateTime(),
                 at(QStringLiteral("2024-05-01T13:55:00")));
        QCOMPARE(roomState(db, 101), 0);
    }

    // Every refusal before the card is written leaves the card and the database as they were.
    void refusals_data()
    {
        // The engine column is filled per row below; the test itself does not fetch it.
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("shown");
        // Pairs of situation and expected text; a text starting with '@' stands for a
        // MakeCardEvent key worked out in the test, any other text must appear literally in the
        // messages shown.
        const QList<std::array<QString, 2>> cases = {
            {"room 0", "Please input room number!"},
            {"room that does not exist", "Invalid room :999"},
            {"guest name of 10000 characters", "at most 20 characters"},
            {"check-out before check-in", "check-out time must be later"},
            {"no card", "@-1"},
            {"encoder library missing", "@-15"},
            {"card of another hotel", "@-5"},
            {"card taken off between the reads", "@-1"},
        };
        // Every situation is run on every engine; the row name is the engine's name followed by
        // the situation.
        for (const auto &e : cardTestEngines())
            for (const auto &c : cases)
                QTest::newRow(qPrintable(e.second + ": " + c[0])) << e.first << c[0] << c[1];
    }
    void refusals()
    {
        QFETCH(QString, situation);
        QFETCH(QString, shown);
        CARD_TEST_DB(db);
        // Only the "encoder library missing" case builds the encoder without its library, and in
        // that case no card is laid on it.
        const bool library = situation != QLatin1String("encoder library missing");
        SimulatedEncoder enc(db.home(), library);
        db.addRoom(101);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        if (library)
            enc.newCardOnEncoder(QStringLiteral("g"));

        // Start from a valid stay in room 101 and break exactly one thing per situation.
        TCheckInRequest r = stay({101});
        if (situation == QLatin1String("room 0"))
            r.Rooms = {};
        else if (situation == QLatin1String("room that does not exist"))
            r = stay({999});
        else if (situation.startsWith(QLatin1String("guest name")))
            r.GuestName = QString(10000, QLatin1Char('x'));
        else if (situation == QLatin1String("check-out before check-in"))
            r.CheckOut = r.CheckIn.addDays(-1);
        else if (situation == QLatin1String("no card"))
            enc.keycard({QStringLiteral("remove")});
        else if (situation == QLatin1String("card of another hotel")) {
            // Writes a valid guest card for room 101, then changes the stored system pass, so the
            // card on the encoder no longer belongs to this system.
            TLock_Make foreign = ValidImage();
            foreign.Room[0] = 101;
            QCOMPARE(Encoder::MakeGuestCard(foreign), int16_t(KW_Done));
            enc.setSetting(QStringLiteral("SystemInfo"), QStringLiteral("Pass"), QStringLiteral("0BADC0DE"));
        } else if (situation == QLatin1String("card taken off between the reads")) {
            // The first read finds a master card in force; the operator takes
            // the card away while the question is open.
            TLock_Make master = ValidImage();
            master.FlagBit[0] = CardType::Master;
            QCOMPARE(Encoder::MakeChiefCard(master), int16_t(KW_Done));
            // Records the master card as issued and in force, so check-in finds it and asks
            // whether to overwrite it; the queued Ok answers that question.
            RecordIssuedCard(master, QStringLiteral("boss"), QString(), 0);
            prompt->setNextAnswer(Prompt::Ok);
            // Prompt that forwards to the scripted prompt and, after any question that offers
            // Cancel, removes the card from the encoder, so the read after the answer finds no
            // card.
            class TakeOff : public Prompt
            {
            public:
                TakeOff(std::shared_ptr<ScriptedPrompt> inner, const SimulatedEncoder &enc)
                    : m_inner(inner)
                    , m_enc(enc)
                {}
                Button message(const QString &c, const QString &t, Icon i, Buttons b, Button d) override
                {
                    const Button answer = m_inner->message(c, t, i, b, d);
                    if (b & Cancel)
                        m_enc.keycard({QStringLiteral("remove")});
                    return answer;
                }
                // File, folder and text prompts are not expected in check-in; they answer with an
                // empty string.
                QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
                QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
                QString existingDirectory(const QString &, const QString &) override { return {}; }
                QString text(const QString &, const QString &, bool, bool *) override { return {}; }

            private:
                std::shared_ptr<ScriptedPrompt> m_inner;
                const SimulatedEncoder &m_enc;
            };
            // Installed after the outer ScopedPrompt, so this wrapper is the prompt in use for the
            // call below.
            ScopedPrompt takeOff(std::make_shared<TakeOff>(prompt, enc));
            QVERIFY(MakeCheckInCard(r).Status != KW_Done);
            // A missing card on the second read gives key 1002, the same text as "@-1" in the
            // table.
            QCOMPARE(prompt->shownTexts().last(),
                     Language().ReadKey(QStringLiteral("MakeCardEvent"), QStringLiteral("1002")));
            // Neither a guest card row (type 4) nor a stay may have been recorded; the test ends
            // here because the shared checks below do not fit this case.
            QCOMPARE(count(db, "select count(*) from makecardrecord where cardtype = 4"), 0);
            QCOMPARE(count(db, "select count(*) from guestinrecord"), 0);
            return;
        }

        const int before = inForce(db);
        const TCheckInResult result = MakeCheckInCard(r);
        QVERIFY(result.Status != KW_Done);
        // "@-N" maps to key 1001 - (-N); for example "@-1" gives 1002, "@-15" gives 1016 and "@-5"
        // gives 1006.
        const QString expected =
            shown.startsWith('@')
                ? Language().ReadKey(QStringLiteral("MakeCardEvent"), QString::number(1001 - shown.mid(1).toInt()))
                : shown;
        QVERIFY2(prompt->shownTexts().join('|').contains(expected), qPrintable(prompt->shownTexts().join('|')));
        // A refused check-in issues nothing, records no stay and leaves the room free.
        QCOMPARE(inForce(db), before);
        QCOMPARE(count(db, "select count(*) from guestinrecord"), 0);
        QCOMPARE(roomState(db, 101), 0);
        // Where a blank card was on the encoder and readable, it must still be blank; the cases
        // without a card, without the library or with the foreign card are left out of this check.
        if (library && situation != QLatin1String("no card") && situation != QLatin1String("card of another hotel"))
            QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(0));
    }

    // A master card still in force: the question comes before anything is
    // erased, and Cancel changes nothing.
    void masterCardInForce_data() { addCardTestEngines(); }
    void masterCardInForce()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        enc.newCardOnEncoder(QStringLiteral("m"));
        TLock_Make master = ValidImage();
        master.FlagBit[0] = CardType::Master;
        QCOMPARE(Encoder::MakeChiefCard(master), int16_t(KW_Done));
        RecordIssuedCard(master, QStringLiteral("boss"), QString(), 0);
        // The master card's ROM text, used to follow its issued-card row through both attempts.
        const QString rom = RomText(master);

        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        prompt->setNextAnswer(Prompt::Cancel);
        // Cancel on the overwrite question stops with Declined after exactly one message.
        QCOMPARE(MakeCheckInCard(stay({101})).Status, CheckInStop::Declined);
        QVERIFY2(prompt->shown().size() == 1, shownLog(*prompt));
        const QString question = prompt->shownTexts().first();
        // The question is built from message 105, the card type title and message 110, in that
        // order.
        QVERIFY(question.startsWith(Language().GetValue(105)));
        QVERIFY(question.endsWith(Language().GetValue(110)));
        QVERIFY(question.contains(dm().GetCardTypeTitle(CardType::Master)));
        // Nothing was erased: the card is still a master card and its row is still in force.
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(CardType::Master));
        QCOMPARE(count(db, "select count(*) from makecardrecord where rom = ? and cardstatus = 0", {rom}), 1);

        prompt->setNextAnswer(Prompt::Ok);
        // Answering Ok overwrites the master card with a guest card.
        QCOMPARE(MakeCheckInCard(stay({101})).Status, int(KW_Done));
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(CardType::Guest));
        // The row in force for this ROM is now of card type 4 (guest).
        QCOMPARE(count(db, "select cardtype from makecardrecord where rom = ? and cardstatus = 0", {rom}), 4);
    }

    // Override on an occupied room closes the old stay at now and opens a
    // new one; the room's earlier guest card is cancelled and leaves the
    // networked lock before the new one is loaded.
    void overrideOccupiedRoom_data() { addCardTestEngines(); }
    void overrideOccupiedRoom()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        // A room whose lock has an address, needed for commands to the networked lock.
        db.addRoom(101, 1, 1, 1, 1, QStringLiteral("0A0B0C01"));
        // Seeds a guest card already in force for room 101 with an open stay, so the room is
        // occupied before the override.
        db.exec(QStringLiteral("insert into makecardrecord (room, rom, cardtype, cardstatus, inputtime, starttime, "
                               "endtime) values (101, 'AAAAAAAA', 4, 0, '2024-05-01 08:00:00', "
                               "'2024-05-01 08:00:00', '2024-05-03 13:00:00')"));
        db.openStay(101, QStringLiteral("AAAAAAAA"));
        ScopedPrompt scoped(std::make_shared<ScriptedPrompt>());
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink scopedSink(sink);
        // Set only around the check-in; checkIn does not return early, so the manual reset always
        // runs.
        LockSystemInfo.NetWorkLock = 1;
        TCheckInRequest r = stay({101});
        r.Override = true;
        const QString rom = checkIn(enc, QStringLiteral("g"), r);
        LockSystemInfo.NetWorkLock = 0;
        // The old stay is marked as overridden and closed at the fixed now.
        QCOMPARE(db.value("select leavetime from guestinrecord where rom = 'AAAAAAAA' and enoverride = 1").toDateTime(),
                 at(QStringLiteral("2024-05-01T13:55:00")));
        QCOMPARE(openStays(db, 101), 1);
        QCOMPARE(db.value("select rom from guestinrecord where room = 101 and enoverride = 0").toString(), rom);
        // The override flag is stored in the new card's record (override = 1) but not on the card
        // image itself.
        QCOMPARE(cardOnEncoder().enOverride, int16_t(0));
        QCOMPARE(count(db, "select override from makecardrecord where rom = ?", {rom}), 1);
        QCOMPARE(count(db, "select count(*) from makecardrecord where rom = 'AAAAAAAA' and cardstatus = 0"), 0);
        // Two lock commands in this order: 1041 deletes the old card number from room 101's lock,
        // then 1040 loads the new card.
        QCOMPARE(sink->Sent.size(), 2);
        QCOMPARE(sink->Sent[0].Command, 1041);
        QCOMPARE(sink->Sent[0].Entries.size(), 1);
        QCOMPARE(sink->Sent[0].Entries[0].Room, 101);
        QCOMPARE(sink->Sent[0].Entries[0].CardNumber, QString::number(CardNumberOfRom(QStringLiteral("AAAAAAAA"))));
        QCOMPARE(sink->Sent[1].Command, 1040);
        QCOMPARE(sink->Sent[1].Entries[0].CardNumber, QString::number(CardNumberOfRom(rom)));
    }

    // Two rooms on one card: two rows and two stays; the check-out frees both.
    void twoRoomsOnOneCard_data() { addCardTestEngines(); }
    void twoRoomsOnOneCard()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        db.addRoom(102);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        const QString rom = checkIn(enc, QStringLiteral("g"), stay({101, 102}));
        // A two-room card gives one issued-card row per room, both listing the rooms as '101,102'.
        QCOMPARE(count(db, "select count(*) from makecardrecord where rom = ? and explain = '101,102'", {rom}), 2);
        QCOMPARE(openStays(db, 101) + openStays(db, 102), 2);
        // The second room goes in the card's second room slot.
        QCOMPARE(cardOnEncoder().Room[1], int16_t(102));

        // Ok to the check-out question, No to the receipt; both rooms are freed by one check-out.
        prompt->setNextAnswer(Prompt::Ok);
        prompt->setNextAnswer(Prompt::No);
        QVERIFY(CheckOutWithCard({}).CheckedOut);
        QCOMPARE(openStays(db, 101) + openStays(db, 102), 0);
        QCOMPARE(roomState(db, 101) + roomState(db, 102), 0);
        QCOMPARE(inForce(db), 0);
    }

    // TimeTolerance widens the card's validity and the stay on both sides.
    void timeTolerance_data() { addCardTestEngines(); }
    void timeTolerance()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        // 30 minutes of tolerance; reset right after the check-in.
        LockSystemInfo.TimeTolerance = 30;
        ScopedPrompt scoped(std::make_shared<ScriptedPrompt>());
        const QString rom = checkIn(enc, QStringLiteral("g"), stay({101}));
        LockSystemInfo.TimeTolerance = 0;
        // The window widens by 30 minutes on each side: 14:00 becomes 13:30 and 12:00 becomes
        // 12:30, on the card and in both tables.
        QCOMPARE(FromEncoderDateTime(cardOnEncoder().StartTime), at(QStringLiteral("2024-05-01T13:30:00")));
        QCOMPARE(FromEncoderDateTime(cardOnEncoder().EndTime), at(QStringLiteral("2024-05-03T12:30:00")));
        QCOMPARE(db.value("select guestintime from guestinrecord where rom = ?", {rom}).toDateTime(),
                 at(QStringLiteral("2024-05-01T13:30:00")));
        QCOMPARE(db.value("select endtime from makecardrecord where rom = ?", {rom}).toDateTime(),
                 at(QStringLiteral("2024-05-03T12:30:00")));
    }

    // Two cards in one room: the first check-out keeps the room occupied, the
    // second (without the card, from the list) frees it.
    void twoCardsInOneRoom_data() { addCardTestEngines(); }
    void twoCardsInOneRoom()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // A name with a single and double quote checks that the holder is stored unchanged.
        const QString first = checkIn(enc, QStringLiteral("a"), stay({101}, QStringLiteral("O'Brien \"Jr\"")));
        const QString second = checkIn(enc, QStringLiteral("b"), stay({101}, QStringLiteral("Mia")));
        // Two cards in one room leave a single guestinrecord row, yet StayingGuests reports two
        // guests.
        QCOMPARE(count(db, "select count(*) from guestinrecord where room = 101"), 1);
        QCOMPARE(db.value("select holder from makecardrecord where rom = ?", {first}).toString(),
                 QStringLiteral("O'Brien \"Jr\""));
        QCOMPARE(StayingGuests(101).size(), size_t(2));

        // Puts the first card back on the encoder, so the check-out below is for that card.
        enc.place(QStringLiteral("a"));
        prompt->setNextAnswer(Prompt::Ok);
        prompt->setNextAnswer(Prompt::No);
        QVERIFY(CheckOutWithCard({}).CheckedOut);
        // After the first card is checked out one stay stays open and the room stays occupied (5).
        QCOMPARE(openStays(db, 101), 1);
        QCOMPARE(roomState(db, 101), 5);

        prompt->clear();
        prompt->setNextAnswer(Prompt::Ok);
        // Check-out without the card, by ROM, asks one question: message 96 followed by the room
        // number.
        QVERIFY(CheckOutWithoutCard(second).CheckedOut);
        QCOMPARE(prompt->shownTexts().first(), Language().GetValue(96) + QStringLiteral("101"));
        QCOMPARE(openStays(db, 101), 0);
        QCOMPARE(roomState(db, 101), 0);
        QCOMPARE(inForce(db), 0);
    }

    // Check-out refusals: nothing changes.
    void checkOutRefusals_data() { addCardTestEngines(); }
    void checkOutRefusals()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        const QString rom = checkIn(enc, QStringLiteral("a"), stay({101}));

        // A blank card that was never checked in: message 94.
        enc.newCardOnEncoder(QStringLiteral("blank"));
        prompt->clear();
        QVERIFY(!CheckOutWithCard({}).CheckedOut);
        // Exactly one message, number 94, and no question.
        QVERIFY2(prompt->shownTexts() == QStringList{Language().GetValue(94)}, shownLog(*prompt));

        // Cancel at the question keeps card and rows.
        enc.place(QStringLiteral("a"));
        prompt->setNextAnswer(Prompt::Cancel);
        QVERIFY(!CheckOutWithCard({}).CheckedOut);
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(CardType::Guest));

        // MustHaveCardOut: no check-out without the card.
        LockSystemInfo.MustHaveCardOut = true;
        prompt->setNextAnswer(Prompt::Ok);
        QVERIFY(!CheckOutWithoutCard(rom).CheckedOut);
        LockSystemInfo.MustHaveCardOut = false;
        // After all three refusals the guest card is still in force and its stay still open.
        QCOMPARE(inForce(db), 1);
        QCOMPARE(openStays(db, 101), 1);
    }

    // A printer that fails does not keep the erased card in force; the
    // receipt carries the stay's values.
    void receiptAndPrinterFailure_data() { addCardTestEngines(); }
    void receiptAndPrinterFailure()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        db.addRoom(102);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        checkIn(enc, QStringLiteral("a"), stay({101, 102}));
        prompt->setNextAnswer(Prompt::Ok);
        // Ok to check out, Yes to the receipt, so the print callback runs.
        prompt->setNextAnswer(Prompt::Yes);
        TLeaveRoom printed;
        // The callback keeps the receipt it was handed, then throws as a failing printer would.
        const TCheckOutResult out = CheckOutWithCard([&](const TLeaveRoom &r) {
            printed = r;
            throw std::runtime_error("printer is out of paper");
        });
        // The check-out still counts as done and the card is out of force, while the exception's
        // text is shown to the operator.
        QVERIFY(out.CheckedOut);
        QCOMPARE(printed.Holder_value, QStringLiteral("Ann Lee"));
        QCOMPARE(printed.Room_value, QStringLiteral("101,102"));
        // The receipt's check-in is the planned 14:00 and its check-out the fixed now, 13:55.
        QCOMPARE(printed.CheckIn_value, QStringLiteral("2024-05-01 14:00:00"));
        QCOMPARE(printed.CheckOut_value, QStringLiteral("2024-05-01 13:55:00"));
        QCOMPARE(printed.Operator_value, QStringLiteral("SYSTEM"));
        QCOMPARE(printed.Title, Language().GetLeaveRoom().value(0));
        QVERIFY2(prompt->shownTexts().contains(QStringLiteral("printer is out of paper")), shownLog(*prompt));
        QCOMPARE(inForce(db), 0);
    }

    // A database failure while recording: the card is erased again and nothing is recorded.
    void databaseFailureDuringConfirm_data() { addCardTestEngines(); }
    void databaseFailureDuringConfirm()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        // Makes every insert into guestinrecord fail with 'disk is full': a trigger raising abort
        // on SQLite, a plpgsql trigger function raising an exception on PostgreSQL.
        if (db.engine() == CardTestDb::SQLite) {
            db.execDirect("create trigger fail_stay before insert on guestinrecord "
                          "begin select raise(abort, 'disk is full'); end");
        } else {
            db.execDirect("create function fail_stay() returns trigger as $$ "
                          "begin raise exception 'disk is full'; end $$ language plpgsql");
            db.execDirect("create trigger fail_stay before insert on guestinrecord "
                          "for each row execute function fail_stay()");
        }
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g"));
        // The card write happens but the stay cannot be recorded, so the result is NotRecorded.
        QCOMPARE(MakeCheckInCard(stay({101})).Status, CheckInStop::NotRecorded);
        QVERIFY2(prompt->shownTexts().last().contains(QStringLiteral("disk is full")),
                 qPrintable(prompt->shownTexts().last()));
        // The card is erased again, and no issued-card row is left either, so the card row does
        // not survive the failed stay insert.
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(0));
        QCOMPARE(count(db, "select count(*) from makecardrecord"), 0);
        QCOMPARE(roomState(db, 101), 0);
    }

    // The common doors chosen for the card land on it and in its record.
    void commonDoors_data() { addCardTestEngines(); }
    void commonDoors()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        // Enables extended card data for this test only.
        LockSystemInfo.DataExtension = 1;
        ScopedPrompt scoped(std::make_shared<ScriptedPrompt>());
        TCheckInRequest r = stay({101});
        // Doors are set by hand instead of being chosen automatically.
        r.AutoCommonDoors = false;
        SetCommonDoorChosen(r.CommonDoors, 3, true);
        SetCommonDoorChosen(r.CommonDoors, 7, true);
        SetCommonDoorChosen(r.CommonDoors, 10, true);
        const QString rom = checkIn(enc, QStringLiteral("g"), r);
        LockSystemInfo.DataExtension = 0;
        // The expected bytes fit doors counted from 1, one bit each, eight per byte: doors 3 and 7
        // give 0x04 + 0x40 = 0x44 and door 10 gives 0x02 in the next byte.
        QCOMPARE(cardOnEncoder().Room[8], int16_t(0x44));
        QCOMPARE(cardOnEncoder().Room[9], int16_t(0x02));
        // The record keeps the same mask as hex text, the two bytes followed by two zero bytes.
        QCOMPARE(db.value("select commondoors from makecardrecord where rom = ?", {rom}).toString(),
                 QStringLiteral("44020000"));
        // Reading the text back gives door 10 chosen and its neighbour 9 not chosen.
        QVERIFY(CommonDoorChosen(CommonDoorMaskOfText(QStringLiteral("44020000")), 10));
        QVERIFY(!CommonDoorChosen(CommonDoorMaskOfText(QStringLiteral("44020000")), 9));
    }

    // Networked rooms: the card goes to the room's lock through the device
    // command seam (1040); at check-out a lock that does not take the
    // deletion (1041) stops everything with message 136, so the operator can
    // try again.
    void networkedRoom_data() { addCardTestEngines(); }
    void networkedRoom()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        // Room 201 with a lock address, so the networked lock can be sent commands.
        db.addRoom(201, 2, 1, 1, 1, QStringLiteral("0A0B0C0D"));
        LockSystemInfo.NetWorkLock = 1;
        // Puts NetWorkLock back even when a failed QCOMPARE returns from the test early.
        struct Restore
        {
            ~Restore() { LockSystemInfo.NetWorkLock = 0; }
        } restore;
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink scopedSink(sink);
        // Reference to the sink's list, so later reads see the commands sent after this line.
        const auto &sent = sink->Sent;
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));
        const TCheckInResult in = MakeCheckInCard(stay({201}));
        QCOMPARE(in.Status, int(KW_Done));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].Command, 1040);
        QCOMPARE(sent[0].Entries.size(), 1);
        QCOMPARE(sent[0].Entries[0].Room, 201);
        QCOMPARE(sent[0].Entries[0].Mac, QStringLiteral("0A0B0C0D"));
        // The card number is the one derived from the ROM laid on the encoder, and the start time
        // is the planned 14:00.
        QCOMPARE(sent[0].Entries[0].CardNumber, QStringLiteral("3943194"));
        QCOMPARE(sent[0].Entries[0].BegDateTime, at(QStringLiteral("2024-05-01T14:00:00")));

        // The locks do not take the delete (asked only once the operator
        // confirmed): the check-out stops, card and records as they were.
        sink->Answer = 0;
        prompt->clear();
        prompt->setNextAnswer(Prompt::Ok);
        QVERIFY(!CheckOutWithCard({}).CheckedOut);
        QCOMPARE(sent.last().Command, 1041);
        // Two messages: the question and then message 136; the card stays a guest card and its row
        // in force.
        QVERIFY2(prompt->shownTexts().size() == 2 && prompt->shownTexts().last() == Language().GetValue(136),
                 shownLog(*prompt));
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(CardType::Guest));
        QCOMPARE(inForce(db), 1);

        // With the lock accepting again, the same check-out goes through with Ok and No.
        sink->Answer = 1;
        prompt->setNextAnswer(Prompt::Ok);
        prompt->setNextAnswer(Prompt::No);
        QVERIFY(CheckOutWithCard({}).CheckedOut);
        QCOMPARE(inForce(db), 0);
    }

    // Without a device command service the seam keeps what it was handed and
    // says that the locks were not updated; a hotel without networked locks
    // hands nothing on and is told nothing.
    void commandsWithoutService_data()
    {
        QTest::addColumn<int>("netWorkLock");
        QTest::addColumn<int>("handed");
        QTest::newRow("networked locks") << 1 << 1;
        QTest::newRow("offline locks only") << 0 << 0;
    }
    void commandsWithoutService()
    {
        QFETCH(int, netWorkLock);
        QFETCH(int, handed);
        // SQLite only; this test checks the command seam, not the database engine.
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        db.addRoom(201, 2, 1, 1, 1, QStringLiteral("0A0B0C0D"));
        LockSystemInfo.NetWorkLock = netWorkLock;
        struct Restore
        {
            ~Restore() { LockSystemInfo.NetWorkLock = 0; }
        } restore;
        // Handed commands are kept across tests, so the list is emptied before and after this
        // test.
        ClearHandedCardCommands();
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));
        QCOMPARE(MakeCheckInCard(stay({201})).Status, int(KW_Done));
        // No sink was installed, so commands land in the handed list: one for networked locks,
        // none for offline locks.
        const QVector<THandedCardCommand> commands = HandedCardCommands();
        QCOMPARE(commands.size(), handed);
        // Message 164 is matched on its first 20 characters only, so text that follows them does
        // not matter.
        const bool told = std::any_of(prompt->shown().begin(), prompt->shown().end(), [](const auto &m) {
            return m.text.startsWith(Language().GetValue(164).left(20));
        });
        QVERIFY2(told == (handed > 0), qPrintable(shownLog(*prompt)));
        if (handed) {
            QCOMPARE(commands[0].Command, 1040);
            QCOMPARE(commands[0].Entries.size(), 1);
            QCOMPARE(commands[0].Entries[0].Room, 201);
        }
        ClearHandedCardCommands();
    }

    void daysAndValidity()
    {
        // Whole days from the first to the third of May: 2.
        QCOMPARE(DaysBetween(QDate(2024, 5, 1), QDate(2024, 5, 3)), 2);
        // One night from late on the last day of the year ends at 12:00 on the next day, across
        // the year boundary.
        QCOMPARE(CheckOutForDays(at("2024-12-31T22:00:00"), QTime(12, 0), 1), at("2025-01-01T12:00:00"));
        // A 30-minute tolerance moves both ends across midnight: 00:10 becomes 23:40 the day
        // before and 23:50 becomes 00:20 the day after.
        const TValidity v = CardValidity(at("2024-05-01T00:10:00"), at("2024-05-02T23:50:00"), 30);
        QCOMPARE(v.Start, at("2024-04-30T23:40:00"));
        QCOMPARE(v.End, at("2024-05-03T00:20:00"));
    }

    void liftBlock()
    {
        TCheckInRoom room;
        room.Room = 1203;
        room.Floor = 12;
        room.Building = 2;
        // Value-initialised, so entries not set here stay zero.
        TLiftEntries lift{};
        lift[0] = {2, 12, 12};
        lift[3] = {UnknownLiftBuilding, 1, 5};
        // Builds the lift block from the room, a validity window and the lift entries, then checks
        // fixed positions in it.
        const Encoder::TM1Block b = LiftDataBlock(room, {at("2024-05-01T13:30:00"), at("2024-05-03T12:30:00")}, lift);
        QCOMPARE(b[1], int16_t(119));
        QCOMPARE(b[2], int16_t(3));
        QCOMPARE(b[3], int16_t(12));
        QCOMPARE(b[4], int16_t(2));
        // Start and end times are laid out as year, month, day, hour and minute in consecutive
        // slots.
        QCOMPARE((QList<int16_t>{b[16], b[17], b[18], b[19], b[20]}), (QList<int16_t>{2024, 5, 1, 13, 30}));
        QCOMPARE((QList<int16_t>{b[21], b[22], b[23], b[24], b[25]}), (QList<int16_t>{2024, 5, 3, 12, 30}));
        QCOMPARE(b[26], int16_t(4));
        // Reading the block back returns the lift entries as given, including the unknown building
        // marker.
        QCOMPARE(LiftEntriesOfBlock(b)[3].BuildingID, UnknownLiftBuilding);
        QCOMPARE(LiftEntriesOfBlock(b)[0].LastFloor, 12);
    }
};

// Runs the test class without a GUI application.
QTEST_GUILESS_MAIN(TestCheckIn)
#include "tst_checkin.moc"
