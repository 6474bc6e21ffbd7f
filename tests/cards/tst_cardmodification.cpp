#include "CardTestDb.h"
#include "CheckInStay.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/CardModification.h"
#include "cards/CardRecords.h"
#include "cards/GuestCheckIn.h"
#include "core/Clock.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "network/CardCommands.h"

#include <QtTest>

using CheckInStay::at;
using CheckInStay::cardOnEncoder;

// Card modification: the card is rewritten by its type, the rows in force and
// open stays follow, history of the same serial stays as it was. Both
// engines, the simulated encoder.
class TestCardModification : public QObject
{
    Q_OBJECT

    std::unique_ptr<Clock::ScopedNow> m_now;

    // A function card of that type written on a new card 5A5A0001 and
    // recorded in force, scope words in Floor (buildings, floors) or District.
    static TLock_Make issue(SimulatedEncoder &enc, int type, const std::array<int16_t, 4> &scope,
                            const QString &explain)
    {
        enc.newCardOnEncoder(QStringLiteral("f"), QStringLiteral("5A5A0001"));
        TLock_Make m = ValidImage();
        m.FlagBit[0] = int16_t(type);
        m.TimeWindow = {0, 0, 23, 59};
        m.Building = 1;
        if (type == CardType::Backup)
            m.Room[0] = 101;  // the room whose guest cards it stands in for
        for (size_t i = 0; i < 4; ++i) {
            if (type == CardType::District)
                m.District[i] = scope[i];
            else
                m.Floor[i] = scope[i];
        }
        TLock_Make written = m;
        if (Encoder::MakeCardOfType(int16_t(type), written) != KW_Done)
            qWarning("card of type %d not written", type);
        m = cardOnEncoder();
        RecordIssuedCard(m, QStringLiteral("Staff"), explain, 0);
        return m;
    }

    static QDateTime endOf(CardTestDb &db, const QString &where)
    {
        return Dialect::toDateTime(db.value(QStringLiteral("select endtime from makecardrecord where ") + where));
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

    // A building card modified to buildings 1 and 3: words 1,0,3,0, Explain
    // "1,3", the new end and daily end on the row in force; a cancelled row
    // of the same serial keeps its values. A write the encoder refuses after
    // the erase puts the card back as it was read.
    void buildingCard_data() { addCardTestEngines(); }
    void buildingCard()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        db.exec("insert into makecardrecord (rom, cardtype, endtime, explain, inputtime, cardstatus) values "
                "('5A5A0001', 8, '2024-01-31 12:00:00', '9', '2024-01-01 12:00:00', 1)");
        issue(enc, CardType::Building, {2, 0, 0, 0}, QStringLiteral("2"));

        const TModifyCard read = ReadCardForModification();
        QCOMPARE(read.CardType, int(CardType::Building));
        QVERIFY(read.Recorded);
        TModifyRequest r = ModifyRequestOfCard(read);
        QCOMPARE(r.Buildings, (TScopeWords{2, 0, 0, 0}));
        r.Buildings = {1, 0, 3, 0};
        r.WindowEnd = QTime(18, 30);

        r.End = at(QStringLiteral("2100-01-01T12:00:00"));  // beyond what the encoder holds
        QCOMPARE(ModifyCard(read, r).Status, ModifyStop::WrittenBack);
        QCOMPARE(cardOnEncoder().Floor, read.Card.Floor);
        QCOMPARE(cardOnEncoder().FlagBit[0], int16_t(CardType::Building));
        QCOMPARE(db.value("select explain from makecardrecord where cardstatus = 0").toString(), QStringLiteral("2"));
        QCOMPARE(endOf(db, "cardstatus = 0"), at(QStringLiteral("2024-05-03T13:00:00")));

        r.End = at(QStringLiteral("2024-06-30T20:00:00"));
        const TModifyResult done = ModifyCard(read, r);
        QVERIFY2(done.Status == KW_Done, shownLog(*prompt));
        QCOMPARE(done.Explain, QStringLiteral("1,3"));
        const TLock_Make card = cardOnEncoder();
        QCOMPARE(card.FlagBit[0], int16_t(CardType::Building));
        QCOMPARE(card.Floor[0], int16_t(1));
        QCOMPARE(card.Floor[1], int16_t(0));
        QCOMPARE(card.Floor[2], int16_t(3));
        QCOMPARE(card.Floor[3], int16_t(0));
        QCOMPARE(FromEncoderDateTime(card.EndTime), r.End);
        QCOMPARE(card.TimeWindow[2], int16_t(18));
        QCOMPARE(card.TimeWindow[3], int16_t(30));
        QCOMPARE(db.value("select explain from makecardrecord where cardstatus = 0").toString(), QStringLiteral("1,3"));
        QCOMPARE(endOf(db, "cardstatus = 0"), r.End);
        QCOMPARE(Dialect::toDateTime(db.value("select timeendtable from makecardrecord where cardstatus = 0")).time(),
                 QTime(18, 30));
        QCOMPARE(db.value("select explain from makecardrecord where cardstatus = 1").toString(), QStringLiteral("9"));
        QCOMPARE(endOf(db, "cardstatus = 1"), at(QStringLiteral("2024-01-31T12:00:00")));
        QCOMPARE(db.value("select count(*) from cardintent").toInt(), 0);
    }

    // Types without a rewrite (time and backup cards) give 0 and stay on the
    // encoder as they were; a scope the card cannot hold is refused.
    void untouchedCards_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("type");
        for (const auto &e : cardTestEngines()) {
            QTest::newRow(qPrintable(e.second + " time card")) << e.first << int(CardType::Time);
            QTest::newRow(qPrintable(e.second + " backup card")) << e.first << int(CardType::Backup);
            QTest::newRow(qPrintable(e.second + " floor card, no floor")) << e.first << int(CardType::Floor);
        }
    }
    void untouchedCards()
    {
        CARD_TEST_DB(db);
        QFETCH(int, type);
        SimulatedEncoder enc(db.home());
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        const TLock_Make before = issue(enc, type, {1, 0, 0, 0}, QStringLiteral("1"));
        const QVariant rowEnd = db.value("select endtime from makecardrecord where cardstatus = 0");
        const TModifyCard read = ReadCardForModification();
        TModifyRequest r = ModifyRequestOfCard(read);
        r.End = r.End.addDays(5);
        r.Floors = {};
        const int status = ModifyCard(read, r).Status;
        QCOMPARE(status, type == CardType::Floor ? ModifyStop::InvalidInput : int(ModifyStop::NotRewritable));
        const TLock_Make after = cardOnEncoder();
        QCOMPARE(after.FlagBit[0], int16_t(type));
        QCOMPARE(after.EndTime, before.EndTime);
        QCOMPARE(after.Floor, before.Floor);
        QCOMPARE(db.value("select endtime from makecardrecord where cardstatus = 0"), rowEnd);
    }

    // A guest card: the row in force and the open stay get the new end; a
    // cancelled row and a closed stay of an earlier use of the same card stay
    // as they were.
    void guestCardKeepsHistory_data() { addCardTestEngines(); }
    void guestCardKeepsHistory()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));
        db.exec("insert into makecardrecord (room, rom, cardtype, endtime, inputtime, cardstatus) values "
                "(101, '4D3C2B1A', 4, '2024-04-02 12:00:00', '2024-04-01 12:00:00', 1)");
        db.exec("insert into guestinrecord (guestname, room, rom, guestintime, guestleavetime, leavetime, enoverride, "
                "inputtime) values ('old', 101, '4D3C2B1A', '2024-04-01 12:00:00', '2024-04-02 12:00:00', "
                "'2024-04-02 11:00:00', 1, '2024-04-01 12:00:00')");
        QCOMPARE(MakeCheckInCard(CheckInStay::stay({101})).Status, int(KW_Done));

        const TModifyCard read = ReadCardForModification();
        TModifyRequest r = ModifyRequestOfCard(read);
        r.End = at(QStringLiteral("2024-05-05T12:00:00"));
        QVERIFY2(ModifyCard(read, r).Status == KW_Done, shownLog(*prompt));
        QCOMPARE(FromEncoderDateTime(cardOnEncoder().EndTime), r.End);
        QCOMPARE(endOf(db, "cardstatus = 0"), r.End);
        QCOMPARE(endOf(db, "cardstatus = 1"), at(QStringLiteral("2024-04-02T12:00:00")));
        QCOMPARE(Dialect::toDateTime(db.value("select guestleavetime from guestinrecord where leavetime is null")),
                 r.End);
        QCOMPARE(Dialect::toDateTime(db.value("select guestleavetime from guestinrecord where leavetime is not null")),
                 at(QStringLiteral("2024-04-02T12:00:00")));
    }

    // A floor card narrowed from floors 1 and 2 to floor 1 and the ground
    // floor: the locks of floor 2 forget it (1041), floor 1's learn the new
    // end (1040); "G" is recorded for floor 127.
    void floorCardNetworked_data() { addCardTestEngines(); }
    void floorCardNetworked()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101, 1, 1, 1, 1, QStringLiteral("0A0B0C01"));
        db.addRoom(201, 2, 1, 1, 1, QStringLiteral("0A0B0C02"));
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink scopedSink(sink);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        LockSystemInfo.NetWorkLock = 1;
        issue(enc, CardType::Floor, {1, 2, 0, 0}, QStringLiteral("1,2"));
        const TModifyCard read = ReadCardForModification();
        TModifyRequest r = ModifyRequestOfCard(read);
        QVERIFY(ParseFloorList(QStringLiteral("1,G"), &r.Floors));
        r.End = at(QStringLiteral("2024-06-01T12:00:00"));
        const TModifyResult done = ModifyCard(read, r);
        QVERIFY2(done.Status == KW_Done, shownLog(*prompt));
        QCOMPARE(db.value("select explain from makecardrecord where cardstatus = 0").toString(), QStringLiteral("1,G"));
        QCOMPARE(cardOnEncoder().Floor[1], int16_t(127));
        QCOMPARE(sink->Sent.size(), 2);
        QCOMPARE(sink->Sent[0].Command, 1041);
        QCOMPARE(sink->Sent[0].Entries.size(), 1);
        QCOMPARE(sink->Sent[0].Entries[0].Room, 201);
        QCOMPARE(sink->Sent[1].Command, 1040);
        QCOMPARE(sink->Sent[1].Entries.size(), 1);
        QCOMPARE(sink->Sent[1].Entries[0].Room, 101);
        QCOMPARE(sink->Sent[1].Entries[0].EndDateTime, r.End);
        QVERIFY(!ParseFloorList(QStringLiteral("1,2,3,4,5"), &r.Floors));
        QVERIFY(!ParseFloorList(QStringLiteral("0"), &r.Floors));
    }
};

QTEST_GUILESS_MAIN(TestCardModification)
#include "tst_cardmodification.moc"
