// The staff, department, room chooser and camera windows, offscreen, driven
// through their object names with the prompt's answers scripted.

#include "MasterDataTestDb.h"
#include "support/FormDriving.h"
#include "support/PromptLog.h"

#include "database/dm_unit.h"
#include "masterdata/StaffAccess.h"
#include "masterdata/ui/camera_unit.h"
#include "masterdata/ui/dept_unit.h"
#include "masterdata/ui/roomlist_unit.h"
#include "masterdata/ui/staffer_unit.h"
#include "network/CardCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using formdriving::child;
using formdriving::click;
using formdriving::type;

// Each test builds its own SQLite master-data database, and a ScriptedPrompt records every message
// the windows raise so the tests can compare the texts. ScopedPrompt is declared before the
// window, so the scripted prompt outlives the window and catches every message it shows.
class TestStaffForms : public QObject
{
    Q_OBJECT

private:
    // Draws a 150×180 head-and-shoulders shape (an ellipse over a rounded rectangle), saves it as
    // a JPEG in the test home and returns the path. This gives the photo import a file that really
    // decodes, unlike the text file named list.jpg.
    static QString portrait(const TestHome &home)
    {
        QImage img(150, 180, QImage::Format_RGB32);
        img.fill(QColor(0xd8, 0xe4, 0xee));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x3a, 0x5f, 0x85));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(75, 70), 34, 40);
        p.drawRoundedRect(25, 118, 100, 70, 30, 30);
        // Ends painting before the image is written, so the saved JPEG holds the finished drawing.
        p.end();
        const QString file = home.file(QStringLiteral("portrait.jpg"));
        img.save(file, "JPG");
        return file;
    }
    static void addRoom(MasterDataTestDb &db, int room)
    {
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("insert into roominfo (room, room_str, building, floor, district, roomtype, "
                                 "locktype, ipadder, mac) values (?, ?, 1, 1, 1, 1, 1, ?, ?)"));
        q.addBindValue(room);
        q.addBindValue(QStringLiteral("Room %1").arg(room));
        q.addBindValue(QStringLiteral("192.168.1.%1").arg(room % 250));
        q.addBindValue(QStringLiteral("0A0B%1").arg(room));
        QVERIFY(q.exec());
    }

private slots:
    // Walks the staff form through its checks on save, photo import, a stored save, Cancel in both
    // states and the phone filter. Without NetworkLock in the settings, the form shows its tab
    // widget with a single page.
    void photoAndEditing()
    {
        MasterDataTestDb db(QStringLiteral("sqlite"));
        QVERIFY(db.ok());
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        Tfrm_staffer form;
        // Without networked locks there is no access tab.
        QCOMPARE(child<QTabWidget>(&form, "PageControl1")->count(), 1);

        click(&form, "btnAdd");
        // The first click switches to Insert. The second click, with no name typed, is the save
        // that must be refused with exactly one message.
        QCOMPARE(form.state(), Tfrm_staffer::Insert);
        click(&form, "btnAdd");  // no name
        QVERIFY2(prompt->shownTexts() == QStringList{Language().GetValue(StaffMsg::StaffNameEmpty)}, shownLog(*prompt));
        prompt->clear();
        type(&form, "edName", QStringLiteral("Wen Li"));
        type(&form, "edCardNumber", QStringLiteral("ZZ"));
        // With a name present, "ZZ" is refused as a card number. Neither refusal writes a row, as
        // the count of zero shows.
        click(&form, "btnAdd");
        QVERIFY2(prompt->shownTexts() == QStringList{Language().GetValue(StaffMsg::CardNumberInvalid)},
                 shownLog(*prompt));
        prompt->clear();
        QCOMPARE(db.count(QStringLiteral("staffer")), 0);

        // A file that is no picture is refused; a JPEG is shown and stored.
        db.home().writeFile(QStringLiteral("list.jpg"), "name,room\n");
        // The scripted file name answers the form's file dialog. A text file named .jpg must be
        // refused with one message that names the file, and it leaves the form without a photo.
        prompt->setNextFileName(db.home().file(QStringLiteral("list.jpg")));
        click(&form, "atnAddPhoto");
        QCOMPARE(prompt->shown().size(), 1);
        QVERIFY(prompt->shown().first().text.contains(QStringLiteral("list.jpg")));
        QVERIFY(!form.hasPhoto());
        prompt->clear();
        prompt->setNextFileName(portrait(db.home()));
        click(&form, "atnAddPhoto");
        QVERIFY(form.hasPhoto());
        QVERIFY(child<QPushButton>(&form, "atnDelPhoto")->isEnabled());
        // Lowercase hex is accepted and stored in uppercase, as the cardnumber read back shows.
        type(&form, "edCardNumber", QStringLiteral("00a1ff"));
        click(&form, "btnAdd");
        // The successful save returns to Browse and writes the photo bytes in the same row, so the
        // photo column must not be empty.
        QCOMPARE(form.state(), Tfrm_staffer::Browse);
        QCOMPARE(db.count(QStringLiteral("staffer")), 1);
        QVERIFY(!db.scalar(QStringLiteral("select photo from staffer")).toByteArray().isEmpty());
        QCOMPARE(db.scalar(QStringLiteral("select cardnumber from staffer")).toString(), QStringLiteral("00A1FF"));

        // Cancel keeps the edit of an existing member and drops a new one.
        type(&form, "edDuty", QStringLiteral("Porter"));
        // Typing into a saved member's field is enough to move the form to Edit. After Cancel, the
        // duty read back from the database is still the typed one.
        QCOMPARE(form.state(), Tfrm_staffer::Edit);
        click(&form, "btnCancel");
        QCOMPARE(db.scalar(QStringLiteral("select duty from staffer")).toString(), QStringLiteral("Porter"));
        click(&form, "btnAdd");
        type(&form, "edName", QStringLiteral("Temp"));
        // Cancelling an unsaved insert writes no row. It brings back the saved member's name and
        // photo.
        click(&form, "btnCancel");
        QCOMPARE(db.count(QStringLiteral("staffer")), 1);
        QCOMPARE(child<QLineEdit>(&form, "edName")->text(), QStringLiteral("Wen Li"));
        QVERIFY(form.hasPhoto());

        // The phone box takes no letters.
        type(&form, "edPhone", QStringLiteral("+86 10-abc5"));
        // The letters are dropped while the digits, plus sign, space and hyphen stay. No message
        // is raised for the refused characters.
        QCOMPARE(child<QLineEdit>(&form, "edPhone")->text(), QStringLiteral("+86 10-5"));
        QVERIFY2(prompt->shown().isEmpty(), shownLog(*prompt));
    }

    // NetworkLock=1 adds the access tab. The member holds two rooms, only the second with the
    // deadbolt flag, and the lock commands the form issues are collected by the sink installed for
    // this scope.
    void deleteAsksAndWithdraws()
    {
        MasterDataTestDb db(QStringLiteral("sqlite"), {{QStringLiteral("NetworkLock"), QStringLiteral("1")}});
        QVERIFY(db.ok());
        addRoom(db, 1101);
        addRoom(db, 1102);
        TStafferRow row;
        row.staffername = QStringLiteral("Porter");
        row.cardnumber = QStringLiteral("1200A1FF");
        // The saved row's id is what the grants and, later, the form's access list refer to.
        const int id = SaveStaffer(db.db(), row, nullptr, true).id;
        QVERIFY(GrantStafferRooms(db.db(), id,
                                  {{1101, QDateTime::currentDateTime(), QDateTime::currentDateTime().addDays(9), false},
                                   {1102, QDateTime::currentDateTime(), QDateTime::currentDateTime().addDays(9), true}})
                    .ok());
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        auto sink = std::make_shared<CollectingCardCommandSink>();
        ScopedCardCommandSink sinkScope(sink);
        Tfrm_staffer form;
        QCOMPARE(child<QTabWidget>(&form, "PageControl1")->count(), 2);
        auto *access = child<QTreeWidget>(&form, "lvStafferRoom");
        QCOMPARE(access->topLevelItemCount(), 2);

        // "Download" and removing one room carry the same card number.
        click(&form, "atnDown");
        QCOMPARE(sink->Sent.size(), 1);
        QCOMPARE(sink->Sent[0].Command, LockControlMessage::AdderUser);
        QCOMPARE(sink->Sent[0].Entries.size(), 2);
        // The card number sent to the locks is a value the form derives from the stored card
        // number. The same value must appear in the DeleteUser sent for a single room.
        QCOMPARE(sink->Sent[0].Entries[0].CardNumber, QStringLiteral("41471"));
        // The item at index 0 is room 1101. Ticking it makes atnDelRoom send DeleteUser for that
        // room alone and drop it from the list.
        access->topLevelItem(0)->setCheckState(0, Qt::Checked);
        click(&form, "atnDelRoom");
        QCOMPARE(sink->Sent.size(), 2);
        QCOMPARE(sink->Sent[1].Command, LockControlMessage::DeleteUser);
        QCOMPARE(sink->Sent[1].Entries.size(), 1);
        QCOMPARE(sink->Sent[1].Entries[0].Room, 1101);
        QCOMPARE(sink->Sent[1].Entries[0].CardNumber, QStringLiteral("41471"));
        QCOMPARE(access->topLevelItemCount(), 1);

        // Deleting asks (saying the locks lose the card) and withdraws the rest.
        prompt->setNextAnswer(Prompt::Cancel);
        click(&form, "atnDel");
        QCOMPARE(db.count(QStringLiteral("staffer")), 1);
        QVERIFY(prompt->shown().last().text.contains(QStringLiteral("1 ")));
        prompt->setNextAnswer(Prompt::Ok);
        // Answering Ok deletes the staffer and its stafferroom rows. It sends one more DeleteUser,
        // only for 1102, the room left after 1101 was removed.
        click(&form, "atnDel");
        QCOMPARE(db.count(QStringLiteral("staffer")), 0);
        QCOMPARE(db.count(QStringLiteral("stafferroom")), 0);
        QCOMPARE(sink->Sent.size(), 3);
        QCOMPARE(sink->Sent[2].Command, LockControlMessage::DeleteUser);
        QCOMPARE(sink->Sent[2].Entries.size(), 1);
        QCOMPARE(sink->Sent[2].Entries[0].Room, 1102);
    }

    // The chooser built for a staffer id lists only rooms that staffer does not hold yet, so 1101
    // is filtered out and 1102 is the only entry.
    void roomChooserAndDepartments()
    {
        MasterDataTestDb db(QStringLiteral("sqlite"), {{QStringLiteral("NetworkLock"), QStringLiteral("1")}});
        QVERIFY(db.ok());
        addRoom(db, 1101);
        addRoom(db, 1102);
        TStafferRow row;
        row.staffername = QStringLiteral("Porter");
        const int id = SaveStaffer(db.db(), row, nullptr, true).id;
        QVERIFY(GrantStafferRooms(
                    db.db(), id, {{1101, QDateTime::currentDateTime(), QDateTime::currentDateTime().addDays(1), false}})
                    .ok());
        Tfrm_roomlist chooser(nullptr, id);
        auto *rooms = child<QTreeWidget>(&chooser, "lvRoom");
        QCOMPARE(rooms->topLevelItemCount(), 1);  // 1101 is granted already
        QCOMPARE(rooms->topLevelItem(0)->text(0), QStringLiteral("1102"));
        // cbAll ticks every listed room, and CheckBox1 sets the deadbolt flag carried into each
        // grant.
        child<QCheckBox>(&chooser, "cbAll")->setChecked(true);
        child<QCheckBox>(&chooser, "CheckBox1")->setChecked(true);
        const QVector<TRoomGrant> grants = chooser.FNetworkLockInfo();
        QCOMPARE(grants.size(), 1);
        QVERIFY(grants[0].Deadbolt);
        // Only the dates are compared: a grant beginning on a given day must end on the same day
        // one year later.
        QCOMPARE(grants[0].BegDateTime.date().addYears(1), grants[0].EndDateTime.date());

        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        Tfrm_dept dept;
        // The first click enters insert. The second tries to save an empty description and must
        // raise only the DeptNameEmpty message.
        click(&dept, "AddandPost_Bt");
        click(&dept, "AddandPost_Bt");
        QVERIFY2(prompt->shownTexts() == QStringList{Language().GetValue(StaffMsg::DeptNameEmpty)}, shownLog(*prompt));
        type(&dept, "Description_Edit", QStringLiteral("Security"));
        // Return in the description box saves the department. The form goes back to Browse and the
        // dept row holds the text.
        QTest::keyClick(child<QLineEdit>(&dept, "Description_Edit"), Qt::Key_Return);
        QCOMPARE(dept.state(), TMasterDataForm::Browse);
        QCOMPARE(db.scalar(QStringLiteral("select description from dept")).toString(), QStringLiteral("Security"));
    }

    // With a working camera the disabled-button checks would not hold, so the test skips.
    // Otherwise only Cancel is usable and lblState shows a non-empty status.
    void cameraWithoutOneOffersOnlyCancel()
    {
        MasterDataTestDb db(QStringLiteral("sqlite"));
        Tfrm_camera camera;
        if (camera.cameraOpened())
            QSKIP("this computer has a camera");
        QVERIFY(!child<QPushButton>(&camera, "antCarture")->isEnabled());
        QVERIFY(!child<QPushButton>(&camera, "btnFormat")->isEnabled());
        QVERIFY(!child<QPushButton>(&camera, "btnOK")->isEnabled());
        QVERIFY(child<QPushButton>(&camera, "btnCancel")->isEnabled());
        QVERIFY(!child<QLabel>(&camera, "lblState")->text().isEmpty());
        // A frame taken is saved as the one photo file and enables OK.
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(Qt::gray);
        // acceptFrame takes the frame directly, with no device involved. It writes the frame to
        // Photo/Photo.bmp under the test home at the frame's own size.
        QVERIFY(camera.acceptFrame(frame));
        QCOMPARE(camera.FPhotoFileName, db.home().file(QStringLiteral("Photo/Photo.bmp")));
        QVERIFY(QImage(camera.FPhotoFileName).size() == frame.size());
        // A person's photo: nobody but the operator reads it, whatever the umask.
        QCOMPARE(QFileInfo(camera.FPhotoFileName).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QVERIFY(child<QPushButton>(&camera, "btnOK")->isEnabled());
    }

    // With LOCKDESK_SCREENSHOT_DIR set: the windows in both languages.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("LOCKDESK_SCREENSHOT_DIR is not set");
        // Each pass builds a fresh database and sets both LockSystemInfo and Language to the id,
        // so the windows and the seeded names use that language. The id 1033 is paired with "ENU"
        // and 2052 with "CHS" in the file names.
        for (const auto &[id, abr] : {std::pair{1033, "ENU"}, std::pair{2052, "CHS"}}) {
            MasterDataTestDb db(QStringLiteral("sqlite"), {{QStringLiteral("NetworkLock"), QStringLiteral("1")}});
            LockSystemInfo.LSet = true;
            LockSystemInfo.LanguageID = id;
            Language().SetLanguageID(id);
            for (int room : {1101, 1102, 1103, 1205})
                addRoom(db, room);
            // Only the first department's id is kept, and all three seeded members are placed in
            // it.
            const int front =
                SaveDept(db.db(), id == 1033 ? QStringLiteral("Front desk") : QStringLiteral("前台"), true).id;
            SaveDept(db.db(), id == 1033 ? QStringLiteral("Housekeeping") : QStringLiteral("客房部"), true);
            SaveDept(db.db(), id == 1033 ? QStringLiteral("Security") : QStringLiteral("保安部"), true);
            QByteArray jpeg;
            QFile f(portrait(db.home()));
            QVERIFY(f.open(QIODevice::ReadOnly));
            jpeg = f.readAll();
            const char *names[] = {"Wen Li", "Zhang Min", "Chen Hao"};
            const char *duties[] = {"Porter", "Room attendant", "Night manager"};
            int first = 0;
            // Only the first member gets the portrait bytes, and only its id is kept for the
            // grants and the room chooser. The loop gives card numbers 00A1F0 to 00A1F2 and phones
            // 138 0000 1200 to 1202.
            for (int i = 0; i < 3; ++i) {
                TStafferRow r;
                r.staffername = QLatin1String(names[i]);
                r.duty = QLatin1String(duties[i]);
                r.deptid = front;
                r.phone = QStringLiteral("138 0000 %1").arg(1200 + i);
                r.cardnumber = QStringLiteral("00A1F%1").arg(i);
                r.InputDateTime = QDateTime(QDate(2023, 3 + i, 1), QTime(9, 0));
                const int sid = SaveStaffer(db.db(), r, i == 0 ? &jpeg : nullptr, true).id;
                if (i == 0)
                    first = sid;
            }
            const QDateTime from(QDate(2025, 1, 1), QTime(8, 0));
            // With fixed start times, the access tab shows the same dates on each run. The result
            // is not checked here.
            GrantStafferRooms(db.db(), first,
                              {{1101, from, from.addYears(1), false}, {1102, from, from.addYears(1), true}});
            Tfrm_staffer staff;
            staff.show();
            staff.grab().save(dir + QStringLiteral("/h20b-staff.%1.png").arg(QLatin1String(abr)));
            // Index 1 is the access tab, which exists only because NetworkLock is 1 in this
            // database.
            child<QTabWidget>(&staff, "PageControl1")->setCurrentIndex(1);
            staff.grab().save(dir + QStringLiteral("/h20b-access.%1.png").arg(QLatin1String(abr)));
            Tfrm_dept dept;
            dept.show();
            dept.grab().save(dir + QStringLiteral("/h20b-dept.%1.png").arg(QLatin1String(abr)));
            // The chooser for the first member lists only the rooms it does not hold, 1103 and
            // 1205.
            Tfrm_roomlist chooser(nullptr, first);
            chooser.show();
            chooser.grab().save(dir + QStringLiteral("/h20b-roomlist.%1.png").arg(QLatin1String(abr)));
            Tfrm_camera camera;
            camera.show();
            camera.grab().save(dir + QStringLiteral("/h20b-camera.%1.png").arg(QLatin1String(abr)));
        }
    }
};

QTEST_MAIN(TestStaffForms)
#include "tst_staffforms.moc"
