/*
 * Checks that SetForm and TranslateForm fill a form's tagged widgets from the form's section of
 * the current language file, and that TCaptureShortcut::RunCapture, also reached through
 * Ctrl+Alt+F12, writes a form's live texts back into that file. FixtureForm holds one widget of
 * each translatable kind, each carrying a numeric "tag" property. The keys pair that number with a
 * letter: C for a caption, T for comma-joined column titles and S for a comma-joined item list,
 * with Title for the window title. init gives every test a fresh home folder, a scripted prompt
 * that records each box shown, a counting handler in place of ending the program, default settings
 * and a reset shared language. Tests call writeLanguage before building a form, so the file and ID
 * are in place when SetForm reads them.
 */
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "gui/FormLanguage.h"
#include "gui/RadioGroup.h"
#include "support/PromptLog.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Stores the number as the object's "tag" dynamic property; the tests expect the keys of a widget
// to be built from it, so tag 1001 is filled from "1001C".
void tag(QObject *o, int t)
{
    o->setProperty("tag", t);
}

// One of every kind of translatable widget, with the texts a designer left.
class FixtureForm : public QDialog
{
public:
    // Builds the widgets in a fixed layout; every pointer below ends up owned by the dialog
    // through Qt parenting, so the form frees them all.
    FixtureForm()
    {
        // The object name matches the "[FixtureForm]" section that writeLanguage writes, so the
        // form's keys are looked up there.
        setObjectName("FixtureForm");
        setWindowTitle("designer title");
        auto *layout = new QVBoxLayout(this);
        // Names, tags and lays out a widget in one step; the lambda captures layout by reference,
        // so it must only run while the constructor runs.
        auto add = [&](QWidget *w, int t, const QString &name) {
            w->setObjectName(name);
            tag(w, t);
            layout->addWidget(w);
        };
        add(button = new QPushButton("designer button"), 1001, "button");
        add(label = new QLabel("designer label"), 1002, "label");
        add(check = new QCheckBox("designer check"), 1003, "check");
        add(group = new QGroupBox("designer group"), 1004, "group");
        // The action and menu are not in the layout but are parented to the dialog, so they are
        // still its children when SetForm walks the form.
        action = new QAction("designer action", this);
        tag(action, 1005);
        menu = new QMenu("designer menu", this);
        tag(menu, 1006);
        tabs = new QTabWidget;
        layout->addWidget(tabs);
        // The tagged page is the second tab, so captionsOfEveryKind can see that the tab text at
        // index 1 changes while the untagged first tab keeps "first tab".
        page = new QWidget;
        tag(page, 1007);
        tabs->addTab(new QWidget, "first tab");
        tabs->addTab(page, "designer page");

        // The table, tree, view model and status bar each get three columns or panels, matching
        // the three titles that headers() reads back.
        add(table = new QTableWidget(2, 3), 1010, "table");
        add(tree = new QTreeWidget, 1011, "tree");
        tree->setColumnCount(3);
        model = new QStandardItemModel(0, 3, this);
        add(view = new QTableView, 1012, "view");
        view->setModel(model);
        // The status bar's three labels act as its panels; their creation order is the order in
        // which "1013T" parts are applied and captured.
        add(status = new QStatusBar, 1013, "status");
        for (int i = 0; i < 3; ++i)
            status->addWidget(new QLabel(QStringLiteral("panel %1").arg(i)));

        add(combo = new QComboBox, 1020, "combo");
        combo->addItems({"c1", "c2"});
        // Index 1 is chosen so listItems can check that the selection survives when a new list
        // still has a second entry.
        combo->setCurrentIndex(1);
        add(radio = new TRadioGroup("designer radio", {"r1", "r2"}), 1021, "radio");
        radio->setItemIndex(1);
        // A plain group box with three fixed radio buttons, unlike TRadioGroup whose items come
        // from a list; "1022S" fills these buttons in order.
        add(plainRadio = new QGroupBox("designer plain"), 1022, "plainRadio");
        auto *plainLayout = new QVBoxLayout(plainRadio);
        for (int i = 0; i < 3; ++i)
            plainLayout->addWidget(new QRadioButton(QStringLiteral("p%1").arg(i)));
        add(list = new QListWidget, 1023, "list");
        list->addItems({"l1"});

        // Tag 0 and tag 999 lie outside the handled range; the tests expect both buttons untouched
        // even when a "999C" key exists.
        add(untagged = new QPushButton("untagged"), 0, "untagged");
        add(outOfRange = new QPushButton("out of range"), 999, "outOfRange");
        // A dialog that this form owns keeps its own section.
        child = new QDialog(this);
        // The child button reuses tag 1001 but belongs to the child dialog, so translating this
        // form must leave it as "child button".
        childButton = new QPushButton("child button", child);
        tag(childButton, 1001);
    }

    // Raw pointers into the widget tree; the dialog owns and deletes each one.
    QPushButton *button, *untagged, *outOfRange, *childButton;
    QLabel *label;
    QCheckBox *check;
    QGroupBox *group, *plainRadio;
    QAction *action;
    QMenu *menu;
    QTabWidget *tabs;
    QWidget *page;
    QTableWidget *table;
    QTreeWidget *tree;
    QStandardItemModel *model;
    QTableView *view;
    QStatusBar *status;
    QComboBox *combo;
    TRadioGroup *radio;
    QListWidget *list;
    QDialog *child;
};

// Reads the three column titles of the named widget; any name other than "table", "tree" or "view"
// reads the status bar's direct-child labels in creation order. Tests call it only after SetForm
// or header setup.
QStringList headers(FixtureForm &f, const QString &which)
{
    QStringList out;
    for (int c = 0; c < 3; ++c) {
        if (which == "table")
            out << f.table->horizontalHeaderItem(c)->text();
        else if (which == "tree")
            out << f.tree->headerItem()->text(c);
        else if (which == "view")
            out << f.model->headerData(c, Qt::Horizontal).toString();
        else
            out << f.status->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).at(c)->text();
    }
    return out;
}

// Collects the plain group's radio button texts in findChildren order, which for these buttons is
// their creation order p0, p1, p2.
QStringList plainRadioTexts(FixtureForm &f)
{
    QStringList out;
    for (QRadioButton *b : f.plainRadio->findChildren<QRadioButton *>())
        out << b->text();
    return out;
}

// Collects every combo entry in index order so lists can be compared whole.
QStringList comboItems(QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

}  // namespace

// Qt Test runs init before and cleanup after each slot, and for data-driven slots around each row,
// so every row starts with a fresh home and prompt.
class TestFormLanguage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captionsOfEveryKind();
    void columnTitles_data();
    void columnTitles();
    void listItems_data();
    void listItems();
    void missingKeysEmptyTheTexts();
    void missingLanguageFileEndsTheProgram();
    void translateFormWaitsForTheSettings();
    void captureWritesTheFormsTexts();
    void captureRefused_data();
    void captureRefused();
    void captureWithoutLanguageFileWritesNothing();
    void captureCodeComesFromTheSettings();
    void ctrlAltF12OpensTheCapturePrompt();

private:
    void writeLanguage(const QByteArray &formSection);

    // Temporary program folder for the test; dropping it removes the files written there.
    std::unique_ptr<TestHome> m_home;
    // Shared with m_scoped so the test can script answers and read back the boxes shown.
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ScopedPrompt> m_scoped;
    // Counts calls of the missing-language-file handler, which stands in for ending the program.
    int m_terminations = 0;
};

void TestFormLanguage::init()
{
    m_home = std::make_unique<TestHome>();
    m_prompt = std::make_shared<ScriptedPrompt>();
    m_scoped = std::make_unique<ScopedPrompt>(m_prompt);
    m_terminations = 0;
    // Replaces ending the program with a counter so missingLanguageFileEndsTheProgram can observe
    // the call and the test process keeps running.
    SetLanguageFileMissingHandler([this] { ++m_terminations; });
    // Fresh settings stop one test's LanguageID or LSet from leaking into the next.
    LockSystemInfo = TLockSystemInfo();
    // The shared Language() keeps its loaded messages across tests, so it is reset before each
    // one.
    Language().Reset();
}

void TestFormLanguage::cleanup()
{
    // The handler captures this, so it is cleared before the test object can outlive its use; the
    // prompt scope then ends before the home folder is removed.
    SetLanguageFileMissingHandler(nullptr);
    m_scoped.reset();
    m_home.reset();
}

void TestFormLanguage::writeLanguage(const QByteArray &formSection)
{
    // Writes a minimal English file with CRLF lines: ID 1033, one common message at position 0,
    // then the form section given by the test, which may be empty.
    m_home->writeFile("Language/ENU.ini", "[LanguageInfo]\r\nID=1033\r\n[String_Common]\r\n0=Information\r\n"
                                          "[FixtureForm]\r\n" +
                                              formSection);
    // The ID is set after the file exists because messages are loaded on a change of language ID,
    // as tst_language shows.
    Language().SetLanguageID(1033);
}

void TestFormLanguage::captionsOfEveryKind()
{
    // "999C" is present on purpose, to show that an out-of-range tag is ignored even when its key
    // exists.
    writeLanguage("Title=Fixture\r\n1001C=Button\r\n1002C=Label\r\n1003C=Check\r\n1004C=Group\r\n"
                  "1005C=Action\r\n1006C=Menu\r\n1007C=Page\r\n1021C=Radio\r\n1022C=Plain\r\n"
                  "999C=never\r\n");
    FixtureForm f;
    QVERIFY(SetForm(&f));
    QCOMPARE(f.windowTitle(), "Fixture");
    QCOMPARE(f.button->text(), "Button");
    QCOMPARE(f.label->text(), "Label");
    QCOMPARE(f.check->text(), "Check");
    QCOMPARE(f.group->title(), "Group");
    QCOMPARE(f.action->text(), "Action");
    QCOMPARE(f.menu->title(), "Menu");
    QCOMPARE(f.tabs->tabText(1), "Page");
    QCOMPARE(f.tabs->tabText(0), "first tab");
    QCOMPARE(f.radio->title(), "Radio");
    QCOMPARE(f.plainRadio->title(), "Plain");
    // Untagged, out-of-range tags and another window's widgets stay as they were.
    QCOMPARE(f.untagged->text(), "untagged");
    QCOMPARE(f.outOfRange->text(), "out of range");
    QCOMPARE(f.childButton->text(), "child button");
    // No termination and no box: a present file translates silently.
    QCOMPARE(m_terminations, 0);
    QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));
}

void TestFormLanguage::columnTitles_data()
{
    // Each value is split at commas over three columns: fewer parts repeat the last, so
    // "Room,Holder" gives Room, Holder, Holder; extra parts are dropped; an empty value gives
    // three empty titles.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("one part each") << QByteArray("Room,Holder,Card") << QStringList{"Room", "Holder", "Card"};
    QTest::newRow("shortfall repeats the last part")
        << QByteArray("Room,Holder") << QStringList{"Room", "Holder", "Holder"};
    QTest::newRow("single part") << QByteArray("Room") << QStringList{"Room", "Room", "Room"};
    QTest::newRow("surplus is ignored") << QByteArray("A,B,C,D") << QStringList{"A", "B", "C"};
    QTest::newRow("empty parts") << QByteArray("A,,C") << QStringList{"A", "", "C"};
    QTest::newRow("empty value") << QByteArray("") << QStringList{"", "", ""};
}

void TestFormLanguage::columnTitles()
{
    QFETCH(QByteArray, value);
    QFETCH(QStringList, titles);
    // The same value goes under the table, tree, view and status bar keys so one row checks all
    // four kinds.
    writeLanguage("1010T=" + value + "\r\n1011T=" + value + "\r\n1012T=" + value + "\r\n1013T=" + value + "\r\n");
    FixtureForm f;
    QVERIFY(SetForm(&f));
    for (const char *which : {"table", "tree", "view", "status"})
        QCOMPARE(headers(f, which), titles);
}

void TestFormLanguage::listItems_data()
{
    // An item list replaces a widget's items: a trailing comma adds no item, and an empty value
    // leaves the list empty.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("three words") << QByteArray("Off,On,Auto") << QStringList{"Off", "On", "Auto"};
    QTest::newRow("one word") << QByteArray("Off") << QStringList{"Off"};
    QTest::newRow("final comma adds no item") << QByteArray("Off,On,") << QStringList{"Off", "On"};
    QTest::newRow("empty value") << QByteArray("") << QStringList{};
}

void TestFormLanguage::listItems()
{
    QFETCH(QByteArray, value);
    QFETCH(QStringList, items);
    writeLanguage("1020S=" + value + "\r\n1021S=" + value + "\r\n1022S=" + value + "\r\n1023S=" + value + "\r\n");
    FixtureForm f;
    QVERIFY(SetForm(&f));
    QCOMPARE(comboItems(f.combo), items);
    QCOMPARE(f.radio->items(), items);
    QStringList listTexts;
    for (int i = 0; i < f.list->count(); ++i)
        listTexts << f.list->item(i)->text();
    QCOMPARE(listTexts, items);
    // The fixed buttons of a plain group take the items in order.
    QStringList plain = items;
    // The plain group has exactly three buttons, so the expected texts are padded with empty
    // strings and cut at three; "Off" gives Off, empty, empty.
    while (plain.size() < 3)
        plain << QString();
    QCOMPARE(plainRadioTexts(f), plain.mid(0, 3));
    // The chosen entry survives while it still exists.
    QCOMPARE(f.combo->currentIndex(), items.size() > 1 ? 1 : -1);
    QCOMPARE(f.radio->itemIndex(), items.size() > 1 ? 1 : -1);
}

void TestFormLanguage::missingKeysEmptyTheTexts()
{
    // An empty form section: every tagged text without a key is blanked and lists are cleared,
    // rather than keeping the designer texts.
    writeLanguage("");
    FixtureForm f;
    QVERIFY(SetForm(&f));
    QCOMPARE(f.windowTitle(), "");
    QCOMPARE(f.button->text(), "");
    QCOMPARE(f.group->title(), "");
    QCOMPARE(f.action->text(), "");
    QCOMPARE(headers(f, "table"), QStringList({"", "", ""}));
    QCOMPARE(f.combo->count(), 0);
    QCOMPARE(f.radio->count(), 0);
}

void TestFormLanguage::missingLanguageFileEndsTheProgram()
{
    // No file is written, so selecting the language leaves nothing to load.
    Language().SetLanguageID(1033);  // no file in the program folder
    FixtureForm f;
    // SetForm fails, calls the handler once, shows one warning box and leaves the designer texts
    // unchanged.
    QVERIFY(!SetForm(&f));
    QCOMPARE(m_terminations, 1);
    QVERIFY2(m_prompt->shown().size() == 1, shownLog(*m_prompt));
    QCOMPARE(m_prompt->shown().at(0).caption, "warning");
    QCOMPARE(m_prompt->shown().at(0).text, "Language file not exist");
    QCOMPARE(f.button->text(), "designer button");
}

void TestFormLanguage::translateFormWaitsForTheSettings()
{
    // Only a Chinese file with ID 2052 exists; the test never selects it directly.
    m_home->writeFile("Language/CHS.ini", "[LanguageInfo]\r\nID=2052\r\n[FixtureForm]\r\n1001C=按钮\r\n");
    FixtureForm f;
    LockSystemInfo.LanguageID = 2052;
    // While LSet is false TranslateForm still reports success but applies nothing, so the button
    // keeps its designer text.
    LockSystemInfo.LSet = false;
    QVERIFY(TranslateForm(&f));
    QCOMPARE(f.button->text(), "designer button");
    LockSystemInfo.LSet = true;
    // Once LSet is true, TranslateForm switches Language() to the settings' ID and loads that file
    // before translating.
    QVERIFY(TranslateForm(&f));
    QCOMPARE(Language().LanguageID(), 2052);
    QCOMPARE(f.button->text(), "按钮");
}

void TestFormLanguage::captureWritesTheFormsTexts()
{
    writeLanguage("Title=old title\r\n1001C=old\r\n");
    FixtureForm f;
    // Texts are changed on the live form before capture, so the file must receive these and not
    // the values it already held.
    f.setWindowTitle("新标题");
    f.button->setText("Save, then close");  // kept whole: only lists are split at commas
    f.table->setHorizontalHeaderLabels({"Room", "Holder", "Card"});
    f.radio->setItems({"Off", "On"});
    // Scripted answers: Ok at the first box, then this text in the code box.
    m_prompt->setNextAnswer(Prompt::Ok);
    m_prompt->setNextText("vrimq");
    QVERIFY(TCaptureShortcut::RunCapture(&f));
    // Two boxes appear in order: a first box with Ok and Cancel, then the code entry box.
    QCOMPARE(m_prompt->shown().at(0).caption, "提示");
    QCOMPARE(m_prompt->shown().at(0).text, "文件不存在，请重新选择！");
    QCOMPARE(m_prompt->shown().at(1).caption, "验证 ");
    QCOMPARE(m_prompt->shown().at(1).text, "请输入验证码:");

    // The file is rewritten from the form: the title, the caption whole with its comma, the joined
    // table headers, the radio items and the joined status panel labels; the common section stays
    // and tag 999 is not written.
    const IniFile ini(m_home->file("Language/ENU.ini"));
    QCOMPARE(ini.readString("FixtureForm", "Title"), "新标题");
    QCOMPARE(ini.readString("FixtureForm", "1001C"), "Save, then close");
    QCOMPARE(ini.readString("FixtureForm", "1010T"), "Room,Holder,Card");
    QCOMPARE(ini.readString("FixtureForm", "1021S"), "Off,On");
    QCOMPARE(ini.readString("FixtureForm", "1013T"), "panel 0,panel 1,panel 2");
    QCOMPARE(ini.readString("String_Common", "0"), "Information");
    QVERIFY(!ini.valueExists("FixtureForm", "999C"));

    // What was captured translates a fresh form back to the same texts.
    FixtureForm g;
    QVERIFY(SetForm(&g));
    QCOMPARE(g.windowTitle(), "新标题");
    QCOMPARE(g.radio->items(), QStringList({"Off", "On"}));
    QCOMPARE(headers(g, "table"), QStringList({"Room", "Holder", "Card"}));
    QCOMPARE(g.label->text(), "designer label");
}

void TestFormLanguage::captureRefused_data()
{
    // Each row must leave the file byte for byte as it was; codeAccepted false stands for the code
    // box being cancelled.
    QTest::addColumn<int>("firstAnswer");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("codeAccepted");
    QTest::newRow("cancel at the first box") << int(Prompt::Cancel) << "vrimq" << true;
    QTest::newRow("code box cancelled") << int(Prompt::Ok) << "vrimq" << false;
    QTest::newRow("wrong code") << int(Prompt::Ok) << "vrimx" << true;
    // The code is matched exactly, so case changes, a prefix, a trailing blank and an empty entry
    // are all refused.
    QTest::newRow("upper case") << int(Prompt::Ok) << "VRIMQ" << true;
    QTest::newRow("prefix") << int(Prompt::Ok) << "vrim" << true;
    QTest::newRow("trailing blank") << int(Prompt::Ok) << "vrimq " << true;
    QTest::newRow("empty") << int(Prompt::Ok) << "" << true;
}

void TestFormLanguage::captureRefused()
{
    QFETCH(int, firstAnswer);
    QFETCH(QString, code);
    QFETCH(bool, codeAccepted);
    writeLanguage("Title=old title\r\n");
    // The bytes before capture are kept so that any rewrite, even of the same content, shows as a
    // difference in order or bytes.
    const QByteArray before = m_home->readFile("Language/ENU.ini");
    FixtureForm f;
    m_prompt->setNextAnswer(Prompt::Button(firstAnswer));
    m_prompt->setNextText(code, codeAccepted);
    QVERIFY(!TCaptureShortcut::RunCapture(&f));
    QCOMPARE(m_home->readFile("Language/ENU.ini"), before);
    // After Cancel at the first box the code box never opens, so one box is shown; otherwise both
    // are.
    QVERIFY2(m_prompt->shown().size() == (firstAnswer == Prompt::Ok ? 2 : 1), shownLog(*m_prompt));
}

void TestFormLanguage::captureWithoutLanguageFileWritesNothing()
{
    // The language is selected but no file exists for it.
    Language().SetLanguageID(1033);
    FixtureForm f;
    m_prompt->setNextAnswer(Prompt::Ok);
    m_prompt->setNextText("vrimq");
    QVERIFY(!TCaptureShortcut::RunCapture(&f));
    // A refused capture creates neither the file nor its Language folder.
    QVERIFY(!QFileInfo::exists(m_home->file("Language/ENU.ini")));
    QVERIFY(!QFileInfo::exists(m_home->file("Language")));
}

void TestFormLanguage::captureCodeComesFromTheSettings()
{
    // With no CaptureCode in the settings the built-in code matches.
    QVERIFY(CaptureCodeMatches("vrimq"));
    // Once the settings file holds a CaptureCode, only that exact value matches: the built-in code
    // and a lower-case form are both refused.
    m_home->writeFile("Tamberlyn.ini", "[SystemInfo]\r\nCaptureCode=Harbour-7\r\n");
    QVERIFY(!CaptureCodeMatches("vrimq"));
    QVERIFY(!CaptureCodeMatches("harbour-7"));
    QVERIFY(CaptureCodeMatches("Harbour-7"));
}

void TestFormLanguage::ctrlAltF12OpensTheCapturePrompt()
{
    writeLanguage("Title=old title\r\n");
    TCaptureShortcut filter;
    // The shortcut is caught by an application-wide event filter, so a key press on any widget of
    // the shown form reaches it.
    qApp->installEventFilter(&filter);
    FixtureForm f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    m_prompt->setNextAnswer(Prompt::Ok);
    m_prompt->setNextText("vrimq");
    // Ctrl+F12 without Alt must not open any box.
    QTest::keyClick(f.button, Qt::Key_F12, Qt::ControlModifier);
    QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));
    QTest::keyClick(f.button, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    // The filter is removed before it goes out of scope at the end of the test.
    qApp->removeEventFilter(&filter);
    QVERIFY2(m_prompt->shown().size() == 2, shownLog(*m_prompt));
    // The button still holds its designer text, so the capture wrote the live text over the file's
    // empty form section.
    QCOMPARE(IniFile(m_home->file("Language/ENU.ini")).readString("FixtureForm", "1001C"), "designer button");
}

QTEST_MAIN(TestFormLanguage)
#include "tst_formlanguage.moc"
