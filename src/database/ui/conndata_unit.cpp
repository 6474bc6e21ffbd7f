/*
 * Builds the connection-settings dialog and moves settings between the form and ConnSettings.
 * FormShow loads the stored settings into both pages. ShownSettings reads them back, using the
 * shown page's index as ConnType. Test and Save both start with TestSettings. Save then writes
 * through ConnSettings::Save and stores in FTerminate whether the operator wants the program to
 * end, and Execute returns that value after the modal loop. Messages come from the language file,
 * with English text as the fallback. InstallAsStartupDialog registers Execute as the
 * connection-dialog handler.
 */
#include "database/ui/conndata_unit.h"

#include "core/Dialect.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/ConnSettings.h"
#include "database/InitMDB_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TCdForm)

namespace {
// Positions of the dialog's messages in the language file.
constexpr int MsgCaption = 0;
constexpr int MsgConnectionWorks = 421;
constexpr int MsgConnectionFailed = 422;
constexpr int MsgSavedEndNow = 423;
constexpr int MsgFileMissing = 424;

// A message of the language file; the English text where it has none (the
// dialog also opens at start-up, before a language may be read).
QString text(int position, const char *fallback)
{
    // An empty entry counts as missing, so a blank line in the language file also shows the
    // English fallback.
    const QString t = Language().GetValue(position);
    return t.isEmpty() ? QString::fromUtf8(fallback) : t;
}
QString caption()
{
    return text(MsgCaption, "Information");
}
}  // namespace

TCdForm::TCdForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CdForm"));
    setWindowTitle(QStringLiteral("Config database"));
    // The dialog has a fixed-size hint and only title and close buttons, so there is no minimise
    // or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Page_Embedded = named(new QPushButton(QStringLiteral("SQLite"), this), "Page_Embedded", 1001);
    Page_Server = named(new QPushButton(QStringLiteral("PostgreSQL"), this), "Page_Server", 1002);
    auto *pageButtons = new QButtonGroup(this);
    // The button ids are the page indexes 0 and 1. idClicked can therefore drive SetPageIndex
    // directly, and the embedded page matches ConnType 0.
    int id = 0;
    for (QPushButton *b : {Page_Embedded, Page_Server}) {
        b->setFlat(true);
        b->setCheckable(true);
        pageButtons->addButton(b, id++);
    }

    Pages = named(new QStackedWidget(this), "Pages");
    // Created without a parent; Pages->addWidget later takes ownership of it.
    auto *embedded = named(new QWidget, "TabEmbedded");
    auto *embeddedLayout = new QVBoxLayout(embedded);
    embeddedLayout->addWidget(taggedLabel("Label_DbPath", 1003, QStringLiteral("数据库文件："), embedded));
    Memo_DbPath = named(new QPlainTextEdit(embedded), "Memo_DbPath");
    // Sized for three text lines plus 12 pixels: a line spacing of 16 pixels gives a height of 60.
    Memo_DbPath->setFixedHeight(Memo_DbPath->fontMetrics().lineSpacing() * 3 + 12);
    embeddedLayout->addWidget(Memo_DbPath);
    Button1 = named(new QPushButton(QStringLiteral("浏览..."), embedded), "Button1", 1004);
    auto *browseRow = new QHBoxLayout;
    browseRow->addStretch();
    browseRow->addWidget(Button1);
    embeddedLayout->addLayout(browseRow);
    embeddedLayout->addStretch();

    auto *server = named(new QWidget, "TabServer");
    auto *serverLayout = new QFormLayout(server);
    E_ServerName = named(new QLineEdit(server), "E_ServerName");
    E_ServerName->setPlaceholderText(QStringLiteral("host:port"));
    E_UserName = named(new QLineEdit(server), "E_UserName");
    E_Pass = named(new QLineEdit(server), "E_Pass");
    E_Pass->setEchoMode(QLineEdit::Password);
    serverLayout->addRow(taggedLabel("Label_Server", 1005, QStringLiteral("服务器："), server), E_ServerName);
    serverLayout->addRow(taggedLabel("Label_User", 1006, QStringLiteral("用户名："), server), E_UserName);
    serverLayout->addRow(taggedLabel("Label_Pass", 1007, QStringLiteral("密码："), server), E_Pass);

    Pages->addWidget(embedded);
    Pages->addWidget(server);

    But_Test = named(new QPushButton(QStringLiteral("测试"), this), "But_Test", 1008);
    But_Save = named(new QPushButton(QStringLiteral("保存"), this), "But_Save", 1009);
    Button4 = named(new QPushButton(QStringLiteral("关闭"), this), "Button4", 1010);
    // No button is auto-default, so pressing Enter in a line edit does not trigger Test, Save or
    // Close.
    for (QPushButton *b : {But_Test, But_Save, Button4})
        b->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(Page_Embedded);
    top->addWidget(Page_Server);
    top->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(But_Test);
    bottom->addWidget(But_Save);
    bottom->addWidget(Button4);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Pages);
    layout->addLayout(bottom);
    setMinimumWidth(420);

    connect(pageButtons, &QButtonGroup::idClicked, this, &TCdForm::SetPageIndex);
    connect(Button1, &QPushButton::clicked, this, &TCdForm::Button1Click);
    connect(But_Test, &QPushButton::clicked, this, &TCdForm::But_TestClick);
    connect(But_Save, &QPushButton::clicked, this, &TCdForm::But_SaveClick);
    connect(Button4, &QPushButton::clicked, this, &TCdForm::Button4Click);

    TranslateForm(this);
    // Runs last, once the pages exist, because it selects a page from the stored ConnType.
    FormShow();
}

bool TCdForm::Execute(QWidget *parent)
{
    TCdForm form(parent);
    form.exec();
    // Read after exec returns. It stays false unless Save stored the operator's yes.
    return form.Terminate();
}

void TCdForm::InstallAsStartupDialog()
{
    SetConnectionDialogHandler([] { Execute(nullptr); });
}

int TCdForm::PageIndex() const
{
    return Pages->currentIndex();
}

void TCdForm::SetPageIndex(int index)
{
    // An out-of-range index, such as a stored ConnType of 2 or -1, falls back to the embedded
    // page.
    if (index < 0 || index >= Pages->count())
        index = 0;
    Pages->setCurrentIndex(index);
    // Sets the checked state by hand so the page buttons match when the page changes from code, as
    // in FormShow.
    Page_Embedded->setChecked(index == 0);
    Page_Server->setChecked(index == 1);
}

void TCdForm::FormShow()
{
    const TClientConfig cfg = ConnSettings::Load();
    SetPageIndex(cfg.ConnType);
    E_ServerName->setText(cfg.ServerName);
    E_UserName->setText(cfg.UserName);
    E_Pass->setText(cfg.Pass);
    Memo_DbPath->setPlainText(cfg.DbPath);
}

TClientConfig TCdForm::ShownSettings() const
{
    TClientConfig cfg;
    cfg.ConnType = PageIndex();
    // Server and user names are trimmed; the password is not, so leading or trailing spaces stay
    // in it.
    cfg.ServerName = E_ServerName->text().trimmed();
    cfg.UserName = E_UserName->text().trimmed();
    cfg.Pass = E_Pass->text();
    cfg.DbPath = Memo_DbPath->toPlainText().trimmed();
    return cfg;
}

void TCdForm::Button1Click()
{
    const QString file = Prompt::instance().openFileName(windowTitle(), ProgramPaths::path(QStringLiteral("db")),
                                                         QStringLiteral("SQLite Data (*.db)"));
    if (file.isEmpty())
        return;
    // Keeps the path only if it names an existing regular file. A directory or a vanished path
    // shows the missing-file message and leaves the memo unchanged.
    if (QFileInfo(file).isFile())
        Memo_DbPath->setPlainText(file);
    else
        Prompt::instance().inform(caption(), text(MsgFileMissing, "The file does not exist."));
}

bool TCdForm::TestSettings()
{
    QString error;
    const ConnSettings::TestResult r = ConnSettings::Test(ShownSettings(), &error);
    // A missing file has already had its own message, so the detail text is dropped and the
    // failure box below shows only its general line.
    if (r == ConnSettings::TestFileMissing) {
        Prompt::instance().inform(caption(), text(MsgFileMissing, "The file does not exist."));
        error.clear();
    }
    if (r == ConnSettings::TestOk)
        return true;
    QString message = text(MsgConnectionFailed, "The database could not be reached.");
    if (!error.isEmpty())
        message += QLatin1Char('\n') + error;
    Prompt::instance().error(caption(), message);
    return false;
}

bool TCdForm::SaveSettings()
{
    QString error;
    if (ConnSettings::Save(ShownSettings(), &error))
        return true;
    Prompt::instance().error(caption(), error);
    return false;
}

// "Test" only tests: nothing is saved and the program goes on.
void TCdForm::But_TestClick()
{
    if (TestSettings())
        Prompt::instance().inform(caption(), text(MsgConnectionWorks, "The database connection works."));
}

// "Save" keeps settings that work. The connection is made only at start-up,
// so the operator chooses whether the program ends now or the change waits
// for the next start.
void TCdForm::But_SaveClick()
{
    // Testing comes first, so settings that cannot connect are never saved. Each helper has
    // already shown its own error when it returns false.
    if (!TestSettings() || !SaveSettings())
        return;
    SetTerminate(Prompt::instance().askYesNo(
        caption(), text(MsgSavedEndNow, "Saved. The program uses the new connection from its next start. End the "
                                        "program now?")));
    // Accepted whatever the answer; the caller of Execute decides from Terminate.
    accept();
}

void TCdForm::Button4Click()
{
    // Closing never asks the program to end.
    SetTerminate(false);
    reject();
}
