#include "CardTestDb.h"
#include "CheckInStay.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/CardCopies.h"
#include "cards/GuestCheckIn.h"
#include "cards/GuestCheckOut.h"
#include "core/Clock.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "network/CardCommands.h"

#include <QtTest>

using CheckInStay::at;
using CheckInStay::cardOnEncoder;

// Card copies: a further guest card of a room's open stay, recorded (holder =
// the stay's guest) and cancelled with the card that opened the stay. Both
// engines, the simulated encoder.
class TestCardCopies : public QObject
{
    Q_OBJECT

    std::unique_ptr<Clock::ScopedNow> m_now;

    // Ann Lee in room 101 with card 4D3C2B1A; a blank card 11223344 lies on
    // the encoder afterwards.
    static void guestWithBlankCard(SimulatedEncoder &enc, int room = 101)
    {
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));
        QCOMPARE(MakeCheckInCard(CheckInStay::stay({room})).Status, int(KW_Done));
        enc.newCardOnEncoder(QStringLiteral("c"), QStringLiteral("11223344"));
    }

    // Room 201 with a networked lock whose commands are collected, and Ann
    // Lee in it as guestWithBlankCard leaves her.
    struct NetworkedGuest
    {
        NetworkedGuest(const CardTestDb &db, SimulatedEncoder &enc)
            : scopedSink(sink)
            , scopedPrompt(prompt)
        {
            db.addRoom(201, 2, 1, 1, 1, QStringLiteral("0A0B0C0D"));
            LockSystemInfo.NetWorkLock = 1;
            guestWithBlankCard(enc, 201);
        }
        std::shared_ptr<CollectingCardCommandSink> sink = std::make_shared<CollectingCardCommandSink>();
        std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
        ScopedCardCommandSink scopedSink;
        ScopedPrompt scopedPrompt;
    };

    static TOpenStayLine onlyStay(int room)
    {
        QVector<TOpenStayLine> lines;
        QString error;
        if (!OpenStayLines(room, &lines, &error) || lines.size() != 1)
            qWarning("open stays of %d: %lld %s", room, qlonglong(lines.size()), qPrintable(error));
        return lines.value(0);
    }

private slots:
    void init()
    {
        m_now = std::make_unique<Clock::ScopedNow>([] { return at(QStringLiteral("2024-05-01T13:55:00")); });
    }
    void cleanup()
    {
        m_now.reset();
        LockSystemInfo.NetWorkLock = 0;
    }

    // The list shows open stays only, filtered by room; the copy carries the
    // stay's validity and room, is recorded as the guest's card of the room,
    // and leaves with the guest: once the original is checked out (its
    // copies cancelled with it), the room is free and nothing stays in force.
    void copyRecordedAndCancelled_data() { addCardTestEngines(); }
    void copyRecordedAndCancelled()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        db.addRoom(102);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        guestWithBlankCard(enc);

        QVector<TOpenStayLine> lines;
        QString error;
        QVERIFY(OpenStayLines(102, &lines, &error));
        QVERIFY(lines.isEmpty());
        QVERIFY(OpenStayLines(0, &lines, &error));
        QCOMPARE(lines.size(), 1);
        const TOpenStayLine stay = lines.first();
        QCOMPARE(stay.Room, 101);
        QCOMPARE(stay.Rom, QStringLiteral("4D3C2B1A"));
        QCOMPARE(stay.GuestName, QStringLiteral("Ann Lee"));

        const TCopyResult r = MakeCopyCard(stay, false);
        QVERIFY2(r.Status == KW_Done, shownLog(*prompt));
        QCOMPARE(r.Rom, QStringLiteral("11223344"));
        const TLock_Make card = cardOnEncoder();
        QCOMPARE(card.FlagBit[0], int16_t(CardType::Guest));
        QCOMPARE(card.Room[0], int16_t(101));
        QCOMPARE(card.enOverride, int16_t(1));
        QCOMPARE(FromEncoderDateTime(card.StartTime), stay.GuestInTime);
        QCOMPARE(FromEncoderDateTime(card.EndTime), stay.GuestLeaveTime);
        QCOMPARE(db.value("select holder from makecardrecord where rom = '11223344' and cardstatus = 0 and room = 101")
                     .toString(),
                 QStringLiteral("Ann Lee"));
        QCOMPARE(db.value("select count(*) from guestinrecord").toInt(), 1);
        QCOMPARE(db.value("select count(*) from cardintent").toInt(), 0);

        // The guest checks out with the original card: the copy goes with it.
        enc.place(QStringLiteral("g"));
        prompt->clear();
        prompt->setNextAnswer(Prompt::Ok);
        prompt->setNextAnswer(Prompt::No);
        QVERIFY2(CheckOutWithCard({}).CheckedOut, shownLog(*prompt));
        QCOMPARE(recordsInForce(db, QStringLiteral("11223344")), 0);
        QCOMPARE(db.value("select count(*) from makecardrecord where cardstatus = 0").toInt(), 0);
        QCOMPARE(db.value("select roomstate from roominfo where room = 101").toInt(), 0);
        QVERIFY(OpenStayLines(0, &lines, &error));
        QVERIFY(lines.isEmpty());
    }

    // A stay closed after the list was shown: nothing written, nothing
    // recorded. A networked room's lock learns the copy (1040).
    void closedStayAndNetworkedRoom_data() { addCardTestEngines(); }
    void closedStayAndNetworkedRoom()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        NetworkedGuest guest(db, enc);
        const auto &sink = guest.sink;
        const auto &prompt = guest.prompt;
        const TOpenStayLine stay = onlyStay(201);

        db.exec("update guestinrecord set enoverride = 1, leavetime = '2024-05-01 13:58:00'");
        prompt->clear();
        QCOMPARE(MakeCopyCard(stay, false).Status, CopyStop::NoOpenStay);
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(0));
        QCOMPARE(recordsInForce(db, QStringLiteral("11223344")), 0);
        QVERIFY2(prompt->shownTexts().last().contains(QStringLiteral("201")), shownLog(*prompt));

        db.exec("update guestinrecord set enoverride = 0, leavetime = null");
        sink->Sent.clear();
        QCOMPARE(MakeCopyCard(stay, true).Status, int(KW_Done));
        QCOMPARE(cardOnEncoder().enOverride, int16_t(0));
        QCOMPARE(sink->Sent.size(), 1);
        QCOMPARE(sink->Sent[0].Command, 1040);
        QCOMPARE(sink->Sent[0].Entries.size(), 1);
        QCOMPARE(sink->Sent[0].Entries[0].Room, 201);
        QCOMPARE(sink->Sent[0].Entries[0].CardNumber, QString::number(CardNumberOfRom(QStringLiteral("11223344"))));
        QCOMPARE(sink->Sent[0].Entries[0].EndDateTime, stay.GuestLeaveTime);

        // The copies of the original are forgotten by the locks with it.
        TTCPIPLockInfos locks;
        QString error;
        QVERIFY(CancelCopiesOfCard(QStringLiteral("4D3C2B1A"), &locks, &error));
        QCOMPARE(locks.size(), 1);
        QCOMPARE(locks[0].Room, 201);
    }

    // A networked room with two guests: checking one out without the card
    // deletes that card and its copy from the lock, not the other guest's
    // card, which stays in force; a check-out that is cancelled deletes
    // nothing.
    void checkOutWithoutTheCardDeletesOnlyItsCards_data() { addCardTestEngines(); }
    void checkOutWithoutTheCardDeletesOnlyItsCards()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        NetworkedGuest guest(db, enc);
        const auto &sink = guest.sink;
        const auto &prompt = guest.prompt;
        QCOMPARE(MakeCopyCard(onlyStay(201), false).Status, int(KW_Done));
        enc.newCardOnEncoder(QStringLiteral("b"), QStringLiteral("55667788"));
        QCOMPARE(MakeCheckInCard(CheckInStay::stay({201}, QStringLiteral("Bo Chan"))).Status, int(KW_Done));
        QCOMPARE(recordsInForce(db, QStringLiteral("55667788")), 1);

        // A check-out with the card that the operator then cancels leaves
        // the lock alone.
        sink->Sent.clear();
        prompt->clear();
        prompt->setNextAnswer(Prompt::Cancel);
        QVERIFY(!CheckOutWithCard({}).CheckedOut);
        QVERIFY(sink->Sent.isEmpty());
        QCOMPARE(recordsInForce(db, QStringLiteral("55667788")), 1);

        sink->Sent.clear();
        prompt->clear();
        prompt->setNextAnswer(Prompt::Ok);
        QVERIFY2(CheckOutWithoutCard(QStringLiteral("4D3C2B1A")).CheckedOut, shownLog(*prompt));
        QStringList deleted;
        for (const THandedCardCommand &c : std::as_const(sink->Sent)) {
            QCOMPARE(c.Command, 1041);
            for (const TNetworkLockInfo &e : c.Entries) {
                QCOMPARE(e.Room, 201);
                deleted << e.CardNumber;
            }
        }
        deleted.sort();
        QStringList expected{QString::number(CardNumberOfRom(QStringLiteral("4D3C2B1A"))),
                             QString::number(CardNumberOfRom(QStringLiteral("11223344")))};
        expected.sort();
        QCOMPARE(deleted, expected);
        QCOMPARE(recordsInForce(db, QStringLiteral("4D3C2B1A")), 0);
        QCOMPARE(recordsInForce(db, QStringLiteral("11223344")), 0);
        QCOMPARE(recordsInForce(db, QStringLiteral("55667788")), 1);
        QCOMPARE(db.value("select roomstate from roominfo where room = 201").toInt(), 5);
    }
};

QTEST_GUILESS_MAIN(TestCardCopies)
#include "tst_cardcopies.moc"
