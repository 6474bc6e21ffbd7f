// The main window of a station whose PMS link service runs beside it: the
// status bar shows the link's state and the event list each key request and
// answer. LOCKDESK_SCREENSHOT_DIR, when set, receives a picture of it.

#include "PmsProcess.h"
#include "cards/CardTestDb.h"
#include "cards/SimulatedEncoder.h"
#include "core/Prompt.h"
#include "shell/Logon.h"
#include "shell/ui/Main.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QTreeWidget>

class TestPmsMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void linkInStatusBarAndEventList()
    {
        // The test is skipped when the link service executable is missing from the app folder.
        if (!QFileInfo(PmsProcess::appDir() + QStringLiteral("/lockdesk-pms")).isExecutable())
            QSKIP("lockdesk-pms is not built");
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY(db.ok());
        SimulatedEncoder enc(db.home());
        db.addRoom(1102, 11);
        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B1A"));
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scope(prompt);
        // The password matches the default that PmsProcess::start passes to the service, so both
        // run under the same account.
        const auto logon = CheckLogon(dm().conn(), QStringLiteral("SYSTEM"), QStringLiteral("8"));
        QVERIFY(logon);
        LoadConfiguration();
        ApplyLogon(*logon);
        TMainForm::SetLogonRunner({});
        TMainForm form;
        form.InitializeItem();
        form.resize(1200, 760);
        form.show();
        auto *panel = form.findChild<QLabel *>(QStringLiteral("PmsLinkPanel"));
        QVERIFY(panel);
        // With no service running yet, the link panel stays hidden.
        QVERIFY(!panel->isVisible());

        PmsProcess pms;
        QVERIFY2(pms.start(), qPrintable(pms.output()));
        // The panel appears once the started service reaches the window, which is polled for up to
        // 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 5000);
        QCOMPARE(panel->text(), QStringLiteral("PMS link: waiting for the PMS"));
        QTreeWidget *events = form.EventList();
        QVERIFY(events->isVisible());

        int code = -1;
        const QString out = pms.sim({QStringLiteral("key"), QStringLiteral("1102"), QStringLiteral("--name"),
                                     QStringLiteral("Jane Doe"), QStringLiteral("--nights"), QStringLiteral("2")},
                                    &code);
        QVERIFY2(code == 0, qPrintable(out));
        // Two entries are expected: the request and its answer.
        QTRY_COMPARE_WITH_TIMEOUT(events->topLevelItemCount(), 2, 5000);
        // Newest first: the answer above its request.
        QCOMPARE(events->topLevelItem(0)->text(7), QStringLiteral("PMS answer OK"));
        QCOMPARE(events->topLevelItem(0)->text(4), QStringLiteral("4D3C2B1A"));
        QCOMPARE(events->topLevelItem(1)->text(7), QStringLiteral("PMS key request"));
        QCOMPARE(events->topLevelItem(1)->text(1), QStringLiteral("1102"));
        QCOMPARE(events->topLevelItem(1)->text(5), QStringLiteral("Jane Doe"));

        const QString shots = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QVERIFY(settledForScreenshot(&form));
            QVERIFY(form.grab().save(shots + QStringLiteral("/pms-link-main.png")));
        }

        pms.stop();
        // Stopping the service hides the panel and the event list again.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);
        QVERIFY(!events->isVisible());
    }
};

QTEST_MAIN(TestPmsMainWindow)
#include "tst_pmsmainwindow.moc"
