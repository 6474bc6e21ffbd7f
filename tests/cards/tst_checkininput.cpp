#include "CardTestDb.h"
#include "CheckInStay.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/CardRecords.h"
#include "cards/GuestCheckIn.h"
#include "core/Clock.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"

#include <QtTest>

// What the check-in refuses before a card is touched, and what it stores:
// rooms a card cannot carry, rooms outside the operator's permission group,
// and guest texts with blanks around them. Both engines, the simulated encoder.
class TestCheckInInput : public QObject
{
    Q_OBJECT

private:
    static QDateTime at(const QString &text) { return CheckInStay::at(text); }
    static TCheckInRequest stay(const QList<int> &rooms, const QString &guest = QStringLiteral("Ann Lee"))
    {
        return CheckInStay::stay(rooms, guest);
    }
    static TLock_Make cardOnEncoder() { return CheckInStay::cardOnEncoder(); }

    static int records(const CardTestDb &db)
    {
        return db.value(QStringLiteral("select count(*) from makecardrecord")).toInt();
    }

    static QString notOnCard(int room)
    {
        return TxLanguage::FormatMessage(Language().GetValue(MsgRoomNotOnCard), QString::number(room));
    }

    // Adds a room with a chosen roominfo ID (what its cards carry with UseRoomID).
    static void addRoomWithId(const CardTestDb &db, int room, int id)
    {
        db.exec(QStringLiteral("insert into roominfo (ID, room, building, floor, district, roomtype, locktype, "
                               "room_str) values (?, ?, 1, 1, 1, 1, 0, ?)"),
                {id, room, QString::number(room)});
    }

    std::unique_ptr<Clock::ScopedNow> m_now;

private slots:
    void init()
    {
        m_now = std::make_unique<Clock::ScopedNow>([] { return at(QStringLiteral("2024-05-01T13:55:00")); });
        LockSystemInfo.UseRoomID = false;
    }
    void cleanup()
    {
        m_now.reset();
        LockSystemInfo.UseRoomID = false;
    }

    // The card holds a room in a signed 16-bit word: 32767 is written and
    // reads back; anything above is refused before the card is touched (a
    // room stored by an older version may still be above).
    void roomNumbersAtTheCardsLimit_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("fits");
        for (const auto &e : cardTestEngines()) {
            QTest::newRow(qPrintable(e.second + QStringLiteral(" 32767"))) << e.first << 32767 << true;
            QTest::newRow(qPrintable(e.second + QStringLiteral(" 32768"))) << e.first << 32768 << false;
            QTest::newRow(qPrintable(e.second + QStringLiteral(" 65637 (101 in 16 bits)")))
                << e.first << 65637 << false;
        }
    }
    void roomNumbersAtTheCardsLimit()
    {
        CARD_TEST_DB(db);
        QFETCH(int, room);
        QFETCH(bool, fits);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        db.addRoom(room);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));

        const TCheckInResult in = MakeCheckInCard(stay({room}));
        if (fits) {
            QCOMPARE(in.Status, int(KW_Done));
            QCOMPARE(int(cardOnEncoder().Room[0]), room);
            QCOMPARE(db.value("select room from makecardrecord where rom = '4D3C2B1A'").toInt(), room);
            return;
        }
        QCOMPARE(in.Status, CheckInStop::InvalidInput);
        QVERIFY2(prompt->shownTexts() == QStringList{notOnCard(room)}, shownLog(*prompt));
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(0));
        QCOMPARE(records(db), 0);

        // Also as a further room of a card for several rooms.
        prompt->clear();
        QCOMPARE(MakeCheckInCard(stay({101, room})).Status, CheckInStop::InvalidInput);
        QVERIFY2(prompt->shownTexts() == QStringList{notOnCard(room)}, shownLog(*prompt));
        QCOMPARE(records(db), 0);
    }

    // With UseRoomID the card carries the room's ID: the room number may be
    // small while its ID does not fit.
    void roomIdsAtTheCardsLimit_data()
    {
        QTest::addColumn<int>("engine");
        for (const auto &e : cardTestEngines())
            QTest::newRow(qPrintable(e.second)) << e.first;
    }
    void roomIdsAtTheCardsLimit()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        addRoomWithId(db, 501, 32767);
        addRoomWithId(db, 502, 32768);
        LockSystemInfo.UseRoomID = true;
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        enc.newCardOnEncoder(QStringLiteral("a"), QStringLiteral("4D3C2B1A"));
        QCOMPARE(MakeCheckInCard(stay({502})).Status, CheckInStop::InvalidInput);
        QVERIFY2(prompt->shownTexts() == QStringList{notOnCard(502)}, shownLog(*prompt));
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(0));
        QCOMPARE(records(db), 0);

        QCOMPARE(MakeCheckInCard(stay({501})).Status, int(KW_Done));
        TLock_Make card = cardOnEncoder();
        QCOMPARE(card.Room[0], int16_t(32767));
        QVERIFY(RoomIdsToNumbers(card));
        QCOMPARE(card.Room[0], int16_t(501));
    }

    // The operator's permission group decides every room of the card, not
    // only those the window opened with.
    void roomsOutsideTheOperatorsGroup_data()
    {
        QTest::addColumn<int>("engine");
        for (const auto &e : cardTestEngines())
            QTest::newRow(qPrintable(e.second)) << e.first;
    }
    void roomsOutsideTheOperatorsGroup()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        db.addRoom(102);
        const int group = 7;
        db.exec(QStringLiteral("insert into OperatorRoomLimit (GroupID, room) values (?, ?)"), {group, 101});
        LockSystemInfo.MakeUser = QStringLiteral("clerk");
        LockSystemInfo.GroupID = group;
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("a"), QStringLiteral("4D3C2B1A"));

        for (const QList<int> &rooms : {QList<int>{102}, QList<int>{101, 102}}) {
            prompt->clear();
            QCOMPARE(MakeCheckInCard(stay(rooms)).Status, CheckInStop::InvalidInput);
            QVERIFY2(prompt->shownTexts() == QStringList{Language().GetValue(MsgNoRoomPermission)}, shownLog(*prompt));
            QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(0));
            QCOMPARE(records(db), 0);
        }
        QCOMPARE(MakeCheckInCard(stay({101})).Status, int(KW_Done));

        // The supervisor group and SYSTEM are not limited.
        LockSystemInfo.GroupID = 1;
        enc.newCardOnEncoder(QStringLiteral("b"));
        QCOMPARE(MakeCheckInCard(stay({102})).Status, int(KW_Done));
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    }

    // The texts are trimmed once: a 20-character name with blanks around it
    // passes the 20-character check and is stored as those 20 characters.
    void guestTextsStoredAsChecked_data()
    {
        QTest::addColumn<int>("engine");
        for (const auto &e : cardTestEngines())
            QTest::newRow(qPrintable(e.second)) << e.first;
    }
    void guestTextsStoredAsChecked()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("a"), QStringLiteral("4D3C2B1A"));
        const QString name = QStringLiteral("Annabel Leigh-Morgan");
        const QString code = QStringLiteral("P12345678901234567X");
        QCOMPARE(name.size(), 20);
        TCheckInRequest r = stay({101}, QStringLiteral("  ") + name + QStringLiteral("  "));
        r.GuestCode = QStringLiteral("\t") + code + QStringLiteral(" ");

        const TCheckInResult in = MakeCheckInCard(r);
        QCOMPARE(in.Status, int(KW_Done));
        QCOMPARE(db.value("select holder from makecardrecord where rom = '4D3C2B1A'").toString(), name);
        QCOMPARE(db.value("select GuestCode from makecardrecord where rom = '4D3C2B1A'").toString(), code);
        QCOMPARE(db.value("select guestname from guestinrecord where rom = '4D3C2B1A'").toString(), name);
        QCOMPARE(db.value("select guestid from guestinrecord where rom = '4D3C2B1A'").toString(), code);

        // One character more than the column holds is still refused.
        prompt->clear();
        enc.newCardOnEncoder(QStringLiteral("b"));
        QCOMPARE(MakeCheckInCard(stay({101}, QStringLiteral(" ") + name + QStringLiteral("s "))).Status,
                 CheckInStop::InvalidInput);
        QCOMPARE(records(db), 1);
    }
};

QTEST_GUILESS_MAIN(TestCheckInInput)
#include "tst_checkininput.moc"
