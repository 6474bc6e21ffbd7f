/*
 * Drives the main window on a fresh SQLite hotel database per test: init builds the database,
 * connects the data module, installs a FileAskingPrompt through ScopedPrompt and logs on as
 * SYSTEM, and cleanup undoes this in reverse. openMainForm writes the network switches and hotel
 * name into the program's ini file, reloads the configuration, re-applies the current operator and
 * shows a TMainForm, so a test first chooses who is logged on and then opens the window.
 * WindowCatcher, FileAskingPrompt and UrlCatcher stand in for the user and the desktop, recording
 * the windows, file choosers and URLs the program asks for and closing or answering them. main
 * runs everything under TLockApplication, whose exception guard the last test checks.
 */
#include "ShellTestDb.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/DbMaintenance.h"
#include "database/dm_unit.h"
#include "functioncards/ui/MakeCard_Unit.h"
#include "masterdata/DemoHotel.h"
#include "roomboard/StatusListener.h"
#include "roomboard/ui/RoomBoard.h"
#include "shell/Logon.h"
#include "shell/ShellMessagePositions.h"
#include "shell/ui/AboutForm.h"
#include "shell/ui/LockApplication.h"
#include "shell/ui/Main.h"
#include "shell/ui/MainRoomBoard.h"
#include "shell/ui/Operator_Unit.h"
#include "shell/ui/syslogon_unit.h"
#include "shell/ui/unt_groups.h"
#include "support/PromptLog.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>
#include <stdexcept>

// Notes every window the program opens and closes it again, so that a
// modal window returns to the command that opened it.
class WindowCatcher : public QObject
{
public:
    // Filters the events of every object in the application; the destructor removes the filter, so
    // a catcher only sees what happens in its own block.
    explicit WindowCatcher(QWidget *main)
        : m_main(main)
    {
        qApp->installEventFilter(this);
    }
    ~WindowCatcher() override { qApp->removeEventFilter(this); }
    QStringList opened;

protected:
    // Reacts to the Show of a top-level window other than the main one, a menu or a tooltip:
    // records its object name and queues a reject or close. Queued, because the window is still
    // being shown; for a modal dialog it then runs inside the dialog's own exec loop and ends it.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        auto *w = qobject_cast<QWidget *>(o);
        if (e->type() != QEvent::Show || !w || !w->isWindow() || w == m_main || qobject_cast<QMenu *>(w) ||
            w->inherits("QTipLabel"))
            return false;
        opened << w->objectName();
        QMetaObject::invokeMethod(
            w,
            [w] {
                // A dialog is rejected, ending exec() as Cancel would; any other window is closed.
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->reject();
                else
                    w->close();
            },
            Qt::QueuedConnection);
        // false lets the Show go on to the window.
        return false;
    }

private:
    QWidget *m_main;
};

// A scripted prompt that also notes the captions of the file choosers it was asked for.
class FileAskingPrompt : public ScriptedPrompt
{
public:
    QStringList asked;
    // Records the caption, then answers as ScriptedPrompt does, e.g. with a name set through
    // setNextFileName; the two overrides below do the same.
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        asked << caption;
        return ScriptedPrompt::openFileName(caption, dir, filter);
    }
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        asked << caption;
        return ScriptedPrompt::saveFileName(caption, dir, filter);
    }
    QString existingDirectory(const QString &caption, const QString &dir) override
    {
        asked << caption;
        return ScriptedPrompt::existingDirectory(caption, dir);
    }
};

// Takes the URLs the program hands to the desktop instead of opening them.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by name through QDesktopServices::setUrlHandler, hence a slot taking a QUrl.
    void open(const QUrl &url) { urls << url; }
};

// The main window after a logon: its menus and texts, the permissions, the
// network-mode parts, the icons, re-logon and exit, and the exception guard.
class TestMainForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellTestDb> m_db;
    // Shared with the ScopedPrompt, so tests can script answers and read what was shown.
    std::shared_ptr<FileAskingPrompt> m_prompt;
    std::unique_ptr<ScopedPrompt> m_scope;

    // Checks the password on the data module's connection and applies the result; needs init's
    // ConnectDatabase first.
    void logOn(const QString &id, const QString &password)
    {
        const auto r = CheckLogon(dm().conn(), id, password);
        QVERIFY(r);
        ApplyLogon(*r);
    }

    // The ini is written before LoadConfiguration so these NetworkLock and NetworkSwitch values
    // are read; the operator fields are saved first and re-applied after loading, so the window
    // shows whoever the test logged on. Each call builds a new window.
    std::unique_ptr<TMainForm> openMainForm(int networkLock = 0, int networkSwitch = 0)
    {
        IniFile(ProgramPaths::iniFile(), true)
            .writeStrings(IniSection::SystemInfo, {{"NetworkLock", QString::number(networkLock)},
                                                   {"NetworkSwitch", QString::number(networkSwitch)},
                                                   {"HotelName", "Harbour View"}});
        const TLogonResult operatorFields{LockSystemInfo.MakeUser, LockSystemInfo.GroupID,
                                          LockSystemInfo.MustHaveCardOut};
        LoadConfiguration();
        ApplyLogon(operatorFields);
        auto form = std::make_unique<TMainForm>();
        form->InitializeItem();
        form->show();
        return form;
    }

private slots:
    // Each test starts with a new database, connection, prompt scope and SYSTEM logon;
    // SetLogonRunner({}) drops any runner a previous test left.
    void init()
    {
        m_db = std::make_unique<ShellTestDb>(ShellTestDb::SQLite);
        QVERIFY(m_db->ok());
        QVERIFY(dm().ConnectDatabase());
        m_prompt = std::make_shared<FileAskingPrompt>();
        m_scope = std::make_unique<ScopedPrompt>(m_prompt);
        logOn("SYSTEM", ShellTestDb::systemPassword());
        TMainForm::SetLogonRunner({});
    }
    // Reverse order: the prompt scope ends and the connection closes before the database object
    // goes.
    void cleanup()
    {
        TMainForm::SetLogonRunner({});
        m_scope.reset();
        dm().CloseDatabase();
        m_db.reset();
    }

    void menusAfterSystemLogon()
    {
        auto form = openMainForm();
        // Every top-level menu in order, titles from the language file.
        QStringList titles;
        for (QAction *a : form->menuBar()->actions())
            if (a->isVisible())
                titles << a->text();
        // Hidden menus do not count, so the task cards' menu is not among them.
        QCOMPARE(titles, (QStringList{"&System", "&Rooms", "S&ettings", "&Function cards", "&Cards", "&Help"}));
        QVERIFY(!form->menu("N15")->menuAction()->isVisible());  // task cards hidden as a whole
        QCOMPARE(form->action("A_SetSys")->text(), QString("System settings"));
        // Both object names lead to one action.
        QCOMPARE(form->action("SystemSetting_Menu"), form->action("A_SetSys"));
        QCOMPARE(form->action("A_SetSys")->property("tag").toInt(), 1101);
        for (const char *hidden : {"MenuItem54", "OldDataClear_Menu", "CopyGuestCard_Menu", "menuRenewExpiry"})
            QVERIFY2(!form->action(hidden)->isVisible(), hidden);
        // Present but disabled after a SYSTEM logon with no networked devices, as openMainForm's
        // defaults give.
        for (const char *none : {"A_TidyUp", "A_RealTime", "A_BrushCardLog", "A_HELP", "A_LongOpenDoors"})
            QVERIFY2(form->action(none) && !form->action(none)->isEnabled(), none);
        // The six speed buttons, tags 2001..2006, bound to their actions.
        const QList<QPair<const char *, const char *>> tools = {{"GuestContinueIn_SpeedButton", "AQ_GuestContinueIn"},
                                                                {"GuestQuit_SpeedBt", "AQ_GuestLeave"},
                                                                {"CheckCard_SpeedBt", "A_CheckCard"},
                                                                {"SystemLogin_SpeedBt", "A_SysLogon"},
                                                                {"SpeedButton2", "A_ModifyCard"},
                                                                {"QuitSystem_SpeedBt", "A_SysExit"}};
        int tag = 2001;
        for (const auto &t : tools) {
            auto *b = form->findChild<QToolButton *>(t.first);
            QVERIFY2(b, t.first);
            QCOMPARE(b->property("tag").toInt(), tag++);
            QCOMPARE(b->defaultAction(), form->action(t.second));
        }
        // Panel 1 is the hotel name written by openMainForm, panel 3 the operator with a leading
        // space; there is no panel 6.
        QCOMPARE(form->statusPanel(1)->text(), QString("Harbour View"));
        QCOMPARE(form->statusPanel(3)->text(), QString(" SYSTEM"));
        QVERIFY(!form->statusPanel(6));
        QCOMPARE(form->windowTitle(), Language().ReadKey("MainForm", "Title"));
        // Ten icon slots even with no picture files, as iconsKeepTheirSlots details.
        QCOMPARE(form->TreeRoom_ImageList.size(), 10);
    }

    // Pictures of the main window for the documentation, in English and Chinese.
    void screenshots_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("file");
        QTest::newRow("English") << 1033 << "main.png";
        QTest::newRow("Chinese") << 2052 << "main-chs.png";
    }

    void screenshots()
    {
        QFETCH(int, language);
        QFETCH(QString, file);
        const QString dir = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        // Skipped unless a target folder is given, so normal runs write no pictures.
        if (dir.isEmpty())
            QSKIP("LOCKDESK_SCREENSHOT_DIR is not set");
        const QString pics = qEnvironmentVariable("LOCKDESK_APP_DIR") + "/pic/build";
        QDir().mkpath(m_db->home().file("pic/build"));
        // The built pictures are copied into the test home, so the shots show real icons.
        for (const QString &f : QDir(pics).entryList(QDir::Files))
            QFile::copy(pics + '/' + f, m_db->home().file("pic/build/" + f));
        // Written before openMainForm, whose LoadConfiguration reads it.
        IniFile(ProgramPaths::iniFile(), true).writeInteger("SystemInfo", "LanguageID", language);
        auto form = openMainForm();
        form->showNormal();
        // A fixed size, so both languages' pictures match.
        form->resize(1016, 726);
        QCoreApplication::processEvents();
        QVERIFY(form->grab().save(dir + '/' + file));
        // Back to English for the following tests.
        Language().SetLanguageID(1033);
    }

    void languageMenuRebuildsTheTexts()
    {
        auto form = openMainForm();
        QMenu *n10 = form->menu("N10");
        QStringList languages;
        int chs = 0;
        // Finds the Chinese entry by the name GetLanguageExt gives 2052 and keeps its data, the
        // value LanguageMenuClick takes.
        for (QAction *a : n10->actions()) {
            languages << a->text();
            if (a->text() == TxLanguage::GetLanguageExt(2052))
                chs = a->data().toInt();
        }
        QVERIFY2(chs > 0, qPrintable(languages.join(',')));
        // The board popup's items follow the language too.
        QCOMPARE(form->action("menuReadData")->text(), QString("Opening records"));
        QCOMPARE(form->action("mi_GuestLeave")->text(), QString("Check-out"));
        // The click rewrites menu and popup texts and stores 2052 both in the ini file and in
        // LockSystemInfo.
        form->LanguageMenuClick(chs);
        QCOMPARE(form->action("A_SetSys")->text(), QString("系统设置"));
        QCOMPARE(form->action("menuReadData")->text(), QString("开门记录"));
        QCOMPARE(form->action("mi_GuestLeave")->text(), QString("退房"));
        QCOMPARE(IniFile(ProgramPaths::iniFile()).readInteger("SystemInfo", "LanguageID"), 2052);
        QCOMPARE(LockSystemInfo.LanguageID, 2052);
        // Back to English, in the language object and in the system info.
        Language().SetLanguageID(1033);
        LockSystemInfo.LanguageID = 1033;
    }

    // Every text a receptionist sees on the main window, its menus, the
    // board's popup and the room tree, with the object it belongs to.
    static QList<QPair<QString, QString>> visibleTexts(TMainForm &form)
    {
        QList<QPair<QString, QString>> out;
        // Blank texts are skipped, so separators and icon-only buttons add nothing.
        auto add = [&out](const QObject *o, const QString &text) {
            if (!text.trimmed().isEmpty())
                out.append({o->objectName(), text});
        };
        // A std::function, so the lambda can call itself for submenus.
        std::function<void(QMenu *)> walkMenu = [&](QMenu *menu) {
            // The language menu names each language in its own script.
            if (menu->objectName() == QLatin1String("N10"))
                return;
            for (QAction *a : menu->actions()) {
                if (!a->isVisible() || a->isSeparator())
                    continue;
                add(a, a->text());
                if (a->menu())
                    walkMenu(a->menu());
            }
        };
        for (QAction *a : form.menuBar()->actions())
            if (a->isVisible() && a->menu()) {
                add(a, a->text());
                walkMenu(a->menu());
            }
        walkMenu(form.PopupMenu2());
        // Only widgets visible within the form count; hidden panels add nothing.
        for (QWidget *w : form.findChildren<QWidget *>()) {
            if (!w->isVisibleTo(&form))
                continue;
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                add(b, b->text());
            else if (auto *l = qobject_cast<QLabel *>(w); l && !qobject_cast<QStatusBar *>(l->parentWidget()))
                add(l, l->text());  // the status bar shows the hotel's and operator's names
        }
        // The tree's own nodes and the room states (rooms, types and
        // buildings under the others are the hotel's data).
        QTreeWidget *tree = form.TreeRoom();
        // Every top-level node counts, and of the children only those of the third node, the room
        // states.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            add(tree, tree->topLevelItem(i)->text(0));
            if (i == 2)
                for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
                    add(tree, tree->topLevelItem(i)->child(c)->text(0));
        }
        // A message box's buttons are Qt's own texts.
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
        // So Qt's own button texts face the same language check as the program's.
        for (QAbstractButton *b : box.buttons())
            add(&box, b->text());
        return out;
    }

    static bool hasHan(const QString &text)
    {
        // True at the first Han character found; a text without one, such as "101", gives false.
        for (const QChar c : text)
            if (c.script() == QChar::Script_Han)
                return true;
        return false;
    }

    // Switching to Chinese and back: after each switch every text is in the
    // chosen language, the tree's state names included, and the tree keeps
    // its order.
    void languageSwitchThereAndBack()
    {
        TRoomBoardPanel::SetListenerPort(0);
        auto form = openMainForm();
        InstallRoomBoard(*form);
        QTreeWidget *tree = form->TreeRoom();
        // Node kind and id of every node in tree order.
        auto order = [tree] {
            QList<QPair<int, int>> nodes;
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                nodes.append({(*it)->data(0, Qt::UserRole).toInt(), (*it)->data(0, Qt::UserRole + 1).toInt()});
            return nodes;
        };
        const auto treeOrder = order();
        int chs = 0, enu = 0;
        for (QAction *a : form->menu("N10")->actions()) {
            if (a->text() == TxLanguage::GetLanguageExt(2052))
                chs = a->data().toInt();
            if (a->text() == TxLanguage::GetLanguageExt(1033))
                enu = a->data().toInt();
        }
        QVERIFY(chs > 0 && enu > 0);
        // Puts English back however the test ends, also when a failing check returns early.
        auto closeBoard = qScopeGuard([] {
            Language().SetLanguageID(1033);
            LockSystemInfo.LanguageID = 1033;
        });

        // There and back twice, so the second switch to each language must rebuild as fully as the
        // first.
        for (const int step : {2052, 1033, 2052, 1033}) {
            form->LanguageMenuClick(step == 2052 ? chs : enu);
            QCOMPARE(Language().LanguageID(), step);
            const auto texts = visibleTexts(*form);
            QVERIFY(texts.size() > 50);
            QStringList wrong;
            for (const auto &[name, text] : texts) {
                const bool han = hasHan(text);
                // In Chinese a text may be free of letters ("1", "...") but no
                // English word is left; in English no Chinese character.
                bool english = false;
                for (const QChar c : text)
                    english = english || (c.script() == QChar::Script_Latin && c.isLetter());
                // English: any Han character is wrong. Chinese: a text with Latin letters and no
                // Han character is wrong, so "101" and "..." pass, a text of English words fails
                // and mixed text with Han passes.
                if (step == 1033 ? han : (!han && english))
                    wrong << name + ": " + text;
            }
            // Tagged items carry exactly the language file's text.
            for (QAction *a : form->findChildren<QAction *>()) {
                // E.g. an action tagged 1101 must read MainForm key "1101C"; tags below 1000 and
                // tags without such a key are not checked.
                const int tag = a->property("tag").toInt();
                const QString expected = Language().ReadKey("MainForm", QString::number(tag) + 'C');
                if (tag >= 1000 && !expected.isEmpty() && a->text() != expected)
                    wrong << a->objectName() + ": " + a->text() + " instead of " + expected;
            }
            // The speed buttons keep their own short captions, also once
            // their commands change (as the permissions change them).
            form->InitMenu();
            for (QToolButton *b : form->findChildren<QToolButton *>()) {
                const int tag = b->property("tag").toInt();
                const QString expected = Language().ReadKey("MainForm", QString::number(tag) + 'C');
                if (tag >= 2001 && tag <= 2006 && b->text() != expected)
                    wrong << b->objectName() + ": " + b->text() + " instead of " + expected;
            }
            QVERIFY2(wrong.isEmpty(), qPrintable(QString::number(step) + "\n" + wrong.join('\n')));
            // The room states of the tree are the language's names.
            const QStringList states = Language().GetRoomState();
            QTreeWidgetItem *stateNode = tree->topLevelItem(2);
            for (int c = 0; c < stateNode->childCount() && c < states.size(); ++c)
                QCOMPARE(stateNode->child(c)->text(0), states.at(c));
            QCOMPARE(order(), treeOrder);
        }
    }

    // Every item of every menu and of the board's popup does its job: a
    // window opens (and is closed again) or the item's action is seen.
    void everyItemOpensItsWindow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("expected");  // a window's object name, or: prompt, file, logon, exit
        // Each row is named after the item; the test triggers it and checks the expected window's
        // objectName, or a shown message (prompt), an asked file chooser (file), a logon runner
        // call (logon) or a terminated form (exit).
        const QList<QPair<const char *, const char *>> rows = {
            // System
            {"A_SetSys", "SystemInfo_Form"},
            {"A_Zi168", "frm_Zi168"},
            {"A_MC_SysPas", "prompt"},
            {"A_ConnData", "CdForm"},
            {"A_ClearData", "OldDateClear_From"},
            {"A_Data_BackUp", "file"},
            {"A_BackUpToData", "file"},
            {"A_SysExit", "exit"},
            // Rooms
            {"A_RoomType", "RoomType_Form"},
            {"A_BuildingSet", "BuildingInfo_Form"},
            {"A_RoomInfo", "roomInfo_Form"},
            {"A_CommondoorSet", "CommonDoor_Form"},
            {"A_DefaultCommonds", "CommonDoor_Form"},
            {"A_GroupInfo", "GroupInfo_Form"},
            {"A_PacketSetting", "PacketInfo_Form"},
            {"A_DeviceInit", "frm_Initialize"},
            {"A_NetworkLockParameterset", "frm_networklockparameterset"},
            // Settings
            {"A_Dept", "frm_dept"},
            {"A_Staffer", "frm_staffer"},
            {"A_UserData", "Operator_Form"},
            {"A_Groups", "frm_goups"},
            {"A_SysLogon", "logon"},
            {"A_ChangPass", "ChangePassword_Form"},
            // Function cards
            {"A_MC_Time", "MakeCard_Form"},
            {"A_MC_Set", "MakeInstallCard_Form"},
            {"A_MC_GuestLeave", "MakeCard_Form"},
            {"A_MC_Data", "MakeCard_Form"},
            {"A_MC_Lost", "MakeCard_Form"},
            {"A_MC_FailSafeCard", "FailSafeCard_Form"},
            {"A_ReadControlData", "frm_readcontroldata"},
            {"A_waitmakecard", "frm_waitmakecard"},
            {"A_SearchGuest", "CheckGuestInRecord_Form"},
            {"A_SearchRoom", "RoomList_Form"},
            {"A_ReadDataCard", "OpenDoorRecord_Form"},
            {"A_Stat", "frm_stat"},
            {"A_SwitchRecord", "frm_SwitchOperatorRecord"},
            {"A_DataExport", "DataExport_Form"},
            // Cards
            {"AQ_GuestIn", "GuestQuickIn_Form"},
            {"A_GroupCheckIn", "GroupCheckIn_Form"},
            {"AQ_GuestContinueIn", "GuestChangeValidDate_Form"},
            {"AQ_CopyCard", "CopyCard_Form"},
            {"AQ_GuestLeave", "GuestLeave_Form"},
            {"A_ModifyCard", "frm_ModifyCard"},
            {"A_CheckCard", "CheckCardForm"},
            {"A_Search_MC", "MC_R_From"},
            {"A_MC_Chief", "MakeCard_Form"},
            {"A_MC_District", "MakeCard_Form"},
            {"A_MC_Buiding", "MakeCard_Form"},
            {"A_MC_PacketCard", "PacketCard_Form"},
            {"A_MC_Floor", "MakeCard_Form"},
            {"A_MC_LongOpen", "MakeCard_Form"},
            {"A_MC_Emergent", "MakeCard_Form"},
            {"menuRenewExpiry", "frm_RenewExpiry"},
            // Task cards
            {"A_NewTask", "frm_MoreRoomCard"},
            {"A_ReadTask", "frm_ReadMordRoomCard"},
            {"A_ReadRecord", "frm_MoreRoomOpenDoorRecord"},
            // Help
            {"N12", "prompt"},
            {"A_About", "AboutForm"},
            // The board's popup (the door items are the device tests')
            {"mi_GuestIn", "GuestQuickIn_Form"},
            {"mi_GuestLeave", "GuestLeave_Form"},
            {"mi_GroupCheckIn", "GroupCheckIn_Form"},
            {"mi_EdtRoomState", "frm_EdtRoomState"},
        };
        for (const auto &[item, expected] : rows)
            QTest::newRow(item) << QString(item) << QString(expected);
    }

    void everyItemOpensItsWindow()
    {
        QFETCH(QString, item);
        QFETCH(QString, expected);
        TRoomSettings settings;
        // The demo hotel gives the board rooms, so room 1101 can be picked for items that need a
        // room.
        QVERIFY(DemoHotel::Create(dm().conn(), dm().dialect(), settings).ok());
        TRoomBoardPanel::SetListenerPort(0);
        auto form = openMainForm();
        TRoomBoardPanel *board = InstallRoomBoard(*form);
        // QTRY_VERIFY processes events until room 1101 appears on the board or its timeout passes.
        QTRY_VERIFY(board->FxdRoomGrid()->board().FindRoom(1101));
        board->FxdRoomGrid()->board().FindRoom(1101)->SetSelected(true);
        bool loggedOn = false;
        // Replaces the logon dialog: the runner records the call and reports success.
        TMainForm::SetLogonRunner([&loggedOn](QWidget *) { return loggedOn = true; });
        // Cancel makes a command that asks first stop after its question.
        if (expected == QLatin1String("prompt"))
            m_prompt->setNextAnswer(Prompt::Cancel);

        QAction *a = form->action(item);
        if (!a)  // the board's own items
            a = form->PopupMenu2()->findChild<QAction *>(item);
        QVERIFY2(a, qPrintable(item));
        // Every item is reached whatever the permissions and the network mode
        // say (those are tested on their own).
        a->setEnabled(true);
        // Created after the form is shown, so only windows the item opens are caught.
        WindowCatcher catcher(form.get());
        a->trigger();
        // Runs the closes WindowCatcher queued.
        QCoreApplication::processEvents();
        if (expected == QLatin1String("prompt")) {
            QVERIFY2(!m_prompt->shown().isEmpty(), qPrintable(catcher.opened.join(',')));
        } else if (expected == QLatin1String("file")) {
            QVERIFY2(!m_prompt->asked.isEmpty(), shownLog(*m_prompt));
            // The chooser says what it is for.
            QVERIFY(!m_prompt->asked.first().isEmpty());
            QVERIFY(m_prompt->asked.first() != Language().GetValue(0));
        } else if (expected == QLatin1String("logon")) {
            QVERIFY(loggedOn);
        } else if (expected == QLatin1String("exit")) {
            QVERIFY(form->Terminated());
        } else {
            // The first window opened must be the expected one; a failure lists the windows and
            // the messages seen.
            QVERIFY2(catcher.opened.value(0) == expected,
                     qPrintable(catcher.opened.join(',') + " | " + QString::fromUtf8(shownLog(*m_prompt))));
        }
    }

    // The "..." beside a function card's holder list opens the staff window
    // and reads the list again afterwards; without the staff permission
    // nothing opens.
    void staffButtonOfTheCardWindows()
    {
        auto form = openMainForm();
        // A card window parented to the main window, whose actions decide what its staff button
        // may open.
        TMakeCard_Form cards(form.get(), 0);
        auto *staff = cards.findChild<QPushButton *>("Staff_Bt0");
        auto *holders = cards.findChild<QComboBox *>("Holder_CB0");
        QVERIFY(staff && holders);
        QVERIFY(staff->isEnabled());
        // Inserted behind the window's back, so the holder list does not show it yet.
        QVERIFY(m_db->exec("insert into staffer (staffername) values (?)", {"Rosa Diaz"}));
        QCOMPARE(holders->findText("Rosa Diaz"), -1);
        {
            WindowCatcher catcher(form.get());
            staff->click();
            // Exactly one window, the staff window; this catcher's block ends before the next
            // catcher starts.
            QCOMPARE(catcher.opened, QStringList{"frm_staffer"});
        }
        // After the staff window closes, the holder list is read again and shows the new staff
        // member.
        QVERIFY(holders->findText("Rosa Diaz") >= 0);

        // Disabling A_Staffer stands for a missing staff permission; the button then opens
        // nothing.
        form->action("A_Staffer")->setEnabled(false);
        WindowCatcher catcher(form.get());
        staff->click();
        QVERIFY(catcher.opened.isEmpty());
    }

    // The operators window takes a photo from a picture file (where the
    // camera leaves its photo); a file that is no picture is refused.
    void operatorPhotoFromAFile()
    {
        TOperator_Form form;
        // A 40x50 bitmap; photo() afterwards holds bytes that decode to an image of the same size.
        QImage image(40, 50, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString file = m_db->home().file("Photo/Photo.bmp");
        QDir().mkpath(QFileInfo(file).absolutePath());
        QVERIFY(image.save(file));
        QVERIFY(form.loadPictureFile(file));
        QImage stored;
        QVERIFY(stored.loadFromData(form.photo()));
        QCOMPARE(stored.size(), image.size());
        m_db->home().writeFile("Photo/broken.bmp", "not a picture");
        // A file of text is refused with exactly one message.
        QVERIFY(!form.loadPictureFile(m_db->home().file("Photo/broken.bmp")));
        QCOMPARE(m_prompt->shown().size(), 1);
        // Both picture buttons and the department button are there to use.
        for (const char *name : {"btnCamera", "btnDept", "btnLoadPicture"})
            QVERIFY2(form.findChild<QPushButton *>(name)->isEnabled(), name);
        // No two buttons say the same.
        QStringList texts;
        // '&' is removed, so "&Save" and "Save" count as the same text; "..." buttons may repeat.
        for (QPushButton *b : form.findChildren<QPushButton *>())
            if (b->text() != "...")
                texts << b->text().remove('&');
        QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), texts.size());
    }

    // The restore's chooser starts among the database files; the one in use
    // is refused as a backup.
    void restoreRefusesTheDatabaseInUse()
    {
        auto form = openMainForm();
        // The confirmation is answered Ok and the chooser returns the path of the database in use,
        // read from the client config.
        m_prompt->setNextAnswer(Prompt::Ok);
        m_prompt->setNextFileName(ReadClientConfig().DbPath);
        form->action("A_BackUpToData")->trigger();
        QVERIFY2(m_prompt->shownTexts().contains(Language().GetValue(DbMsg::RestoreFromLive)), shownLog(*m_prompt));
        // The refusal leaves the connection open.
        QVERIFY(dm().Connected());
    }

    // No label without its value and no empty picture frame: "About" shows
    // the hotel code only once there is one; the logon box frames only a photo.
    void nothingShownEmpty()
    {
        // Restores the hotel code when the function ends, however it ends.
        const auto restore = qScopeGuard([pass = LockSystemInfo.Pass] { LockSystemInfo.Pass = pass; });
        LockSystemInfo.Pass.clear();
        {
            TAboutForm about;
            // isVisibleTo, because the form itself is never shown.
            QVERIFY(!about.findChild<QLabel *>("lb_Pass")->isVisibleTo(&about));
        }
        LockSystemInfo.Pass = QStringLiteral("12345678");
        {
            TAboutForm about;
            auto *code = about.findChild<QLabel *>("lb_Pass");
            QVERIFY(code->isVisibleTo(&about) && code->text().endsWith("12345678"));
        }
        TLogonForm logon;
        auto *picture = logon.findChild<QLabel *>("imgPicture");
        // Without a photo the picture label has no frame.
        QCOMPARE(picture->frameShape(), QFrame::NoFrame);
    }

    void checkInWithoutAPickedRoomSaysSo()
    {
        auto form = openMainForm();
        // No board is installed, so no room is picked: exactly the one message results.
        form->action("AQ_GuestIn")->trigger();
        QVERIFY2(m_prompt->shownTexts() == QStringList{Language().GetValue(ShellMsg::PickRoomFirst)},
                 shownLog(*m_prompt));
    }

    // "Help topics" opens the guide of the chosen language from the program
    // folder, or says where the guide belongs when it is missing.
    void helpTopicsOpensTheUserGuide()
    {
        auto form = openMainForm();
        UrlCatcher catcher;
        // file URLs go to catcher.open instead of the desktop; the guard removes the handler
        // however the test ends.
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("file"); });

        // The home has no Doc folder yet, so the message names the native path of <home>/Doc.
        form->action("N12")->trigger();
        QVERIFY2(m_prompt->shownTexts() ==
                     QStringList{TxLanguage::FormatMessage(Language().GetValue(ShellMsg::HelpMissing),
                                                           QDir::toNativeSeparators(m_db->home().file("Doc")))},
                 shownLog(*m_prompt));
        QVERIFY(catcher.urls.isEmpty());

        const QString built = qEnvironmentVariable("LOCKDESK_APP_DIR") + "/Doc";
        // The built guides are copied into the home, one per language folder.
        for (const char *lang : {"1033", "2052"}) {
            QVERIFY2(QFileInfo::exists(built + '/' + lang + "/index.html"), lang);
            QDir().mkpath(m_db->home().file(QString("Doc/") + lang));
            QVERIFY(QFile::copy(built + '/' + lang + "/index.html",
                                m_db->home().file(QString("Doc/") + lang + "/index.html")));
        }
        m_prompt->clear();
        // 1041 has no guide in the home, so its URL must be that of <home>/Doc/1033/index.html.
        for (const int id : {1033, 2052, 1041}) {
            LockSystemInfo.LanguageID = id;
            form->action("N12")->trigger();
            // A language without a guide of its own gets the English one.
            const QString expected = m_db->home().file(QString("Doc/%1/index.html").arg(id == 1041 ? 1033 : id));
            // value() of the last index gives an empty QUrl if nothing was opened.
            QCOMPARE(catcher.urls.value(catcher.urls.size() - 1), QUrl::fromLocalFile(expected));
        }
        LockSystemInfo.LanguageID = 1033;
        // With the guides present no message is shown at all.
        QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));
    }

    void permissionsOfARestrictedGroup()
    {
        // A group with only two columns set, named by the comments below.
        const int g = InsertGroup(dm().conn(), "Desk", {});
        QVector<bool> states(Permissions::PermissionCount, false);
        states[23] = true;  // checkin
        states[21] = true;  // ReadControlData: needs networked locks as well
        QVERIFY(SaveGroupPermissions(dm().conn(), g, states, true));
        QVERIFY(InsertOperator(dm().conn(), {"ANNA", {}, "Anna", g, {}, false, {}}, "pw"));
        // Logged on first, so openMainForm re-applies this operator.
        logOn("ANNA", "pw");
        auto form = openMainForm();
        QVERIFY(form->action("AQ_GuestIn")->isEnabled());
        QVERIFY(!form->action("A_SetSys")->isEnabled());
        QVERIFY(!form->action("A_Groups")->isEnabled());
        QVERIFY(!form->action("A_ReadControlData")->isEnabled());
        QVERIFY(form->action("A_ChangPass")->isEnabled());  // not governed by a column
        QCOMPARE(form->statusPanel(3)->text(), QString(" ANNA"));

        // A second window with NetworkLock 1: ReadControlData and menuReadData are enabled,
        // DeviceInit still is not.
        auto networked = openMainForm(1, 0);
        QVERIFY(networked->action("A_ReadControlData")->isEnabled());
        QVERIFY(networked->action("menuReadData")->isEnabled());
        QVERIFY(!networked->action("A_DeviceInit")->isEnabled());
    }

    void missingGroupEndsTheProgram()
    {
        auto form = openMainForm();
        QVERIFY(!form->Terminated());
        // No group 999 exists, so InitMenu fails and ends the program.
        LockSystemInfo.GroupID = 999;
        QVERIFY(!form->InitMenu());
        QVERIFY(form->Terminated());
    }

    void networkModeDecidesWhatIsShown_data()
    {
        QTest::addColumn<int>("lock");
        QTest::addColumn<int>("sw");
        // Every combination of networked locks and power switches.
        QTest::newRow("no networked devices") << 0 << 0;
        QTest::newRow("networked locks") << 1 << 0;
        QTest::newRow("power switches") << 0 << 1;
        QTest::newRow("both") << 1 << 1;
    }

    void networkModeDecidesWhatIsShown()
    {
        QFETCH(int, lock);
        QFETCH(int, sw);
        auto form = openMainForm(lock, sw);
        for (const char *panel : {"Panel4", "Panel6", "Splitter2"}) {
            if (QLatin1String(panel) == QLatin1String("Splitter2"))
                continue;
            QCOMPARE(form->findChild<QWidget *>(panel)->isVisibleTo(form.get()), lock == 1);
        }
        // The switch operator panel follows NetworkSwitch alone.
        QCOMPARE(form->findChild<QWidget *>("pnlSwitchOperator")->isVisibleTo(form.get()), sw == 1);
        // These actions appear only with networked locks.
        for (const char *a : {"A_RealTime", "A_ReadControlData", "A_BrushCardLog", "A_waitmakecard",
                              "A_NetworkLockParameterset", "menuRmtOpenDoor", "menuReadData"})
            QCOMPARE(form->action(a)->isVisible(), lock == 1);
        // The switch records appear only with power switches.
        QCOMPARE(form->action("A_SwitchRecord")->isVisible(), sw == 1);
        QVERIFY(!form->action("A_DeviceInit")->isVisible());  // only where the layout file asks for it
    }

    void iconsKeepTheirSlots()
    {
        // No pictures: ten empty slots. A corrupt file counts as missing; a good one is used.
        auto form = openMainForm();
        // Ten slots with no picture files at all, the last one empty.
        QCOMPARE(form->TreeRoom_ImageList.size(), 10);
        QVERIFY(form->TreeRoom_ImageList.at(9).isNull());
        // Text in an .ico file, so no picture can be read from it.
        m_db->home().writeFile("pic/build/siBad.ico", "not an icon");
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(Qt::red);
        QDir().mkpath(m_db->home().file("pic/build"));
        // Saved through Qt's ICO writer.
        QVERIFY(img.save(m_db->home().file("pic/build/CheckIn.ico"), "ICO"));
        // Reloads the pictures after the files changed.
        form->LoadICon();
        QCOMPARE(form->TreeRoom_ImageList.size(), 10);
        QVERIFY(form->TreeRoom_ImageList.at(5).isNull());   // siBad.ico, corrupt
        QVERIFY(!form->TreeRoom_ImageList.at(9).isNull());  // CheckIn.ico
        QVERIFY(!form->FGuestbmp.isNull());
        QVERIFY(form->FstBadbmp.isNull());
        // One picture read, so ilimg holds one entry.
        QCOMPARE(form->ilimg.size(), 1);
    }

    void closeBoxKeepsTheProgramRunning()
    {
        auto form = openMainForm();
        // The close box hides or minimizes the window without terminating.
        form->close();
        QVERIFY(!form->Terminated());
        QVERIFY(form->isMinimized() || !form->isVisible());
        form->A_SysExitExecute();
        form->A_SysExitExecute();  // the close after termination runs it again
        QVERIFY(form->Terminated());
    }

    void reLogon()
    {
        auto form = openMainForm();
        QVERIFY(InsertOperator(dm().conn(), {"BEN", {}, "Ben", 1, {}, false, {}}, "b"));
        // The runner logs the new operator on, as a successful logon dialog would; the status
        // panel then shows that ID.
        TMainForm::SetLogonRunner([this](QWidget *) {
            logOn("BEN", "b");
            return true;
        });
        form->A_SysLogonExecute();
        QCOMPARE(form->statusPanel(3)->text(), QString(" BEN"));
        QVERIFY(!form->Terminated());
        // A runner reporting failure ends the program.
        TMainForm::SetLogonRunner([](QWidget *) { return false; });
        form->A_SysLogonExecute();
        QVERIFY(form->Terminated());
    }

    void logonDialog()
    {
        // Cleared so a successful logon through the dialog can be seen.
        LockSystemInfo.MakeUser.clear();
        LockSystemInfo.GroupID = 0;
        // Row 4 gets a placeholder; building the dialog rewrites it with GetCardType().value(3),
        // the fourth title, IDs counting from 1.
        QVERIFY(m_db->exec("update cardtype set c_title=? where ID=?", {"placeholder", 4}));
        TLogonForm form;
        // Creating the dialog gives the look-up tables the titles of the current language.
        QSqlQuery q(dm().conn());
        QVERIFY(q.exec("select c_title from cardtype where ID=4") && q.next());
        QCOMPARE(q.value(0).toString(), Language().GetCardType().value(3));

        auto *code = form.findChild<QComboBox *>("SystemLogin_Code");
        auto *pass = form.findChild<QLineEdit *>("SystemLogin_Pas");
        auto *ok = form.findChild<QPushButton *>("Ok_Bt");
        QVERIFY(code && pass && ok);
        // SYSTEM is preselected in the operator box.
        QCOMPARE(code->currentText(), QString("SYSTEM"));
        // An SQL-looking password is refused with the one wrong-logon message; the dialog stays
        // open (result 0) and no operator is set.
        pass->setText("' or ''='");
        ok->click();
        QVERIFY2(m_prompt->shownTexts() == QStringList{Language().GetValue(LogonMsg::WrongLogon)}, shownLog(*m_prompt));
        QCOMPARE(form.result(), 0);
        QVERIFY(LockSystemInfo.MakeUser.isEmpty());
        pass->setText(ShellTestDb::systemPassword());
        ok->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(LockSystemInfo.MakeUser, QString("SYSTEM"));
        QCOMPARE(LockSystemInfo.GroupID, 1);
    }

    void groupsDialogKeepsTheSupervisorGroup()
    {
        const int g = InsertGroup(dm().conn(), "Night", {});
        Tfrm_goups form;
        auto *grid = form.findChild<QTableWidget *>("DBGrid1");
        auto *edit = form.findChild<QPushButton *>("spdEdit");
        auto *list = form.findChild<QListWidget *>("clbMenuList");
        QVERIFY(grid && edit && list);
        // One entry fewer than the permission count: the networked locks' permission is left out.
        QCOMPARE(list->count(), Permissions::PermissionCount - 1);  // not the networked locks' one
        grid->setCurrentCell(0, 0);                                 // group 1
        QVERIFY(!edit->isEnabled());
        QVERIFY(!form.findChild<QPushButton *>("Delete_Bt")->isEnabled());
        QVERIFY(!form.findChild<QPushButton *>("spdRoomEdit")->isEnabled());
        // Row 1 is the new group. Edit toggles: the first click unlocks the list, the second saves
        // it.
        grid->setCurrentCell(1, 0);
        QVERIFY(edit->isEnabled() && !list->isEnabled());
        edit->click();
        QVERIFY(list->isEnabled());
        list->item(0)->setCheckState(Qt::Checked);
        edit->click();
        Permissions::TGroupRow row;
        QVERIFY(Permissions::ReadGroupRow(dm().conn(), g, &row));
        // The first list item writes systeminfo; syspascard, left unchecked, stays false.
        QVERIFY(row.value("systeminfo"));
        QVERIFY(!row.value("syspascard"));
    }

    void operatorsDialogProtectsSystem()
    {
        QVERIFY(InsertOperator(dm().conn(), {"ZED", {}, "Zed", 1, {}, false, {}}, "z"));
        TOperator_Form form;
        auto *grid = form.findChild<QTableWidget *>("DBGrid1");
        auto *code = form.findChild<QLineEdit *>("Code_DBEdit");
        auto *del = form.findChild<QPushButton *>("Delete_Bt");
        // A fresh database holds only SYSTEM and the inserted operator.
        QCOMPARE(grid->rowCount(), 2);
        // Rows are found by their ID text, not by position.
        grid->setCurrentCell(grid->findItems("SYSTEM", Qt::MatchExactly).first()->row(), 0);
        QCOMPARE(code->text(), QString("SYSTEM"));
        QVERIFY(!code->isEnabled() && !del->isEnabled());
        grid->setCurrentCell(grid->findItems("ZED", Qt::MatchExactly).first()->row(), 0);
        QVERIFY(code->isEnabled() && del->isEnabled());
        // Ok answers the delete confirmation.
        m_prompt->setNextAnswer(Prompt::Ok);
        del->click();
        QVERIFY(!ReadOperator(dm().conn(), "ZED"));
    }

    void lockEventsGoIntoTheEventList()
    {
        auto form = openMainForm();
        TNetworkLockRecords r;
        r.BrushCardTime = QStringLiteral("2026-12-12 17:20:05");
        r.RoomNumber = QStringLiteral("1102");
        r.Building = QStringLiteral("1");
        r.Floor = QStringLiteral("1");
        r.CardNumber = QStringLiteral("E090E9");
        r.CardHolder = QStringLiteral("Ada Byron");
        r.EventType = QStringLiteral("Opened with a card");
        // Sent twice, the room changed to 1103 in between.
        for (int i = 0; i < 2; ++i) {
            // The record travels in a QVariant inside the program's window message event;
            // sendEvent returns what the form's handler returns, true once handled.
            TWindowMessageEvent e(WindowMessage::LockEvent, QVariant::fromValue(r), 0);
            QVERIFY(QCoreApplication::sendEvent(form.get(), &e));
            r.RoomNumber = QStringLiteral("1103");
        }
        QTreeWidget *list = form->EventList();
        QCOMPARE(list->topLevelItemCount(), 2);
        // the newest first, every field in its column
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("1103"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("1102"));
        // Column 5 holds the holder and column 7 the event type.
        QCOMPARE(list->topLevelItem(1)->text(5), QStringLiteral("Ada Byron"));
        QCOMPARE(list->topLevelItem(1)->text(7), QStringLiteral("Opened with a card"));
        // A text cut by its column is readable whole as the tooltip.
        QCOMPARE(list->topLevelItem(1)->toolTip(7), QStringLiteral("Opened with a card"));
        QCOMPARE(list->topLevelItem(1)->toolTip(5), QStringLiteral("Ada Byron"));
    }

    void exceptionsReachTheGuard()
    {
        // An object whose event handler throws, as a failing dialog would.
        class Thrower : public QObject
        {
        public:
            bool event(QEvent *e) override
            {
                if (e->type() == QEvent::User)
                    throw std::runtime_error("disk full");
                return QObject::event(e);
            }
        } thrower;
        QEvent e(QEvent::User);
        // The exception does not leave sendEvent: the application's guard catches it, shows one
        // warning built from the exception's message, logs it, and sendEvent returns false.
        QVERIFY(!QCoreApplication::sendEvent(&thrower, &e));
        QVERIFY2(m_prompt->shown().size() == 1, shownLog(*m_prompt));
        QCOMPARE(m_prompt->shown().first().text, QString("捕获到错误:disk full"));
        QCOMPARE(m_prompt->shown().first().icon, Prompt::Warning);
        QFile log(DebugLog().GetLogFileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log line carries the same message text.
        QVERIFY(log.readAll().contains("Tamberlyn Error:disk full"));
        // The application goes on delivering events.
        QEvent again(QEvent::User);
        // The second throw is caught the same way, giving a second warning.
        QCoreApplication::sendEvent(&thrower, &again);
        QVERIFY2(m_prompt->shown().size() == 2, shownLog(*m_prompt));
    }
};

int main(int argc, char **argv)
{
    // TLockApplication rather than QApplication, so the exception guard under test is in place.
    TLockApplication app(argc, argv);
    TestMainForm t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainform.moc"
