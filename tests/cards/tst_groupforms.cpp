/*
 * Drives the group, booking and team windows through their public widgets and hook members, as an
 * operator would. It runs on a CardTestDb SQLite database with a SimulatedEncoder, then checks the
 * grid contents, cell colours, database rows and the card left on the encoder. init pins the clock
 * to 2024-05-01 13:55 through Clock::ScopedNow, and cleanup drops that pin and clears
 * LockSystemInfo.LSet. Without that, the clock and the language chosen by useLanguage, both
 * global, would leak into the next test. A ScriptedPrompt stands in for every dialog:
 * setNextAnswer answers the next question, and shownLog gives the texts shown, for use in failure
 * messages.
 */
#include "CardTestDb.h"
#include "CheckInStay.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/GroupCheckIn.h"
#include "cards/ui/GroupCheckIn_Unit.h"
#include "cards/ui/GroupInfo_Unit.h"
#include "cards/ui/TeamQuickIn_Unit.h"
#include "core/Clock.h"
#include "core/Prompt.h"
#include "gui/FormLanguage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using CheckInStay::at;
using CheckInStay::cardOnEncoder;

// The group, booking and team windows driven as an operator would, on
// SQLite with the simulated encoder. With LOCKDESK_SCREENSHOT_DIR set, the
// windows are saved there in English and Chinese.
class TestGroupForms : public QObject
{
    Q_OBJECT

    std::unique_ptr<Clock::ScopedNow> m_now;

    // Does nothing unless LOCKDESK_SCREENSHOT_DIR is set. The window is shown and pending events
    // processed so it is laid out and painted before grab().
    static void screenshot(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        w->show();
        QCoreApplication::processEvents();
        // QVERIFY inside this helper ends only the helper on failure; the failure is still
        // recorded against the running test.
        QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // Names building 1, adds a "Twin" room type and takes its id as the largest ID in roomtype. It
    // then adds rooms 101 to 202, with room / 100 as the second argument: 101 gives 1, 202 gives
    // 2.
    static void addRooms(CardTestDb &db)
    {
        db.exec("update building set building_name = 'North' where building_id = 1");
        db.exec(QStringLiteral("insert into roomtype (title, guest_count, cardqty) values ('Twin', 2, 2)"));
        const int twin = db.value("select max(ID) from roomtype").toInt();
        for (int room : {101, 102, 103, 201, 202})
            db.addRoom(room, room / 100, 1, 1, 0, {}, {}, twin);
    }

    // The windows translate themselves into the station's language.
    static void useLanguage(int id)
    {
        LockSystemInfo.LSet = true;
        LockSystemInfo.LanguageID = id;
        // Both the global system info and the Language singleton are set, so windows built after
        // this call take their texts from that language.
        Language().SetLanguageID(id);
    }

    // Collects column c of every row in row order, which lets a whole grid column be compared with
    // one QStringList.
    static QStringList column(QTableWidget *grid, int c)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, c)->text();
        return out;
    }

private slots:
    void init()
    {
        // Every read of the current time in the forms returns 2024-05-01 13:55. The team window's
        // defaults, such as the end date, are derived from this instant.
        m_now = std::make_unique<Clock::ScopedNow>([] { return at(QStringLiteral("2024-05-01T13:55:00")); });
    }
    void cleanup()
    {
        m_now.reset();
        LockSystemInfo.LSet = false;
    }

    // A group added in the group window; the board's rooms become an unsaved
    // booking, which gets its group, a room more and a card; the booking
    // window shows the room with the card red; check-out empties the list.
    void groupBookingInTheWindows()
    {
        // CardTestDb::SQLite sets up the database these forms work on; db.ok() guards every later
        // query.
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        addRooms(db);
        useLanguage(1033);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        GuestGroup chosen;
        {
            // The braces destroy the group window before the booking window is built.
            TGroupInfo_Form groups;
            // The first click starts a new entry; the second, with the fields filled, saves it.
            groups.Add_Bt->click();
            groups.GroupName_Edit->setText(QStringLiteral("Spring Tour"));
            groups.Contact_Edit->setText(QStringLiteral("Mr Chen"));
            groups.Add_Bt->click();
            QVERIFY2(groups.groups().size() == 1, shownLog(*prompt));
            chosen = groups.current();
            QCOMPARE(chosen.Name, QStringLiteral("Spring Tour"));
            // After saving, the add button shows text 1 of the language file again.
            QCOMPARE(groups.Add_Bt->text(), Language().GetValue(1));
            screenshot(&groups, QStringLiteral("h19-groupinfo-en"));
        }

        // Opening with rooms 101 and 102 yields one unsaved booking of those two rooms.
        TGroupCheckIn_Form form(nullptr, {101, 102});
        // These hooks replace the group and room pickers, so the buttons below get a fixed group
        // and room 103 without a dialog.
        form.pickGroup = [chosen] { return chosen; };
        form.pickRooms = [] { return QList<int>{103}; };
        QCOMPARE(form.bookings().size(), 1);
        QCOMPARE(column(form.GroupRooms_DBGrid, 2), (QStringList{QStringLiteral("101"), QStringLiteral("102")}));
        // With no group chosen yet, both encoding and saving are disabled.
        QVERIFY(!form.Encode_Bt->isEnabled());
        QVERIFY(!form.Save_Bt->isEnabled());
        form.SelectGroup_Bt->click();
        QCOMPARE(form.GroupName_Edit->text(), QStringLiteral("Spring Tour"));
        form.Save_Bt->click();
        QCOMPARE(form.bookings().first().GroupName, QStringLiteral("Spring Tour"));
        form.AddRoom_Bt->click();
        // AddRoom_Bt appends room 103 from pickRooms: 2 rooms + 1 = 3.
        QCOMPARE(form.rooms().size(), 3);
        QVERIFY(form.Encode_Bt->isEnabled());

        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B01"));
        // Encode works on the selected grid row; row 0 is room 101.
        form.GroupRooms_DBGrid->selectRow(0);
        form.Encode_Bt->click();
        QVERIFY2(cardOnEncoder().Room[0] == 101, shownLog(*prompt));
        QVERIFY(form.rooms().at(0).OpenStay);
        // A room with an open stay is drawn in red in the room-number column.
        QCOMPARE(form.GroupRooms_DBGrid->item(0, 2)->foreground().color(), QColor(Qt::red));
        // The card record keeps the group name as its holder.
        QCOMPARE(db.value("select holder from makecardrecord where rom = '4D3C2B01'").toString(),
                 QStringLiteral("Spring Tour"));
        screenshot(&form, QStringLiteral("h19-groupcheckin-en"));

        // Check-out asks first; Ok is queued so the click goes ahead.
        prompt->setNextAnswer(Prompt::Ok);
        form.CheckOut_Bt->click();
        QCOMPARE(form.bookings().size(), 0);
        // No record with cardstatus 0 remains after check-out, and the booking list is empty.
        QCOMPARE(db.value("select count(*) from makecardrecord where cardstatus = 0").toInt(), 0);
        QVERIFY(!form.Encode_Bt->isEnabled());
    }

    // The team window filters by type, building, floor and state, and writes
    // one card per marked vacant room.
    void teamWindow()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        addRooms(db);
        // Room 202 gets an open stay on a card with ROM 99999999, so it counts as occupied in the
        // filters below.
        db.openStay(202, QStringLiteral("99999999"));
        useLanguage(1033);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);

        TTeamQuickIn_Form form;
        // At first the grid lists the four rooms without a stay; 202 is absent.
        QCOMPARE(column(form.RoomInfo_DBGrid, 0), (QStringList{QStringLiteral("101"), QStringLiteral("102"),
                                                               QStringLiteral("103"), QStringLiteral("201")}));
        // State index 2 shows only the occupied room, in red.
        form.RoomStatus_RadioGroup->setCurrentIndex(2);
        form.Query_Bt->click();
        QCOMPARE(column(form.RoomInfo_DBGrid, 0), QStringList{QStringLiteral("202")});
        QCOMPARE(form.RoomInfo_DBGrid->item(0, 0)->foreground().color(), QColor(Qt::red));
        // State index 1 together with floor "2" shows both rooms of that floor, occupied or not.
        form.RoomStatus_RadioGroup->setCurrentIndex(1);
        form.Floor_CB->setCurrentIndex(form.Floor_CB->findText(QStringLiteral("2")));
        form.Query_Bt->click();
        QCOMPARE(column(form.RoomInfo_DBGrid, 0), (QStringList{QStringLiteral("201"), QStringLiteral("202")}));
        // The default end is the day after the pinned 2024-05-01.
        QCOMPARE(form.EndDate_Dtp->date(), QDate(2024, 5, 2));
        form.Days_Edit->setText(QStringLiteral("3"));
        // setText does not emit textEdited, which only user edits raise, so the signal is emitted
        // by hand to recompute the end: 2024-05-01 + 3 days = 2024-05-04.
        emit form.Days_Edit->textEdited(QStringLiteral("3"));
        QCOMPARE(form.EndDate_Dtp->date(), QDate(2024, 5, 4));

        form.GuestName_Edit->setText(QStringLiteral("Red Team"));
        form.RoomInfo_DBGrid->selectAll();
        // selectAll marks both listed rooms, 201 and 202.
        QCOMPARE(form.markedRooms(), (QList<int>{201, 202}));
        enc.newCardOnEncoder(QStringLiteral("t1"), QStringLiteral("7A000001"));
        form.MakeCard_Bt->click();
        // Only room 201 gets a card: the first prompt shows text 217 with 201, and one record with
        // the team's holder is made.
        QVERIFY2(cardOnEncoder().Room[0] == 201, shownLog(*prompt));
        QCOMPARE(prompt->shownTexts().first(),
                 TxLanguage::FormatMessage(Language().GetValue(217), QStringLiteral("201")));
        QCOMPARE(db.value("select count(*) from makecardrecord where cardstatus = 0 and holder = 'Red Team'").toInt(),
                 1);
        // The card's end time, converted from the encoder's form, falls on the date set from
        // Days_Edit.
        QCOMPARE(FromEncoderDateTime(cardOnEncoder().EndTime).date(), QDate(2024, 5, 4));
        screenshot(&form, QStringLiteral("h19-team-en"));
    }

    // The windows in Chinese: every label comes from the language file.
    void chineseScreens()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        addRooms(db);
        useLanguage(1033);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        GuestGroup g;
        g.Name = QStringLiteral("春季旅行团");
        QString error;
        // The group and booking are made through the module functions while English is active.
        // NewGroupBooking returns a positive id on success.
        const int group = AddGuestGroup(g, &error);
        QVERIFY(NewGroupBooking({101, 102, 201}, at(QStringLiteral("2024-05-01T14:00:00")),
                                at(QStringLiteral("2024-05-03T12:00:00")), group) > 0);
        // Windows built after the switch take their labels from language 2052.
        useLanguage(2052);
        TGroupInfo_Form groups;
        QCOMPARE(groups.windowTitle(), QStringLiteral("团队设置"));
        screenshot(&groups, QStringLiteral("h19-groupinfo-zh"));
        TGroupCheckIn_Form form;
        QCOMPARE(form.Encode_Bt->text(), QStringLiteral("制卡(&E)"));
        screenshot(&form, QStringLiteral("h19-groupcheckin-zh"));
        TTeamQuickIn_Form team;
        screenshot(&team, QStringLiteral("h19-team-zh"));
        // Switching back to 1033 gives English labels to a window built afterwards.
        useLanguage(1033);
        TGroupCheckIn_Form english;
        QCOMPARE(english.Encode_Bt->text(), QStringLiteral("Encode(&E)"));
        QCOMPARE(english.AddRoom_Bt->text(), QStringLiteral("Add room(s)"));
    }
};

// Expands to a main() with a full QApplication, which the widgets need.
QTEST_MAIN(TestGroupForms)
#include "tst_groupforms.moc"
