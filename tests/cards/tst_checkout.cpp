/*
 * Checks that a card check-out whose erase fails leaves the stay in force. Each row checks room
 * 101 in on the simulated encoder's guest card, then starts CheckOutWithCard. When the operator's
 * confirmation appears, ActingPrompt's hook takes the card off, lays another card on or unplugs
 * the encoder, so the erase that follows the confirmation cannot reach the guest card. The test
 * then expects no check-out, exactly two prompts ending in a warning, and the card and stay
 * records untouched. A second check-out, with the guest card back, must clear both the card and
 * the room.
 */
#include "CardTestDb.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/GuestCheckIn.h"
#include "cards/GuestCheckOut.h"
#include "core/Clock.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"

#include <QtTest>
#include <functional>

// Check-out with the card when the erase fails: the card still opens the
// doors, so its records stay in force. Both engines, the simulated encoder.
class TestCheckOut : public QObject
{
    Q_OBJECT

private:
    // Runs `act` while the operator is asked the first question (139: check
    // out these rooms?), as a guest who takes the card back would.
    class ActingPrompt : public ScriptedPrompt
    {
    public:
        // Set by the test before the check-out starts, and empty again once it has run.
        std::function<void()> onQuestion;

        // Every prompt passes through here, and the scripted answer is still taken afterwards, so
        // the hook changes the encoder before the operator's Ok reaches the check-out.
        Button message(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                       Button defaultButton) override
        {
            // std::exchange empties onQuestion before calling it, so the action runs only on the
            // first prompt that offers Cancel, even if later prompts offer Cancel too.
            if ((buttons & Cancel) && onQuestion)
                std::exchange(onQuestion, {})();
            return ScriptedPrompt::message(caption, text, icon, buttons, defaultButton);
        }
    };

    static QDateTime at(const QString &text) { return QDateTime::fromString(text, Qt::ISODate); }

    static TLock_Make cardOnEncoder()
    {
        TLock_Make m;
        Encoder::ReadCard(m);
        return m;
    }

    // Holds the fixed clock for one test function: init sets it and cleanup resets it, so it never
    // outlives the test.
    std::unique_ptr<Clock::ScopedNow> m_now;

private slots:
    void init()
    {
        // Now is 13:55, five minutes before the stay's check-in time of 14:00.
        m_now = std::make_unique<Clock::ScopedNow>([] { return at(QStringLiteral("2024-05-01T13:55:00")); });
    }
    void cleanup() { m_now.reset(); }

    void failedEraseCancelsNothing_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("meanwhile");
        // Three rows per engine, one for each way the card goes out of reach between the question
        // and the erase.
        for (const auto &e : cardTestEngines()) {
            QTest::newRow(qPrintable(e.second + QStringLiteral(" card taken off")))
                << e.first << QStringLiteral("remove");
            QTest::newRow(qPrintable(e.second + QStringLiteral(" another card laid on")))
                << e.first << QStringLiteral("swap");
            QTest::newRow(qPrintable(e.second + QStringLiteral(" encoder unplugged")))
                << e.first << QStringLiteral("unplug");
        }
    }
    void failedEraseCancelsNothing()
    {
        CARD_TEST_DB(db);
        QFETCH(QString, meanwhile);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        auto prompt = std::make_shared<ActingPrompt>();
        ScopedPrompt scoped(prompt);
        // A second card that stays off the encoder until the swap row lays it on.
        enc.newCard(QStringLiteral("other"), QStringLiteral("01020304"));
        // The guest card lies on the encoder with serial 4D3C2B1A, the rom that the record checks
        // below look for.
        enc.newCardOnEncoder(QStringLiteral("guest"), QStringLiteral("4D3C2B1A"));
        TCheckInRequest r;
        r.Rooms[0] = 101;
        r.CheckIn = at(QStringLiteral("2024-05-01T14:00:00"));
        r.CheckOut = at(QStringLiteral("2024-05-03T12:00:00"));
        r.GuestName = QStringLiteral("Ann Lee");
        QCOMPARE(MakeCheckInCard(r).Status, int(KW_Done));

        // Clears what the check-in showed, so shown() holds only the check-out's prompts.
        prompt->clear();
        prompt->onQuestion = [&] {
            if (meanwhile == QLatin1String("remove"))
                enc.keycard({QStringLiteral("remove")});
            else if (meanwhile == QLatin1String("swap"))
                enc.place(QStringLiteral("other"));
            else
                enc.setSetting(QStringLiteral("Encoder"), QStringLiteral("Connected"), QStringLiteral("0"));
        };
        prompt->setNextAnswer(Prompt::Ok);   // 139: check out room 101
        prompt->setNextAnswer(Prompt::Yes);  // 129 would print a receipt: it must not be asked
        const TCheckOutResult out =
            CheckOutWithCard([](const TLeaveRoom &) { QFAIL("no receipt for a card in force"); });
        QVERIFY2(!out.CheckedOut, qPrintable(prompt->shownTexts().join(QLatin1Char('|'))));
        // Exactly two prompts: the question and the closing warning.
        QVERIFY2(prompt->shown().size() == 2, shownLog(*prompt));
        const QString told = prompt->shown().last().text;
        QVERIFY2(told.endsWith(Language().GetValue(MsgCardNotErased)), qPrintable(told));
        QCOMPARE(prompt->shown().last().icon, Prompt::Warning);
        // The card record with cardstatus 0 and the stay record each remain, and roomstate stays
        // 5; the completed check-out below leaves 0.
        QCOMPARE(db.value("select count(*) from makecardrecord where rom = '4D3C2B1A' and cardstatus = 0").toInt(), 1);
        QCOMPARE(db.value("select count(*) from guestinrecord where room = 101 and enoverride = 0").toInt(), 1);
        QCOMPARE(db.value("select roomstate from roominfo where room = 101").toInt(), 5);

        // Once the card is back, the check-out goes through.
        enc.setSetting(QStringLiteral("Encoder"), QStringLiteral("Connected"), QStringLiteral("1"));
        // The guest card is laid on again, and reading it first confirms it still carries the
        // guest type.
        enc.place(QStringLiteral("guest"));
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(CardType::Guest));
        prompt->clear();
        prompt->setNextAnswer(Prompt::Ok);
        prompt->setNextAnswer(Prompt::No);
        // This run answers Ok and then No, and no receipt callback is given.
        QVERIFY(CheckOutWithCard({}).CheckedOut);
        // The card now reads with type 0 and no card record has cardstatus 0, so this time the
        // erase went through.
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(0));
        QCOMPARE(db.value("select count(*) from makecardrecord where cardstatus = 0").toInt(), 0);
        QCOMPARE(db.value("select roomstate from roominfo where room = 101").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCheckOut)
#include "tst_checkout.moc"
