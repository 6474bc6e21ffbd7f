// The record of issued cards and the card operations shared by the card
// dialogs, on the embedded database and on PostgreSQL, with real cards made
// on the simulated encoder where the operation reads the encoder.

#include "cards/CardRecords.h"
#include "cards/CardRom.h"
#include "cards/CardTypes.h"
#include "core/Clock.h"
#include "core/Prompt.h"
#include "core/WindowMessages.h"
#include "support/PromptLog.h"

#include "CardTestDb.h"
#include "SimulatedEncoder.h"

#include <QtTest>
#include <algorithm>

namespace {

// The fixed clock that init() installs for every test. The input time, the revoke time and the
// leave time all read back as 2024-05-02 12:00:00, and Now falls inside the validity window of
// cardImage().
const QDateTime Now(QDate(2024, 5, 2), QTime(12, 0));

// A card image of the type with the serial read as Rom[3..0] (0x4D3C2B1A
// gives the bytes 1A 2B 3C 4D in Rom[0..3]); valid 2024-05-01 08:00 to
// 2024-05-03 13:00.
TLock_Make cardImage(int type, quint32 serial)
{
    TLock_Make m = ValidImage();
    // Takes the serial one byte at a time, lowest first. The & 0xFF keeps each Rom element within
    // 0..255, so the rom text read as Rom[3..0] gives back the serial's own eight hex digits.
    for (int i = 0; i < 4; ++i)
        m.Rom[size_t(i)] = int16_t((serial >> (8 * i)) & 0xFF);
    // FlagBit[0] carries the card type. The makecardrecord row takes its cardtype column from it,
    // which is why the guest expectation reads "4".
    m.FlagBit[0] = int16_t(type);
    return m;
}

QString romOf(quint32 serial)
{
    // Formats the rom text the same way the record stores it: eight upper-case hex digits,
    // zero-padded. For example, 0x777 becomes "00000777" and 0x4D3C2B1A becomes "4D3C2B1A".
    return QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
}

// A column as text the same way on both engines (dates in the stored format,
// NULL as "<null>").
QString columnText(const QVariant &v)
{
    // Tests null first, because a null QVariant would otherwise turn into an empty string and
    // could not be told apart from an empty column.
    if (v.isNull())
        return QStringLiteral("<null>");
    // Formats dates with Dialect::dateFormat(). The two engines can hand back a date column as
    // different variant types, and this makes them compare as the same text.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(Dialect::dateFormat());
    return v.toString();
}

QString rowText(const CardTestDb &db, const QString &rom, const QString &column)
{
    // Builds the query on the test database's own connection rather than the default one.
    QSqlQuery q(db.db());
    // The column name is spliced into the SQL, so only names written in the test data reach here.
    // "order by ID" picks the card's first row when it has one per room.
    q.prepare(QStringLiteral("select %1 from makecardrecord where rom = ? order by ID").arg(column));
    q.addBindValue(rom);
    // A failed query or a missing row gives the text "<no row>" instead of an empty string. A
    // failed QCOMPARE then says what went wrong.
    if (!q.exec() || !q.next())
        return QStringLiteral("<no row>");
    return columnText(q.value(0));
}

int inForceRows(const CardTestDb &db, const QString &rom)
{
    // cardstatus 0 marks a row in force. The cancellation tests expect cancelled rows to stay in
    // the table with cardstatus 1, so this count drops without any row being deleted.
    return db.value(QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 0"), {rom})
        .toInt();
}

bool stayOpen(const CardTestDb &db, int room)
{
    // A guestinrecord row with enoverride 0 is an open stay. A release closes it, so this turns
    // false for a released room even though the row remains.
    return db.value(QStringLiteral("select count(*) from guestinrecord where room = ? and enoverride = 0"), {room})
               .toInt() > 0;
}

int roomState(const CardTestDb &db, int room)
{
    // The tests expect 5 while a stay is open and 0 once the room is released.
    return db.value(QStringLiteral("select roomstate from roominfo where room = ?"), {room}).toInt();
}

// Makes every later update of makecardrecord fail, as a lost connection or a
// full disk would in the middle of a cancellation.
void breakCancellation(const CardTestDb &db)
{
    // SQLite allows RAISE(ABORT) directly in a trigger body. The message "disk is full" is what
    // the failure tests look for in LastCardRecordError() and in the prompt.
    if (db.engine() == CardTestDb::SQLite) {
        db.execDirect(QStringLiteral("create trigger fail_cancel before update on makecardrecord "
                                     "begin select raise(abort, 'disk is full'); end"));
    } else {
        // PostgreSQL triggers need a separate plpgsql function that raises, so the function must
        // exist before the trigger that calls it.
        db.execDirect(QStringLiteral("create function fail_cancel() returns trigger as $$ "
                                     "begin raise exception 'disk is full'; end $$ language plpgsql"));
        // Fires before each updated row, so any update of makecardrecord aborts with the raised
        // message. Inserts are not affected.
        db.execDirect(QStringLiteral("create trigger fail_cancel before update on makecardrecord "
                                     "for each row execute function fail_cancel()"));
    }
}

// Collects the messages posted to the main window.
class MessageCollector : public QObject
{
public:
    // One posted message as the collector saw it: its number and the wParam that came with it.
    struct Message
    {
        int number;
        QVariant wParam;
    };
    QList<Message> received;

protected:
    // Intercepts TWindowMessageEvent and returns true so the base class does not handle it again.
    // Every other event goes to QObject::event() unchanged.
    bool event(QEvent *e) override
    {
        if (e->type() == TWindowMessageEvent::eventType()) {
            const auto *m = static_cast<TWindowMessageEvent *>(e);
            received.append({m->number(), m->wParam()});
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace

// Tests the card-record functions and card operations with one data row per engine from
// cardTestEngines(). Each test makes its own database through CARD_TEST_DB and relies on init()
// for the prompt and the clock.
class TestCardRecords : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() before every test function and every data row, so each row starts with a
    // fresh scripted prompt and the clock set to Now.
    void init();

    void recordIssuedCard_data();
    void recordIssuedCard();
    void recordIssuedCardRefused_data();
    void recordIssuedCardRefused();

    void cancellation_data();
    void cancellation();
    void failedCancellationKeepsCardInForce_data();
    void failedCancellationKeepsCardInForce();

    void roomCardLimit_data();
    void roomCardLimit();

    void lookups_data();
    void lookups();

    void cardsValidForRoom_data();
    void cardsValidForRoom();
    void floorCardsMatchTheFloorByName_data();
    void floorCardsMatchTheFloorByName();
    void networkLocksForCard_data();
    void networkLocksForCard();
    void cardValidAtSwitch_data();
    void cardValidAtSwitch();

    void prepareCardOnEncoder_data();
    void prepareCardOnEncoder();

private:
    // Holds the prompt answers and records every prompt shown, so tests can read shown() and
    // shownTexts() after the call.
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ScopedPrompt> m_scopedPrompt;
    std::unique_ptr<Clock::ScopedNow> m_now;
};

// The prompt is shared: the test keeps this pointer while ScopedPrompt installs it for the code
// under test.
void TestCardRecords::init()
{
    m_prompt = std::make_shared<ScriptedPrompt>();
    // Resets the previous guard before the new one exists, so its teardown cannot run after the
    // new prompt is installed. Assigning make_unique directly would build the new guard first and
    // destroy the old one afterwards.
    m_scopedPrompt.reset();
    m_scopedPrompt = std::make_unique<ScopedPrompt>(m_prompt);
    // Same order as for the prompt: the previous ScopedNow goes away before the new one fixes the
    // clock at Now.
    m_now.reset();
    m_now = std::make_unique<Clock::ScopedNow>([] { return Now; });
}

void TestCardRecords::recordIssuedCard_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QVariantMap>("expected");

    // Columns every recorded card must have. The maker is SYSTEM, the row is in force, and the
    // input time is the fixed clock.
    const QVariantMap common{{"makeuser", "SYSTEM"}, {"cardstatus", "0"}, {"inputtime", "2024-05-02 12:00:00"}};
    // QVariantMap::insert replaces existing keys, so the common values always win over a row's own
    // entries for the same column.
    auto with = [&](QVariantMap m) {
        for (auto it = common.cbegin(); it != common.cend(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    for (const auto &[engine, tag] : cardTestEngines()) {
        // Returns the QTestData after the engine has been pushed, so each row can chain its
        // remaining columns in the order they were added.
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(tag + ": " + name)) << engine;
        };
        // Room[8] = 0x01 and Room[11] = 0x80 in the image are expected back as the CommonDoors
        // text "01000080".
        row("guest card: room, serial, validity, common doors") << int(CardType::Guest) << "Ann"
                                                                << with({{"rom", "4D3C2B1A"},
                                                                         {"room", "101"},
                                                                         {"cardtype", "4"},
                                                                         {"holder", "Ann"},
                                                                         {"starttime", "2024-05-01 08:00:00"},
                                                                         {"endtime", "2024-05-03 13:00:00"},
                                                                         {"CommonDoors", "01000080"},
                                                                         {"building", "<null>"}});
        // The daily window {8, 30, 17, 45} is expected stored as times on the date 1899-12-30. The
        // floor list comes from FloorListText(), with the ground floor shown as G.
        row("floor card: floor, building, floors listed with G, daily window")
            << int(CardType::Floor) << "Bo"
            << with({{"building", "2"},
                     {"floor", "3"},
                     {"room", "<null>"},
                     {"explain", "G,1,2,3"},
                     {"timebegintable", "1899-12-30 08:30:00"},
                     {"timeendtable", "1899-12-30 17:45:00"}});
        row("district card") << int(CardType::District) << "Cy" << with({{"district", "3"}, {"building", "<null>"}});
        row("building card") << int(CardType::Building) << "Di" << with({{"building", "3"}, {"floor", "<null>"}});
        // Only this type sets Room[8] to 10 instead of the two common-door bytes. The room column
        // still comes from the room argument, 101.
        row("installation card for common door 10")
            << int(CardType::Installation) << "Ed" << with({{"CommonDoors", "00020000"}, {"room", "101"}});
        row("time card: start time only")
            << int(CardType::Time) << "Fa" << with({{"starttime", "2024-05-01 08:00:00"}, {"endtime", "<null>"}});
        row("blank holder keeps the column default")
            << int(CardType::Master) << "   " << with({{"holder", "empty"}, {"endtime", "2024-05-03 13:00:00"}});
    }
}

// Records one card image of the row's type and compares every listed column of the single
// resulting row as text.
void TestCardRecords::recordIssuedCard()
{
    QFETCH(int, type);
    QFETCH(QString, holder);
    QFETCH(QVariantMap, expected);
    CARD_TEST_DB(db);
    db.addRoom(101);

    TLock_Make m = cardImage(type, 0x4D3C2B1A);
    // Guest cards carry room 101. Every other type carries 3 in Room[0], which is what the floor,
    // district and building rows expect back as their number.
    m.Room[0] = int16_t(type == CardType::Guest ? 101 : 3);
    m.Building = 2;
    m.Floor = {GroundFloorCode, 1, 2, 3};
    m.TimeWindow = {8, 30, 17, 45, 0};
    if (type == CardType::Installation) {
        m.Room[8] = 10;
    } else {
        m.Room[8] = 0x01;
        m.Room[11] = 0x80;
    }
    // Only a floor card gets an explain text; every other type is recorded with an empty one.
    const QString explain = type == CardType::Floor ? FloorListText(m) : QString();

    RecordIssuedCard(m, holder, explain, 101);

    // Exactly one row is expected, since a single room argument is passed.
    QCOMPARE(db.value(QStringLiteral("select count(*) from makecardrecord")).toInt(), 1);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(rowText(db, QStringLiteral("4D3C2B1A"), it.key()), it.value().toString());
}

// One data row per engine with no other columns. lookups() and cardsValidForRoom() reuse it as
// their own data.
void TestCardRecords::recordIssuedCardRefused_data()
{
    QTest::addColumn<int>("engine");
    for (const auto &[engine, tag] : cardTestEngines())
        QTest::newRow(qPrintable(tag)) << engine;
}

void TestCardRecords::recordIssuedCardRefused()
{
    CARD_TEST_DB(db);
    // 13 is no card type: the database refuses the row and the caller learns why.
    bool thrown = false;
    // The refusal has to arrive as a TCardRecordError. The thrown flag makes the test fail if the
    // call returns normally instead.
    try {
        RecordIssuedCard(cardImage(UnassignedCardTypeCode, 0x11223344), QStringLiteral("Ann"), {}, 101);
    } catch (const TCardRecordError &e) {
        thrown = true;
        QVERIFY(!e.message().isEmpty());
    }
    QVERIFY(thrown);
    // A refused insert leaves no row behind.
    QCOMPARE(db.value(QStringLiteral("select count(*) from makecardrecord")).toInt(), 0);
}

void TestCardRecords::cancellation_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QList<int>>("roomsOfCard");  // rows of card A, one per room
    QTest::addColumn<bool>("secondCardIn101");    // card B, another guest card of room 101
    QTest::addColumn<bool>("byHolder");           // CancelHolderCards("101", "Ann") instead
    QTest::addColumn<QList<int>>("released");
    QTest::addColumn<QList<int>>("stillOccupied");

    for (const auto &[engine, tag] : cardTestEngines()) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(tag + ": " + name)) << engine;
        };
        row("one card of two rooms: both rows cancelled, both stays closed")
            << QList<int>{101, 102} << false << false << QList<int>{101, 102} << QList<int>{};
        row("last guest card of the room closes its stay")
            << QList<int>{101} << false << false << QList<int>{101} << QList<int>{};
        row("one of two guest cards leaves the stay open")
            << QList<int>{101} << true << false << QList<int>{} << QList<int>{101};
        row("holder's cards in the room")
            << QList<int>{101, 102} << false << true << QList<int>{101, 102} << QList<int>{};
    }
}

void TestCardRecords::cancellation()
{
    QFETCH(QList<int>, roomsOfCard);
    QFETCH(bool, secondCardIn101);
    QFETCH(bool, byHolder);
    QFETCH(QList<int>, released);
    QFETCH(QList<int>, stillOccupied);
    CARD_TEST_DB(db);

    // Two cards, A and B, with distinct serials, kept in their rom text form for the record
    // queries.
    const QString a = romOf(0xA1A2A3A4), b = romOf(0xB1B2B3B4);
    for (int room : {101, 102}) {
        db.addRoom(room);
        // Both rooms get an open stay under card A's rom, even when A has no row in one of them.
        db.openStay(room, a);
    }
    // One makecardrecord row per room, all with the same serial.
    for (int room : roomsOfCard)
        RecordIssuedCard(cardImage(CardType::Guest, 0xA1A2A3A4), QStringLiteral("Ann"), {}, room);
    if (secondCardIn101)
        RecordIssuedCard(cardImage(CardType::Guest, 0xB1B2B3B4), QStringLiteral("Ben"), {}, 101);

    // Either path must succeed and leave the same outcome: cancelling by rom, or cancelling the
    // holder's cards in room 101.
    QVERIFY(byHolder ? CancelHolderCards(QStringLiteral("101"), QStringLiteral("Ann")) : ReleaseAndCancelCard(a));

    QCOMPARE(inForceRows(db, a), 0);
    // Cancelled rows are kept, with cardstatus 1 and the revoke time written into explain. The
    // count must equal one per room of card A.
    QCOMPARE(db.value(QStringLiteral("select count(*) from makecardrecord where rom = ? and cardstatus = 1 "
                                     "and explain = 'Revoke time:2024-05-02 12:00:00'"),
                      {a})
                 .toInt(),
             roomsOfCard.size());
    // Card B is never touched. With B still in force, room 101 keeps its stay even though A is
    // cancelled there.
    QCOMPARE(inForceRows(db, b), secondCardIn101 ? 1 : 0);
    for (int room : released) {
        QVERIFY2(!stayOpen(db, room), qPrintable(QString::number(room)));
        QCOMPARE(roomState(db, room), 0);
        // The release writes the fixed clock into the stay's leavetime.
        QCOMPARE(columnText(db.value(QStringLiteral("select leavetime from guestinrecord where room = ?"), {room})),
                 QStringLiteral("2024-05-02 12:00:00"));
    }
    for (int room : stillOccupied) {
        QVERIFY(stayOpen(db, room));
        QCOMPARE(roomState(db, room), 5);
    }
}

void TestCardRecords::failedCancellationKeepsCardInForce_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("byHolder");
    for (const auto &[engine, tag] : cardTestEngines()) {
        QTest::newRow(qPrintable(tag + ": card")) << engine << false;
        QTest::newRow(qPrintable(tag + ": holder")) << engine << true;
    }
}

// Records card A in both rooms before the trigger exists, so only the cancellation meets the
// failure.
void TestCardRecords::failedCancellationKeepsCardInForce()
{
    QFETCH(bool, byHolder);
    CARD_TEST_DB(db);
    const QString a = romOf(0xA1A2A3A4);
    for (int room : {101, 102}) {
        db.addRoom(room);
        db.openStay(room, a);
        RecordIssuedCard(cardImage(CardType::Guest, 0xA1A2A3A4), QStringLiteral("Ann"), {}, room);
    }
    breakCancellation(db);

    // The call reports failure rather than throwing, and the reason is read back through
    // LastCardRecordError().
    QVERIFY(!(byHolder ? CancelHolderCards(QStringLiteral("101"), QStringLiteral("Ann")) : ReleaseAndCancelCard(a)));

    QVERIFY2(LastCardRecordError().contains(QLatin1String("disk is full")), qPrintable(LastCardRecordError()));
    // Both rows are still in force and both stays remain open, so the failure leaves neither room
    // half released.
    QCOMPARE(inForceRows(db, a), 2);
    for (int room : {101, 102}) {
        QVERIFY(stayOpen(db, room));
        QCOMPARE(roomState(db, room), 5);
    }
}

void TestCardRecords::roomCardLimit_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<bool>("unlimited");
    QTest::addColumn<int>("cardqty");
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("expected");

    for (const auto &[engine, tag] : cardTestEngines()) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(tag + ": " + name)) << engine;
        };
        // The last column is what CheckRoomCardLimit() returns. 0 means no refusal, and no prompt
        // is expected.
        row("limited to 2, two cards: the third is refused") << false << 2 << 2 << 2;
        row("limited to 2, one card: one more allowed") << false << 2 << 1 << 0;
        row("no limit: any number") << true << 2 << 5 << 0;
        // A room type that allows no card must still refuse, not answer 0.
        row("limited to 0") << false << 0 << 0 << 1;
    }
}

void TestCardRecords::roomCardLimit()
{
    QFETCH(bool, unlimited);
    QFETCH(int, cardqty);
    QFETCH(int, cards);
    QFETCH(int, expected);
    CARD_TEST_DB(db);

    // The column that marks a room type as unlimited is named by the dialect, and its boolean
    // value is written the way the engine stores it.
    db.exec(QStringLiteral("update roomtype set %1 = ?, cardqty = ? where ID = 2").arg(dm().dialect().limitColumn()),
            {dm().dialect().boolValue(unlimited), cardqty});
    // Room 101 gets room type 2, the type updated above. Room 102 stays on type 1.
    db.addRoom(101, 1, 1, 1, 0, {}, {}, 2);
    db.addRoom(102);  // room type 1: one card allowed, none issued
    // Each guest card gets its own serial, 0x10000000 + i, so the rows count as separate cards.
    for (int i = 0; i < cards; ++i)
        RecordIssuedCard(cardImage(CardType::Guest, 0x10000000u + quint32(i)), QStringLiteral("Ann"), {}, 101);
    // Cancelled cards and other types do not count.
    RecordIssuedCard(cardImage(CardType::Backup, 0x20000000), QStringLiteral("Ann"), {}, 101);
    // A guest card cancelled right away; its row stays in the table with cardstatus 1 but must not
    // be counted.
    RecordIssuedCard(cardImage(CardType::Guest, 0x30000000), QStringLiteral("Ann"), {}, 101);
    QVERIFY(CancelCardRecords(romOf(0x30000000)));

    // Only the in-force guest cards count: the backup card and the cancelled guest card are left
    // out.
    QCOMPARE(CountGuestCards(101), cards);
    // The eight-slot room list holds rooms 102 and 101, with zeros in the empty slots.
    QCOMPARE(CheckRoomCardLimit({0, 102, 101, 0, 0, 0, 0, 0}), expected);
    if (expected) {
        // A refusal shows exactly one information prompt naming room 101.
        QVERIFY2(m_prompt->shown().size() == 1, shownLog(*m_prompt));
        QCOMPARE(m_prompt->shown().first().text,
                 QStringLiteral("Room 101 already has the most guest cards its room type allows."));
        QCOMPARE(m_prompt->shown().first().icon, Prompt::Information);
    } else {
        QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));
    }
}

void TestCardRecords::lookups_data()
{
    recordIssuedCardRefused_data();
}

void TestCardRecords::lookups()
{
    CARD_TEST_DB(db);
    // Per the checks below, room 101 sits in building 3 on floor 4, and so does room 102.
    db.addRoom(101, 4, 1, 3);
    db.addRoom(102, 4, 1, 3);
    TLock_Make guest = cardImage(CardType::Guest, 0x4D3C2B1A);
    // The guest code and the deadbolt override are set so LoadGuestInfo() can be seen carrying
    // them back.
    guest.GuestCode = QStringLiteral("P-778");
    guest.rDeadboltoverride = 1;
    RecordIssuedCard(guest, QStringLiteral("Ann"), {}, 101);
    RecordIssuedCard(guest, QStringLiteral("Ann"), {}, 102);
    TLock_Make floor = cardImage(CardType::Floor, 0x00000777);
    floor.Building = 2;
    floor.Room[0] = 7;
    // The floor card is recorded with room 0 and explain "7". Its Room[0] of 7 is what FFloor
    // later reports.
    RecordIssuedCard(floor, QStringLiteral("Housekeeping"), QStringLiteral("7"), 0);
    // This card is never recorded, so every lookup of it must miss.
    const TLock_Make unknown = cardImage(CardType::Guest, 0x99999999);

    QCOMPARE(GetCardHolder(guest), QStringLiteral("Ann"));
    QCOMPARE(GetCardHolder(unknown), UnauthorizedCardHolder);
    // Matched by the last six digits of the serial, as locks read them.
    QCOMPARE(GetCardHolder(QStringLiteral("FF3C2B1A")), QStringLiteral("Ann"));
    // Six digits elsewhere in a serial are another card's.
    QCOMPARE(GetCardHolder(QStringLiteral("004D3C2B")), UnauthorizedCardHolder);
    // An unknown card yields type 0, not an error.
    QCOMPARE(GetCardTypeOfCard(guest), int(CardType::Guest));
    QCOMPARE(GetCardTypeOfCard(unknown), 0);
    QVERIFY(IsGuestCard(guest));
    QVERIFY(!IsGuestCard(floor));

    const std::unique_ptr<TGuestInfo> info = LoadGuestInfo(guest);
    QVERIFY(info);
    QCOMPARE(info->FRom, QStringLiteral("4D3C2B1A"));
    QCOMPARE(info->FRoomNo, 101);
    // The room names of all the card's rows are joined, while FRoomNo gives the first room.
    QCOMPARE(info->FRoomName, QStringLiteral("R101,R102"));
    QCOMPARE(info->FBuilding, 3);  // from the room, not the row
    QCOMPARE(info->FFloor, 4);
    QCOMPARE(info->FGuestID, QStringLiteral("P-778"));
    // The end time comes from the image's validity window.
    QCOMPARE(info->FEndTime, QDateTime(QDate(2024, 5, 3), QTime(13, 0)));
    QVERIFY(info->FrDeadboltoverride);

    const std::unique_ptr<TGuestInfo> floorInfo = LoadGuestInfo(floor);
    QVERIFY(floorInfo);
    QCOMPARE(floorInfo->FBuilding, 2);  // no room: from the row
    QCOMPARE(floorInfo->FFloor, 7);
    QVERIFY(!LoadGuestInfo(unknown));

    // After cancellation the card is unknown again to both the holder and the guest-info look-ups.
    QVERIFY(CancelCardRecords(RomText(guest)));
    QCOMPARE(GetCardHolder(guest), UnauthorizedCardHolder);
    QVERIFY(!LoadGuestInfo(guest));

    // With UseRoomID the card carries roominfo IDs; both directions meet again.
    const int id102 = db.value(QStringLiteral("select ID from roominfo where room = 102")).toInt();
    // A global switch: room numbers on the card are swapped for roominfo IDs and back. It is set
    // back to false at the end.
    LockSystemInfo.UseRoomID = true;
    TLock_Make ids = cardImage(CardType::Guest, 1);
    ids.Room[0] = 102;
    ids.Room[1] = 555;  // no such room
    QVERIFY(RoomNumbersToIds(ids));
    QCOMPARE(int(ids.Room[0]), id102);
    // A room number with no roominfo row becomes 0, yet the conversion still reports success.
    QCOMPARE(int(ids.Room[1]), 0);
    QVERIFY(RoomIdsToNumbers(ids));
    QCOMPARE(int(ids.Room[0]), 102);
    LockSystemInfo.UseRoomID = false;
}

void TestCardRecords::cardsValidForRoom_data()
{
    recordIssuedCardRefused_data();
}

void TestCardRecords::cardsValidForRoom()
{
    CARD_TEST_DB(db);
    // Room 101: building 1, floor 1, district 1.
    db.addRoom(101, 1, 1, 1, 1, QStringLiteral("0A0B0C01"));
    db.addRoom(202, 2, 2, 2);
    // Building 4 needs its own building row before room 401 can be placed in it.
    db.exec(QStringLiteral("insert into building (building_id, building_name) values (4, '4')"));
    db.addRoom(401, 1, 5, 4);

    struct Card
    {
        quint32 serial;
        int type;
        int room;
        QString explain;
        int building;  // floor cards only
        bool opens;
    };
    // Every card is recorded once. The opens column says whether room 101 (building 1, floor 1,
    // district 1) must list it.
    const QList<Card> cards{
        {0x4D3C2B1A, CardType::Guest, 101, {}, 0, true},
        {0x00000002, CardType::Guest, 202, {}, 0, false},
        {0x00000003, CardType::Master, 0, {}, 0, true},
        {0x00000004, CardType::Emergency, 0, {}, 0, true},
        {0x00000005, CardType::LongOpen, 0, {}, 0, true},
        {0x00000006, CardType::District, 0, QStringLiteral("3, 1"), 0, true},
        {0x00000007, CardType::District, 0, QStringLiteral("2"), 0, false},
        {0x0000000F, CardType::District, 0, QStringLiteral("11"), 0, false},  // item by item: 1 is not in 11
        {0x00000010, CardType::Building, 0, QStringLiteral("11,21"), 0, false},
        {0x00000008, CardType::Floor, 0, QStringLiteral("G,1"), 1, true},
        {0x00000009, CardType::Floor, 0, QStringLiteral("1"), 4, false},  // same floor, other building
        {0x0000000A, CardType::Building, 0, QStringLiteral("1,2"), 0, true},
        {0x0000000B, CardType::Building, 0, QStringLiteral("4"), 0, false},
        {0x0000000C, CardType::Backup, 101, {}, 0, true},
        {0x0000000D, CardType::Time, 0, {}, 0, false},
    };
    QStringList expected;
    for (const Card &c : cards) {
        TLock_Make m = cardImage(c.type, c.serial);
        m.Building = int16_t(c.building);
        // Only the master card sets the deadbolt override, which must come back as DeadboltId 1.
        m.rDeadboltoverride = c.type == CardType::Master ? 1 : 0;
        RecordIssuedCard(m, QStringLiteral("x"), c.explain, c.room);
        if (c.opens)
            expected << QStringLiteral("%1/%2").arg(c.type).arg(CardNumberOfRom(romOf(c.serial)));
    }
    // A cancelled guest card of the room no longer opens it.
    RecordIssuedCard(cardImage(CardType::Guest, 0x0000000E), QStringLiteral("x"), {}, 101);
    QVERIFY(CancelCardRecords(romOf(0x0000000E)));

    // Lists the cards that open room 101. Each entry must carry room 101's MAC and the image's end
    // time.
    const TTCPIPLockInfos entries = CardsValidForRoom(101);
    QStringList got;
    for (const TNetworkLockInfo &e : entries) {
        got << QStringLiteral("%1/%2").arg(e.UserCardType).arg(e.CardNumber);
        QCOMPARE(e.Room, 101);
        QCOMPARE(e.Mac, QStringLiteral("0A0B0C01"));
        QCOMPARE(e.CardType, 4);
        QCOMPARE(e.EndDateTime, QDateTime(QDate(2024, 5, 3), QTime(13, 0)));
        QCOMPARE(e.DeadboltId, e.UserCardType == CardType::Master ? 1 : 0);
    }
    // Both lists are sorted because the order of the entries is not checked.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(got, expected);
    // Serial bytes 1A 2B 3C 4D: rom 4D3C2B1A, card number 3943194 (hex 3C2B1A).
    QVERIFY(got.contains(QStringLiteral("4/3943194")));
}

// A floor card's list names floors as the card shows them: the ground floor
// is "G", and each item is one floor, so floor 1 is not in "11".
void TestCardRecords::floorCardsMatchTheFloorByName_data()
{
    // Each row gives the room's floor as the stored number and the floor card's explain list, and
    // says whether the card must open the room.
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("floor");
    QTest::addColumn<QString>("explain");
    QTest::addColumn<bool>("opens");
    for (const auto &[engine, tag] : cardTestEngines()) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(tag + ": " + name)) << engine;
        };
        row("ground floor in G,1,2") << 127 << "G,1,2" << true;
        row("ground floor, list without G") << 127 << "1,2,3" << false;
        row("floor 1 in G,1,2") << 1 << "G,1,2" << true;
        row("floor 1 not in 11,12") << 1 << "11,12" << false;
        row("floor 12 in G, 12 with a space") << 12 << "G, 12" << true;
        row("basement -1 in -1,G") << 255 << "-1,G" << true;
    }
}

void TestCardRecords::floorCardsMatchTheFloorByName()
{
    QFETCH(int, floor);
    QFETCH(QString, explain);
    QFETCH(bool, opens);
    CARD_TEST_DB(db);
    // The room is in building 1, the same building the floor card carries, so only the floor list
    // decides the outcome.
    db.addRoom(101, floor, 1, 1, 1, QStringLiteral("0A0B0C01"));
    TLock_Make m = cardImage(CardType::Floor, 0x00000008);
    m.Building = 1;
    // Room 0: a floor card is recorded without any room of its own.
    RecordIssuedCard(m, QStringLiteral("x"), explain, 0);
    QCOMPARE(CardsValidForRoom(101).size(), opens ? 1 : 0);
}

void TestCardRecords::networkLocksForCard_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("building");
    QTest::addColumn<QString>("explain");
    QTest::addColumn<QList<int>>("cardRooms");  // guest card rows
    QTest::addColumn<int>("stayRoom");          // room whose open stay the card opened, 0 none
    QTest::addColumn<QList<int>>("expected");

    for (const auto &[engine, tag] : cardTestEngines()) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(tag + ": " + name)) << engine;
        };
        // Room 104 has no MAC and device type 0, so even the master card does not list it.
        row("master card: every networked lock") << int(CardType::Master) << ""
                                                 << "" << QList<int>{} << 0 << QList<int>{101, 102, 103, 201};
        row("floor card: its building's floors, G the ground floor")
            << int(CardType::Floor) << "1"
            << "G,2" << QList<int>{} << 0 << QList<int>{102, 103};
        row("district card") << int(CardType::District) << ""
                             << "1" << QList<int>{} << 0 << QList<int>{101, 103};
        row("building card") << int(CardType::Building) << ""
                             << "2" << QList<int>{} << 0 << QList<int>{201};
        // Room 102's lock is of device type 2, so it drops out although the card has a row there.
        row("guest card without a stay: rooms of its rows, TCP locks only")
            << int(CardType::Guest) << ""
            << "" << QList<int>{101, 102, 201} << 0 << QList<int>{101, 201};
        // With an open stay under the card's rom, only the stay's room is listed, not every room
        // of its rows.
        row("guest card with an open stay: the stay's room") << int(CardType::Guest) << ""
                                                             << "" << QList<int>{101, 201} << 201 << QList<int>{201};
        row("time card: no lock") << int(CardType::Time) << ""
                                  << "" << QList<int>{} << 0 << QList<int>{};
    }
}

void TestCardRecords::networkLocksForCard()
{
    QFETCH(int, type);
    QFETCH(QString, building);
    QFETCH(QString, explain);
    QFETCH(QList<int>, cardRooms);
    QFETCH(int, stayRoom);
    QFETCH(QList<int>, expected);
    CARD_TEST_DB(db);
    // As the checks below read them, the arguments after the room are floor, district, building,
    // device type and MAC.
    db.addRoom(101, 1, 1, 1, 1, QStringLiteral("00000101"));
    db.addRoom(102, 2, 2, 1, 2, QStringLiteral("00000102"));
    db.addRoom(103, GroundFloorCode, 1, 1, 1, QStringLiteral("00000103"));
    db.addRoom(104, 2, 1, 1, 0);
    db.addRoom(201, 1, 11, 2, 1, QStringLiteral("00000201"));

    const quint32 serial = 0x00ABCDEF;
    const QString rom = romOf(serial);
    // A card without rooms still needs a single row, with room 0, so the rom is known to the
    // record.
    if (cardRooms.isEmpty())
        RecordIssuedCard(cardImage(type, serial), QStringLiteral("x"), explain, 0);
    for (int room : cardRooms)
        RecordIssuedCard(cardImage(type, serial), QStringLiteral("x"), explain, room);
    if (stayRoom)
        db.openStay(stayRoom, rom);

    // The building and the explain list are passed in directly rather than read back from the row.
    const TTCPIPLockInfos entries = NetworkLocksForCard(rom, building, explain);
    QList<int> rooms;
    for (const TNetworkLockInfo &e : entries) {
        rooms << e.Room;
        QCOMPARE(e.CardNumber, QStringLiteral("11259375"));  // hex ABCDEF
        // Each MAC in this test is "00000" followed by the room number, so the room determines the
        // expected MAC.
        QCOMPARE(e.Mac, QStringLiteral("00000%1").arg(e.Room));
        QCOMPARE(e.DeviceType, e.Room == 102 ? 2 : 1);
        QCOMPARE(e.CardType, 4);
    }
    std::sort(rooms.begin(), rooms.end());
    QCOMPARE(rooms, expected);
}

void TestCardRecords::cardValidAtSwitch_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("room");
    // A positive value is hours after the fixed clock, a negative one is already past.
    QTest::addColumn<int>("endHoursFromNow");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("switchMac");
    QTest::addColumn<QString>("rom");  // empty: the card's own
    QTest::addColumn<bool>("valid");

    for (const auto &[engine, tag] : cardTestEngines()) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(tag + ": " + name)) << engine;
        };
        row("guest card at its room's switch") << int(CardType::Guest) << 101 << 5 << false << "SW101"
                                               << "" << true;
        row("guest card at another room's switch") << int(CardType::Guest) << 101 << 5 << false << "SW102"
                                                   << "" << false;
        row("expired guest card") << int(CardType::Guest) << 101 << -1 << false << "SW101"
                                  << "" << false;
        row("cancelled guest card") << int(CardType::Guest) << 101 << 5 << true << "SW101"
                                    << "" << false;
        row("master card anywhere") << int(CardType::Master) << 0 << 5 << false << "SW102"
                                    << "" << true;
        row("expired floor card") << int(CardType::Floor) << 0 << -1 << false << "SW102"
                                  << "" << false;
        row("backup card is no scope card") << int(CardType::Backup) << 101 << 5 << false << "SW102"
                                            << "" << false;
        row("serial reading as zero") << int(CardType::Master) << 0 << 5 << false << "SW101"
                                      << "00-00" << false;
    }
}

void TestCardRecords::cardValidAtSwitch()
{
    QFETCH(int, type);
    QFETCH(int, room);
    QFETCH(int, endHoursFromNow);
    QFETCH(bool, cancelled);
    QFETCH(QString, switchMac);
    QFETCH(QString, rom);
    QFETCH(bool, valid);
    CARD_TEST_DB(db);
    // The last argument is the room's switch MAC, which is matched against switchMac below.
    db.addRoom(101, 1, 1, 1, 0, {}, QStringLiteral("SW101"));
    db.addRoom(102, 1, 1, 1, 0, {}, QStringLiteral("SW102"));

    TLock_Make m = cardImage(type, 0x0BADCAFE);
    // Replaces the end time from ValidImage, so the card expires 5 hours after Now or 1 hour
    // before it.
    m.EndTime = ToEncoderDateTime(Now.addSecs(3600 * endHoursFromNow));
    RecordIssuedCard(m, QStringLiteral("x"), {}, room);
    if (cancelled)
        QVERIFY(CancelCardRecords(RomText(m)));

    // An empty rom column in the data row means the card's own rom text is used.
    QCOMPARE(IsCardValidAtSwitch(switchMac, rom.isEmpty() ? RomText(m) : rom), valid);
}

void TestCardRecords::prepareCardOnEncoder_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("onEncoder");  // "guest", "blank"
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("networkLock");
    QTest::addColumn<bool>("databaseFails");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("cancelled");

    for (const auto &[engine, tag] : cardTestEngines()) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(tag + ": " + name)) << engine;
        };
        row("guest card, operator cancels: nothing changes")
            << "guest" << int(Prompt::Cancel) << false << false << PrepareResult::Declined << false;
        row("guest card, operator agrees: cleared, cancelled, rooms released")
            << "guest" << int(Prompt::Ok) << false << false << PrepareResult::MayWrite << true;
        row("with networked locks the card's locks are listed")
            << "guest" << int(Prompt::Ok) << true << false << PrepareResult::MayWrite << true;
        row("database failure: card and records stay as they were")
            << "guest" << int(Prompt::Ok) << false << true << PrepareResult::RecordsFailed << false;
        row("blank card: nothing to ask")
            << "blank" << int(Prompt::Cancel) << false << false << PrepareResult::MayWrite << false;
    }
}

void TestCardRecords::prepareCardOnEncoder()
{
    QFETCH(QString, onEncoder);
    QFETCH(int, answer);
    QFETCH(bool, networkLock);
    QFETCH(bool, databaseFails);
    QFETCH(int, result);
    QFETCH(bool, cancelled);
    CARD_TEST_DB(db);
    SimulatedEncoder enc(db.home());
    db.addRoom(101, 1, 1, 1, 1, QStringLiteral("0A0B0C01"));
    // Puts a blank card with serial 4D3C2B1A on the simulated encoder.
    enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B1A"));

    TLock_Make made = ValidImage();
    if (onEncoder == QLatin1String("guest")) {
        made.Room[0] = 101;
        // Writes a real guest card onto the encoder, then records it with the guest type and opens
        // a stay in room 101 under its rom.
        QCOMPARE(Encoder::MakeGuestCard(made), int16_t(KW_Done));
        made.FlagBit[0] = CardType::Guest;
        RecordIssuedCard(made, QStringLiteral("Ann"), {}, 101);
        db.openStay(101, RomText(made));
    }
    const QString rom = QStringLiteral("4D3C2B1A");
    // Installed after the card is recorded, so only the clearing step can fail.
    if (databaseFails)
        breakCancellation(db);
    // The global flag is set back to 0 straight after the call.
    LockSystemInfo.NetWorkLock = networkLock ? 1 : 0;
    // Answers the single question about reusing the card; a blank card asks nothing.
    m_prompt->setNextAnswer(Prompt::Button(answer));
    MessageCollector mainWindow;
    // Posted room-state messages are delivered to this collector until it is unset.
    SetMainWindowReceiver(&mainWindow);

    const int got = PrepareCardOnEncoder();
    // The messages are posted, not sent, so they reach the collector only when this call delivers
    // them.
    QCoreApplication::sendPostedEvents(&mainWindow);
    // Unset before the collector goes out of scope, so no later message can reach a destroyed
    // object.
    SetMainWindowReceiver(nullptr);
    LockSystemInfo.NetWorkLock = 0;

    QCOMPARE(got, result);
    TLock_Make read;
    // The card is read back from the encoder. The serial never changes, but FlagBit[0] must read 0
    // once the card has been cleared.
    QCOMPARE(Encoder::ReadCard(read), int16_t(KW_Done));
    QCOMPARE(RomText(read), rom);
    const bool wasGuest = onEncoder == QLatin1String("guest");
    QCOMPARE(int(read.FlagBit[0]), wasGuest && !cancelled ? int(CardType::Guest) : 0);
    if (wasGuest) {
        QCOMPARE(m_prompt->shown().first().text,
                 QStringLiteral("The card on the encoder is a guest card in force for room(s) 101. Use it again?"));
        // Agreeing cancels the row, closes the stay and sets the room state to 0. Declining or a
        // database failure leaves all three unchanged.
        QCOMPARE(inForceRows(db, rom), cancelled ? 0 : 1);
        QCOMPARE(stayOpen(db, 101), !cancelled);
        QCOMPARE(roomState(db, 101), cancelled ? 0 : 5);
    } else {
        QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));
    }
    if (databaseFails)
        QVERIFY2(m_prompt->shownTexts().last().contains(QLatin1String("disk is full")), shownLog(*m_prompt));

    // The board re-reads the card's rooms once they are released.
    QCOMPARE(mainWindow.received.size(), cancelled ? 1 : 0);
    if (cancelled) {
        // A single refresh message names the released room 101.
        QCOMPARE(mainWindow.received.first().number, WindowMessage::RoomStateRefresh);
        QCOMPARE(mainWindow.received.first().wParam.value<TRoomStateChange>().rooms(), QList<int>{101});
    }
    // With networked locks, the lock of room 101 is kept for later use, carrying its MAC and card
    // number 3943194, which is hex 3C2B1A, the last six digits of the serial.
    QCOMPARE(PreparedCardLocks().size(), networkLock ? 1 : 0);
    if (networkLock) {
        QCOMPARE(PreparedCardLocks().first().Mac, QStringLiteral("0A0B0C01"));
        QCOMPARE(PreparedCardLocks().first().CardNumber, QStringLiteral("3943194"));
    }
}

QTEST_GUILESS_MAIN(TestCardRecords)
#include "tst_cardrecords.moc"
