/*
 * Tests expiry renewal with a simulated encoder over a test card database, data-driven over the
 * database engines. Each test builds the same three-room hotel and writes a card ending 2024-06-30
 * 12:00 through the program's guest or function-card paths. It then renews that card through
 * RenewCardOnEncoder, the renewal window, or the lockdeskctl command. The checks compare the card
 * read back from the encoder and the in-force makecardrecord rows before and after, along with
 * guestinrecord rows and the lock commands caught by a collecting sink. init resets the global
 * LockSystemInfo and the handed card commands before each test, and a scripted prompt answers
 * dialogs without a user.
 */
#include "cards/CardTestDb.h"
#include "cards/SimulatedEncoder.h"
#include "functioncards/FunctionCardTestSupport.h"
#include "support/PromptLog.h"
#include "support/RandomKill.h"

#include "cards/CardIntent.h"
#include "cards/CardRom.h"
#include "cards/CardTypes.h"
#include "cards/GuestCheckIn.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/Prompt.h"
#include "functioncards/BackupPacketMessages.h"
#include "functioncards/FunctionCards.h"
#include "functioncards/RenewExpiry.h"
#include "functioncards/ui/Unit_AcceptList.h"
#include "functioncards/ui/Unit_RenewExpiry.h"
#include "network/CardCommands.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace FunctionCardTest;

// Expiry renewal on both engines with the simulated encoder: which cards are
// renewed, what the renewed card and its records keep, and that a failed
// write leaves card and records as they were.
class TestRenewExpiry : public QObject
{
    Q_OBJECT

private:
    // Rooms 101 and 102 on floor 1, 201 on floor 2 of building 1; 101 and
    // 201 have networked locks.
    static void hotel(const CardTestDb &db)
    {
        // Deleting every building first leaves building 1 as the only one, so floor cards and lock
        // commands can only reach the three rooms added below.
        db.exec(QStringLiteral("delete from building"));
        db.exec(QStringLiteral("insert into building (building_id, building_name) values (1, 'Main')"));
        db.addRoom(101, 1, 1, 1, 1, QStringLiteral("0A000101"));
        db.addRoom(102, 1, 1, 1, 0);
        db.addRoom(201, 2, 1, 1, 1, QStringLiteral("0A000201"));
    }

    // A card ending 2024-06-30 12:00, written through the program's own
    // card paths: a guest card (one or two rooms, deadbolt) or a floor card.
    static bool writeCard(const QString &kind)
    {
        // Any kind other than "floor" falls through to the guest path; "guest" and "deadbolt" both
        // give a one-room card on 101 and differ only in the deadbolt setting.
        if (kind == QLatin1String("floor")) {
            TFunctionCardRequest r;
            r.Kind = TFunctionCardKind::Floor;
            r.Holder = QStringLiteral("Housekeeping");
            r.Start = at(QStringLiteral("2024-05-01T08:00:00"));
            r.End = at(QStringLiteral("2024-06-30T12:00:00"));
            r.FloorBuilding = 1;
            // Floors 1 and 2 cover rooms 101, 102 and 201, so renewal() expects lock entries for
            // 101 and 201, and acceptListAndCommand() expects the record explain "1,2".
            r.Floors = {1, 2};
            r.WindowStart = QTime(7, 0);
            r.WindowEnd = QTime(19, 0);
            return IssueFunctionCard(r).Status == KW_Done;
        }
        TCheckInRequest r;
        r.Rooms[0] = 101;
        if (kind == QLatin1String("two rooms")) {
            r.Rooms[1] = 102;
            r.MoreRooms = true;
        }
        r.CheckIn = at(QStringLiteral("2024-05-01T08:00:00"));
        r.CheckOut = at(QStringLiteral("2024-06-30T12:00:00"));
        r.GuestName = QStringLiteral("Long stay");
        // A deadbolt card reads back with FlagBit[1] equal to CardFlag::DeadboltOverride, which is
        // what the failed-write row expects after a renewal that changes nothing.
        r.Deadbolt = kind == QLatin1String("deadbolt");
        return MakeCheckInCard(r).Status == KW_Done;
    }

    // Reads whatever card sits on the encoder and ignores ReadCard's status; used where only the
    // card's content matters, such as its ROM before a kill or its flags after one.
    static TLock_Make cardOnEncoder()
    {
        TLock_Make m;
        Encoder::ReadCard(m);
        return m;
    }

    // One in-force makecardrecord row, cut down to the columns a renewal must keep or change;
    // equality covers all six, so any change besides End and the guest Explain is caught.
    struct Row
    {
        int Type = 0;
        int Room = 0;
        int Building = 0;
        QString Explain;
        QDateTime End;
        QDateTime WindowStart;
        bool operator==(const Row &o) const
        {
            return Type == o.Type && Room == o.Room && Building == o.Building && Explain == o.Explain && End == o.End &&
                   WindowStart == o.WindowStart;
        }
    };
    // Returns the records still in force (cardstatus 0) for one card ROM in ID order, so lists
    // taken before and after can be compared position by position. A failed query returns an empty
    // list, which the callers' non-empty checks then reject.
    static QList<Row> inForce(const CardTestDb &db, const QString &rom)
    {
        QList<Row> rows;
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("select cardtype, room, building, explain, endtime, timebegintable from "
                                 "makecardrecord where rom = ? and cardstatus = 0 order by ID"));
        q.addBindValue(rom);
        if (!q.exec())
            return rows;
        while (q.next())
            rows.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString(),
                         Dialect::toDateTime(q.value(4)), Dialect::toDateTime(q.value(5))});
        return rows;
    }

private slots:
    // Runs before every test function: it clears card commands handed out earlier and replaces the
    // global LockSystemInfo with a default one, so GroupID, NetWorkLock or language set by one
    // test never reaches the next.
    void init()
    {
        ClearHandedCardCommands();
        LockSystemInfo = TLockSystemInfo();
    }

    // Every scenario is added once per engine from cardTestEngines(), with the engine's name
    // prefixed to the row name so a failure shows which database ran.
    void renewal_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("kind");      // the card written first
        QTest::addColumn<QList<int>>("types");  // ticked
        QTest::addColumn<QString>("before");    // "Expiry before"
        QTest::addColumn<QString>("newExpiry");
        QTest::addColumn<int>("alwaysOpen");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("flags");  // FlagBit[1] afterwards
        const QList<int> guest{CardType::Guest};
        const QList<int> all{4, 6, 5, 8, 10, 9, 3};
        const int keep = int(TAlwaysOpen::Keep);
        for (const auto &e : cardTestEngines()) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + name));
            };
            // The card ends 2024-06-30 and the clock reads 2024-06-20. With before set to
            // 2024-06-30 the card is due; with 2024-06-29 it is NotDue. So a card whose end date
            // equals the cut-off date counts as due.
            row("guest card due on its last day") << e.first << "guest" << guest << "2024-06-30"
                                                  << "2025-06-30T12:00:00" << keep << int(TRenewOutcome::Renewed) << 0;
            row("guest card a day early") << e.first << "guest" << guest << "2024-06-29"
                                          << "2025-06-30T12:00:00" << keep << int(TRenewOutcome::NotDue) << 0;
            row("two-room guest card") << e.first << "two rooms" << all << "2024-07-31"
                                       << "2025-06-30T12:00:00" << keep << int(TRenewOutcome::Renewed) << 0;
            row("floor card keeps its floors") << e.first << "floor" << QList<int>{CardType::Floor} << "2024-06-30"
                                               << "2025-06-30T12:00:00" << keep << int(TRenewOutcome::Renewed) << 0;
            // Setting always open on the deadbolt card must give FlagBit[1] = Passage |
            // DeadboltOverride: the Passage bit is added and the card's existing DeadboltOverride
            // bit is kept.
            row("set always open keeps the deadbolt bit")
                << e.first << "deadbolt" << guest << "2024-06-30"
                << "2025-06-30T12:00:00" << int(TAlwaysOpen::Set) << int(TRenewOutcome::Renewed)
                << (CardFlag::Passage | CardFlag::DeadboltOverride);
            // An empty type list, and a floor card with only the guest type ticked, both give
            // NotAccepted, with card and records untouched.
            row("no type ticked") << e.first << "guest" << QList<int>{} << "2024-06-30"
                                  << "2025-06-30T12:00:00" << keep << int(TRenewOutcome::NotAccepted) << 0;
            row("floor card not ticked") << e.first << "floor" << guest << "2024-06-30"
                                         << "2025-06-30T12:00:00" << keep << int(TRenewOutcome::NotAccepted) << 0;
            // A new expiry of 2020-01-01, years before the pinned clock, must fail with the
            // invalid date-time text. FlagBit[1] stays DeadboltOverride alone, which shows the
            // Passage bit requested by Set was never written.
            row("failed write leaves card and records")
                << e.first << "deadbolt" << guest << "2024-06-30"
                << "2020-01-01T12:00:00" << int(TAlwaysOpen::Set) << int(TRenewOutcome::Failed)
                << int(CardFlag::DeadboltOverride);
        }
    }
    // Writes the row's card, snapshots the card and its in-force records, and renews once with the
    // row's settings. It then checks either that nothing changed or exactly what the renewal
    // changed.
    void renewal()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, types);
        QFETCH(QString, before);
        QFETCH(QString, newExpiry);
        QFETCH(int, alwaysOpen);
        QFETCH(int, outcome);
        QFETCH(int, flags);
        CARD_TEST_DB(db);
        hotel(db);
        LockSystemInfo.GroupID = 1;
        LockSystemInfo.NetWorkLock = 1;
        // The encoder lives in the test database's home. A blank card with ROM 00C0FFEE is laid on
        // it before writeCard, and step.CardNumber must later report that same ROM.
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("r1"), QStringLiteral("00C0FFEE"));
        // The scripted prompt and the collecting sink are installed for this scope only, so
        // dialogs are answered without a user and lock commands accumulate in sink->Sent.
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink installed(sink);
        // Pinning the clock to 2024-06-20 10:00 makes the written card and the due checks
        // independent of the real date.
        Clock::ScopedNow now([] { return at(QStringLiteral("2024-06-20T10:00:00")); });
        QVERIFY2(writeCard(kind), shownLog(*prompt));
        const QString rom = QStringLiteral("00C0FFEE");
        TLock_Make before_;
        QCOMPARE(Encoder::ReadCard(before_), int16_t(KW_Done));
        const QList<Row> rowsBefore = inForce(db, rom);
        // An empty list here would mean writeCard left no record in force, and every later
        // comparison of records would prove nothing.
        QVERIFY(!rowsBefore.isEmpty());
        // Commands sent while the card was written are dropped, so sink->Sent holds only what the
        // renewal sends.
        sink->Sent.clear();

        TRenewSettings s;
        s.Types = types;
        s.ExpiryBefore = QDate::fromString(before, Qt::ISODate);
        s.NewExpiry = at(newExpiry);
        s.AlwaysOpen = TAlwaysOpen(alwaysOpen);
        const TRenewStep step = RenewCardOnEncoder(s);
        QCOMPARE(int(step.Outcome), outcome);
        QCOMPARE(step.CardNumber, rom);

        TLock_Make card;
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        // FlagBit[1] is compared with the row's flags column for every outcome, including the ones
        // that leave the card unchanged.
        QCOMPARE(int(card.FlagBit[1]), flags);
        const QList<Row> rowsAfter = inForce(db, rom);
        // Every outcome other than Renewed must leave the card bytes, the in-force rows, the
        // cancelled count and the sink exactly as they were before the call.
        if (outcome != int(TRenewOutcome::Renewed)) {
            // Nothing changed: the card as it was, the same records.
            QCOMPARE(card.Room, before_.Room);
            QCOMPARE(card.Floor, before_.Floor);
            QCOMPARE(card.EndTime, before_.EndTime);
            QCOMPARE(card.FlagBit, before_.FlagBit);
            QVERIFY(rowsAfter == rowsBefore);
            // No record may be cancelled; cardstatus 1 is where a successful renewal puts the
            // records it replaces.
            QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where cardstatus = 1")), 0);
            QVERIFY(sink->Sent.isEmpty());
            if (outcome == int(TRenewOutcome::NotDue))
                QCOMPARE(step.Line, Language().GetValue(MsgRenewNotDue));
            if (outcome == int(TRenewOutcome::NotAccepted))
                QVERIFY2(step.Line.endsWith(QStringLiteral(" , not accepted type.")), qPrintable(step.Line));
            if (outcome == int(TRenewOutcome::Failed)) {
                // A failed renewal is still reported with a list row, and its line must include
                // the make-card text for KW_InvalidDateTime.
                QVERIFY(step.ListRow);
                QVERIFY2(step.Line.contains(Language().MakeCardText(KW_InvalidDateTime)), qPrintable(step.Line));
            }
            return;
        }
        // Renewed: the new end on the card, the rest as it was.
        QCOMPARE(FromEncoderDateTime(card.EndTime), at(newExpiry));
        QCOMPARE(card.StartTime, before_.StartTime);
        QCOMPARE(card.Room, before_.Room);
        QCOMPARE(card.Floor, before_.Floor);
        QCOMPARE(card.Building, before_.Building);
        QCOMPARE(card.TimeWindow, before_.TimeWindow);
        QCOMPARE(step.Line, Language().GetValue(MsgRenewFinished));
        // Every row copied with the new end; the old ones cancelled.
        QCOMPARE(rowsAfter.size(), rowsBefore.size());
        for (int i = 0; i < rowsAfter.size(); ++i) {
            Row expected = rowsBefore.at(i);
            expected.End = at(newExpiry);
            // Only guest rows whose Explain was "OK" change to "Renew expiry". Other rows keep
            // their Explain, such as the floor card's floor list, while every row takes the new
            // end.
            if (expected.Type == CardType::Guest && expected.Explain == QLatin1String("OK"))
                expected.Explain = QStringLiteral("Renew expiry");
            QVERIFY2(rowsAfter.at(i) == expected,
                     qPrintable(QStringLiteral("row %1: %2 %3")
                                    .arg(i)
                                    .arg(rowsAfter.at(i).Explain, rowsAfter.at(i).End.toString())));
        }
        // The cancelled count equals the number of rows that were in force, so each old record was
        // cancelled exactly once.
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where cardstatus = 1")),
                 int(rowsBefore.size()));
        // For guest-path cards, each copied record must have a guestinrecord row that leaves at
        // the new expiry with enoverride 0. Floor cards are not issued through check-in, so they
        // are skipped.
        if (kind != QLatin1String("floor")) {
            QCOMPARE(count(db,
                           QStringLiteral("select count(*) from guestinrecord where enoverride = 0 and "
                                          "guestleavetime = ") +
                               dm().dialect().dateParam(),
                           {Dialect::dateValue(at(newExpiry))}),
                     int(rowsBefore.size()));
        }
        // The networked locks learn the new end.
        QCOMPARE(sink->Sent.size(), 1);
        QCOMPARE(sink->Sent.first().Command, int(LockControlMessage::AdderUser));
        QList<int> rooms;
        for (const TNetworkLockInfo &e : sink->Sent.first().Entries) {
            rooms << e.Room;
            QCOMPARE(e.EndDateTime, at(newExpiry));
        }
        // The floor card over floors 1 and 2 reaches the networked rooms 101 and 201. Every guest
        // kind reaches only 101, including the two-room card that also holds 102.
        QCOMPARE(rooms, kind == QLatin1String("floor") ? (QList<int>{101, 201}) : (QList<int>{101}));
    }

    // A card without a record in force is not touched; "Auto confirm" off
    // asks, and No leaves the card.
    void unauthorisedAndDeclined_data() { engines(); }
    void unauthorisedAndDeclined()
    {
        CARD_TEST_DB(db);
        hotel(db);
        LockSystemInfo.GroupID = 1;
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("u1"), QStringLiteral("00DEAD01"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        Clock::ScopedNow now([] { return at(QStringLiteral("2024-06-20T10:00:00")); });
        QVERIFY(writeCard(QStringLiteral("guest")));
        // Marking every record cancelled leaves none with cardstatus 0, so the card on the encoder
        // has nothing in force and must come back Unauthorised.
        db.exec(QStringLiteral("update makecardrecord set cardstatus = 1"));
        // RenewDefaults supplies the other settings; only ExpiryBefore is set, so the card ending
        // 2024-06-30 is due.
        TRenewSettings s = RenewDefaults();
        s.ExpiryBefore = QDate(2024, 6, 30);
        TRenewStep step = RenewCardOnEncoder(s);
        QCOMPARE(int(step.Outcome), int(TRenewOutcome::Unauthorised));
        QVERIFY2(step.Line.endsWith(QStringLiteral(" , unauthorization card!")), qPrintable(step.Line));
        QVERIFY(step.Line.startsWith(QStringLiteral("Card number:00DEAD01 ; Card type:")));

        // Restoring the records makes the card authorised again, so the second call reaches the
        // confirmation that AutoConfirm false asks for.
        db.exec(QStringLiteral("update makecardrecord set cardstatus = 0"));
        s.AutoConfirm = false;
        prompt->setNextAnswer(Prompt::No);
        step = RenewCardOnEncoder(s);
        QCOMPARE(int(step.Outcome), int(TRenewOutcome::Declined));
        // The last prompt shown must name the holder that writeCard wrote, and after the No the
        // card must still end at 2024-06-30 12:00.
        QVERIFY2(prompt->shownTexts().last().contains(QStringLiteral("card holder:Long stay")), shownLog(*prompt));
        TLock_Make card;
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        QCOMPARE(FromEncoderDateTime(card.EndTime), at(QStringLiteral("2024-06-30T12:00:00")));
    }

    // The window renews a floor card laid on the encoder, lists it, waits
    // for it to be taken off (the window answering all the while), and
    // refuses to start with no type ticked.
    void renewalWindow_data() { engines(); }
    void renewalWindow()
    {
        CARD_TEST_DB(db);
        hotel(db);
        LockSystemInfo.GroupID = 1;
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("w1"), QStringLiteral("00F1AA01"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        QVERIFY2(writeCard(QStringLiteral("floor")), shownLog(*prompt));
        prompt->clear();

        Tfrm_RenewExpiry form;
        // Every type is unticked first, so Start faces an empty list; the window must stay stopped
        // and show MsgNoRenewTypeTicked.
        for (int i = 0; i < form.chkAcceptType->count(); ++i)
            form.chkAcceptType->item(i)->setCheckState(Qt::Unchecked);
        form.btnStart->click();
        QVERIFY(!form.running());
        QVERIFY2(prompt->shownTexts().contains(Language().GetValue(MsgNoRenewTypeTicked)), shownLog(*prompt));

        form.chkAcceptType->item(2)->setCheckState(Qt::Checked);  // floor card
        form.dtpExpiryBefore->setDate(QDate(2024, 6, 30));
        form.dtpNewDate->setDate(QDate(2025, 6, 30));
        form.dtpNewTime->setTime(QTime(12, 0));
        // The window is shown before the second start. Close is expected disabled while running
        // and enabled again after Stop.
        form.show();
        form.btnStart->click();
        QVERIFY(form.running());
        QVERIFY(!form.btnClose->isEnabled());
        // QTRY_COMPARE keeps the event loop turning until the window's timer-driven round has
        // renewed the card and listed it.
        QTRY_COMPARE(form.lsvRenewList->topLevelItemCount(), 1);
        QCOMPARE(form.lsvRenewList->topLevelItem(0)->text(0), QStringLiteral("00F1AA01"));
        QCOMPARE(form.lblMessage->text(), Language().GetValue(MsgRenewFinished));
        QCOMPARE(form.lblLastCard->text(), Language().GetValue(MsgRenewLastCard) + QStringLiteral("00F1AA01"));
        screenshot(&form, QStringLiteral("h20a-renew-running-") + (engine ? "pg" : "sqlite"));
        // Still waiting for the card: three more rounds of the window's
        // timer do nothing more to it.
        QTimer *rounds = form.findChild<QTimer *>();
        QVERIFY(rounds);
        QSignalSpy ticks(rounds, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 30000);
        QCOMPARE(form.lsvRenewList->topLevelItemCount(), 1);
        // A single cancelled record means the floor card was renewed once, not again on each round
        // while it stayed on the encoder.
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord where cardstatus = 1")), 1);
        // Taking the card off must switch the message to MsgRenewNoCard within the QTRY timeout.
        enc.keycard({QStringLiteral("remove")});
        QTRY_COMPARE(form.lblMessage->text(), Language().GetValue(MsgRenewNoCard));
        form.btnStop->click();
        QVERIFY(!form.running());
        QVERIFY(form.btnClose->isEnabled());
        TLock_Make card;
        // The card is laid back only so it can be read; the window is already stopped.
        enc.place(QStringLiteral("w1"));
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        QCOMPARE(FromEncoderDateTime(card.EndTime), at(QStringLiteral("2025-06-30T12:00:00")));

        // The accept list of the same settings: the renewed card is no longer due.
        Tfrm_AcceptList list(&form, form.settings().Types, QDate(2025, 6, 30));
        QCOMPARE(list.grdList->rowCount(), 1);
        QCOMPARE(list.grdList->item(0, 1)->text(), QStringLiteral("00F1AA01"));
        Tfrm_AcceptList none(&form, form.settings().Types, QDate(2024, 6, 30));
        QCOMPARE(none.grdList->rowCount(), 0);
    }

    // The renewal and accept-list windows in English and in Chinese.
    void windowsInBothLanguages()
    {
        // Runs only when a screenshot directory is set, and uses SQLite alone instead of every
        // engine.
        if (qEnvironmentVariableIsEmpty("LOCKDESK_SCREENSHOT_DIR"))
            QSKIP("LOCKDESK_SCREENSHOT_DIR is not set");
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        hotel(db);
        LockSystemInfo.GroupID = 1;
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("s1"), QStringLiteral("00F1AA02"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        QVERIFY(writeCard(QStringLiteral("floor")));
        // Each pair's number is set as the language ID on both LockSystemInfo and Language(), and
        // its tag names the screenshot files.
        for (const auto &lang : {qMakePair(1033, QStringLiteral("en")), qMakePair(2052, QStringLiteral("zh"))}) {
            LockSystemInfo.LSet = true;
            LockSystemInfo.LanguageID = lang.first;
            Language().SetLanguageID(lang.first);
            Tfrm_RenewExpiry form;
            form.dtpExpiryBefore->setDate(QDate(2024, 6, 30));
            TRenewSettings none = form.settings();
            none.Types.clear();
            // A renewal with no types ticked yields the NotAccepted line. The label shows it, so
            // the screenshot carries that text in the current language.
            form.lblMessage->setText(RenewCardOnEncoder(none).Line);
            screenshot(&form, QStringLiteral("h20a-renew-") + lang.second);
            Tfrm_AcceptList list(nullptr, {CardType::Floor}, QDate(2024, 6, 30));
            screenshot(&list, QStringLiteral("h20a-acceptlist-") + lang.second);
        }
        // After the loop, LSet and the language ID go back to false and 1033, so later code does
        // not run in the last language tried.
        LockSystemInfo.LSet = false;
        Language().SetLanguageID(1033);
    }

    // lockdeskctl renew killed at random moments, then the next start's
    // settle: a written card always has records in force that end when the
    // card ends, and a blank card has none.
    void killedRenewalKeepsCardAndRecordsTogether_data() { engines(); }
    void killedRenewalKeepsCardAndRecordsTogether()
    {
        CARD_TEST_DB(db);
        hotel(db);
        SimulatedEncoder enc(db.home());
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // The same renew arguments are used for the timing run and for every killed run.
        const QStringList renew{
            QStringLiteral("--home"),     db.home().path(),        QStringLiteral("renew"),
            QStringLiteral("--types"),    QStringLiteral("floor"), QStringLiteral("--before"),
            QStringLiteral("2024-06-30"), QStringLiteral("--new"), QStringLiteral("2025-06-30 12:00"),
            QStringLiteral("--yes")};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LOCKDESK_HOME is removed from the child's environment, which leaves --home as the only
        // home given. The password variable is set for the child.
        env.remove(QStringLiteral("LOCKDESK_HOME"));
        env.insert(QStringLiteral("LOCKDESK_PASSWORD"), QStringLiteral("8"));

        // How long an undisturbed renewal takes sets the range of the kill times.
        enc.newCardOnEncoder(QStringLiteral("first"));
        QVERIFY2(writeCard(QStringLiteral("floor")), shownLog(*prompt));
        QElapsedTimer timer;
        timer.start();
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(SimulatedEncoder::appDir() + QStringLiteral("/lockdeskctl"), renew);
        QVERIFY(first.waitForFinished(60000));
        QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
        RandomKill killer(timer.elapsed());
        // The killer's context is attached to every failure message and to the final summary, so a
        // failing run can be told apart from the others.
        const QByteArray context = killer.context();
        int renewed = 0, old = 0, blank = 0;
        // Twelve runs, each with a fresh card written on the encoder before the child starts.
        for (int i = 0; i < 12; ++i) {
            enc.newCardOnEncoder(QStringLiteral("k%1").arg(i));
            QVERIFY2(writeCard(QStringLiteral("floor")), shownLog(*prompt));
            // The ROM is read before the kill, so the card's records can still be looked up
            // whatever state the card is left in.
            const QString rom = RomText(cardOnEncoder());
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(SimulatedEncoder::appDir() + QStringLiteral("/lockdeskctl"), renew);
            QVERIFY(killer.cutOff(p));

            QVector<SettledCardIntent> settled;
            QString error;
            // Settling every pending card intent must empty the cardintent table, whatever moment
            // the child died at.
            QVERIFY2(SettleCardIntents(&settled, &error, SettleScope::All), qPrintable(error));
            QCOMPARE(count(db, QStringLiteral("select count(*) from cardintent")), 0);

            const TLock_Make card = cardOnEncoder();
            const QList<Row> rows = inForce(db, rom);
            const QByteArray where = "run " + QByteArray::number(i) + ", " + context;
            // A zero FlagBit[0] is treated as a blank card, and a blank card must have no records
            // in force.
            if (card.FlagBit[0] == 0) {
                ++blank;
                QVERIFY2(rows.isEmpty(), where.constData());
                continue;
            }
            QVERIFY2(!rows.isEmpty(), where.constData());
            TEncoderDateTime end = card.EndTime;
            // Years below 2000 get 2000 added before conversion, so for example 25 becomes 2025
            // and the card's end compares with the records' full dates.
            if (end[0] < 2000)
                end[0] = int16_t(end[0] + 2000);
            for (const Row &r : rows)
                QVERIFY2(r.End == FromEncoderDateTime(end), where.constData());
            // Ends in 2025 count as renewed and all others as left as they were. These counts go
            // only to the summary and are not asserted.
            ++(FromEncoderDateTime(end).date().year() == 2025 ? renewed : old);
        }
        qInfo("%s: %d renewed, %d as they were, %d blank", context.constData(), renewed, old, blank);
    }

    // The accept list and lockdeskctl's renew over the same card.
    void acceptListAndCommand_data() { engines(); }
    void acceptListAndCommand()
    {
        CARD_TEST_DB(db);
        hotel(db);
        LockSystemInfo.GroupID = 1;
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("f1"), QStringLiteral("00F10001"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        QVERIFY2(writeCard(QStringLiteral("floor")), shownLog(*prompt));

        QVector<TAcceptRow> rows;
        QString error;
        // AcceptList finds the floor card with a 2024-06-30 cut-off, but not with 2024-06-29, one
        // day before its end. It finds nothing when no types are given.
        QVERIFY(AcceptList({CardType::Floor}, QDate(2024, 6, 30), &rows, &error));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().Rom, QStringLiteral("00F10001"));
        QVERIFY(AcceptList({CardType::Floor}, QDate(2024, 6, 29), &rows, &error));
        QCOMPARE(rows.size(), 0);
        QVERIFY(AcceptList({}, QDate(2024, 6, 30), &rows, &error));
        QCOMPARE(rows.size(), 0);

        // An empty --types value must fail with a non-zero code and put the no-type message on
        // stderr.
        const Run none = ctl(db.home(), {"renew", "--types", "", "--before", "2024-06-30", "--new", "2025-06-30"});
        QVERIFY(none.code != 0);
        QVERIFY2(none.err.contains(Language().GetValue(MsgNoRenewTypeTicked)), qPrintable(none.err));
        // Listing due cards for the floor and guest types finds only the one floor card written
        // above.
        const Run due = ctl(db.home(), {"--json", "renew", "due", "--types", "floor,guest", "--before", "2024-06-30"});
        QVERIFY2(due.code == 0, qPrintable(due.err));
        QCOMPARE(QJsonDocument::fromJson(due.out.toUtf8()).object().value("cards").toArray().size(), 1);
        // The command reports its end as "2025-06-30 12:00:00" in JSON, and the floor record's
        // Explain keeps the floor list "1,2".
        const Run renewed = ctl(db.home(), {"--json", "renew", "--types", "floor", "--before", "2024-06-30", "--new",
                                            "2025-06-30 12:00", "--yes"});
        QVERIFY2(renewed.code == 0, qPrintable(renewed.err + renewed.out));
        QCOMPARE(QJsonDocument::fromJson(renewed.out.toUtf8()).object().value("end").toString(),
                 QStringLiteral("2025-06-30 12:00:00"));
        QCOMPARE(inForce(db, QStringLiteral("00F10001")).first().Explain, QStringLiteral("1,2"));
    }
};

// QTEST_MAIN supplies main, which creates the QApplication that the window tests need.
QTEST_MAIN(TestRenewExpiry)
#include "tst_renewexpiry.moc"
