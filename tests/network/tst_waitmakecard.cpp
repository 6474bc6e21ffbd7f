// The pending card window, driven offscreen on both engines: the rows it
// lists, delete, and "执    行" against a real dorvask.

#include "DorvaskProcess.h"
#include "cards/CardTestDb.h"
#include "network/PendingCards.h"
#include "network/RmtClient.h"
#include "network/ui/unt_waitmakecard.h"
#include "network/unt_controls.h"
#include "support/PromptLog.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Begin lies an hour back and End two days ahead, so every row is current whenever the test runs.
const QDateTime Begin = QDateTime::currentDateTime().addSecs(-3600);
const QDateTime End = QDateTime::currentDateTime().addDays(2);
constexpr int Guest = 3943194;  // 003C2B1A
constexpr int Other = 1193046;  // 00123456

TWaitMakeCard row(int room, const QString &rom, int status)
{
    TWaitMakeCard r;
    r.Room = room;
    r.Rom = rom;
    r.CardType = 4;
    r.StartTime = Begin;
    r.EndTime = End;
    r.CardStatus = status;
    r.IpAddress = QStringLiteral("192.168.1.%1").arg(room - 1000);
    r.Mac = QStringLiteral("0A0B%1").arg(room);
    return r;
}

// Columns 0, 2, 5 and 6 are joined. The expected strings show that they hold room, card, operation
// and result.
QStringList rowTexts(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = list->topLevelItem(i);
        out << QStringLiteral("%1 %2 %3 %4").arg(it->text(0), it->text(2), it->text(5), it->text(6));
    }
    return out;
}

}  // namespace

class TestWaitMakeCard : public QObject
{
    Q_OBJECT

private slots:
    void listsThePendingRows_data() { engines(); }
    void listsThePendingRows();
    void deleteMarksTheRoomsCardDone_data() { engines(); }
    void deleteMarksTheRoomsCardDone();
    void executeSendsOnlyThatRoomsEntries_data() { engines(); }
    void executeSendsOnlyThatRoomsEntries();
    void resultListGoesToTheOpenWindow();

private:
    // One data row per database engine that cardTestEngines returns, named by its second member.
    static void engines()
    {
        QTest::addColumn<int>("engine");
        for (const auto &e : cardTestEngines())
            QTest::newRow(qPrintable(e.second)) << e.first;
    }
};

void TestWaitMakeCard::listsThePendingRows()
{
    CARD_TEST_DB(db);
    {
        // With no rows the window lists nothing and shows Label1 instead. The scope ends before
        // rows are added.
        Tfrm_waitmakecard empty;
        empty.show();
        QCOMPARE(empty.ListView1->topLevelItemCount(), 0);
        QVERIFY(empty.Label1->isVisible());
    }
    QVERIFY(AddPendingCard(db.db(), row(1101, QString::number(Guest), PendingStatus::Add)));
    // A rom that is not a number still gets a row and is shown as card 00000000.
    QVERIFY(AddPendingCard(db.db(), row(1102, QStringLiteral("not a number"), PendingStatus::Delete)));
    QVERIFY(AddPendingCard(db.db(), row(1103, QString::number(Other), PendingStatus::Add)));
    // Once marked done, 1103's row no longer appears in the list.
    QVERIFY(MarkPendingDone(db.db(), 1103, QString()));
    // A room deleted since keeps its pending row: it still names its lock.
    Tfrm_waitmakecard form;
    form.show();
    QCOMPARE(rowTexts(form.ListView1), QStringList({QStringLiteral("1101 003C2B1A Add card user Failed"),
                                                    QStringLiteral("1102 00000000 Delete card user Failed")}));
    QVERIFY(!form.Label1->isVisible());
}

void TestWaitMakeCard::deleteMarksTheRoomsCardDone()
{
    CARD_TEST_DB(db);
    const QString guest = QString::number(Guest);
    QVERIFY(AddPendingCard(db.db(), row(1101, guest, PendingStatus::Add)));
    // Both rows belong to room 1101 and differ only in the card, so the test can tell whether
    // delete acts on the selected row or on the whole room.
    QVERIFY(AddPendingCard(db.db(), row(1101, QString::number(Other), PendingStatus::Add)));
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    Tfrm_waitmakecard form;
    form.show();
    QCOMPARE(form.ListView1->topLevelItemCount(), 2);
    form.ListView1->setCurrentItem(form.ListView1->topLevelItem(0));

    // Answering Cancel to the confirmation leaves both rows in place.
    prompt->setNextAnswer(Prompt::Cancel);
    form.ReadCard_Bt->click();
    QCOMPARE(form.ListView1->topLevelItemCount(), 2);

    prompt->setNextAnswer(Prompt::Ok);
    form.ReadCard_Bt->click();
    // Two prompts in all, one per click, and the last is the confirmation text. Nothing further is
    // shown after a successful delete.
    QCOMPARE(prompt->shown().size(), 2);
    QCOMPARE(prompt->shown().last().text, Language().GetValue(11));
    QCOMPARE(form.ListView1->topLevelItemCount(), 1);
    // Only the selected row's card becomes Done; the other card of the same room still waits as
    // Add.
    QCOMPARE(db.value(QStringLiteral("select cardstatus from waitmakecard where rom = ?"), {guest}).toInt(),
             PendingStatus::Done);
    QCOMPARE(
        db.value(QStringLiteral("select cardstatus from waitmakecard where rom = ?"), {QString::number(Other)}).toInt(),
        PendingStatus::Add);
}

void TestWaitMakeCard::executeSendsOnlyThatRoomsEntries()
{
    CARD_TEST_DB(db);
    DorvaskProcess server;
    QVERIFY(server.start());
    // Room 1103 waits for an add of the guest and the removal of another
    // card; room 1104 waits for the guest too.
    QVERIFY(AddPendingCard(db.db(), row(1103, QString::number(Guest), PendingStatus::Add)));
    QVERIFY(AddPendingCard(db.db(), row(1103, QString::number(Other), PendingStatus::Delete)));
    QVERIFY(AddPendingCard(db.db(), row(1104, QString::number(Guest), PendingStatus::Add)));

    TOperateSettings s;
    s.ServerAddress = QStringLiteral("127.0.0.1");
    s.ServerPort = server.port();
    s.Token = DorvaskProcess::Token;
    s.Database = dm().Config();
    // The control is started and installed as the instance only around the Execute click. It is
    // cleared right after, so nothing is left pointing at a local object.
    TOperateControl control(s);
    control.start();
    TOperateControl::setInstance(&control);

    Tfrm_waitmakecard form;
    form.show();
    QCOMPARE(form.ListView1->topLevelItemCount(), 3);
    // The first row is selected, and only entries matching its room may be sent.
    form.ListView1->topLevelItem(0)->setSelected(true);
    form.btnExecute->click();
    TOperateControl::setInstance(nullptr);

    RmtClient c(QStringLiteral("127.0.0.1"), server.port(), DorvaskProcess::Token);
    int32_t event = 0;
    // Swiping the guest on 1103's lock gives event 0x32, as in the opened record of
    // tst_rmtprotocol. This shows the add reached that lock.
    QCOMPARE(c.InjectSwipe(QStringLiteral("0A0B1103"), Guest, QDateTime(), event), 0);
    QCOMPARE(event, 0x32);
    // The removal of 1103 and the add of 1104 were not sent and still wait;
    // the list was filled again without showing a row twice.
    QCOMPARE(rowTexts(form.ListView1), QStringList({QStringLiteral("1103 00123456 Delete card user Failed"),
                                                    QStringLiteral("1104 003C2B1A Add card user Failed")}));
}

void TestWaitMakeCard::resultListGoesToTheOpenWindow()
{
    CardTestDb db(CardTestDb::SQLite);
    QVERIFY(db.ok());
    TWaitMakeCardList first{row(1101, QString::number(Guest), PendingStatus::Add)};
    // A result status of 1 is what appears as Succeeded in the first expected row.
    first[0].IssusStaus = 1;
    TWaitMakeCardList second{row(1102, QString::number(Guest), PendingStatus::Delete)};
    QStringList seen;
    QTimer::singleShot(0, [&] {
        Tfrm_waitmakecard *open = Tfrm_waitmakecard::ResultWindow();
        QVERIFY(open);
        QVERIFY(!open->btnExecute->isVisible());
        // A second result while the first window is open lands in it.
        Tfrm_waitmakecard::ShowResults(nullptr, second, true);
        seen = rowTexts(open->ListView1);
        open->accept();
    });
    Tfrm_waitmakecard::ShowResults(nullptr, first, true);
    QCOMPARE(seen, QStringList({QStringLiteral("1101 003C2B1A Add card user Succeeded"),
                                QStringLiteral("1102 003C2B1A Delete card user Failed")}));
    // After the window closes, ResultWindow returns null again, so a later result opens a new
    // window.
    QVERIFY(!Tfrm_waitmakecard::ResultWindow());
}

QTEST_MAIN(TestWaitMakeCard)
#include "tst_waitmakecard.moc"
