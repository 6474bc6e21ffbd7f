/*
 * Tests TDebugLog, a logger that writes time-stamped lines into a daily file named Debug plus the
 * date. With the switch off only errors are written, a line written after midnight goes into the
 * next day's file, and two threads writing at once never mix within a line. An unusable folder
 * makes SaveError return false and keep a message until a later write succeeds. Each test makes
 * its own TestHome and reads files relative to it. Clock::ScopedNow fixes the time where the
 * stamps or file names are checked.
 */
#include "core/Clock.h"
#include "core/UDebug.h"
#include "support/TestHome.h"

#include <QRegularExpression>
#include <QThread>
#include <QtTest>

class TestDebugLog : public QObject
{
    Q_OBJECT
private slots:
    void switchOffWritesNothingButErrors();
    void lineFormats();
    void midnightStartsANewFile();
    void concurrentWritersKeepLinesWhole();
    void folderThatCannotBeCreated();
};

void TestDebugLog::switchOffWritesNothingButErrors()
{
    TestHome home;
    TDebugLog log;
    // SetSwitch is static, so it affects every log. lineFormats sets it back to false at its end.
    TDebugLog::SetSwitch(false);
    log.SaveLog("trace");
    // With the switch off, a trace line creates not even the folder.
    QVERIFY(!QDir(home.file("Debug")).exists());
    log.SaveError("boom");
    const QString name = log.GetLogFileName();
    QVERIFY(name.startsWith(home.file("Debug/Debug")));
    QVERIFY(QFile::exists(name));
}

void TestDebugLog::lineFormats()
{
    TestHome home;
    Clock::ScopedNow clock([] { return QDateTime(QDate(2010, 8, 27), QTime(9, 5, 7, 42)); });
    TDebugLog log;
    log.SetFilePath(home.file("Logs/"));
    TDebugLog::SetSwitch(true);
    log.SaveLog("sent 1040");
    log.SaveError("device 12 failed");
    TDebugLog::SetSwitch(false);
    // A line is the time in parentheses with three-digit milliseconds, then "=:", the text and CR
    // LF. Errors also get an "Error=" prefix.
    QCOMPARE(home.readFile("Logs/Debug20100827.log"),
             QByteArray("(09:05:07:042)=:sent 1040\r\nError=(09:05:07:042)=:device 12 failed\r\n"));
}

void TestDebugLog::midnightStartsANewFile()
{
    TestHome home;
    QDateTime now(QDate(2026, 12, 31), QTime(23, 59, 59, 999));
    Clock::ScopedNow clock([&now] { return now; });
    TDebugLog log;
    log.SaveError("before");
    // Two milliseconds later the clock is past midnight, so this error opens the next day's file
    // with stamp 00:00:00:001.
    now = now.addMSecs(2);
    log.SaveError("after");
    QCOMPARE(home.readFile("Debug/Debug20261231.log"), QByteArray("Error=(23:59:59:999)=:before\r\n"));
    QCOMPARE(home.readFile("Debug/Debug20270101.log"), QByteArray("Error=(00:00:00:001)=:after\r\n"));
}

void TestDebugLog::concurrentWritersKeepLinesWhole()
{
    TestHome home;
    TDebugLog log;
    const QString long1 = QString(3000, QLatin1Char('a'));
    const QString long2 = QString(3000, QLatin1Char('b'));
    auto writer = [&log](const QString &text) {
        return QThread::create([&log, text] {
            for (int i = 0; i < 200; ++i)
                log.SaveError(text);
        });
    };
    QThread *t1 = writer(long1);
    QThread *t2 = writer(long2);
    t1->start();
    t2->start();
    t1->wait();
    t2->wait();
    delete t1;
    delete t2;
    const QList<QByteArray> lines = home.readFile("Debug/" + QFileInfo(log.GetLogFileName()).fileName()).split('\n');
    // Splitting on LF leaves an empty last part after the final line end.
    QCOMPARE(lines.size(), 401);  // 400 lines and the empty rest after the last line end
    // A whole line has one prefix followed by 3000 of a single letter; any mix of the two writers'
    // text fails the match.
    const QRegularExpression whole("^Error=\\(\\d\\d:\\d\\d:\\d\\d:\\d{3}\\)=:(a{3000}|b{3000})\r$");
    for (int i = 0; i < 400; ++i)
        QVERIFY2(whole.match(QString::fromUtf8(lines[i])).hasMatch(), qPrintable(QString("line %1").arg(i)));
}

void TestDebugLog::folderThatCannotBeCreated()
{
    TestHome home;
    home.writeFile("blocker", "a file where the folder should be");
    TDebugLog log;
    log.SetFilePath(home.file("blocker/Debug"));
    // Never throws into the caller: the failure is returned and kept.
    QVERIFY(!log.SaveError("x"));
    QVERIFY2(log.LastError().contains(home.file("blocker/Debug")), qPrintable(log.LastError()));
    QVERIFY(!log.SaveError("y"));
    // A working folder again: the next line lands and the error is cleared.
    log.SetFilePath(home.file("Debug"));
    QVERIFY(log.SaveError("z"));
    QVERIFY(log.LastError().isEmpty());
    // The file must be created unreadable by group and others.
    QCOMPARE(QFile::permissions(log.GetLogFileName()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

QTEST_GUILESS_MAIN(TestDebugLog)
#include "tst_debuglog.moc"
