/*
 * Drives the connection dialog TCdForm and the old-record clearing dialog by clicking their named
 * child widgets, with a ScriptedPrompt in place of message boxes so each shown text and scripted
 * answer can be checked. init gives every test a fresh TestHome, installs the scripted prompt
 * through ScopedPrompt and puts ConnType back to 0. Results are read back from the settings file
 * through ini(), from the global LockSystemInfo and from the database itself. Server cases run
 * only when LOCKDESK_TEST_PG is set.
 */
#include "DbTestSupport.h"
#include "support/PromptLog.h"
#include "support/TestHome.h"

#include "core/Clock.h"
#include "core/Prompt.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "database/ui/OldDateClear_Unit.h"
#include "database/ui/conndata_unit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

class TestDbForms : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void connectionDialogShowsTheSettings();
    void connectionDialogTests_data();
    void connectionDialogTests();
    void closeKeepsTheProgramRunning();
    void clearingDialog();

private:
    // Looks a child up by object name and stops the whole run with qFatal instead of returning
    // null, so a renamed widget fails loudly rather than as a null dereference further on.
    template <typename T> T *child(QWidget *form, const char *name)
    {
        T *w = form->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no %s", name);
        return w;
    }
    // Reads the key from the settings file on each call, so it sees what the dialog has just
    // written; the unsaved cases expect ConnType to read as an empty string here.
    QString ini(const char *key) const
    {
        return IniFile(ProgramPaths::iniFile()).readString(IniSection::ClientConfig, QLatin1String(key));
    }

    std::unique_ptr<TestHome> m_home;
    // Kept beside the scope so tests can script the next answer or file name and read back every
    // message shown.
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<ScopedPrompt> m_scope;
};

void TestDbForms::init()
{
    m_home = std::make_unique<TestHome>();
    m_prompt = std::make_shared<ScriptedPrompt>();
    m_scope = std::make_unique<ScopedPrompt>(m_prompt);
    // ConnType is global state; resetting it keeps a server case from leaking into the next test.
    LockSystemInfo.ConnType = 0;
}

void TestDbForms::cleanup()
{
    // The database is closed before the temporary home holding its files goes away.
    dm().CloseDatabase();
    m_scope.reset();
    m_home.reset();
}

void TestDbForms::connectionDialogShowsTheSettings()
{
    // Server settings (ConnType 1) are written so the form opens on page 1 with its fields filled
    // from the file; the file is private because it holds the password.
    IniFile(ProgramPaths::iniFile(), true)
        .writeStrings(IniSection::ClientConfig, {{QStringLiteral("ConnType"), QStringLiteral("1")},
                                                 {QStringLiteral("ServerName"), QStringLiteral("db.hotel:5433")},
                                                 {QStringLiteral("UserName"), QStringLiteral("desk")},
                                                 {QStringLiteral("Pass"), QStringLiteral("s3cret")}});
    TCdForm form;
    QCOMPARE(form.PageIndex(), 1);
    QCOMPARE(child<QLineEdit>(&form, "E_ServerName")->text(), QStringLiteral("db.hotel:5433"));
    QCOMPARE(child<QLineEdit>(&form, "E_UserName")->text(), QStringLiteral("desk"));
    QLineEdit *pass = child<QLineEdit>(&form, "E_Pass");
    QCOMPARE(pass->text(), QStringLiteral("s3cret"));
    QCOMPARE(pass->echoMode(), QLineEdit::Password);
    // The file page still shows the database path, absolute inside the test home.
    QCOMPARE(child<QPlainTextEdit>(&form, "Memo_DbPath")->toPlainText(), m_home->file(QStringLiteral("db/lock.db")));

    // Browsing to a file that is not there keeps the path.
    m_prompt->setNextFileName(m_home->file(QStringLiteral("db/none.db")));
    // Button1 browses; the scripted prompt hands back none.db, which does not exist, so one
    // message is shown and the old path stays.
    child<QPushButton>(&form, "Button1")->click();
    QVERIFY2(m_prompt->shownTexts() == QStringList{QStringLiteral("The file does not exist.")}, shownLog(*m_prompt));
    QCOMPARE(child<QPlainTextEdit>(&form, "Memo_DbPath")->toPlainText(), m_home->file(QStringLiteral("db/lock.db")));
}

void TestDbForms::connectionDialogTests_data()
{
    // case_ picks the setup (file, missing, text, server, badpass); answer 0 scripts no reply;
    // texts are the first lines of the messages; saved and terminate are the expected outcomes.
    QTest::addColumn<QString>("case_");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("terminate");
    // "Test" only tests; "Save" saves what works and asks whether to end now.
    const QString works = QStringLiteral("The database connection works.");
    const QString failed = QStringLiteral("The database could not be reached.");
    const QString saved = QStringLiteral("Saved. The program uses the new connection from its next start. End the "
                                         "program now?");
    QTest::newRow("file: test") << QStringLiteral("file") << QStringLiteral("But_Test") << 0 << QStringList{works}
                                << false << false;
    // Only Save asks a question, so only its rows script an answer; Yes is what sets Terminate.
    QTest::newRow("file: save, end now") << QStringLiteral("file") << QStringLiteral("But_Save") << int(Prompt::Yes)
                                         << QStringList{saved} << true << true;
    QTest::newRow("file: save, end later") << QStringLiteral("file") << QStringLiteral("But_Save") << int(Prompt::No)
                                           << QStringList{saved} << true << false;
    // hotel.db is never created here, so the missing-file message comes before the failure.
    QTest::newRow("missing file") << QStringLiteral("missing") << QStringLiteral("But_Test") << 0
                                  << QStringList{QStringLiteral("The file does not exist."), failed} << false << false;
    QTest::newRow("text file") << QStringLiteral("text") << QStringLiteral("But_Save") << 0 << QStringList{failed}
                               << false << false;
    QTest::newRow("server: test") << QStringLiteral("server") << QStringLiteral("But_Test") << 0 << QStringList{works}
                                  << false << false;
    QTest::newRow("server: save") << QStringLiteral("server") << QStringLiteral("But_Save") << int(Prompt::No)
                                  << QStringList{saved} << true << false;
    QTest::newRow("server: wrong password")
        << QStringLiteral("badpass") << QStringLiteral("But_Save") << 0 << QStringList{failed} << false << false;
}

void TestDbForms::connectionDialogTests()
{
    QFETCH(QString, case_);
    QFETCH(QString, button);
    QFETCH(int, answer);
    QFETCH(QStringList, texts);
    QFETCH(bool, saved);
    QFETCH(bool, terminate);
    // badpass is a server case too, so it also needs the test server.
    const bool server = case_ == QLatin1String("server") || case_ == QLatin1String("badpass");
    if (server)
        REQUIRE_TEST_PG();
    const QString file = m_home->file(QStringLiteral("data/hotel.db"));
    if (case_ == QLatin1String("file")) {
        // DbPath points at data/hotel.db first so CheckDatabase builds a real database there for
        // the file cases.
        IniFile(ProgramPaths::iniFile(), true).writeString(IniSection::ClientConfig, QStringLiteral("DbPath"), file);
        QVERIFY(CheckDatabase());
    } else if (case_ == QLatin1String("text")) {
        // A file that is not a database sits at the same path, and must survive the failed save.
        m_home->writeFile(QStringLiteral("data/hotel.db"), "not a database");
    }
    // DbPath is then set back to db/lock.db, so a save shows up as a change and unsaved cases can
    // check it stayed.
    IniFile(ProgramPaths::iniFile(), true)
        .writeString(IniSection::ClientConfig, QStringLiteral("DbPath"), QStringLiteral("db/lock.db"));

    TCdForm form;
    if (server) {
        TClientConfig cfg = testPgConfig();
        if (case_ == QLatin1String("badpass"))
            cfg.Pass += QStringLiteral("-wrong");
        form.SetPageIndex(1);
        child<QLineEdit>(&form, "E_ServerName")->setText(cfg.ServerName);
        child<QLineEdit>(&form, "E_UserName")->setText(cfg.UserName);
        child<QLineEdit>(&form, "E_Pass")->setText(cfg.Pass);
    } else {
        form.SetPageIndex(0);
        child<QPlainTextEdit>(&form, "Memo_DbPath")->setPlainText(file);
    }
    if (answer)
        m_prompt->setNextAnswer(Prompt::Button(answer));
    child<QPushButton>(&form, qPrintable(button))->click();

    QStringList shown;
    // Only the first line of each message is compared; failures add the cause on further lines.
    for (const ScriptedPrompt::Shown &s : m_prompt->shown())
        shown << s.text.section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(shown, texts);
    if (shown.last() == QLatin1String("The database could not be reached.")) {
        QCOMPARE(m_prompt->shown().last().icon, Prompt::Critical);
        // The cause is named, the password is not.
        if (case_ != QLatin1String("missing"))
            QVERIFY2(m_prompt->shown().last().text.contains(QLatin1Char('\n')), shownLog(*m_prompt));
        if (case_ == QLatin1String("badpass"))
            QVERIFY(!m_prompt->shown().last().text.contains(child<QLineEdit>(&form, "E_Pass")->text()));
    }
    QCOMPARE(form.Terminate(), terminate);
    if (saved) {
        // A save updates both the settings file and the running LockSystemInfo.ConnType.
        QCOMPARE(ini("ConnType"), server ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(LockSystemInfo.ConnType, server ? 1 : 0);
        if (server)
            QCOMPARE(ini("UserName"), testPgConfig().UserName);
        else
            QCOMPARE(ini("DbPath"), file);
    } else {
        // Without a save, DbPath keeps the value set before the form opened and ConnType was never
        // written.
        QCOMPARE(ini("DbPath"), QStringLiteral("db/lock.db"));
        QCOMPARE(ini("ConnType"), QString());
    }
    if (case_ == QLatin1String("text"))
        QCOMPARE(m_home->readFile(QStringLiteral("data/hotel.db")), QByteArray("not a database"));
}

void TestDbForms::closeKeepsTheProgramRunning()
{
    TCdForm form;
    form.SetTerminate(true);
    form.show();
    // Button4 closes the form: a Terminate set beforehand is cleared, the form is hidden and no
    // message is shown.
    child<QPushButton>(&form, "Button4")->click();
    QVERIFY(!form.Terminate());
    QVERIFY(!form.isVisible());
    QVERIFY2(m_prompt->shown().isEmpty(), shownLog(*m_prompt));
}

void TestDbForms::clearingDialog()
{
    // Two door records are stored, on 2 and 3 April.
    QVERIFY(CheckDatabase());
    QVERIFY(dm().ConnectDatabase());
    QSqlQuery q(dm().conn());
    QVERIFY(q.exec(
        QStringLiteral("INSERT INTO opendoorrecord (room, cardtype, opentime) VALUES (1, 4, '2026-04-02 08:00:00')")));
    QVERIFY(q.exec(
        QStringLiteral("INSERT INTO opendoorrecord (room, cardtype, opentime) VALUES (1, 4, '2026-04-03 08:00:00')")));

    // Clock's now is fixed at 10 April 09:00 while this scope lasts, so the dialog's default date
    // is predictable.
    Clock::ScopedNow now([] { return QDateTime(QDate(2026, 4, 10), QTime(9, 0)); });
    TOldDateClear_From form;
    QDateEdit *day = child<QDateEdit>(&form, "LeaveTime");
    // The default is seven days before the fixed now: 10 April minus 7 gives 3 April.
    QCOMPARE(day->date(), QDate(2026, 4, 3));
    day->setDate(QDate(2026, 4, 2));
    child<QCheckBox>(&form, "cb_OpenDoor")->setChecked(true);
    // Ok is scripted for whatever confirmation the clear button shows.
    m_prompt->setNextAnswer(Prompt::Ok);
    child<QPushButton>(&form, "Clear_Bt")->click();
    // With the date moved to 2 April, only the 2 April record goes; the 3 April one is the sole
    // row left.
    QVERIFY(q.exec(QStringLiteral("SELECT opentime FROM opendoorrecord")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("2026-04-03 08:00:00"));
    QVERIFY(!q.next());
}

// QTEST_MAIN builds a QApplication, which the widgets need.
QTEST_MAIN(TestDbForms)
#include "tst_dbforms.moc"
