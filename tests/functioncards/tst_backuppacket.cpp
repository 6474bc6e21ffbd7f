/*
 * Exercises backup cards and packet cards through the core, through lockdeskctl and through their
 * windows, using the simulated encoder. Most tests are data-driven over every engine from
 * cardTestEngines and take a fresh database from CARD_TEST_DB, which hotel then fills. A typical
 * test puts a blank card on the encoder and routes every prompt to a ScriptedPrompt. It then makes
 * a card, reads the card back and queries makecardrecord, cardintent, packet_info or packet_rooms.
 * Several tests repeat the action with lockdeskctl --json against the same home and compare its
 * JSON with what the core reported.
 */
#include "cards/CardTestDb.h"
#include "cards/SimulatedEncoder.h"
#include "functioncards/FunctionCardTestSupport.h"
#include "support/PromptLog.h"

#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/CardTypes.h"
#include "core/Clock.h"
#include "core/Dialect.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "functioncards/BackupPacketMessages.h"
#include "functioncards/FailSafeCards.h"
#include "functioncards/FunctionCardMessages.h"
#include "functioncards/FunctionCards.h"
#include "functioncards/PacketCards.h"
#include "functioncards/ui/FailSafeCard_Unit.h"
#include "functioncards/ui/MakeCard_Unit.h"
#include "functioncards/ui/PacketCard_Unit.h"
#include "functioncards/ui/PacketInfo_Unit.h"
#include "network/CardCommands.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

using namespace FunctionCardTest;

// Backup cards and packet cards on both engines with the simulated encoder:
// what lies on the card, what is recorded, the packets' limits, and the
// lockdeskctl commands over the same core.
class TestBackupPacket : public QObject
{
    Q_OBJECT

private:
    // Room 1205 on floor 12 of building 2, and rooms 101..106 in district 3
    // (the district a packet with ID 3 must not be taken for), 101 networked.
    static void hotel(const CardTestDb &db)
    {
        // Clears the buildings the test database starts with, so that IDs 1 and 2 can be inserted
        // without a clash.
        db.exec(QStringLiteral("delete from building"));
        db.exec(QStringLiteral("insert into building (building_id, building_name) values (1, 'Main')"));
        db.exec(QStringLiteral("insert into building (building_id, building_name) values (2, 'Tower')"));
        db.addRoom(1205, 12, 1, 2);
        // Only room 101 gets the extra arguments and the hex text, which makes it the networked
        // room that CardsValidForRoom is asked about in packetCardRoomsAndRecord.
        db.addRoom(101, 1, 3, 1, 1, QStringLiteral("0A000101"));
        for (int room = 102; room <= 106; ++room)
            db.addRoom(room, 1, 3, 1);
    }

    // Builds a valid request with a fixed holder, valid from 2024-05-01 08:00 to 2026-05-01 08:00.
    // backupCardForRoom checks the card's end time against this end, and backupCardRefused breaks
    // one field of it per row.
    static TBackupCardRequest backup(int room)
    {
        TBackupCardRequest r;
        r.Room = room;
        r.Holder = QStringLiteral("Night porter");
        r.Start = at(QStringLiteral("2024-05-01T08:00:00"));
        r.End = at(QStringLiteral("2026-05-01T08:00:00"));
        return r;
    }

    // Saves the packet, then adds the rooms one at a time in the order given. Any failure returns
    // a default-constructed TPacketInfo, so callers take a packet_info_id above zero as success.
    // Passing rooms out of order lets tests check that cards and listings sort them.
    static TPacketInfo newPacket(int id, const QString &name, const QList<int> &rooms)
    {
        TPacketInfo p;
        p.packet_id = id;
        p.packet_name = name;
        if (!SavePacket(&p))
            return {};
        for (int room : rooms)
            if (AddPacketRoom(p.packet_info_id, room) != TPacketRoomAdd::Added)
                return {};
        return p;
    }

    // The windows are hidden again once their picture is taken.
    static void screenshot(QWidget *w, const QString &name)
    {
        // Shadows the shared helper so that every picture taken here hides its window afterwards.
        FunctionCardTest::screenshot(w, name, FunctionCardTest::AfterShot::Hide);
    }

private slots:
    // Runs before every test function, so that Lift, NetWorkLock, MakeUser or GroupID set by one
    // test never reach the next.
    void init()
    {
        ClearHandedCardCommands();
        LockSystemInfo = TLockSystemInfo();
    }

    // A backup card for room 1205: the card, its lift data (word 2 = the
    // room mod 100), its record and the count of the room, written by the
    // core and then by lockdeskctl.
    void backupCardForRoom_data() { engines(); }
    // Lift is switched on, so the core also writes common data to the sector named by
    // M1CommonDataSector.
    void backupCardForRoom()
    {
        CARD_TEST_DB(db);
        hotel(db);
        LockSystemInfo.Lift = 1;
        SimulatedEncoder enc(db.home());
        enc.setSetting(QStringLiteral("Config"), QStringLiteral("M1CommonDataSector"), QStringLiteral("3"));
        enc.newCardOnEncoder(QStringLiteral("b1"), QStringLiteral("0B0C0D01"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        // The count is checked before and after, so made.Count is shown to be the room's new
        // total, not a constant.
        QCOMPARE(CountBackupCards(1205), 0);
        const TBackupCardResult made = MakeBackupCard(backup(1205));
        QVERIFY2(made.Status == KW_Done, shownLog(*prompt));
        QCOMPARE(made.Count, 1);

        TLock_Make card;
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        // The card's first flag byte holds the card type, and word 0 of Room holds the whole room
        // number.
        QCOMPARE(int(card.FlagBit[0]), int(CardType::Backup));
        QCOMPARE(int(card.Room[0]), 1205);
        QCOMPARE(FromEncoderDateTime(card.EndTime), at(QStringLiteral("2026-05-01T08:00:00")));
        Encoder::TM1Block lift{};
        // lift[0] is set to 3, the value given to M1CommonDataSector, before the block is read.
        // Then 1205 mod 100 gives word 2 = 5, floor 12 gives word 3, and building 2 from hotel
        // gives word 4.
        lift[0] = 3;
        QCOMPARE(Encoder::M1ReadCommonData(lift), int16_t(KW_Done));
        QCOMPARE(int(lift[2]), 5);
        QCOMPARE(int(lift[3]), 12);
        QCOMPARE(int(lift[4]), 2);

        QSqlQuery q(db.db());
        // Only the row with cardstatus 0 for this card's ROM is taken. Its explain must be "OK"
        // and its holder the request's.
        QVERIFY(q.prepare(QStringLiteral("select cardtype, room, explain, holder from makecardrecord where rom = ? "
                                         "and cardstatus = 0")));
        q.addBindValue(QStringLiteral("0B0C0D01"));
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toInt(), int(CardType::Backup));
        QCOMPARE(q.value(1).toInt(), 1205);
        QCOMPARE(q.value(2).toString(), QStringLiteral("OK"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("Night porter"));
        // A successful card leaves no row in cardintent.
        QCOMPARE(count(db, QStringLiteral("select count(*) from cardintent")), 0);

        // The second card needs a new blank card on the encoder. The count of 2 that lockdeskctl
        // returns shows it writes to the same database the core used.
        enc.newCardOnEncoder(QStringLiteral("b2"), QStringLiteral("0B0C0D02"));
        const Run r = ctl(db.home(), {QStringLiteral("--json"), QStringLiteral("backup-card"), QStringLiteral("1205"),
                                      QStringLiteral("--holder"), QStringLiteral("Duty manager")});
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object().value("count").toInt(), 2);
        // "backup-card count" only reads, so it must still report 2.
        const Run c = ctl(db.home(), {QStringLiteral("--json"), QStringLiteral("backup-card"), QStringLiteral("count"),
                                      QStringLiteral("1205")});
        QVERIFY2(c.code == 0, qPrintable(c.err + c.out));
        QCOMPARE(QJsonDocument::fromJson(c.out.toUtf8()).object().value("count").toInt(), 2);
    }

    // Refused input and a failed write: the message, nothing on the card,
    // nothing recorded.
    void backupCardRefused_data()
    {
        // An empty text column means the expected message is derived from the status at run time,
        // in backupCardRefused.
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        for (const auto &e : cardTestEngines()) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + name));
            };
            row("room that does not exist")
                << e.first << "room 9999" << BackupCardStop::RoomMissing << Language().GetValue(MsgRoomMissing);
            // The holder column allows 20 characters, so the test uses 21 to trip the check; the
            // message is formatted with the limit 20.
            row("holder longer than its column")
                << e.first << "long holder" << FunctionCardStop::InvalidInput
                << TxLanguage::FormatMessage(Language().GetValue(MsgHolderTooLong), QStringLiteral("20"));
            row("end before start") << e.first << "end before start" << FunctionCardStop::InvalidInput
                                    << Language().GetValue(MsgValidityEndNotAfterStart);
            // The request itself is valid here. Only the encoder's lift write fails, and the core
            // passes on KW_InvalidData.
            row("lift data not written") << e.first << "bad lift sector" << int(KW_InvalidData) << "";
        }
    }
    void backupCardRefused()
    {
        QFETCH(QString, situation);
        QFETCH(int, status);
        QFETCH(QString, text);
        CARD_TEST_DB(db);
        hotel(db);
        LockSystemInfo.Lift = 1;
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("x1"), QStringLiteral("0000AB01"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        TBackupCardRequest r = backup(1205);
        // Each situation breaks exactly one thing, so the row's status and message can be traced
        // to it. The last branch moves the common data sector to 16, which makes the lift write
        // fail.
        if (situation == QLatin1String("room 9999"))
            r.Room = 9999;
        else if (situation == QLatin1String("long holder"))
            r.Holder = QString(21, QLatin1Char('x'));
        else if (situation == QLatin1String("end before start"))
            r.End = r.Start.addSecs(-60);
        else
            enc.setSetting(QStringLiteral("Config"), QStringLiteral("M1CommonDataSector"), QStringLiteral("16"));
        QCOMPARE(MakeBackupCard(r).Status, status);
        // For the lift failure, the expected text is the standard card message for KW_InvalidData.
        if (text.isEmpty())
            text = Language().MakeCardText(int16_t(status));
        QVERIFY2(prompt->shownTexts().contains(text), shownLog(*prompt));
        // Reading the card back must show flag byte 0 still zero: nothing stays on the card, even
        // when only the lift step failed. No makecardrecord or cardintent row may remain either.
        TLock_Make card;
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        QCOMPARE(int(card.FlagBit[0]), 0);
        QCOMPARE(count(db, QStringLiteral("select count(*) from makecardrecord")), 0);
        QCOMPARE(count(db, QStringLiteral("select count(*) from cardintent")), 0);
    }

    // Closing the dialog: the backup cards issued after the newest lost card
    // that voided backup cards are offered for a new lost card, starting an
    // hour after the newest of them.
    void backupCardsToVoid_data()
    {
        // Two backup cards are recorded, at 2024-05-01 08:00 and 2024-06-01 09:30. The proposed
        // start is one hour after the newest, which is 10:30.
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("lostAt");  // empty: no voiding lost card
        QTest::addColumn<int>("due");
        QTest::addColumn<QString>("start");
        for (const auto &e : cardTestEngines()) {
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + name));
            };
            row("no lost card yet") << e.first << "" << 2 << "2024-06-01T10:30:00";
            // A voiding lost card on 2024-05-15 leaves only the 06-01 backup card after it, so one
            // card is due.
            row("lost card between them") << e.first << "2024-05-15T00:00:00" << 1 << "2024-06-01T10:30:00";
            // A voiding lost card at 09:29:30, thirty seconds before the newest backup card, still
            // leaves none due.
            row("a minute before the newest") << e.first << "2024-06-01T09:29:30" << 0 << "";
            row("lost card after them all") << e.first << "2024-07-01T00:00:00" << 0 << "";
        }
    }
    void backupCardsToVoid()
    {
        QFETCH(QString, lostAt);
        QFETCH(int, due);
        QFETCH(QString, start);
        CARD_TEST_DB(db);
        // Inserts a record for room 1205 with fixed end and input times. The start time goes
        // through Dialect::dateValue, so each engine gets its own date form.
        auto record = [&](const QString &rom, int type, const QString &startTime, const QString &explain) {
            db.exec(QStringLiteral("insert into makecardrecord (rom, cardtype, room, starttime, endtime, explain, "
                                   "inputtime, cardstatus) values (?, ?, 1205, ?, '2026-01-01 00:00:00', ?, "
                                   "'2024-01-01 00:00:00', 0)"),
                    {rom, type, Dialect::dateValue(at(startTime)), explain});
        };
        record(QStringLiteral("0000B001"), CardType::Backup, QStringLiteral("2024-05-01T08:00:00"), "OK");
        record(QStringLiteral("0000B002"), CardType::Backup, QStringLiteral("2024-06-01T09:30:00"), "OK");
        // A lost card of another kind never counts.
        record(QStringLiteral("0000C001"), CardType::Lost, QStringLiteral("2024-12-01T00:00:00"), "");
        // Only rows with a time insert the lost card marked with FailSafeCardFlag, which is the
        // one that voids backup cards.
        if (!lostAt.isEmpty())
            record(QStringLiteral("0000C002"), CardType::Lost, lostAt, FailSafeCardFlag);

        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        TBackupVoiding v;
        // The offer returns true, and shows MsgBackupCardsToVoid, exactly when at least one card
        // is due.
        QCOMPARE(OfferBackupCardVoiding(&v), due > 0);
        QCOMPARE(v.Count, due);
        QCOMPARE(prompt->shownTexts().contains(Language().GetValue(MsgBackupCardsToVoid)), due > 0);
        if (due > 0) {
            QCOMPARE(v.ProposedStart, at(start));
            // The proposed end is one year after the start. For example, 2024-06-01 10:30 gives
            // 2025-06-01 10:30.
            QCOMPARE(v.ProposedEnd, at(start).addYears(1));
        }
        // "backup-card due" must agree with the core's count on every row, including the ones with
        // zero due.
        const Run r = ctl(db.home(), {QStringLiteral("--json"), QStringLiteral("backup-card"), QStringLiteral("due")});
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object().value("count").toInt(), due);
    }

    // A packet of six rooms: rooms 1..4 in words 0..3, rooms 5 and 6 in words
    // 16 and 17; recorded with type 6 and the packet ID, and never taken for
    // district 3 by the look-ups of networked locks. A packet without a name
    // is recorded under its ID.
    void packetCardRoomsAndRecord_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("holder");
        for (const auto &e : cardTestEngines()) {
            QTest::newRow(qPrintable(e.second + QStringLiteral(" named"))) << e.first << "Wedding"
                                                                           << "Wedding";
            QTest::newRow(qPrintable(e.second + QStringLiteral(" without a name"))) << e.first << ""
                                                                                    << "3";
        }
    }
    void packetCardRoomsAndRecord()
    {
        QFETCH(QString, name);
        QFETCH(QString, holder);
        CARD_TEST_DB(db);
        hotel(db);
        // NetWorkLock is on so that the look-ups of networked locks at the end of the test
        // actually run.
        LockSystemInfo.NetWorkLock = 1;
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("p1"), QStringLiteral("00FACE01"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // The packet ID is 3, the same number as the district of rooms 101 to 106, and the rooms
        // are given in descending order.
        const TPacketInfo p = newPacket(3, name, {106, 105, 104, 103, 102, 101});
        QVERIFY2(p.packet_info_id > 0, shownLog(*prompt));

        TPacketCardRequest r;
        r.PacketInfoID = p.packet_info_id;
        r.Start = at(QStringLiteral("2024-05-01T14:00:00"));
        r.End = at(QStringLiteral("2024-05-04T12:00:00"));
        const TPacketCardResult made = MakePacketCard(r);
        QVERIFY2(made.Status == KW_Done, shownLog(*prompt));

        TLock_Make card;
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        // On the card the packet is a Guest card, while its record below is of type District.
        QCOMPARE(int(card.FlagBit[0]), int(CardType::Guest));
        const QList<int> words{card.Room[0],  card.Room[1],  card.Room[2], card.Room[3],
                               card.Room[16], card.Room[17], card.Room[18]};
        // The rooms come out ascending: 101 to 104 in words 0 to 3, then 105 and 106 in words 16
        // and 17. Word 18 stays 0 after the last room.
        QCOMPARE(words, (QList<int>{101, 102, 103, 104, 105, 106, 0}));

        QSqlQuery q(db.db());
        QVERIFY(q.prepare(QStringLiteral("select cardtype, explain, holder, timebegintable, timeendtable from "
                                         "makecardrecord where rom = ? and cardstatus = 0")));
        q.addBindValue(QStringLiteral("00FACE01"));
        QVERIFY(q.exec() && q.next());
        // The record keeps the packet ID "3" in explain. Its holder is the packet name, or the ID
        // when the name is empty.
        QCOMPARE(q.value(0).toInt(), int(CardType::District));
        QCOMPARE(q.value(1).toString(), QStringLiteral("3"));
        QCOMPARE(q.value(2).toString(), holder);
        // Only the time of day is compared, because the begin and end tables hold the request's
        // 14:00 and 12:00.
        QCOMPARE(Dialect::toDateTime(q.value(3)).time(), QTime(14, 0));
        QCOMPARE(Dialect::toDateTime(q.value(4)).time(), QTime(12, 0));
        QVERIFY(!q.next());

        // Room 101 is networked and lies in district 3. The packet card shares the number 3 with
        // that district, but it must not be listed as valid for the room.
        for (const TNetworkLockInfo &e : CardsValidForRoom(101))
            QVERIFY2(e.CardNumber != CardNumberText(QStringLiteral("00FACE01")), "packet card taken for district 3");
        QVERIFY(NetworkLocksForCard(QStringLiteral("00FACE01"), QString(), QStringLiteral("3")).isEmpty());
    }

    // The packet's limits: the 77th room (144, whose text says 76), a room
    // twice (145), a room that does not exist (142), and the packet texts.
    // Each card is held to its own right and to the operator's rooms in the
    // core, whoever calls it: refused without the right, refused for a room
    // outside the group's rooms, written with both.
    void backupAndPacketCardsAreHeldToRights_data()
    {
        // Each engine gets three rows per kind: no right with own rooms, the right with a foreign
        // room, and both.
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("ownRooms");
        for (const auto &e : cardTestEngines())
            for (const char *kind : {"backup", "packet"}) {
                auto row = [&](const char *name) -> QTestData & {
                    return QTest::newRow(qPrintable(e.second + QLatin1Char(' ') + kind + QLatin1Char(' ') + name))
                           << e.first << QString::fromLatin1(kind);
                };
                row("without the right") << false << true;
                row("a room outside the group's") << true << false;
                row("right and rooms") << true << true;
            }
    }
    void backupAndPacketCardsAreHeldToRights()
    {
        QFETCH(QString, kind);
        QFETCH(bool, right);
        QFETCH(bool, ownRooms);
        CARD_TEST_DB(db);
        hotel(db);
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("r1"), QStringLiteral("0000AB01"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        const bool backupCard = kind == QLatin1String("backup");
        // The packet holds 101 and either 102, one of the clerks' rooms, or 103, which is not one
        // of them.
        const TPacketInfo p = newPacket(5, QStringLiteral("Floor"), {101, ownRooms ? 102 : 103});
        QVERIFY2(p.packet_info_id > 0, shownLog(*prompt));

        // Clerks with rooms 1205, 101 and 102, and the card's right or not.
        db.exec(QStringLiteral("insert into groups (groupname, %1) values ('clerks', ?)")
                    .arg(backupCard ? QStringLiteral("failsafecard") : QStringLiteral("packetcard")),
                {right});
        // The new group's ID is taken as the largest ID, because the insert does not return it.
        const int group = db.value(QStringLiteral("select max(ID) from groups")).toInt();
        for (int room : {1205, 101, 102})
            db.exec(QStringLiteral("insert into OperatorRoomLimit (GroupID, room) values (?, ?)"), {group, room});
        // A named operator with a group routes the call through the right and room checks.
        LockSystemInfo.MakeUser = QStringLiteral("clerk");
        LockSystemInfo.GroupID = group;

        int status = 0;
        if (backupCard) {
            // The backup card is asked for room 1205, one of the clerks' rooms, or for 103 when
            // the row wants a foreign room.
            status = MakeBackupCard(backup(ownRooms ? 1205 : 103)).Status;
        } else {
            TPacketCardRequest r;
            r.PacketInfoID = p.packet_info_id;
            r.Start = at(QStringLiteral("2024-05-01T14:00:00"));
            r.End = at(QStringLiteral("2024-05-04T12:00:00"));
            status = MakePacketCard(r).Status;
        }
        const bool written = right && ownRooms;
        QVERIFY2((status == KW_Done) == written, shownLog(*prompt));
        TLock_Make card;
        QCOMPARE(Encoder::ReadCard(card), int16_t(KW_Done));
        QCOMPARE(card.FlagBit[0] != 0, written);
        QCOMPARE(recordsInForce(db, QStringLiteral("0000AB01")) > 0, written);
        // A refusal must show the message for whichever check failed: MsgNoRoomPermission when the
        // right is held, MsgCardNotPermitted when it is not.
        if (!written)
            QVERIFY2(
                prompt->shownTexts().contains(Language().GetValue(right ? MsgNoRoomPermission : MsgCardNotPermitted)),
                shownLog(*prompt));
    }

    void packetLimits_data() { engines(); }
    void packetLimits()
    {
        CARD_TEST_DB(db);
        hotel(db);
        // Rooms 201 to 277 are added, one more than a packet can hold.
        for (int room = 201; room <= 277; ++room)
            db.addRoom(room, 2, 1, 1);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        QList<int> rooms;
        // 201 to 276 are 76 rooms, which fills the packet.
        for (int room = 201; room <= 276; ++room)
            rooms << room;
        const TPacketInfo p = newPacket(7, QStringLiteral("Floor two"), rooms);
        QVERIFY2(p.packet_info_id > 0, shownLog(*prompt));

        // Room 277 would be the 77th room and is refused as Full. The packet-full text itself must
        // say 76.
        QCOMPARE(AddPacketRoom(p.packet_info_id, 277), TPacketRoomAdd::Full);
        QVERIFY(prompt->shownTexts().contains(Language().GetValue(MsgPacketFull)));
        QVERIFY(Language().GetValue(MsgPacketFull).contains(QLatin1String("76")));
        // Room 201 is already in the packet, so it is refused as a Duplicate, with a message that
        // names the room.
        QCOMPARE(AddPacketRoom(p.packet_info_id, 201), TPacketRoomAdd::Duplicate);
        QVERIFY2(prompt->shownTexts().contains(QStringLiteral("Room 201 is already in the packet.")),
                 shownLog(*prompt));
        // Removing 276 frees a place, so the room that does not exist fails with NoRoom rather
        // than Full.
        QVERIFY(RemovePacketRoom(p.packet_info_id, 276));
        QCOMPARE(AddPacketRoom(p.packet_info_id, 9999), TPacketRoomAdd::NoRoom);
        QVERIFY(prompt->shownTexts().contains(Language().GetValue(MsgRoomMissing)));
        // 75 rows remain, which shows that none of the refused adds was stored.
        QCOMPARE(count(db, QStringLiteral("select count(*) from packet_rooms")), 75);

        // The 76 rooms written: 4 words and 72 from word 16.
        QCOMPARE(AddPacketRoom(p.packet_info_id, 277), TPacketRoomAdd::Added);
        QList<int> all;
        QString error;
        QVERIFY(ReadPacketRooms(p.packet_info_id, &all, &error));
        const TLock_Make image = PacketCardImage({}, all);
        // Word 3 holds the 4th room, 204. Word 16 + 71 holds the 72nd room written from word 16,
        // which is the 76th and last room, 277.
        QCOMPARE(int(image.Room[3]), 204);
        QCOMPARE(int(image.Room[16 + 71]), 277);

        TPacketInfo named;
        named.packet_id = 8;
        // A name of 255 characters, each one the same CJK character, is accepted. One more
        // character is refused with a message that cites 255.
        named.packet_name = QString(255, QChar(0x5ba2));
        QVERIFY2(SavePacket(&named), shownLog(*prompt));
        named.packet_name += QLatin1Char('x');
        QVERIFY(!SavePacket(&named));
        QVERIFY(prompt->shownTexts().contains(
            TxLanguage::FormatMessage(Language().GetValue(MsgPacketTextTooLong), QStringLiteral("255"))));
        TPacketInfo noId;
        // A packet whose packet_id is left at its default is refused, with a message that cites
        // 32767.
        QVERIFY(!SavePacket(&noId));
        QVERIFY(prompt->shownTexts().contains(
            TxLanguage::FormatMessage(Language().GetValue(MsgPacketIdInvalid), QStringLiteral("32767"))));
        // Only packets 7 and 8 are stored: the refused saves added no rows.
        QCOMPARE(count(db, QStringLiteral("select count(*) from packet_info")), 2);
    }

    // lockdeskctl over packets: add, rooms, search by the list, a card, and a
    // delete that takes the packet's rooms with it.
    void packetCommands_data() { engines(); }
    void packetCommands()
    {
        CARD_TEST_DB(db);
        hotel(db);
        SimulatedEncoder enc(db.home());
        enc.setSetting(QStringLiteral("Config"), QStringLiteral("LockType"), QStringLiteral("4"));
        enc.newCardOnEncoder(QStringLiteral("p2"), QStringLiteral("00FACE02"));
        // Runs lockdeskctl with --json and logs the output of any failed call, so the QCOMPAREs on
        // code have the reason beside them.
        auto run = [&](const QStringList &args) {
            const Run r = ctl(db.home(), QStringList{QStringLiteral("--json")} + args);
            if (r.code != 0)
                qWarning("%s", qPrintable(r.err + r.out));
            return r;
        };
        QCOMPARE(run({"packet", "add", "12", "--name", "Suite wing"}).code, 0);
        QCOMPARE(run({"packet", "add-room", "12", "103", "101", "102"}).code, 0);
        // Called without --json so that the duplicate-room message arrives as text on standard
        // error.
        const Run twice = ctl(db.home(), {"packet", "add-room", "12", "101"});
        QVERIFY(twice.code != 0);
        QVERIFY2(twice.err.contains(QStringLiteral("Room 101 is already in the packet.")), qPrintable(twice.err));
        const Run rooms = run({"packet", "rooms", "12"});
        // The rooms were added as 103, 101, 102 and are listed in ascending order.
        QCOMPARE(QJsonDocument::fromJson(rooms.out.toUtf8()).object().value("rooms").toArray(),
                 (QJsonArray{101, 102, 103}));
        const Run card = run({"packet-card", "12", "--from", "2024-05-01 14:00", "--to", "2024-05-02 12:00"});
        QCOMPARE(card.code, 0);
        const QJsonObject written = QJsonDocument::fromJson(card.out.toUtf8()).object();
        // The card's record carries the packet ID 12 as explain and the packet name as holder.
        QCOMPARE(written.value("explain").toString(), QStringLiteral("12"));
        QCOMPARE(written.value("holder").toString(), QStringLiteral("Suite wing"));
        QCOMPARE(run({"packet", "delete", "12"}).code, 0);
        QCOMPARE(count(db, QStringLiteral("select count(*) from packet_info")), 0);
        QCOMPARE(count(db, QStringLiteral("select count(*) from packet_rooms")), 0);
    }

    // The backup window as an operator uses it: the room's count, a card,
    // and "关闭(&C)" offering the lost card that voids the backup cards,
    // which opens the function cards' lost page preset; the window closes.
    void backupWindow_data() { engines(); }
    void backupWindow()
    {
        CARD_TEST_DB(db);
        hotel(db);
        LockSystemInfo.GroupID = 1;
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("w1"), QStringLiteral("0B0C0E01"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // The clock is fixed at 2024-05-01 08:00, so the default end date two years on is
        // 2026-05-01.
        Clock::ScopedNow now([] { return at(QStringLiteral("2024-05-01T08:00:00")); });

        TFailSafeCard_Form form;
        QCOMPARE(form.EndDate_Dtp->date(), QDate(2026, 5, 1));
        form.Room_SE->setValue(1205);
        // The count label follows the room: 0 before the card and 1 after it.
        QCOMPARE(form.Count_L->text(), QStringLiteral("0"));
        form.Holder_CB->setEditText(QStringLiteral("Night porter"));
        form.MakeCard_Bt->click();
        QVERIFY2(form.lastResult().Status == KW_Done, shownLog(*prompt));
        QCOMPARE(form.Count_L->text(), QStringLiteral("1"));
        screenshot(&form, QStringLiteral("h20a-backup-card-") + (engine ? "pg" : "sqlite"));

        int page = -1;
        QString lossType;
        QDateTime start;
        QDateTime end;
        bool encode = false;
        // The zero timer runs inside the modal event loop of the lost card dialog that the close
        // button opens. It records the page, the loss type, the times and whether encoding is
        // enabled, then rejects the dialog.
        QTimer::singleShot(0, this, [&] {
            auto *lost = qobject_cast<TMakeCard_Form *>(QApplication::activeModalWidget());
            QVERIFY(lost);
            page = lost->PageControl1->currentIndex();
            lossType = lost->LossType_CB->currentText();
            start = QDateTime(lost->StartDate_Dtp[page]->date(), lost->StartTime_Dtp[page]->time());
            end = QDateTime(lost->EndDate_Dtp[page]->date(), lost->EndTime_Dtp[page]->time());
            encode = lost->MakeCard_Bt->isEnabled();
            lost->reject();
        });
        form.show();
        form.Close_Bt->click();
        QVERIFY2(prompt->shownTexts().contains(Language().GetValue(MsgBackupCardsToVoid)), shownLog(*prompt));
        QCOMPARE(page, int(TFunctionCardKind::Lost));
        // The preset loss type is the title of card type 7 in the cardtype table.
        QCOMPARE(lossType, db.value(QStringLiteral("select c_title from cardtype where ID = 7")).toString());
        // The dialog starts one hour after the backup card made at 08:00 and ends a year later.
        QCOMPARE(start, at(QStringLiteral("2024-05-01T09:00:00")));
        QCOMPARE(end, at(QStringLiteral("2025-05-01T09:00:00")));
        QVERIFY(encode);
        // The backup window still closes as accepted, even though the lost card dialog was
        // rejected.
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    // The packet window: a packet found by its name, its rooms listed, and a
    // card encoded from the window.
    void packetWindow_data() { engines(); }
    void packetWindow()
    {
        CARD_TEST_DB(db);
        hotel(db);
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("w2"), QStringLiteral("0B0C0E02"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        QVERIFY(newPacket(1, QStringLiteral("Garden"), {101, 102}).packet_info_id > 0);
        QVERIFY(newPacket(2, QStringLiteral("Wedding party"), {103, 104, 105, 106, 101}).packet_info_id > 0);
        TPacketCard_Form form;
        // Both packets are listed, and the room list shows the two rooms of the first row, Garden.
        QCOMPARE(form.Packet_Grid->rowCount(), 2);
        QCOMPARE(form.Rooms_List->count(), 2);
        form.SearchName_Edit->setText(QStringLiteral("Wedding party"));
        form.Search_Bt->click();
        // Searching by name selects row 1, Wedding party, and the room list switches to its five
        // rooms.
        QCOMPARE(form.Packet_Grid->currentRow(), 1);
        QCOMPARE(form.Rooms_List->count(), 5);
        QVERIFY(form.Encode_Bt->isEnabled());
        form.Encode_Bt->click();
        QVERIFY2(form.lastResult().Status == KW_Done, shownLog(*prompt));
        // Explain holds the selected packet's ID, 2.
        QCOMPARE(form.lastResult().Explain, QStringLiteral("2"));
        screenshot(&form, QStringLiteral("h20a-packet-card-") + (engine ? "pg" : "sqlite"));
        // Deleting the selected packet leaves Garden's row and its two rooms.
        form.DeletePacket_Bt->click();
        QCOMPARE(form.Packet_Grid->rowCount(), 1);
        QCOMPARE(count(db, QStringLiteral("select count(*) from packet_rooms")), 2);
    }

    // Every window of the area in English and in Chinese, with some data, for
    // the screenshots (only when LOCKDESK_SCREENSHOT_DIR is set).
    void windowsInBothLanguages()
    {
        if (qEnvironmentVariableIsEmpty("LOCKDESK_SCREENSHOT_DIR"))
            QSKIP("LOCKDESK_SCREENSHOT_DIR is not set");
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        hotel(db);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        QVERIFY(newPacket(1, QStringLiteral("Garden"), {101, 102}).packet_info_id > 0);
        QVERIFY(newPacket(2, QStringLiteral("Wedding party"), {103, 104, 105, 106}).packet_info_id > 0);
        // 1033 and 2052 are the Windows language IDs for English and simplified Chinese. Every
        // window is built anew for each language so that it picks up the texts.
        for (const auto &lang : {qMakePair(1033, QStringLiteral("en")), qMakePair(2052, QStringLiteral("zh"))}) {
            LockSystemInfo.LSet = true;
            LockSystemInfo.LanguageID = lang.first;
            Language().SetLanguageID(lang.first);
            TFailSafeCard_Form backupForm;
            backupForm.Room_SE->setValue(1205);
            screenshot(&backupForm, QStringLiteral("h20a-backup-") + lang.second);
            TPacketCard_Form packetForm;
            screenshot(&packetForm, QStringLiteral("h20a-packetcard-") + lang.second);
            TPacketInfo_Form infoForm;
            screenshot(&infoForm, QStringLiteral("h20a-packetinfo-") + lang.second);
        }
        // English is restored so that the tests after this one compare English texts.
        LockSystemInfo.LSet = false;
        Language().SetLanguageID(1033);
    }

    // The search button over a table of typed texts.
    void packetSearch_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("told");
        // Both typed fields are trimmed. " 20 " finds the packet with ID 20 at index 1, and " East
        // " finds index 2.
        QTest::newRow("by ID") << " 20 "
                               << "" << 3 << 1 << false;
        QTest::newRow("by name") << ""
                                 << " East " << 3 << 2 << false;
        // When both are typed, the ID wins: ID 10 gives index 0, although the name matches index
        // 2.
        QTest::newRow("ID before name") << "10"
                                        << "East" << 3 << 0 << false;
        // An unmatched ID returns 0 and shows a message, while empty input returns -1 silently.
        QTest::newRow("no match") << "99"
                                  << "" << 3 << 0 << true;
        QTest::newRow("nothing typed") << ""
                                       << "" << 3 << -1 << false;
        // With a single packet the search returns -1 and shows nothing, even for an unmatched ID.
        QTest::newRow("one packet") << "99"
                                    << "" << 1 << -1 << false;
    }
    void packetSearch()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(int, packets);
        QFETCH(int, index);
        QFETCH(bool, told);
        const QVector<TPacketInfo> all{{1, 10, QStringLiteral("West"), {}},
                                       {2, 20, QStringLiteral("North"), {}},
                                       {3, 30, QStringLiteral("East"), {}}};
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // Only the first `packets` entries of the list are searched. Whether any prompt was shown
        // must match the told column.
        QCOMPARE(SearchPacket(all.mid(0, packets), id, name), index);
        QCOMPARE(!prompt->shown().isEmpty(), told);
    }
};

// QTEST_MAIN supplies main. The test class is declared in this .cpp file, so its moc output is
// included right after.
QTEST_MAIN(TestBackupPacket)
#include "tst_backuppacket.moc"
