/*
 * Drives the stay-extension, card-copy and card-modification windows through one scenario, on an
 * SQLite test database with the simulated encoder and a pinned clock, so that proposed dates and
 * end times come out the same on every run. A guest card written at check-in becomes the stay that
 * the extension window reads and the copy window lists. A building card written straight through
 * the encoder and then recorded is what the modification window loads. Each card is placed on the
 * encoder before the window that uses it is built.
 */
#include "CardTestDb.h"
#include "CheckInStay.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/CardRecords.h"
#include "cards/ui/CopyCard_Unit.h"
#include "cards/ui/GuestChangeValidDate_Unit.h"
#include "cards/ui/ModifyCard_Unit.h"
#include "core/Clock.h"
#include "core/Prompt.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QtTest>

using CheckInStay::at;
using CheckInStay::cardOnEncoder;

// The extension, copy and modification windows driven as an operator would,
// on SQLite with the simulated encoder. With LOCKDESK_SCREENSHOT_DIR set, the
// windows are saved there.
class TestCardChangeForms : public QObject
{
    Q_OBJECT

    static void screenshot(QWidget *w, const QString &name)
    {
        // An unset or empty variable turns screenshots off, so ordinary runs never show the
        // windows.
        const QString dir = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        // Showing the window and processing events first lets its layout settle before the grab,
        // so the saved image matches what an operator sees.
        w->show();
        QCoreApplication::processEvents();
        QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // Replaces the program clock for one test function; it is reset in cleanup so the fixed time
    // does not leak into later functions.
    std::unique_ptr<Clock::ScopedNow> m_now;

private slots:
    void init()
    {
        // Every function sees the same instant, 13:55 on 1 May 2024, so proposals made from now
        // are predictable.
        m_now = std::make_unique<Clock::ScopedNow>([] { return at(QStringLiteral("2024-05-01T13:55:00")); });
    }
    void cleanup()
    {
        m_now.reset();
        // TimeTolerance is global state that the test raises to 30, so it is put back to 0 after
        // each function.
        LockSystemInfo.TimeTolerance = 0;
    }

    // Check in, extend by the proposal, copy the card, then modify a
    // building card.
    void extendCopyModify()
    {
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        // Named buildings let the modification window show North for building 1 and accept South
        // for building 3 further down.
        db.exec("update building set building_name = 'North' where building_id = 1");
        db.exec("update building set building_name = 'South' where building_id = 3");
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // With a 30-minute tolerance the written end lies 30 minutes past the chosen leave time:
        // leaving at 12:00 on the 4th gives 12:30, as the label and the card are checked to show.
        LockSystemInfo.TimeTolerance = 30;
        enc.newCardOnEncoder(QStringLiteral("g"), QStringLiteral("4D3C2B1A"));
        QCOMPARE(MakeCheckInCard(CheckInStay::stay({101})).Status, int(KW_Done));

        {
            // Built with the guest card lying on the encoder, the form fills the number, room and
            // guest name from that card's stay.
            TGuestChangeValidDate_Form form;
            QCOMPARE(form.edtCardNumber->text(), QStringLiteral("4D3C2B1A"));
            QCOMPARE(form.edtRoom->text(), QStringLiteral("101"));
            QCOMPARE(form.edtGuestName->text(), QStringLiteral("Ann Lee"));
            QVERIFY(form.btnMakeCard->isEnabled());
            // The card ends 12:30 on the 3rd; the proposal is 12:00 on the 4th.
            QCOMPARE(form.dtpLeaveDate->date(), QDate(2024, 5, 4));
            QCOMPARE(form.dtpLeaveTime->time(), QTime(12, 0));
            QCOMPARE(form.lblNewEnd->text(), QStringLiteral("2024-05-04 12:30"));
            screenshot(&form, QStringLiteral("stay-extension"));
            form.btnMakeCard->click();
            QVERIFY2(form.lastStatus() == KW_Done, shownLog(*prompt));
            // The card carries the new end at once; QTRY lets the check-out field refresh after
            // the click returns.
            QCOMPARE(FromEncoderDateTime(cardOnEncoder().EndTime), at(QStringLiteral("2024-05-04T12:30:00")));
            QTRY_COMPARE(form.edtCheckOut->text(), QStringLiteral("2024-05-04 12:30"));
        }

        enc.newCardOnEncoder(QStringLiteral("c"), QStringLiteral("11223344"));
        {
            TCopyCard_Form form;
            // Without a filter the list holds the one open stay, and column 5 shows its card's
            // serial.
            QCOMPARE(form.GuestInRecord_DBGrid->rowCount(), 1);
            QCOMPARE(form.GuestInRecord_DBGrid->item(0, 5)->text(), QStringLiteral("4D3C2B1A"));
            // Filtering on a room with no stay empties the list and disables making a card; room
            // 101 then brings the stay back for the copy.
            form.Room_Edit->setText(QStringLiteral("102"));
            form.Query_Bt->click();
            QCOMPARE(form.GuestInRecord_DBGrid->rowCount(), 0);
            QVERIFY(!form.MakeCard_Bt->isEnabled());
            form.Room_Edit->setText(QStringLiteral("101"));
            form.Query_Bt->click();
            screenshot(&form, QStringLiteral("card-copy"));
            form.MakeCard_Bt->click();
            QCOMPARE(RomText(cardOnEncoder()), QStringLiteral("11223344"));
            QCOMPARE(cardOnEncoder().Room[0], int16_t(101));
            // Two records in force for room 101: the original guest card and its copy.
            QCOMPARE(db.value("select count(*) from makecardrecord where cardstatus = 0 and room = 101").toInt(), 2);
        }

        enc.newCardOnEncoder(QStringLiteral("b"), QStringLiteral("5A5A0001"));
        TLock_Make m = ValidImage();
        m.FlagBit[0] = CardType::Building;
        m.TimeWindow = {0, 0, 23, 59};
        // On a building card the Floor slots hold building numbers; only slot 0 is set, so the
        // window's first box shows North.
        m.Floor = {1, 0, 0, 0};
        // The encoder call gets a copy, so m keeps the original end time for the check at the end.
        TLock_Make w = m;
        QCOMPARE(Encoder::MakeBuildingCard(w), int16_t(KW_Done));
        RecordIssuedCard(cardOnEncoder(), QStringLiteral("Housekeeping"), QStringLiteral("1"), 0);
        {
            Tfrm_ModifyCard form;
            QVERIFY(form.plBuilding->isVisibleTo(&form));
            QVERIFY(!form.plFloor->isVisibleTo(&form));
            QVERIFY(!form.plArea->isVisibleTo(&form));
            QCOMPARE(form.cbBuilding[0]->currentText(), QStringLiteral("North"));
            // South in the third box puts building 3 into Floor[2], and the record's explain
            // becomes 1,3.
            form.cbBuilding[2]->setCurrentText(QStringLiteral("South"));
            form.dtpEndTimeTable->setTime(QTime(18, 0));
            screenshot(&form, QStringLiteral("card-modification"));
            form.btnMakeCard->click();
            const TLock_Make card = cardOnEncoder();
            QCOMPARE(card.Floor[0], int16_t(1));
            QCOMPARE(card.Floor[2], int16_t(3));
            QCOMPARE(
                db.value("select explain from makecardrecord where rom = '5A5A0001' and cardstatus = 0").toString(),
                QStringLiteral("1,3"));
            // Only the time-window end was edited, so the card's validity end must still equal the
            // original image's.
            QCOMPARE(FromEncoderDateTime(card.EndTime), FromEncoderDateTime(m.EndTime));
        }
    }
};

QTEST_MAIN(TestCardChangeForms)
#include "tst_cardchangeforms.moc"
