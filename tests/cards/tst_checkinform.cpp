/*
 * Drives the check-in, room-list and check-out windows through their widgets and buttons on
 * SQLite, with the clock pinned, the simulated encoder and a scripted prompt that answers dialogs
 * in queued order. The first test makes two cards for one stay, picks the occupied room from the
 * list, checks one card out without a window and the other through the leave window, whose receipt
 * is printed to PDF and read back as text. The other tests check that a room typed into the window
 * is held to the operator's group, and that the camera action appears only once a camera runner is
 * set. LockSystemInfo is global, so each test restores what it changes.
 */
#include "CardTestDb.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/ui/GuestLeave_Unit.h"
#include "cards/ui/GuestQuickIn_Unit.h"
#include "cards/ui/RoomList_Unit.h"
#include "core/Clock.h"
#include "core/Prompt.h"
#include "reports/ui/CheckOutReceipt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

// The check-in and check-out windows driven as an operator would, on SQLite
// with the simulated encoder; the receipt is printed to PDF and read back.
// With LOCKDESK_SCREENSHOT_DIR set, the three windows are saved there.
class TestCheckInForm : public QObject
{
    Q_OBJECT

private:
    // Parses ISO-8601 text such as 2024-05-01T13:55:00; text it cannot parse gives an invalid
    // QDateTime.
    static QDateTime at(const QString &text) { return QDateTime::fromString(text, Qt::ISODate); }

    static void screenshot(QWidget *w, const QString &name)
    {
        // Without the variable nothing is shown or saved, so ordinary runs stay windowless.
        const QString dir = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        w->show();
        // Processing events lets the shown widget lay out and paint before grab() copies it.
        QCoreApplication::processEvents();
        QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    static QString pdfText(const QString &pdf)
    {
        QProcess p;
        // -layout keeps the column order of the receipt, and - sends the text to standard output.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // A missing tool or a run longer than 30 seconds yields a placeholder, so every expected
        // string fails and the message shows why.
        if (!p.waitForStarted() || !p.waitForFinished(30000))
            return QStringLiteral("<pdftotext is not installed>");
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private slots:
    void checkInAndOutThroughTheWindows()
    {
        // Every "now" in the code under test reads 13:55 on 1 May 2024; the receipt later shows
        // this time.
        Clock::ScopedNow now([] { return at(QStringLiteral("2024-05-01T13:55:00")); });
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        db.addRoom(101, 1, 1, 2);
        LockSystemInfo.LSet = true;
        LockSystemInfo.LanguageID = 1033;
        LockSystemInfo.HotelName = QStringLiteral("Harbour View Hotel");
        LockSystemInfo.DayCount = 2;
        LockSystemInfo.LeaveTime = QTime(12, 0);
        auto prompt = std::make_shared<ScriptedPrompt>();
        // Answers are consumed in the order they are queued, so each setNextAnswer must match the
        // order in which dialogs appear.
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B1A"));

        {
            TGuestQuickIn_Form form(nullptr, {101});
            QCOMPARE(form.se_Room[0]->value(), 101);
            QCOMPARE(form.SpinEdit4->value(), 2);
            QCOMPARE(form.ED_GQI_Dtp->date(), QDate(2024, 5, 3));
            // Days and leave date are linked both ways: 3 days moves the date to 4 May, and
            // setting 3 May brings the count back to 2.
            form.SpinEdit4->setValue(3);
            QCOMPARE(form.ED_GQI_Dtp->date(), QDate(2024, 5, 4));
            form.ED_GQI_Dtp->setDate(QDate(2024, 5, 3));
            QCOMPARE(form.SpinEdit4->value(), 2);
            form.E_H_GQI->setEditText(QStringLiteral("Ann Lee"));
            form.GuestCode_Edit->setText(QStringLiteral("P1234567"));
            screenshot(&form, QStringLiteral("GuestQuickIn_Form.ENU"));

            QTest::mouseClick(form.Confirm_Bt, Qt::LeftButton);
            // Confirm stores the stay and the card at once; the record must carry the typed holder
            // and the computed end time.
            QCOMPARE(form.lastResult().Status, int(KW_Done));
            QCOMPARE(db.value("select holder from makecardrecord where rom = '4D3C2B1A' and cardstatus = 0").toString(),
                     QStringLiteral("Ann Lee"));
            QCOMPARE(db.value("select endtime from makecardrecord where rom = '4D3C2B1A'").toDateTime(),
                     at(QStringLiteral("2024-05-03T12:00:00")));
            // Further cards for the same stay: the guest box lists who stays.
            QVERIFY(form.furtherCardMode());
            QVERIFY(!form.E_H_GQI->isEditable());
            QCOMPARE(form.E_H_GQI->itemText(0), QStringLiteral("Ann Lee"));
            QCOMPARE(form.E_H_GQI->itemText(form.E_H_GQI->count() - 1), QStringLiteral("Add new"));
            QVERIFY(!form.se_Room[0]->isEnabled());

            // "Add new": a second guest of the same stay gets a card of their own.
            form.E_H_GQI->setCurrentIndex(form.E_H_GQI->count() - 1);
            // setCurrentIndex does not emit activated, which Qt sends only for user choices, so
            // the signal is emitted by hand to run the form's handler.
            emit form.E_H_GQI->activated(form.E_H_GQI->count() - 1);
            QVERIFY(form.E_H_GQI->isEditable());
            QVERIFY(form.GuestCode_Edit->text().isEmpty());
            form.E_H_GQI->setEditText(QStringLiteral("Mia"));
            enc.newCardOnEncoder(QStringLiteral("g2"), QStringLiteral("11223344"));
            QTest::mouseClick(form.Confirm_Bt, Qt::LeftButton);
            QCOMPARE(form.lastResult().Status, int(KW_Done));
            QCOMPARE(db.value("select count(*) from makecardrecord where room = 101 and cardstatus = 0").toInt(), 2);
            // The second guest adds a card record but no new stay record: two in-force cards, one
            // guestinrecord row.
            QCOMPARE(db.value("select count(*) from guestinrecord where room = 101").toInt(), 1);
            QCOMPARE(form.E_H_GQI->currentText(), QStringLiteral("Mia"));
        }

        {
            // The room list in pick mode: vacant rooms by default, occupied on request.
            db.addRoom(102, 1, 1, 2);
            // The second argument opens pick mode; room 101 is now occupied, so the default
            // listing holds only the new room 102.
            TRoomList_Form list(nullptr, true);
            QCOMPARE(list.Room_Grid->rowCount(), 1);
            QCOMPARE(list.Room_Grid->item(0, 0)->text(), QStringLiteral("R102"));
            list.RoomStatus_RadioGroup->setCurrentIndex(2);
            list.Query_BtClick();
            QCOMPARE(list.Room_Grid->rowCount(), 1);
            // After querying with the third status option, the grid shows room 101 with its holder
            // in column 7.
            QCOMPARE(list.Room_Grid->item(0, 7)->text(), QStringLiteral("Ann Lee"));
            list.Room_Grid->selectRow(0);
            QCOMPARE(list.pickedRooms(), QList<int>{101});
        }
        enc.place(QStringLiteral("g2"));
        prompt->setNextAnswer(Prompt::Ok);
        // These three answers are used by CheckOutWithCard, which checks out the second card
        // without opening a window.
        prompt->setNextAnswer(Prompt::Ok);
        prompt->setNextAnswer(Prompt::No);
        QVERIFY(CheckOutWithCard({}).CheckedOut);
        // The first card goes back on the encoder because the leave form reads the card number
        // when it opens.
        enc.place(QStringLiteral("g1"));

        {
            // With MustHaveCardOut set, the no-card confirm button is disabled; the flag is reset
            // so the form below opens with it cleared.
            LockSystemInfo.MustHaveCardOut = true;
            TGuestLeave_Form refused(nullptr);
            QVERIFY(!refused.NoCardConfirm_Bt->isEnabled());
            LockSystemInfo.MustHaveCardOut = false;
        }

        TGuestLeave_Form leave(nullptr);
        QCOMPARE(leave.FCardNumer, QStringLiteral("4D3C2B1A"));
        // Only one stay row exists, because the second card belonged to the same stay.
        QCOMPARE(leave.GuestInRecord_DBGrid->rowCount(), 1);
        QCOMPARE(leave.GuestInRecord_DBGrid->currentRow(), 0);
        screenshot(&leave, QStringLiteral("GuestLeave_Form.ENU"));
        const QString pdf = db.home().file(QStringLiteral("receipt.pdf"));
        // The injected printer writes the receipt to the PDF file and, when screenshots are
        // wanted, also renders it in a preview dialog for saving.
        leave.setReceiptPrinter([&](const TLeaveRoom &receipt) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            QVERIFY(PrintCheckOutReceipt(printer, LockSystemInfo.HotelName, receipt));
            QPrintPreviewDialog preview(&printer);
            connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                    [&](QPrinter *p) { PrintCheckOutReceipt(*p, LockSystemInfo.HotelName, receipt); });
            preview.resize(700, 820);
            screenshot(&preview, QStringLiteral("CheckOutReceipt.ENU"));
        });
        prompt->setNextAnswer(Prompt::Ok);   // 139
        prompt->setNextAnswer(Prompt::Ok);   // erase status
        prompt->setNextAnswer(Prompt::Yes);  // 129: print the receipt
        // Confirming consumes the three answers queued above, in that order.
        QTest::mouseClick(leave.CardConfirm_Bt, Qt::LeftButton);
        QVERIFY(leave.checkedOut());
        QCOMPARE(leave.GuestInRecord_DBGrid->rowCount(), 0);
        // Once the last card is checked out, the room goes back to roomstate 0 and the stay
        // disappears from the grid.
        QCOMPARE(db.value("select roomstate from roominfo where room = 101").toInt(), 0);

        // SYSTEM appears on the receipt as the operator, since this test never changes MakeUser.
        const QString text = pdfText(pdf);
        for (const QString &expected :
             {QStringLiteral("Harbour View Hotel"), QStringLiteral("Check-out receipt"), QStringLiteral("Ann Lee"),
              QStringLiteral("101"), QStringLiteral("2024-05-01 13:55:00"), QStringLiteral("SYSTEM"),
              QStringLiteral("Holder"), QStringLiteral("Operator")})
            QVERIFY2(text.contains(expected), qPrintable(expected + " missing from:\n" + text));
    }

    // The window opened for a room the operator may use; a room typed in
    // afterwards is held to the same rule when the card is made (message 114).
    void roomTypedInOutsideTheOperatorsRooms()
    {
        Clock::ScopedNow now([] { return at(QStringLiteral("2024-05-01T13:55:00")); });
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        db.addRoom(102);
        const int group = 7;
        // Group 7 may use only room 101, which makes 102 forbidden to the clerk below.
        db.exec(QStringLiteral("insert into OperatorRoomLimit (GroupID, room) values (?, ?)"), {group, 101});
        LockSystemInfo.MakeUser = QStringLiteral("clerk");
        LockSystemInfo.GroupID = group;
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B1A"));

        QList<int> opened;
        // A zero-delay timer runs once exec() has started its event loop, which is when the modal
        // form becomes reachable.
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<TGuestQuickIn_Form *>(QApplication::activeModalWidget());
            QVERIFY(form);
            // Closed however the checks below end, so that exec() returns.
            const auto close = qScopeGuard([form] { form->reject(); });
            form->se_Room[0]->setValue(102);
            form->E_H_GQI->setEditText(QStringLiteral("Ann Lee"));
            QTest::mouseClick(form->Confirm_Bt, Qt::LeftButton);
            // Typing room 102 after opening fails on confirm with only message 114 shown, and no
            // card record is written.
            QCOMPARE(form->lastResult().Status, CheckInStop::InvalidInput);
            QVERIFY2(prompt->shownTexts() == QStringList{Language().GetValue(114)}, shownLog(*prompt));
            QCOMPARE(db.value("select count(*) from makecardrecord").toInt(), 0);

            form->se_Room[0]->setValue(101);
            QTest::mouseClick(form->Confirm_Bt, Qt::LeftButton);
            QCOMPARE(form->lastResult().Status, int(KW_Done));
        });
        // Execute blocks until the dialog closes; the form is closed by the scope guard inside the
        // timer.
        opened = TGuestQuickIn_Form::Execute({101}, nullptr);
        QCOMPARE(opened, QList<int>{101});
        QCOMPARE(db.value("select room from makecardrecord where cardstatus = 0").toInt(), 101);
        // The operator and group are restored by hand because LockSystemInfo outlives this test.
        LockSystemInfo.MakeUser = QStringLiteral("SYSTEM");
        LockSystemInfo.GroupID = 0;
    }

    // "照相机" puts the photo the camera window left in its file as the
    // guest's picture; without a camera window the item is not offered.
    void guestPhotoFromTheCamera()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        db.addRoom(101);
        {
            TGuestQuickIn_Form form(nullptr, {101});
            // With no camera runner set, the camera action stays hidden.
            QVERIFY(!form.atnCamera->isVisible());
        }
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::darkYellow);
        // The photo is saved inside the test home, where the runner below reports it.
        const QString file = db.home().file(QStringLiteral("Photo/Photo.bmp"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        QVERIFY(photo.save(file));
        int asked = 0;
        // The runner is static, so every form created later sees it; it counts its calls and
        // returns the saved file's path.
        TGuestQuickIn_Form::SetCameraRunner([&](QWidget *) {
            ++asked;
            return file;
        });
        // Clearing the runner on scope exit keeps it from reaching later tests.
        const auto unset = qScopeGuard([] { TGuestQuickIn_Form::SetCameraRunner({}); });
        TGuestQuickIn_Form form(nullptr, {101});
        QVERIFY(form.atnCamera->isVisible() && form.atnCamera->isEnabled());
        QVERIFY(!form.atnCamera->text().isEmpty());
        QVERIFY(form.imgPicture->pixmap().isNull());
        form.atnCamera->trigger();
        QCOMPARE(asked, 1);
        // Triggering the action calls the runner exactly once and loads the returned file into the
        // picture label.
        QVERIFY(!form.imgPicture->pixmap().isNull());
    }
};

// QTEST_MAIN creates a QApplication, which the windows under test need.
QTEST_MAIN(TestCheckInForm)
#include "tst_checkinform.moc"
