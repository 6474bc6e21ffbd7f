/*
 * Drives stay extension end to end on the simulated encoder. Each test checks a guest in through
 * MakeCheckInCard, reads the card back with ReadCardForExtension and passes that result with a new
 * leave time to ExtendStay. It then compares the card on the encoder, the makecardrecord and
 * guestinrecord rows, and the cardintent table. init freezes the clock at 14:00 on 10 May 2024,
 * and cleanup releases it and sets the shared LockSystemInfo flags back to zero, since the tests
 * change them. Data-driven tests run once per database engine listed by addCardTestEngines or
 * cardTestEngines.
 */
#include "CardTestDb.h"
#include "CheckInStay.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/GuestCheckIn.h"
#include "cards/MifareSectors.h"
#include "cards/StayExtension.h"
#include "core/Clock.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "network/CardCommands.h"

#include <QtTest>

using CheckInStay::at;
using CheckInStay::cardOnEncoder;

// Stay extension: the card, its rows in force and its open stay end later
// together, or none of them does. Both engines, the simulated encoder.
class TestStayExtension : public QObject
{
    Q_OBJECT

    std::unique_ptr<Clock::ScopedNow> m_now;

    // A guest of room 101 whose card ends on the 12th at 12:00 (leave 11:30,
    // tolerance 30).
    static QString checkIn(SimulatedEncoder &enc, int room = 101)
    {
        // The tolerance is global state read by both the check-in and the extension, so it stays
        // set after this helper returns until cleanup clears it.
        LockSystemInfo.TimeTolerance = 30;
        // Lays a fresh card named g on the simulated encoder for MakeCheckInCard to write;
        // refusalsWriteNothing puts it back later by that name.
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));
        TCheckInRequest r = CheckInStay::stay({room});
        r.CheckIn = at(QStringLiteral("2024-05-10T14:30:00"));
        // With the 30-minute tolerance this checkout gives the card end 11:30 + 30 = 12:00 on the
        // 12th, the value the tests compare against.
        r.CheckOut = at(QStringLiteral("2024-05-12T11:30:00"));
        const TCheckInResult in = MakeCheckInCard(r);
        // A failed check-in only warns and still returns whatever rom the result holds, so the
        // caller's later comparisons are what fail.
        if (in.Status != KW_Done)
            qWarning("check-in failed: %d", in.Status);
        return in.Rom;
    }

    // Reads only the row in force (cardstatus 0), so the cancelled row extendsCardRowAndStay
    // inserts with the same rom is not picked up.
    static QDateTime rowEnd(CardTestDb &db, const QString &rom)
    {
        return Dialect::toDateTime(
            db.value("select endtime from makecardrecord where rom = ? and cardstatus = 0", {rom}));
    }
    static QDateTime stayEnd(CardTestDb &db, const QString &rom)
    {
        // The stay's leave time, which ExtendStay must move together with the card and the row in
        // force.
        return Dialect::toDateTime(db.value("select guestleavetime from guestinrecord where rom = ?", {rom}));
    }

private slots:
    void init()
    {
        // Freezes the clock at 14:00 on the 10th, half an hour before the request's check-in; the
        // extended card's start is expected to equal this time rather than 14:30.
        m_now = std::make_unique<Clock::ScopedNow>([] { return at(QStringLiteral("2024-05-10T14:00:00")); });
    }
    void cleanup()
    {
        m_now.reset();
        // LockSystemInfo outlives each test function, so every flag a test sets must be cleared
        // here or it carries into the next test and engine row.
        LockSystemInfo.TimeTolerance = 0;
        LockSystemInfo.NetWorkLock = 0;
        LockSystemInfo.Lift = 0;
    }

    // 12th 12:00 to 13th 12:00 with tolerance 30: card, row and stay end at
    // 12:30 on the 13th; the window's proposal leaves the tolerance out, so
    // accepting it again adds one whole day.
    void extendsCardRowAndStay_data() { addCardTestEngines(); }
    void extendsCardRowAndStay()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        const QString rom = checkIn(enc);
        QCOMPARE(FromEncoderDateTime(cardOnEncoder().EndTime), at(QStringLiteral("2024-05-12T12:00:00")));
        // A cancelled row of the same serial from an earlier stay keeps its end.
        db.exec("insert into makecardrecord (room, rom, cardtype, endtime, inputtime, cardstatus) values "
                "(101, ?, 4, '2024-04-01 12:00:00', '2024-03-30 12:00:00', 1)",
                {rom});

        // The read yields the rom, the rooms and the card's current end, here 12:00 on the 12th,
        // all of which ExtendStay is then given.
        const TExtensionCard read = ReadCardForExtension();
        QCOMPARE(read.Status, int16_t(KW_Done));
        QCOMPARE(read.Rom, rom);
        QCOMPARE(read.Rooms, QList<int>{101});
        // ProposedLeave takes the tolerance back off and adds a day: 12th 12:00 minus 30 minutes
        // is 11:30, plus one day is 13th 11:30.
        QCOMPARE(ProposedLeave(read.End, 30), at(QStringLiteral("2024-05-13T11:30:00")));

        // The leave passed is 12:00, so with tolerance 30 the card, the row and the stay must all
        // end at 12:30 on the 13th.
        const TExtensionResult r = ExtendStay(read, at(QStringLiteral("2024-05-13T12:00:00")));
        QVERIFY2(r.Status == KW_Done, shownLog(*prompt));
        const QDateTime expected = at(QStringLiteral("2024-05-13T12:30:00"));
        const TLock_Make card = cardOnEncoder();
        QCOMPARE(FromEncoderDateTime(card.EndTime), expected);
        QCOMPARE(FromEncoderDateTime(card.StartTime), at(QStringLiteral("2024-05-10T14:00:00")));
        QCOMPARE(card.Room[0], int16_t(101));
        QCOMPARE(rowEnd(db, rom), expected);
        QCOMPARE(stayEnd(db, rom), expected);
        // The cancelled row inserted above keeps its April end; only the row in force moves.
        QCOMPARE(Dialect::toDateTime(db.value("select endtime from makecardrecord where cardstatus = 1")),
                 at(QStringLiteral("2024-04-01T12:00:00")));
        // No pending card intent may remain once the extension succeeds.
        QCOMPARE(db.value("select count(*) from cardintent").toInt(), 0);

        // Accepting the proposal twice more: whole days, no creeping tolerance.
        for (int i = 1; i <= 2; ++i) {
            const TExtensionCard again = ReadCardForExtension();
            // First pass: the end 13th 12:30 gives the proposal 14th 12:00, and the tolerance
            // brings the card to 14th 12:30, exactly one day after expected.
            QCOMPARE(ExtendStay(again, ProposedLeave(again.End, 30)).Status, int(KW_Done));
            QCOMPARE(FromEncoderDateTime(cardOnEncoder().EndTime), expected.addDays(i));
        }
        QCOMPARE(stayEnd(db, rom), expected.addDays(2));
    }

    // With lift data on the card, its validity end follows the card's; the
    // lift entries stay as the check-in wrote them.
    void liftDataFollows_data() { addCardTestEngines(); }
    void liftDataFollows()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // Sets the encoder's M1CommonDataSector to 2 before the check-in, and Lift = 1 makes the
        // check-in write the lift block that the next read checks.
        enc.setSetting(QStringLiteral("Config"), QStringLiteral("M1CommonDataSector"), QStringLiteral("2"));
        LockSystemInfo.Lift = 1;
        checkIn(enc);
        Encoder::TM1Block before{};
        QCOMPARE(ReadM1CommonData(before), int16_t(KW_Done));
        QVERIFY(IsGuestLiftBlock(before));

        const TExtensionResult r = ExtendStay(ReadCardForExtension(), at(QStringLiteral("2024-05-13T12:00:00")));
        // Lift goes back to 0 right after the extension, before any check can end the test.
        LockSystemInfo.Lift = 0;
        QVERIFY2(r.Status == KW_Done, shownLog(*prompt));
        Encoder::TM1Block after{};
        QCOMPARE(ReadM1CommonData(after), int16_t(KW_Done));
        // The block afterwards equals the block before with only its end replaced by the card's
        // new end, 13th 12:30.
        QCOMPARE(after, LiftBlockWithEnd(before, at(QStringLiteral("2024-05-13T12:30:00"))));
        QVERIFY(after != before);
    }

    // Refusals leave card and rows as they were: another card laid on the
    // encoder after reading (-16, message 92 titled 89), a leave before the
    // check-in, a card of no guest in force, and a write the encoder refuses
    // after the erase (the card is written back as read).
    void refusalsWriteNothing_data()
    {
        // Each engine gets four rows: the case to set up, the ExtendStop status ExtendStay must
        // return and the message that must be the last prompt shown.
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("message");
        for (const auto &e : cardTestEngines()) {
            QTest::newRow(qPrintable(e.second + " swapped card"))
                << e.first << "swap" << ExtendStop::CardSwapped << MsgOtherCardPlaced;
            QTest::newRow(qPrintable(e.second + " before check-in"))
                << e.first << "early" << ExtendStop::InvalidLeave << MsgExtensionBeforeCheckIn;
            QTest::newRow(qPrintable(e.second + " not recorded"))
                << e.first << "unrecorded" << ExtendStop::NotGuestCard << MsgNotGuestCard;
            QTest::newRow(qPrintable(e.second + " encoder refuses"))
                << e.first << "refused" << ExtendStop::WrittenBack << MsgCardWrittenBack;
        }
    }
    void refusalsWriteNothing()
    {
        CARD_TEST_DB(db);
        QFETCH(QString, what);
        QFETCH(int, status);
        QFETCH(int, message);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        const QString rom = checkIn(enc);
        // The end written at check-in; every refusal must leave card, row and stay at exactly this
        // time.
        const QDateTime before = at(QStringLiteral("2024-05-12T12:00:00"));
        // Cancelling every row before the read leaves the card with no row in force.
        if (what == QLatin1String("unrecorded"))
            db.exec("update makecardrecord set cardstatus = 1");
        const TExtensionCard read = ReadCardForExtension();
        QDateTime leave = at(QStringLiteral("2024-05-13T12:00:00"));
        // The swap happens after ReadCardForExtension, so ExtendStay holds the first card's data
        // while another card lies on the encoder.
        if (what == QLatin1String("swap"))
            enc.newCardOnEncoder(QStringLiteral("other"), QStringLiteral("01020304"));
        else if (what == QLatin1String("early"))
            leave = at(QStringLiteral("2024-05-10T13:00:00"));
        else if (what == QLatin1String("refused"))
            leave = at(QStringLiteral("2100-01-01T12:00:00"));  // beyond what the encoder holds
        // Clearing the log makes last() refer to what the extension itself showed.
        prompt->clear();
        QCOMPARE(ExtendStay(read, leave).Status, status);
        QVERIFY2(prompt->shownTexts().last() == Language().GetValue(message), shownLog(*prompt));
        if (what == QLatin1String("swap")) {
            QCOMPARE(prompt->shown().last().caption, Language().GetValue(MsgNotice) + QStringLiteral("-16"));
            // The other card was left unwritten.
            QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(0));
            // Puts the guest card back so the checks below read it rather than the other card.
            enc.place(QStringLiteral("g"));
        }
        const TLock_Make card = cardOnEncoder();
        QCOMPARE(RomText(card), rom);
        QCOMPARE(card.FlagBit[0], int16_t(CardType::Guest));
        QCOMPARE(FromEncoderDateTime(card.EndTime), before);
        // No cardstatus filter here: in the unrecorded case the row is cancelled and rowEnd would
        // find nothing.
        QCOMPARE(Dialect::toDateTime(db.value("select endtime from makecardrecord where rom = ?", {rom})), before);
        QCOMPARE(stayEnd(db, rom), before);
        QCOMPARE(db.value("select count(*) from cardintent").toInt(), 0);
    }

    // A networked room's lock gets command 1040 with the new end.
    void networkedRoom_data() { addCardTestEngines(); }
    void networkedRoom()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(201, 2, 1, 1, 1, QStringLiteral("0A0B0C0D"));
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink scopedSink(sink);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        LockSystemInfo.NetWorkLock = 1;
        checkIn(enc, 201);
        // Cleared after check-in so only what the extension sends is counted.
        sink->Sent.clear();
        const TExtensionResult r = ExtendStay(ReadCardForExtension(), at(QStringLiteral("2024-05-13T12:00:00")));
        QCOMPARE(r.Status, int(KW_Done));
        // Exactly one command, with a single entry for the one room.
        QCOMPARE(sink->Sent.size(), 1);
        QCOMPARE(sink->Sent[0].Command, 1040);
        QCOMPARE(sink->Sent[0].Entries.size(), 1);
        QCOMPARE(sink->Sent[0].Entries[0].Room, 201);
        // The card number is compared as exact text.
        QCOMPARE(sink->Sent[0].Entries[0].CardNumber, QStringLiteral("3943194"));
        // The lock gets the same end as the card, tolerance included: 12:00 + 30 = 12:30 on the
        // 13th.
        QCOMPARE(sink->Sent[0].Entries[0].EndDateTime, at(QStringLiteral("2024-05-13T12:30:00")));
    }
};

QTEST_GUILESS_MAIN(TestStayExtension)
#include "tst_stayextension.moc"
