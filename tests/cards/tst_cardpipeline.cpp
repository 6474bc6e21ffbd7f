#include "CardTestDb.h"
#include "CheckInStay.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/CardCopies.h"
#include "cards/CardIntent.h"
#include "cards/CardModification.h"
#include "cards/CardPipeline.h"
#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/CardTypes.h"
#include "cards/GuestCheckIn.h"
#include "cards/GuestCheckOut.h"
#include "cards/InstallCard.h"
#include "cards/StayExtension.h"
#include "cards/Task.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "network/CardCommands.h"

#include <QtTest>

using namespace CheckInStay;

// The card pipeline as every card path meets it: rewrites of a card whose
// records went meanwhile, task cards recorded and held to the operator's
// rights, copies held to them too, the card an installation card replaces
// leaving the networked locks, and the journal settled from the card on the
// encoder. Both engines, the simulated encoder.
class TestCardPipeline : public QObject
{
    Q_OBJECT

    std::unique_ptr<Clock::ScopedNow> m_now;

    // A permission group of its own: the check-in right as given, rooms 101 and 102.
    static int clerks(const CardTestDb &db, bool checkIn)
    {
        db.exec(QStringLiteral("insert into groups (groupname, checkin) values (?, ?)"),
                {QStringLiteral("clerks %1").arg(checkIn), checkIn});
        const int group = db.value(QStringLiteral("select max(ID) from groups")).toInt();
        for (int room : {101, 102})
            db.exec(QStringLiteral("insert into OperatorRoomLimit (GroupID, room) values (?, ?)"), {group, room});
        return group;
    }

private slots:
    void init()
    {
        m_now = std::make_unique<Clock::ScopedNow>([] { return at(QStringLiteral("2024-05-01T14:00:00")); });
        LockSystemInfo.GroupID = 1;
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
    }
    void cleanup()
    {
        m_now.reset();
        LockSystemInfo.GroupID = 1;
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
        LockSystemInfo.NetWorkLock = 0;
        LockSystemInfo.EncodeDirectly = 0;
    }

    // The window read the card; another desk checked it out before the
    // confirm: the rewrite is refused and neither card nor records change.
    void rewriteOfACancelledCardIsRefused_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("path");
        for (const auto &e : cardTestEngines())
            for (const char *path : {"extension", "modification"})
                QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + QLatin1String(path)))
                    << e.first << QString::fromLatin1(path);
    }
    void rewriteOfACancelledCardIsRefused()
    {
        QFETCH(QString, path);
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));
        const TCheckInResult in = MakeCheckInCard(stay({101}));
        QCOMPARE(in.Status, int(KW_Done));
        const QString before = enc.show();

        const TExtensionCard forExtension = ReadCardForExtension();
        const TModifyCard forModification = ReadCardForModification();
        prompt->clear();
        prompt->setNextAnswer(Prompt::Ok);
        QVERIFY(CheckOutWithoutCard(in.Rom).CheckedOut);
        QCOMPARE(recordsInForce(db, in.Rom), 0);

        prompt->clear();
        if (path == QLatin1String("extension")) {
            // Refused as no guest card in force when the confirm begins, or
            // with 415 when the records go between that and the rewrite.
            const int status = ExtendStay(forExtension, at(QStringLiteral("2024-05-05T12:00:00"))).Status;
            QVERIFY2(status == ExtendStop::NotGuestCard || status == ExtendStop::RecordsGone,
                     qPrintable(QString::number(status)));
        } else {
            TModifyRequest r = ModifyRequestOfCard(forModification);
            r.End = at(QStringLiteral("2024-05-05T12:00:00"));
            QCOMPARE(ModifyCard(forModification, r).Status, ModifyStop::RecordsGone);
        }
        if (path == QLatin1String("modification"))
            QVERIFY2(prompt->shownTexts().contains(Language().GetValue(MsgCardRecordsGone)), shownLog(*prompt));
        QCOMPARE(enc.show(), before);
        QCOMPARE(recordsInForce(db, in.Rom), 0);
        QCOMPARE(db.value(QStringLiteral("select count(*) from cardintent")).toInt(), 0);
    }

    // A task card is recorded like every card that opens rooms, one row per
    // room, and stays out of the guests' look-ups of those rooms; it needs
    // the check-in right in the operator's rooms.
    void taskCardsAreRecordedAndHeldToRights_data() { addCardTestEngines(); }
    void taskCardsAreRecordedAndHeldToRights()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        for (int room : {101, 102, 103})
            db.addRoom(room);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        TTask task;
        task.SetCardType(TaskKindCode(2));  // the guest-room kind
        task.SetStartTime(at(QStringLiteral("2024-05-01T08:00:00")));
        task.SetEndTime(at(QStringLiteral("2024-05-02T08:00:00")));

        struct Case
        {
            bool right;
            QList<int> rooms;
            bool written;
        };
        const Case cases[] = {{false, {101}, false}, {true, {101, 103}, false}, {true, {101, 102}, true}};
        int n = 0;
        for (const Case &c : cases) {
            LockSystemInfo.MakeUser = QStringLiteral("clerk");
            LockSystemInfo.GroupID = clerks(db, c.right);
            enc.newCardOnEncoder(QStringLiteral("t%1").arg(++n), QStringLiteral("0A0B0C0D"), true);
            task.SetRooms(c.rooms);
            prompt->clear();
            const int16_t status = task.CreateMoreRoomCard(*prompt);
            QCOMPARE(status == KW_Done, c.written);
            QCOMPARE(recordsInForce(db, QStringLiteral("0A0B0C0D")), c.written ? 2 : 0);
            if (!c.written) {
                QVERIFY2(!prompt->shownTexts().isEmpty(), "a refusal is shown");
                TTask read;
                QVERIFY(read.ReadMoreRoomCard() != KW_Done || read.Rooms().isEmpty());
            }
        }
        // The guest-room task card is no guest's key: the room counts no
        // guest card, and the check-out of its guest frees the room.
        QCOMPARE(CountGuestCards(101), 0);
        LockSystemInfo.GroupID = 1;
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));
        const TCheckInResult in = MakeCheckInCard(stay({101}));
        QCOMPARE(in.Status, int(KW_Done));
        prompt->setNextAnswer(Prompt::Ok);
        QVERIFY(CheckOutWithoutCard(in.Rom).CheckedOut);
        QCOMPARE(
            db.value(QStringLiteral("select count(*) from guestinrecord where room = 101 and enoverride = 0")).toInt(),
            0);
        QCOMPARE(recordsInForce(db, QStringLiteral("0A0B0C0D")), 2);

        // Its records are cancelled like any card's, leaving the rooms' stays alone.
        enc.newCardOnEncoder(QStringLiteral("g2"), QStringLiteral("4D3C2B1B"));
        QCOMPARE(MakeCheckInCard(stay({102})).Status, int(KW_Done));
        QVERIFY(ReleaseAndCancelCard(QStringLiteral("0A0B0C0D")));
        QCOMPARE(recordsInForce(db, QStringLiteral("0A0B0C0D")), 0);
        QCOMPARE(
            db.value(QStringLiteral("select count(*) from guestinrecord where room = 102 and enoverride = 0")).toInt(),
            1);
    }

    // A copy is a further guest card of the stay: the check-in right in the
    // operator's rooms, as at the desk's other card paths.
    void copiesAreHeldToRights_data() { addCardTestEngines(); }
    void copiesAreHeldToRights()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        db.addRoom(103);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        for (int room : {101, 103}) {
            enc.newCardOnEncoder(QStringLiteral("g%1").arg(room));
            QCOMPARE(MakeCheckInCard(stay({room})).Status, int(KW_Done));
        }
        const int without = clerks(db, false);
        const int with = clerks(db, true);
        struct Case
        {
            int group;
            int room;
            bool made;
        };
        int n = 0;
        for (const Case &c : {Case{without, 101, false}, Case{with, 103, false}, Case{with, 101, true}}) {
            QVector<TOpenStayLine> lines;
            QString error;
            QVERIFY2(OpenStayLines(c.room, &lines, &error), qPrintable(error));
            QCOMPARE(lines.size(), 1);
            LockSystemInfo.MakeUser = QStringLiteral("clerk");
            LockSystemInfo.GroupID = c.group;
            enc.newCardOnEncoder(QStringLiteral("c%1").arg(++n), QStringLiteral("00C0FFEE"));
            prompt->clear();
            const TCopyResult r = MakeCopyCard(lines.first(), false);
            QCOMPARE(r.Status == KW_Done, c.made);
            if (!c.made)
                QCOMPARE(r.Status, CopyStop::NotPermitted);
            QCOMPARE(recordsInForce(db, QStringLiteral("00C0FFEE")), c.made ? 1 : 0);
            QCOMPARE(cardOnEncoder().FlagBit[0] != 0, c.made);
        }
    }

    // Extension and modification are held to their own rights in the core,
    // whoever calls them: the group's column, and the card's rooms among the
    // group's rooms. A refusal changes neither card nor records.
    void rewritesAreHeldToRights_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("allowed");
        for (const auto &e : cardTestEngines()) {
            auto row = [&](const char *name, const char *path, const char *column, int room, bool allowed) {
                QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + QLatin1String(name)))
                    << e.first << QString::fromLatin1(path) << QString::fromLatin1(column) << room << allowed;
            };
            row("extension without the right", "extension", "checkin", 101, false);
            row("extension outside the rooms", "extension", "ModifyGuestCard", 103, false);
            row("extension allowed", "extension", "ModifyGuestCard", 101, true);
            row("modification without the right", "modification", "ModifyGuestCard", 101, false);
            row("modification outside the rooms", "modification", "ModifyCard", 103, false);
            row("modification allowed", "modification", "ModifyCard", 101, true);
        }
    }
    void rewritesAreHeldToRights()
    {
        QFETCH(QString, path);
        QFETCH(QString, column);
        QFETCH(int, room);
        QFETCH(bool, allowed);
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        for (int r : {101, 102, 103})
            db.addRoom(r);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));
        const TCheckInResult in = MakeCheckInCard(stay({room}));
        QCOMPARE(in.Status, int(KW_Done));
        const QString before = enc.show();

        db.exec(QStringLiteral("insert into groups (groupname, %1) values (?, ?)").arg(column),
                {QStringLiteral("clerks"), true});
        const int group = db.value(QStringLiteral("select max(ID) from groups")).toInt();
        for (int r : {101, 102})
            db.exec(QStringLiteral("insert into OperatorRoomLimit (GroupID, room) values (?, ?)"), {group, r});
        LockSystemInfo.MakeUser = QStringLiteral("clerk");
        LockSystemInfo.GroupID = group;
        prompt->clear();
        const QDateTime leave = at(QStringLiteral("2024-05-05T12:00:00"));
        int status = 0;
        if (path == QLatin1String("extension")) {
            status = ExtendStay(ReadCardForExtension(), leave).Status;
            QCOMPARE(status == ExtendStop::NotPermitted, !allowed);
        } else {
            const TModifyCard read = ReadCardForModification();
            TModifyRequest r = ModifyRequestOfCard(read);
            r.End = leave;
            status = ModifyCard(read, r).Status;
            QCOMPARE(status == ModifyStop::NotPermitted, !allowed);
        }
        QCOMPARE(status == KW_Done, allowed);
        if (!allowed) {
            QVERIFY2(prompt->shownTexts().size() == 1, shownLog(*prompt));
            QCOMPARE(enc.show(), before);
            QCOMPARE(
                Dialect::toDateTime(db.value(
                    QStringLiteral("select endtime from makecardrecord where rom = ? and cardstatus = 0"), {in.Rom})),
                FromEncoderDateTime(cardOnEncoder().EndTime));
        }
    }

    // With EncodeDirectly an installation card written over a card that
    // networked locks hold tells them to forget it, as every other path does.
    void installationCardRemovesTheCardItReplaces_data() { addCardTestEngines(); }
    void installationCardRemovesTheCardItReplaces()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(201, 2, 1, 1, 1, QStringLiteral("0A0B0C0D"));
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink scopedSink(sink);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        LockSystemInfo.NetWorkLock = 1;
        LockSystemInfo.EncodeDirectly = 1;
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));
        const TCheckInResult in = MakeCheckInCard(stay({201}));
        QCOMPARE(in.Status, int(KW_Done));
        sink->Sent.clear();

        InstallCardRequest r;
        r.Room = 201;
        r.Holder = QStringLiteral("Fitter");
        r.Start = at(QStringLiteral("2024-05-01T08:00:00"));
        r.End = r.Start.addDays(1);
        prompt->setNextAnswer(Prompt::Ok);  // the guest card is used again
        const InstallCardResult written = WriteInstallCard(r, LockParameterSettings{}, *prompt);
        QVERIFY2(written.Status == KW_Done, shownLog(*prompt));
        QCOMPARE(recordsInForce(db, in.Rom), 1);  // the installation card's own row
        QCOMPARE(
            db.value(QStringLiteral("select cardtype from makecardrecord where rom = ? and cardstatus = 0"), {in.Rom})
                .toInt(),
            int(CardType::Installation));
        QCOMPARE(sink->Sent.size(), 1);
        QCOMPARE(sink->Sent[0].Command, 1041);
        QCOMPARE(sink->Sent[0].Entries.size(), 1);
        QCOMPARE(sink->Sent[0].Entries[0].Room, 201);
        QCOMPARE(written.OldCardLocks.size(), 1);
    }

    // The next start reads the card the journal names: blank, its rows go
    // back; carrying the data, they stay; a rewrite whose card still holds
    // what it held before gets its rows as they were.
    void settlingReadsTheCard_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("inForceAfter");
        for (const auto &e : cardTestEngines()) {
            QTest::newRow(qPrintable(e.second + QStringLiteral(" blank"))) << e.first << QStringLiteral("blank") << 0;
            QTest::newRow(qPrintable(e.second + QStringLiteral(" written")))
                << e.first << QStringLiteral("written") << 1;
            QTest::newRow(qPrintable(e.second + QStringLiteral(" elsewhere")))
                << e.first << QStringLiteral("elsewhere") << 1;
        }
    }
    void settlingReadsTheCard()
    {
        QFETCH(QString, card);
        QFETCH(int, inForceAfter);
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));

        // A check-in cut off after its rows were committed: the journal row
        // is settled while the encoder's write has not happened yet.
        QVector<SettledCardIntent> settled;
        QString error;
        TCheckInRecords made;
        TLock_Make image;
        image.Rom = cardOnEncoder().Rom;
        image.FlagBit[0] = CardType::Guest;
        image.Room[0] = 101;
        image.StartTime = ToEncoderDateTime(at(QStringLiteral("2024-05-01T14:00:00")));
        image.EndTime = ToEncoderDateTime(at(QStringLiteral("2024-05-03T12:00:00")));
        CardWriteSteps steps;
        steps.Intent = {RomText(image), CardType::Guest, {101}, QStringLiteral("checkin"), {}, {}};
        steps.Record = [&](qint64, QString *e) {
            try {
                RecordIssuedCard(image, QStringLiteral("Ann Lee"), QStringLiteral("OK"), 101);
            } catch (const TCardRecordError &x) {
                *e = x.message();
                return false;
            }
            return true;
        };
        steps.Write = [&] {
            TLock_Make w = image;
            if (card == QLatin1String("written"))
                Encoder::MakeGuestCard(w);
            else if (card == QLatin1String("elsewhere"))
                enc.keycard({QStringLiteral("remove")});
            // The process is gone here: the next start settles its row.
            if (!SettleCardIntents(&settled, &error, SettleScope::All))
                qWarning("%s", qPrintable(error));
            return int16_t(KW_Done);
        };
        QCOMPARE(WriteCardThroughPipeline(steps).Status, int(KW_Done));
        QCOMPARE(settled.size(), 1);
        QCOMPARE(settled[0].TakenBack, inForceAfter == 0);
        QCOMPARE(recordsInForce(db, RomText(image)), inForceAfter);
        QCOMPARE(db.value(QStringLiteral("select count(*) from cardintent")).toInt(), 0);
        QVERIFY(!SettledCardIntentsText(settled).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCardPipeline)
#include "tst_cardpipeline.moc"
