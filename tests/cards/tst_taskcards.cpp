/*
 * Exercises task cards, which carry a list of rooms, on the simulated encoder. TTask writes such a
 * card with CreateMoreRoomCard, reads it back with ReadMoreRoomCard and reads the openings it
 * collected with ReadOpenDoorRecord. Free functions cover the 224-room limit, the room look-ups
 * and the day and kind conversions. The windows test drives the room chooser, the writing form and
 * the two reading forms over one encoder and a SQLite database. writeAndRead and openings run once
 * per engine; the other two run once.
 */
#include "CardTestDb.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/CardTypes.h"
#include "cards/OpenDoorMessagePositions.h"
#include "cards/Task.h"
#include "cards/ui/MoreRoomCard_Unit.h"
#include "cards/ui/ReadMoreRoomCard_Unit.h"
#include "core/xLanguage.h"

#include <QDateEdit>
#include <QLabel>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

// Task cards on the simulated encoder: writing, reading back, the openings
// they collected, and the room look-ups on both engines.
class TestTaskCards : public QObject
{
    Q_OBJECT

private:
    // Parses ISO text such as 2024-05-01T08:00:00 into the QDateTime that the task setters and
    // getters are compared against.
    static QDateTime at(const char *text) { return QDateTime::fromString(QLatin1String(text), Qt::ISODate); }
    // Consecutive room numbers from 101: roomNumbers(230) is 101 to 330 and roomNumbers(224) is
    // 101 to 324.
    static QList<int> roomNumbers(int count)
    {
        QList<int> r;
        for (int i = 0; i < count; ++i)
            r << 101 + i;
        return r;
    }

private slots:
    void writeAndRead_data()
    {
        QTest::addColumn<int>("engine");
        for (const auto &e : cardTestEngines())
            QTest::newRow(qPrintable(e.second)) << e.first;
    }
    void writeAndRead()
    {
        CARD_TEST_DB(db);
        SimulatedEncoder enc(db.home());
        // One transaction around the 230 inserts; the floor given is room / 100, so 101 to 199 are
        // on floor 1, 200 to 299 on floor 2 and 300 to 330 on floor 3.
        db.execDirect(QStringLiteral("BEGIN"));
        for (int room : roomNumbers(230))
            db.addRoom(room, room / 100);
        db.execDirect(QStringLiteral("COMMIT"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("t"), QStringLiteral("0A0B0C0D"), true);

        // 225 rooms: message 257 and the card stays blank.
        TTask tooMany;
        tooMany.SetStartTime(at("2024-05-01T08:00:00"));
        tooMany.SetEndTime(at("2024-05-04T08:00:00"));
        tooMany.SetRooms(roomNumbers(225));
        // 225 rooms is one above the limit, so the card is refused with KW_InvalidData and the
        // limit message is the only text shown.
        QCOMPARE(tooMany.CreateMoreRoomCard(*prompt), int16_t(KW_InvalidData));
        QCOMPARE(prompt->shownTexts(), QStringList{Language().GetValue(MsgTaskCardRoomLimit)});
        // AcceptTaskRooms marks the same boundary: 225 refused, 224 accepted.
        QVERIFY(!AcceptTaskRooms(225, *prompt));
        QVERIFY(AcceptTaskRooms(224, *prompt));
        TTask blank;
        // Either the read fails or it finds no rooms; both show that nothing reached the card.
        QVERIFY(blank.ReadMoreRoomCard() != KW_Done || blank.Rooms().isEmpty());

        // 224 rooms, kind 11, written and read back in order.
        prompt->clear();
        TTask task;
        task.SetCardType(TaskKindCode(1));
        task.SetStartTime(at("2024-05-01T08:00:00"));
        // TaskEndOfDays(1 May, 3) is 4 May, so the end is 4 May 08:00, as read back below.
        task.SetEndTime(QDateTime(TaskEndOfDays(QDate(2024, 5, 1), 3), QTime(8, 0)));
        task.SetRooms(roomNumbers(224));
        QCOMPARE(task.CreateMoreRoomCard(*prompt), int16_t(KW_Done));
        QCOMPARE(task.CardNumber(), QStringLiteral("0A0B0C0D"));

        TTask read;
        QCOMPARE(read.ReadMoreRoomCard(), int16_t(KW_Done));
        QCOMPARE(read.CardType(), 11);
        // The stored card type 11 maps back to kind entry 1.
        QCOMPARE(TaskKindEntry(read.CardType()), 1);
        QCOMPARE(read.StartTime(), at("2024-05-01T08:00:00"));
        QCOMPARE(read.EndTime(), at("2024-05-04T08:00:00"));
        QCOMPARE(read.Rooms(), roomNumbers(224));
        // Recorded, one row per room it opens, and no guest's key in any of them.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM makecardrecord WHERE rom = ? AND cardstatus = 0 "
                                         "AND guestcourse = ?"),
                          {QStringLiteral("0A0B0C0D"), TaskCardMark})
                     .toInt(),
                 224);
        // No room outside the 224 appears anywhere in makecardrecord.
        QCOMPARE(db.value(QStringLiteral("SELECT count(DISTINCT room) FROM makecardrecord")).toInt(), 224);
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM cardintent")).toInt(), 0);

        // One row per room, looked up in one query, in the card's order.
        QVector<TMoreRoomItems> items;
        QString error;
        // 999 was never added as a room; the items still come back in the order asked, not sorted.
        QVERIFY2(TaskRoomItems({102, 101, 999}, &items, &error), qPrintable(error));
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].RoomName, QStringLiteral("R102"));
        // Floor 1 for room 102, from the room / 100 used when the rooms were added.
        QCOMPARE(items[0].Floor, 1);
        QCOMPARE(items[2].RoomName, QStringLiteral("999"));  // gone from RoomInfo: its number

        // The chooser's left list leaves out what is chosen.
        QVector<TMoreRoomItems> left;
        // 230 rooms less the 224 chosen leaves 6, namely 325 to 330; the first is 101 + 224 = 325.
        QVERIFY2(TaskRoomsToChoose(roomNumbers(224), &left, &error), qPrintable(error));
        QCOMPARE(left.size(), 6);
        QCOMPARE(left.first().RoomNumber, 325);
    }

    void openings_data() { writeAndRead_data(); }
    void openings()
    {
        CARD_TEST_DB(db);
        db.addRoom(101);
        // A four-digit room on floor 12 next to 101.
        db.addRoom(1201, 12);
        SimulatedEncoder enc(db.home());
        enc.newCardOnEncoder(QStringLiteral("t"), QStringLiteral("0A0B0C0D"), true);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        TTask written;
        written.SetStartTime(at("2024-05-01T08:00:00"));
        written.SetEndTime(at("2024-05-02T08:00:00"));
        written.SetRooms({101, 1201});
        QCOMPARE(written.CreateMoreRoomCard(*prompt), int16_t(KW_Done));
        TTask empty;
        // A freshly written card reads successfully with zero openings.
        QCOMPARE(empty.ReadOpenDoorRecord(), int16_t(KW_Done));
        QCOMPARE(empty.RecordCount(), 0);

        // The encoder tool adds two openings to card t, each given as time,room after --record.
        enc.keycard({QStringLiteral("openings"), QStringLiteral("t"), QStringLiteral("--record"),
                     QStringLiteral("2024-05-01T08:30,101"), QStringLiteral("--record"),
                     QStringLiteral("2024-05-02T23:59,1201")});
        TTask task;
        QCOMPARE(task.ReadOpenDoorRecord(), int16_t(KW_Done));
        QCOMPARE(task.CardNumber(), QStringLiteral("0A0B0C0D"));
        QCOMPARE(task.RecordCount(), 2);
        QCOMPARE(task.OpenDoorRecords()[0].OpenDoorTime, at("2024-05-01T08:30:00"));
        QCOMPARE(task.OpenDoorRecords()[1].DoorNumber, 1201);

        // A card that is not a task card: the encoder's status, no rows.
        enc.newCardOnEncoder(QStringLiteral("g"));
        // The same TTask held two records before; it now returns the encoder's status and its
        // count drops to 0, so a failed read clears earlier records.
        QCOMPARE(task.ReadOpenDoorRecord(), int16_t(KW_WrongCardKind));
        QCOMPARE(task.RecordCount(), 0);
    }

    void daysAndDatesInStep()
    {
        // TaskEndOfDays and TaskDaysBetween undo each other: 1 May plus 3 days is 4 May, and 1 May
        // to 4 May is 3 days.
        QCOMPARE(TaskEndOfDays(QDate(2024, 5, 1), 3), QDate(2024, 5, 4));
        QCOMPARE(TaskDaysBetween(QDate(2024, 5, 1), QDate(2024, 5, 4)), 3);
        QCOMPARE(TaskKindCode(0), 2);
        QCOMPARE(TaskKindCode(2), 4);
        QCOMPARE(TaskKindEntry(4), 2);
        // A code with no kind entry gives -1.
        QCOMPARE(TaskKindEntry(9), -1);
    }
    // The windows: the chooser's moves and its limit, days and dates in
    // step, a card written from the window and read back in the other two.
    void windows()
    {
        // SQLite only; this test has no engine column.
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        db.execDirect(QStringLiteral("BEGIN"));
        for (int room : roomNumbers(230))
            db.addRoom(room, room / 100);
        db.execDirect(QStringLiteral("COMMIT"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // Screenshots are saved only when this environment variable names a folder.
        const QString shots = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");

        Tfrm_MoreRoomItems chooser;
        QString error;
        QVERIFY2(chooser.LoadRooms(&error), qPrintable(error));
        QCOMPARE(chooser.lvLeft->topLevelItemCount(), 230);
        chooser.btnAddAllClick();
        QCOMPARE(chooser.lvRight->topLevelItemCount(), 230);
        chooser.btnOkClick();  // 230 > 224: refused, stays open
        QCOMPARE(chooser.result(), int(QDialog::Rejected));
        QCOMPARE(prompt->shownTexts(), QStringList{Language().GetValue(MsgTaskCardRoomLimit)});
        chooser.btnRemoveAllClick();
        // Selects the first two left rows, which the reader later lists as the card's rooms.
        for (int i = 0; i < 2; ++i)
            chooser.lvLeft->topLevelItem(i)->setSelected(true);
        chooser.btnAddClick();
        // The counts follow the move: 2 chosen and 230 - 2 = 228 left.
        QCOMPARE(chooser.lbRightCount->text(), QStringLiteral("2"));
        QCOMPARE(chooser.lbLeftCount->text(), QStringLiteral("228"));
        chooser.btnOkClick();
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
        if (!shots.isEmpty())
            chooser.grab().save(shots + QStringLiteral("/frm_MoreRoomItems.png"));

        enc.newCardOnEncoder(QStringLiteral("t"), QStringLiteral("0A0B0C0D"), true);
        Tfrm_MoreRoomCard form;
        form.dtpStartDate->setDate(QDate(2024, 5, 1));
        // Days and end date follow each other: start 1 May with 3 days shows 4 May, and moving the
        // end to 6 May shows 5 days.
        form.seDays->setValue(3);
        QCOMPARE(form.dtpEndDate->date(), QDate(2024, 5, 4));
        form.dtpEndDate->setDate(QDate(2024, 5, 6));
        QCOMPARE(form.seDays->value(), 5);
        // The form writes the chooser's two rooms to the task card laid just above.
        form.SetRooms(chooser.Chosen());
        prompt->clear();
        QCOMPARE(form.btnMakeClick(), int(KW_Done));
        if (!shots.isEmpty())
            form.grab().save(shots + QStringLiteral("/frm_MoreRoomCard.png"));

        Tfrm_ReadMordRoomCard reader;
        QCOMPARE(reader.btnReadClick(), int(KW_Done));
        QCOMPARE(reader.lbCardNumber->text(), QStringLiteral("0A0B0C0D"));
        QCOMPARE(reader.lvRooms->topLevelItemCount(), 2);
        // Row 1, column 1 holds the second room's name, R102.
        QCOMPARE(reader.lvRooms->topLevelItem(1)->text(1), QStringLiteral("R102"));
        if (!shots.isEmpty())
            reader.grab().save(shots + QStringLiteral("/frm_ReadMordRoomCard.png"));

        enc.keycard({QStringLiteral("openings"), QStringLiteral("t"), QStringLiteral("--record"),
                     QStringLiteral("2024-05-01T08:30,101"), QStringLiteral("--record"),
                     QStringLiteral("2024-05-02T09:15,102")});
        Tfrm_MoreRoomOpenDoorRecord records;
        QCOMPARE(records.btnReadClick(), int(KW_Done));
        // The panel shows the records message followed by the count, 2.
        QCOMPARE(records.Panel1->text(), Language().GetValue(MsgTaskRecordsShown) + QStringLiteral("2"));
        // Opening times are listed as yyyy-MM-dd HH:mm:ss.
        QCOMPARE(records.lvRecords->topLevelItem(1)->text(0), QStringLiteral("2024-05-02 09:15:00"));
        if (!shots.isEmpty())
            records.grab().save(shots + QStringLiteral("/frm_MoreRoomOpenDoorRecord.png"));
    }
};

QTEST_MAIN(TestTaskCards)
#include "tst_taskcards.moc"
