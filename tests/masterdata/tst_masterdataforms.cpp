/*
 * Drives the room type, building and room dialogs offscreen by finding their children by object
 * name, with a ScriptedPrompt that records every message shown and returns scripted answers. Each
 * test first builds a fresh MasterDataTestDb and installs the prompt with ScopedPrompt, and only
 * then constructs the form, whose grid is already filled once construction returns. Checks cover
 * the recorded prompt texts, the form state, the grid rows and the rows actually stored in the
 * database. The in-use delete test also opens the program's data module and runs once for each
 * engine and dialog pair built by its _data function.
 */
#include "MasterDataTestDb.h"
#include "support/FormDriving.h"
#include "support/PromptLog.h"

#include "core/Prompt.h"
#include "database/dm_unit.h"
#include "masterdata/Rooms.h"
#include "masterdata/ui/BuildingInfo_Unit.h"
#include "masterdata/ui/RoomInfo_Unit.h"
#include "masterdata/ui/RoomType_Unit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using formdriving::child;
using formdriving::click;
using formdriving::type;

// The dialogs driven through their object names, offscreen, with the
// prompt's answers scripted.
class TestMasterDataForms : public QObject
{
    Q_OBJECT

private:
private slots:
    void roomTypeDialog()
    {
        MasterDataTestDb t(QStringLiteral("sqlite"));
        QVERIFY(t.ok());
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        TRoomType_Form form;
        auto *grid = child<QTableWidget>(&form, "DBGrid1");
        const int before = grid->rowCount();
        // The seeded roomtype table holds four rows; later counts are measured against this.
        QCOMPARE(before, 4);
        // In Browse the add button shows Language text 1, and once Add is clicked it switches to
        // text 2, the post label.
        QCOMPARE(child<QPushButton>(&form, "AddandPost_Bt")->text(), Language().GetValue(1));
        QVERIFY(!child<QPushButton>(&form, "EditandCancel_Bt")->isEnabled());

        click(&form, "AddandPost_Bt");
        QCOMPARE(child<QPushButton>(&form, "AddandPost_Bt")->text(), Language().GetValue(2));
        type(&form, "Title_Edit", QStringLiteral("Loft"));
        click(&form, "AddandPost_Bt");
        // With no logogram only message 12 appears, the form stays in Insert and the table row
        // count is unchanged.
        QVERIFY2(prompt->shownTexts() == QStringList{Language().GetValue(12)}, shownLog(*prompt));
        QCOMPARE(form.state(), TMasterDataForm::Insert);  // still editing
        QCOMPARE(t.count(QStringLiteral("roomtype")), before);

        type(&form, "Logogram_Edit", QStringLiteral("LFT"));
        click(&form, "AddandPost_Bt");
        QCOMPARE(form.state(), TMasterDataForm::Browse);
        QCOMPARE(grid->rowCount(), before + 1);
        // After a post the current row is the new one, and column 1 holds the logogram.
        QCOMPARE(grid->item(grid->currentRow(), 1)->text(), QStringLiteral("LFT"));
        QCOMPARE(t.scalar(QStringLiteral("select title from roomtype where logogram='LFT'")).toString(),
                 QStringLiteral("Loft"));

        // Typing into the current row starts an edit; cancel puts the stored texts back.
        type(&form, "Title_Edit", QStringLiteral("Attic"));
        // Editing a field of the current row while browsing moves the form to Edit, where
        // EditandCancel acts as cancel.
        QCOMPARE(form.state(), TMasterDataForm::Edit);
        click(&form, "EditandCancel_Bt");
        QCOMPARE(child<QLineEdit>(&form, "Title_Edit")->text(), QStringLiteral("Loft"));

        // Delete asks first; Cancel keeps the row.
        prompt->clear();
        // The confirmation before deleting is answered from the script, here Cancel.
        prompt->setNextAnswer(Prompt::Cancel);
        click(&form, "Delete_Bt");
        QVERIFY2(prompt->shown().size() == 1, shownLog(*prompt));
        // Exactly one prompt appears, and its caption is the fixed string checked here.
        QCOMPARE(prompt->shown()[0].caption, QStringLiteral("MBWT"));
        QCOMPARE(grid->rowCount(), before + 1);
        prompt->setNextAnswer(Prompt::Ok);
        // Answering Ok removes the row, bringing the count back to four.
        click(&form, "Delete_Bt");
        QCOMPARE(grid->rowCount(), before);
    }

    // Deleting a building or room type that rooms still use: the operator
    // reads the designed message, not the engine's foreign-key text, and
    // the row stays.
    void deleteInUseShowsTheDesignedMessage_data()
    {
        // Each engine gives two rows, one per dialog, named like "sqlite building".
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("dialog");
        for (const QString &e : MasterDataTestDb::engines())
            for (const char *d : {"building", "roomtype"})
                QTest::addRow("%s %s", qPrintable(e), d) << e << QString::fromLatin1(d);
    }

    void deleteInUseShowsTheDesignedMessage()
    {
        QFETCH(QString, engine);
        QFETCH(QString, dialog);
        // skipEngine decides whether this engine can run here.
        if (MasterDataTestDb::skipEngine(engine))
            QSKIP("LOCKDESK_TEST_PG is not set");
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        // The dialogs speak to the program's data module, as in the program.
        QVERIFY(dm().ConnectDatabase());
        // The guard closes the data module even when a later QVERIFY returns early.
        auto closeDm = qScopeGuard([] { dm().CloseDatabase(); });
        // One room in every building and of every room type.
        QVector<TBuildingRow> buildings;
        QVector<TRoomTypeRow> types;
        QString error;
        QVERIFY2(ReadBuildings(t.db(), &buildings, &error) && ReadRoomTypes(t.db(), t.dialect(), &types, &error),
                 qPrintable(error));
        // Rooms are numbered from 9001 upward; for example three buildings and four room types
        // give rooms 9001 to 9012, so every row either dialog shows is in use.
        int room = 9000;
        for (const TBuildingRow &b : buildings)
            for (const TRoomTypeRow &type : types) {
                TRoomRow r;
                r.Room = ++room;
                r.Building = b.building_id;
                r.RoomType = type.ID;
                QVERIFY(SaveRoom(t.db(), t.dialect(), r, TRoomSettings(), true).ok());
            }

        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        std::unique_ptr<TMasterDataForm> form;
        if (dialog == QLatin1String("building"))
            form = std::make_unique<TBuildingInfo_Form>();
        else
            form = std::make_unique<TRoomType_Form>();
        const QString table = dialog == QLatin1String("building") ? QStringLiteral("building") : dialog;
        auto *grid = child<QTableWidget>(form.get(), "DBGrid1");
        const int rows = grid->rowCount();
        QVERIFY2(rows > 0, shownLog(*prompt));
        // Row 0 is selected so that Delete targets a building or type that rooms use.
        grid->setCurrentCell(0, 0);
        prompt->setNextAnswer(Prompt::Ok);
        click(form.get(), "Delete_Bt");
        // Two prompts are expected: the confirmation, answered Ok, then the in-use message 153
        // with caption text 0 instead of the engine's error.
        QVERIFY2(prompt->shown().size() == 2, shownLog(*prompt));
        QCOMPARE(prompt->shown()[1].text, Language().GetValue(153));
        QCOMPARE(prompt->shown()[1].caption, Language().GetValue(0));
        QCOMPARE(grid->rowCount(), rows);
        // Neither the grid nor the table loses a row.
        QCOMPARE(t.count(table), rows);
    }

    void buildingDialogRefusesExistingNumber()
    {
        MasterDataTestDb t(QStringLiteral("sqlite"));
        QVERIFY(t.ok());
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        TBuildingInfo_Form form;
        click(&form, "AddandPost_Bt");
        // Building number 2 already exists in the seed.
        type(&form, "BuildingID_Edit", QStringLiteral("2"));
        type(&form, "BuildingName_Edit", QStringLiteral("Annex"));
        click(&form, "AddandPost_Bt");
        // Only message 147 is shown for the duplicate number.
        QVERIFY2(prompt->shownTexts() == QStringList{Language().GetValue(147)}, shownLog(*prompt));
        // Unlike the room type's missing logogram, this refusal leaves Insert, and the grid keeps
        // its three rows.
        QCOMPARE(form.state(), TMasterDataForm::Browse);
        QCOMPARE(child<QTableWidget>(&form, "DBGrid1")->rowCount(), 3);
    }

    void roomDialog()
    {
        // NetworkLock 1 shows the IP column and the upload button; a DoorDelayTime of 0 makes the
        // first post below fail until a delay is typed.
        MasterDataTestDb t(QStringLiteral("sqlite"), {{QStringLiteral("NetworkLock"), QStringLiteral("1")},
                                                      {QStringLiteral("DoorDelayTime"), QStringLiteral("0")},
                                                      {QStringLiteral("HostilityBrushCard"), QStringLiteral("10")}});
        QVERIFY(t.ok());
        // The settings passed above reach the global LockSystemInfo when the test database is
        // built.
        QCOMPARE(LockSystemInfo.NetWorkLock, 1);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        TroomInfo_Form form;
        auto *grid = child<QTableWidget>(&form, "DBGrid1");
        QVERIFY(!grid->isColumnHidden(7));                             // IP address column
        QVERIFY(!child<QPushButton>(&form, "Upload_Bt")->isHidden());  // shown with networked locks

        // Automatic numbering needs a room to start from.
        click(&form, "AutoAdd_Bt");
        // On an empty roominfo table AutoAdd shows this literal text, not a Language entry.
        QVERIFY2(prompt->shownTexts() == QStringList{QStringLiteral("Dataset is empty!")}, shownLog(*prompt));

        click(&form, "AddandPost_Bt");
        type(&form, "Room_Edit", QStringLiteral("1208"));
        auto *lockType = child<QComboBox>(&form, "LockType_Cb");
        lockType->setCurrentIndex(lockType->findData(1));
        // setCurrentIndex does not emit activated, so the signal is raised by hand; handling it
        // switches to TabSheet2.
        emit lockType->activated(lockType->currentIndex());
        QCOMPARE(child<QTabWidget>(&form, "PageControl1")->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
        type(&form, "Ip_Edit", QStringLiteral("192.168.1.254"));
        type(&form, "Mac_Edit", QStringLiteral("0A0B0C0F"));
        prompt->clear();
        click(&form, "AddandPost_Bt");  // the configured door delay of 0 is refused
        // Message 15 refuses the zero door delay.
        QVERIFY2(prompt->shownTexts() == QStringList{Language().GetValue(15)}, shownLog(*prompt));
        type(&form, "DoorDelay_Edit", QStringLiteral("25"));
        click(&form, "AddandPost_Bt");
        QCOMPARE(form.state(), TMasterDataForm::Browse);
        QCOMPARE(t.scalar(QStringLiteral("select room_str from roominfo where Room=1208")).toString(),
                 QStringLiteral("1208"));

        click(&form, "AutoAdd_Bt");
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(child<QLineEdit>(&form, "Room_Edit")->text(), QStringLiteral("1209"));
        QCOMPARE(child<QLineEdit>(&form, "Ip_Edit")->text(), QStringLiteral("192.168.2.1"));
        QCOMPARE(child<QLineEdit>(&form, "Mac_Edit")->text(), QStringLiteral("0A0B0C10"));

        // Two locks on one MAC keep the dialog open.
        type(&form, "Mac_Edit", QStringLiteral("0A0B0C0F"));
        // The new room is posted with the first room's MAC; messages from this post are cleared,
        // and only what closing shows is checked.
        click(&form, "AddandPost_Bt");
        prompt->clear();
        // Shown so that visibility after reject can be checked.
        form.show();
        form.reject();
        // While two rooms share a MAC, reject shows message 27 and keeps the dialog open.
        QVERIFY2(prompt->shownTexts() == QStringList{Language().GetValue(27)}, shownLog(*prompt));
        QVERIFY(form.isVisible());
        // With the duplicate deleted, one room remains.
        click(&form, "Delete_Bt");  // rooms go without a question
        QCOMPARE(grid->rowCount(), 1);
        prompt->clear();
        form.reject();
        // Now reject shows nothing and closes the dialog.
        QVERIFY2(prompt->shownTexts().isEmpty(), shownLog(*prompt));
        QVERIFY(!form.isVisible());
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class lives in this
// .cpp file.
QTEST_MAIN(TestMasterDataForms)
#include "tst_masterdataforms.moc"
