// Record collection against a real dorvask and a real hotel database on both
// engines: what lands in brushcardlog, what a second collection adds, what
// the day searches find, and what a database failure does.

#include "DorvaskProcess.h"
#include "cards/CardTestDb.h"
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "network/Collection.h"
#include "network/RmtClient.h"
#include "network/ui/unt_opendoorecord.h"
#include "network/ui/unt_readcontroldata.h"
#include "reports/ui/PrintReport.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

namespace {

constexpr int Guest = 3943194;  // 003C2B1A
// The text form of Guest that brushcardlog's cardno must hold after a collection.
const QString GuestCard = QStringLiteral("003C2B1A");

// Gives the device mac for a room, for example 1101 gives "0A0B1101". prepare stores the same text
// in roominfo, and the RmtClient calls use it to address the device.
QString macOf(int room)
{
    return QStringLiteral("0A0B%1").arg(room);
}

// What one collection did.
struct Collected
{
    // read counts records fetched from the locks; stored counts only rows newly written to
    // brushcardlog. A re-read of history can therefore give read 4 and stored 0.
    int read = 0;
    int stored = 0;
    bool storeError = false;
    QStringList failures;  // storeFailed texts
    // Rooms reported by an Opening progress step whose second argument is 0, in the order they
    // arrived.
    QList<int> roomsOpened;
    // Every progress step turned into text by CollectionProgressText, used both for checks and for
    // failure messages.
    QStringList lines;  // progress texts
};

}  // namespace

class TestCollection : public QObject
{
    Q_OBJECT

private slots:
    // The _data functions make each test run once per engine that cardTestEngines returns.
    void sameSecondAtThreeLocksStoredOnce_data() { engines(); }
    void sameSecondAtThreeLocksStoredOnce();
    void databaseFailureStopsAndTells_data() { engines(); }
    void databaseFailureStopsAndTells();
    void unreachableLockIsReportedAndSkipped();
    void switchLogCoversWholeDays_data() { engines(); }
    void switchLogCoversWholeDays();
    void collectionWindowCollectsSearchesAndExports();
    void boardRecordsSearchPickedNetworkedRooms();
    void switchLogWindowLists();
    void recordTextsThatAreNoRecord_data();
    void recordTextsThatAreNoRecord();
    void failedBatchLeavesNothingOfIt();
    void killedCollectionLosesNothing_data() { engines(); }
    void killedCollectionLosesNothing();

private:
    static void engines();
    void prepare(CardTestDb &db, DorvaskProcess &server, const QList<int> &rooms);
    Collected collect(const QList<int> &rooms, bool history);
    int unread(int room);
    void swipe(int room, const QDateTime &when, int card = Guest);
    int rows(CardTestDb &db) { return db.value(QStringLiteral("select count(*) from brushcardlog")).toInt(); }

    // The port of the running test's dorvask. prepare sets it, and every RmtClient made by swipe,
    // unread and collect uses it.
    quint16 m_port = 0;
};

// Adds one row per engine, named by the pair's second element and carrying its first element as
// the int column "engine".
void TestCollection::engines()
{
    QTest::addColumn<int>("engine");
    for (const auto &e : cardTestEngines())
        QTest::newRow(qPrintable(e.second)) << e.first;
}

void TestCollection::prepare(CardTestDb &db, DorvaskProcess &server, const QList<int> &rooms)
{
    // The collector's pause before each read is for real locks.
    IniFile(ProgramPaths::iniFile(), true).writeStrings(Rmt::Setting::Section, {{"RecordPauseMs", "0"}});
    QVERIFY(server.start());
    m_port = server.port();
    for (int room : rooms) {
        db.addRoom(room, room / 100 % 10, 1, room / 1000, 1, macOf(room));
        db.exec(QStringLiteral("update roominfo set ipadder = ? where room = ?"),
                {QStringLiteral("192.168.1.%1").arg(room - 1000), room});
    }
}

// Injects one card swipe on the device with the room's mac, through a fresh client. A non-zero
// result fails the test.
void TestCollection::swipe(int room, const QDateTime &when, int card)
{
    RmtClient c(QStringLiteral("127.0.0.1"), m_port, DorvaskProcess::Token);
    int32_t event = 0;
    QCOMPARE(c.InjectSwipe(macOf(room), card, when, event), 0);
}

// Records the lock holds that are not marked collected.
int TestCollection::unread(int room)
{
    RmtClient c(QStringLiteral("127.0.0.1"), m_port, DorvaskProcess::Token);
    QString status;
    if (c.DeviceStatus(macOf(room), status) != 0)
        return -1;
    // The status text is searched for "unread=N". A failed call or an absent field gives -1, which
    // none of the callers' expected counts equal.
    const auto m = QRegularExpression(QStringLiteral("\\bunread=(\\d+)")).match(status);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Builds the device list for the rooms from the database, then runs TReadControlRecord, a QThread,
// against this test's server. It waits in a local event loop until the thread's finished signal or
// a 20 s timer ends the loop.
Collected TestCollection::collect(const QList<int> &rooms, bool history)
{
    Collected c;
    QList<TCollectDevice> devices;
    QString error;
    if (!CollectDevicesOfRooms(dm().conn(), rooms, &devices, nullptr, &error))
        qWarning() << error;
    TOperateSettings s;
    s.ServerAddress = QStringLiteral("127.0.0.1");
    s.ServerPort = m_port;
    s.Token = DorvaskProcess::Token;
    s.CallTimeoutMs = 2000;
    s.Database = dm().Config();
    TReadControlRecord collector(s, devices, history);
    // These signals are emitted from the collector's thread and delivered to this object in the
    // main thread. c is captured by reference and outlives the collector, which is destroyed
    // before collect returns.
    connect(&collector, &TReadControlRecord::progress, this, [&c](int w, int l, int room) {
        if (w == TReadControlRecord::Opening && l == 0)
            c.roomsOpened << room;
        c.lines << CollectionProgressText(w, l, room);
    });
    connect(&collector, &TReadControlRecord::storeFailed, this,
            [&c](const QString &e, int) { c.failures << CollectionStoreFailedText(e); });
    QEventLoop loop;
    connect(&collector, &QThread::finished, &loop, &QEventLoop::quit);
    collector.start();
    // Quits the loop if finished never comes, after which the isFinished check below fails.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    // QVERIFY2 returns from its enclosing function, so it is wrapped in a lambda, which lets
    // collect still return the counts after a failure.
    [&] { QVERIFY2(collector.isFinished(), "the collector did not end"); }();
    // The queued signals of the collector's last steps.
    QCoreApplication::processEvents();
    c.read = collector.readCount();
    c.stored = collector.storedCount();
    c.storeError = collector.storeError();
    return c;
}

// Three locks report a swipe at the same second and 1102 adds a key opening five seconds later.
// That gives four records, each stored once because they differ by room or event.
void TestCollection::sameSecondAtThreeLocksStoredOnce()
{
    CARD_TEST_DB(db);
    DorvaskProcess server;
    prepare(db, server, {1101, 1102, 1103});
    // A card in force for the guest's lock card number.
    db.exec(QStringLiteral("insert into makecardrecord (room, rom, cardtype, holder, cardstatus, inputtime) "
                           "values (1101, ?, 4, 'Alice', 0, ?)"),
            {QStringLiteral("11") + GuestCard.right(6), Dialect::dateValue(QDateTime::currentDateTime())});
    const QDateTime midnight(QDate::currentDate().addDays(-1), QTime(0, 0, 0));
    for (int room : {1101, 1102, 1103})
        swipe(room, midnight);
    {
        RmtClient c(QStringLiteral("127.0.0.1"), m_port, DorvaskProcess::Token);
        QCOMPARE(c.InjectKeyOpen(macOf(1102), midnight.addSecs(5)), 0);
    }

    const Collected first = collect({1101, 1102, 1103}, false);
    QCOMPARE(first.read, 4);
    QCOMPARE(first.stored, 4);
    QCOMPARE(rows(db), 4);
    QVERIFY(first.failures.isEmpty());
    QCOMPARE(db.value(QStringLiteral("select holder from brushcardlog where room = 1101")).toString(),
             QStringLiteral("Alice"));
    QCOMPARE(db.value(QStringLiteral("select cardno from brushcardlog where room = 1103")).toString(), GuestCard);
    QCOMPARE(db.value(QStringLiteral("select cardtype from brushcardlog where room = 1103")).toString(), QString());
    // A key opening has no card and no holder.
    QCOMPARE(db.value(QStringLiteral("select count(*) from brushcardlog where room = 1102 and cardno = ''")).toInt(),
             1);

    // The history again: everything read, nothing new.
    const Collected again = collect({1101, 1102, 1103}, true);
    // Re-reading the history fetches all four records again, but none is stored twice.
    QCOMPARE(again.read, 4);
    QCOMPARE(again.stored, 0);
    QCOMPARE(rows(db), 4);
    // Nothing new since the first collection.
    QCOMPARE(collect({1101}, false).read, 0);

    // Whole days: the record at 00:00:00 belongs to its day.
    QVector<TCollectedRecord> found;
    // The search for the records' own day finds all four, including those at 00:00:00. The search
    // for the day before finds none. Filtering by 1102 gives its swipe and its key opening.
    QVERIFY(SearchBrushCardLog(db.db(), midnight.date(), midnight.date(), {}, &found));
    QCOMPARE(found.size(), 4);
    QCOMPARE(found.first().BrushCardTime, midnight.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Floor 1 is the value prepare passed for 1101 (1101/100%10).
    QCOMPARE(found.first().Floor, 1);
    QVERIFY(SearchBrushCardLog(db.db(), midnight.date(), midnight.date(), {1102}, &found));
    QCOMPARE(found.size(), 2);
    QVERIFY(SearchBrushCardLog(db.db(), midnight.date().addDays(-1), midnight.date().addDays(-1), {}, &found));
    QCOMPARE(found.size(), 0);
}

// Renaming brushcardlog makes every insert fail. The collection must stop at the first record,
// report one failure and store nothing.
void TestCollection::databaseFailureStopsAndTells()
{
    CARD_TEST_DB(db);
    DorvaskProcess server;
    prepare(db, server, {1101, 1102});
    const QDateTime when = QDateTime::currentDateTime().addSecs(-60);
    swipe(1101, when);
    swipe(1101, when.addSecs(1));
    swipe(1102, when);
    db.execDirect(QStringLiteral("alter table brushcardlog rename to brushcardlog_away"));

    const Collected failed = collect({1101, 1102}, false);
    QVERIFY(failed.storeError);
    QCOMPARE(failed.stored, 0);
    QCOMPARE(failed.failures.size(), 1);
    QVERIFY(failed.failures.first().startsWith(QStringLiteral("Storing a record failed: ")));
    // The collection stopped at the first record: the next lock was never opened.
    QCOMPARE(failed.roomsOpened, QList<int>{1101});

    // The lock did not count what was never stored as collected.
    QCOMPARE(unread(1101), 2);
    // With the table back, the next collection (here with the history) brings it.
    db.execDirect(QStringLiteral("alter table brushcardlog_away rename to brushcardlog"));
    const Collected history = collect({1101, 1102}, true);
    QVERIFY(!history.storeError);
    QCOMPARE(history.stored, 3);
    QCOMPARE(rows(db), 3);
}

// The device for 1101 is configured with Online set to 0. The collector reports DeviceFailed for
// it and still collects 1102's one record through to DeviceDone.
void TestCollection::unreachableLockIsReportedAndSkipped()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    DorvaskProcess server;
    prepare(db, server, {1101, 1102});
    swipe(1102, QDateTime::currentDateTime().addSecs(-10));
    {
        RmtClient c(QStringLiteral("127.0.0.1"), m_port, DorvaskProcess::Token);
        QCOMPARE(c.ConfigureDevice(macOf(1101), QStringLiteral("Online"), 0), 0);
    }
    const Collected c = collect({1101, 1102}, false);
    QVERIFY2(c.lines.contains(CollectionProgressText(TReadControlRecord::DeviceFailed, 0, 1101)),
             qPrintable(c.lines.join('\n')));
    QCOMPARE(c.stored, 1);
    QVERIFY(c.lines.contains(CollectionProgressText(TReadControlRecord::DeviceDone, 0, 1102)));
}

// Five switch-log rows straddle the day, and the three from 00:00:00 to 23:59:59 inclusive belong
// to it. Room 0 searches all rooms; 1101 keeps two rows, ordered by time.
void TestCollection::switchLogCoversWholeDays()
{
    CARD_TEST_DB(db);
    const QDate day(2026, 3, 14);
    const auto add = [&db](int room, const QString &when) {
        db.exec(QStringLiteral("insert into NetworkSwitchOperator (Room, Rom, Holder, OperatorTime, OperatorMode) "
                               "values (?, '1234ABCD', 'Bob', ?, 'in')"),
                {room, Dialect::dateValue(QDateTime::fromString(when, Dialect::dateFormat()))});
    };
    add(1101, QStringLiteral("2026-03-13 23:59:59"));
    add(1101, QStringLiteral("2026-03-14 00:00:00"));
    add(1102, QStringLiteral("2026-03-14 12:00:00"));
    add(1101, QStringLiteral("2026-03-14 23:59:59"));
    add(1101, QStringLiteral("2026-03-15 00:00:00"));
    QVector<TSwitchLogRow> found;
    QVERIFY(SearchSwitchLog(db.db(), day, day, 0, &found));
    QCOMPARE(found.size(), 3);
    QVERIFY(SearchSwitchLog(db.db(), day, day, 1101, &found));
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.first().OperatorTime, QStringLiteral("2026-03-14 00:00:00"));
    QCOMPARE(found.last().OperatorTime, QStringLiteral("2026-03-14 23:59:59"));
}

void TestCollection::recordTextsThatAreNoRecord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("record");
    // The valid text has 36 characters (26 plus 10 zeros). The rows make it one shorter or longer,
    // put "260230" in the six characters from index 14, or set the two characters at index 20 to
    // "24".
    const QString good = QStringLiteral("32003C2B1A0401260314101500") + QString(10, QLatin1Char('0'));
    QTest::newRow("36 characters") << good << true;
    QTest::newRow("35 characters") << good.left(35) << false;
    QTest::newRow("37 characters") << good + QLatin1Char('0') << false;
    QTest::newRow("February 30th") << QString(good).replace(14, 6, QStringLiteral("260230")) << false;
    QTest::newRow("hour 24") << QString(good).replace(20, 2, QStringLiteral("24")) << false;
}

void TestCollection::recordTextsThatAreNoRecord()
{
    QFETCH(QString, text);
    QFETCH(bool, record);
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    // A malformed text gives no value. The valid one must parse to the expected time, the guest
    // card and door 1.
    const auto r = DescribeControlRecord(db.db(), 1101, macOf(1101), text);
    QCOMPARE(r.has_value(), record);
    if (record) {
        QCOMPARE(r->BrushCardTime, QStringLiteral("2026-03-14 10:15:00"));
        QCOMPARE(r->CardNumber, GuestCard);
        QCOMPARE(r->DoorNumber, 1);
    }
}

namespace {
// Saves a grab of the widget only when LOCKDESK_SHOTS names a folder; otherwise it does nothing.
void shot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("LOCKDESK_SHOTS");
    if (!dir.isEmpty())
        w.grab().save(dir + QLatin1Char('/') + name);
}
}  // namespace

void TestCollection::collectionWindowCollectsSearchesAndExports()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    DorvaskProcess server;
    prepare(db, server, {1101, 1102});
    // With both flags set, the window's room list shows the two networked rooms prepared here.
    LockSystemInfo.LocalServer = 1;
    LockSystemInfo.NetWorkLock = 1;
    swipe(1101, QDateTime::currentDateTime().addSecs(-30));
    swipe(1102, QDateTime::currentDateTime().addSecs(-20));
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);

    Tfrm_readcontroldata form;
    form.show();
    QCOMPARE(form.lv1->topLevelItemCount(), 2);
    // Nothing ticked: said in the memo, nothing started.
    form.btnGetData->click();
    QVERIFY(!form.collecting());
    QVERIFY(form.mem_resultdata->toPlainText().contains(Language().Msg(MsgCollectNoRoomTicked)));

    form.SelectAll(0);
    form.btnGetData->click();
    QVERIFY(form.collecting());
    QVERIFY(!form.btnClose->isEnabled());
    // The collection runs in the background with Close disabled. QTRY polls the event loop for up
    // to 15 s until it ends, after which both buttons are enabled again.
    QTRY_VERIFY_WITH_TIMEOUT(!form.collecting(), 15000);
    QVERIFY(form.btnGetData->isEnabled());
    QVERIFY(form.btnClose->isEnabled());
    QCOMPARE(form.lvt->topLevelItemCount(), 2);
    QCOMPARE(rows(db), 2);

    form.btnSearch->click();
    QCOMPARE(form.searchResult().size(), 2);
    QVERIFY(form.btnPrint->isEnabled());
    shot(form, QStringLiteral("collection-window.png"));

    // Printed through the reports' print routine, as the main window installs it.
    const QString pdf = db.home().path() + QStringLiteral("/records.pdf");
    // Installs the routine the form's Print button calls, here writing a PDF through TPrint. The
    // empty routine is reinstalled right after the click so the lambda, which holds pdf by
    // reference, does not stay installed.
    SetRecordListPrinter(
        [&pdf](QWidget *, TLockPrint kind, const ReportTable &rows, const QString &, const TPrintFeild &) {
            TPrint p;
            p.setPrintType(kind);
            p.setRecordset(rows);
            QString error;
            QVERIFY2(p.PrintToPdf(pdf, &error), qPrintable(error));
        });
    form.btnPrint->click();
    SetRecordListPrinter({});
    QVERIFY(QFileInfo(pdf).size() > 0);

    const QString file = db.home().path() + QStringLiteral("/records.xlsx");
    // The export takes its file name from the scripted file dialog answer.
    prompt->setNextFileName(file);
    form.btnExport->click();
    QVERIFY(QFileInfo(file).size() > 0);

    // A day without records: asked whether to collect; Cancel starts nothing.
    form.dtp1->setDate(QDate(2020, 1, 1));
    form.dtp2->setDate(QDate(2020, 1, 1));
    // Searching a day with no records raises MsgCollectNothingFound as a question. Cancel leaves
    // the result empty, Print disabled and no collection running.
    prompt->setNextAnswer(Prompt::Cancel);
    form.btnSearch->click();
    QVERIFY(form.searchResult().isEmpty());
    QVERIFY(!form.btnPrint->isEnabled());
    QVERIFY(!form.collecting());
    QVERIFY(prompt->shownTexts().contains(Language().Msg(MsgCollectNothingFound)));
}

// Two records are collected first through the collection window so the board's searches have rows
// to find.
void TestCollection::boardRecordsSearchPickedNetworkedRooms()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    DorvaskProcess server;
    prepare(db, server, {1101, 1102});
    LockSystemInfo.LocalServer = 1;
    LockSystemInfo.NetWorkLock = 1;
    swipe(1101, QDateTime::currentDateTime().addSecs(-30));
    swipe(1102, QDateTime::currentDateTime().addSecs(-20));
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    {
        Tfrm_readcontroldata collect;
        collect.show();
        collect.SelectAll(0);
        collect.btnGetData->click();
        QTRY_VERIFY_WITH_TIMEOUT(!collect.collecting(), 15000);
        QCOMPARE(rows(db), 2);
    }

    // Only picked rooms with a networked lock, once each; an unknown room
    // drops out, and with none left the board opens nothing.
    QCOMPARE(Tfrm_opendoorecord::NetworkedRooms({1102, 4711, 1101, 1102}), (QList<int>{1102, 1101}));
    QVERIFY(Tfrm_opendoorecord::NetworkedRooms({4711}).isEmpty());

    Tfrm_opendoorecord form({1101});
    QCOMPARE(form.lbRooms->text(), QStringLiteral("1101"));
    QCOMPARE(form.dtpBegin->date(), QDate::currentDate());
    int shown = 0;
    // The hook runs on the records window before it is shown, so the test can check the search it
    // was opened with. shown counts the calls.
    form.setBeforeShow([&shown](Tfrm_readcontroldata &records) {
        ++shown;
        // A search of the chosen room and days at once, without the collection panel.
        QVERIFY(records.NoInit());
        QVERIFY(records.Panel14->isHidden());
        QCOMPARE(records.lv1->topLevelItemCount(), 1);
        QCOMPARE(records.searchResult().size(), 1);
        QCOMPARE(records.dtp1->date(), QDate::currentDate());
    });
    form.btnQuery->click();
    QCOMPARE(shown, 1);
    // Days without records: the search finds nothing and offers no collection.
    form.dtpBegin->setDate(QDate(2020, 1, 1));
    form.dtpEnd->setDate(QDate(2020, 1, 2));
    form.setBeforeShow([](Tfrm_readcontroldata &records) { QVERIFY(records.searchResult().isEmpty()); });
    form.btnQuery->click();
    QVERIFY(!prompt->shownTexts().contains(Language().Msg(MsgCollectNothingFound)));
}

void TestCollection::switchLogWindowLists()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (int room : {1101, 1102})
        db.exec(QStringLiteral("insert into NetworkSwitchOperator (Room, Rom, Holder, OperatorTime, OperatorMode) "
                               "values (?, '1234ABCD', 'Bob', ?, 'in')"),
                {room, today + QStringLiteral(" 00:00:00")});
    Tfrm_SwitchOperatorRecord form;
    form.show();
    // BitBtn1 runs the search. Both rows are today at 00:00:00, and typing 1102 into Edit1 narrows
    // the list to that room.
    form.BitBtn1->click();
    QCOMPARE(form.DBGrid1->topLevelItemCount(), 2);
    QVERIFY(form.BitBtn4->isEnabled());
    form.Edit1->setText(QStringLiteral("1102"));
    form.BitBtn1->click();
    QCOMPARE(form.DBGrid1->topLevelItemCount(), 1);
    shot(form, QStringLiteral("switch-log-window.png"));
}

void TestCollection::failedBatchLeavesNothingOfIt()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    // The trigger aborts any insert whose cardno is 'BAD', making the third store fail inside the
    // open batch.
    db.execDirect(QStringLiteral("create trigger refuse_bad before insert on brushcardlog when new.cardno = 'BAD' "
                                 "begin select raise(abort, 'refused'); end"));
    const auto record = [](const QString &card, int second) {
        TCollectedRecord r;
        r.BrushCardTime = QStringLiteral("2026-12-12 10:30:%1").arg(second, 2, 10, QLatin1Char('0'));
        r.Room = 1101;
        r.Mac = QStringLiteral("0A0B1101");
        r.CardNumber = card;
        r.EventType = QStringLiteral("Card opened");
        return r;
    };
    {
        // A batch of 100 never fills here, so nothing is committed before the failure. Leaving the
        // scope without finish keeps none of the two earlier stores either.
        CollectedRecordStore batch(db.db(), 100, 60000);
        bool stored = false;
        QVERIFY(batch.store(record(QStringLiteral("003C2B1A"), 1), &stored));
        QVERIFY(batch.store(record(QStringLiteral("003C2B1B"), 2), &stored));
        QString error;
        QVERIFY(!batch.store(record(QStringLiteral("BAD"), 3), &stored, &error));
        QVERIFY2(error.contains(QStringLiteral("refused")), qPrintable(error));
        QCOMPARE(batch.committed(), 0);
    }
    QCOMPARE(rows(db), 0);
    {
        // A batch that fills up is committed on its own; the rest on finish.
        CollectedRecordStore batch(db.db(), 2, 60000);
        bool stored = false;
        for (int s = 1; s <= 3; ++s)
            QVERIFY(batch.store(record(QStringLiteral("003C2B1A"), s), &stored));
        QCOMPARE(batch.committed(), 2);
        QVERIFY(batch.finish());
        QCOMPARE(batch.committed(), 3);
    }
    QCOMPARE(rows(db), 3);
}

// lockdeskctl collects two locks and is killed in the middle of the second
// one's records: whatever the locks count as collected is stored, and the
// next collection stores the rest, each record once.
void TestCollection::killedCollectionLosesNothing()
{
    CARD_TEST_DB(db);
    DorvaskProcess server;
    prepare(db, server, {1101, 1102});
    // lockdeskctl reads the settings from the home given by --home, so it needs NetworkLock and
    // the server address there.
    IniFile ini(ProgramPaths::iniFile(), true);
    ini.writeStrings(IniSection::SystemInfo, {{QStringLiteral("NetworkLock"), QStringLiteral("1")},
                                              {QStringLiteral("ServerIp"), QStringLiteral("127.0.0.1")}});
    // Slow enough that the kill lands while the second lock is read.
    ini.writeStrings(Rmt::Setting::Section, {{"RecordPauseMs", "20"}});
    const QDateTime when = QDateTime::currentDateTime().addSecs(-3600);
    // 5 swipes on 1101 and 200 on 1102. The locks may hold more records than this, so the counts
    // used below come from unread.
    constexpr int First = 5, Second = 200;
    for (int i = 0; i < First; ++i)
        swipe(1101, when.addSecs(i));
    for (int i = 0; i < Second; ++i)
        swipe(1102, when.addSecs(i));
    // Refused swipes in a row add alarm records: count what the locks hold.
    const int first = unread(1101), second = unread(1102);
    QVERIFY(first >= First && second >= Second);

    QProcess ctl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LOCKDESK_HOME is removed so only --home chooses the folder. The password comes from the
    // environment and stdin is the null device, so the tool cannot wait on input.
    env.remove(QStringLiteral("LOCKDESK_HOME"));
    env.insert(QStringLiteral("LOCKDESK_PASSWORD"), QStringLiteral("8"));
    ctl.setProcessEnvironment(env);
    ctl.setStandardInputFile(QProcess::nullDevice());
    ctl.start(qEnvironmentVariable("LOCKDESK_APP_DIR") + QStringLiteral("/lockdeskctl"),
              {QStringLiteral("--home"), db.home().path(), QStringLiteral("collect"), QStringLiteral("1101"),
               QStringLiteral("1102")});
    QVERIFY(ctl.waitForStarted());
    // Some of the second lock's records are committed: kill it there.
    QTRY_VERIFY_WITH_TIMEOUT(db.value(QStringLiteral("select count(*) from brushcardlog where room = 1102")).toInt() >=
                                     10 ||
                                 ctl.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(ctl.state() == QProcess::Running, "the collection ended before it could be killed");
    ctl.kill();
    QVERIFY(ctl.waitForFinished(10000));

    // The first lock was confirmed after its records were stored; the second
    // was never confirmed, so it still holds every record for the next time.
    QCOMPARE(unread(1101), 0);
    // 1101 holds every record it had and its lock reports none unread, while 1102's lock still
    // reports all of its records unread.
    QCOMPARE(db.value(QStringLiteral("select count(*) from brushcardlog where room = 1101")).toInt(), first);
    QCOMPARE(unread(1102), second);

    ini.writeStrings(Rmt::Setting::Section, {{"RecordPauseMs", "0"}});
    // With the pause back to 0, a collection without history fetches 1102's records again. The
    // total of first + second rows shows that rows committed before the kill are not stored twice.
    const Collected again = collect({1101, 1102}, false);
    QVERIFY(!again.storeError);
    QCOMPARE(unread(1101), 0);
    QCOMPARE(unread(1102), 0);
    QCOMPARE(rows(db), first + second);
}

QTEST_MAIN(TestCollection)
#include "tst_collection.moc"
