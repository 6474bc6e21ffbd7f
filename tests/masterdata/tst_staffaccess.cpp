// Staff access against a real dorvask on 127.0.0.1 and a real hotel database
// on both engines: what a swipe of the staff card does after granting,
// loading, revoking and deleting the member.

#include "MasterDataTestDb.h"

#include "core/WindowMessages.h"
#include "masterdata/StaffAccess.h"
#include "network/DorvaskProcess.h"
#include "network/RmtClient.h"
#include "network/unt_controls.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Swipe results are compared against these two event codes. LockCardNumber equals the last six
// digits of StaffCard: 0x3C2B1A = 3943194.
constexpr int CardOpened = 0x32;
constexpr int CardRefused = 0x30;
const QString StaffCard = QStringLiteral("4D3C2B1A");
constexpr int LockCardNumber = 0x3C2B1A;  // the last six digits

// A window that keeps the staff texts of the progress it is sent.
class Receiver : public QObject
{
public:
    QStringList texts;
    int listEnds = 0;
    // Only window-message events are handled; everything else goes to QObject::event. A
    // CardUserListEnd message bumps listEnds, which the tests poll. The room is passed to
    // StaffProgressText only when the message is a TDeviceProgressEvent, otherwise 0. Empty texts
    // are dropped.
    bool event(QEvent *e) override
    {
        if (e->type() != TWindowMessageEvent::eventType())
            return QObject::event(e);
        const auto *m = static_cast<TWindowMessageEvent *>(e);
        const auto *p = dynamic_cast<const TDeviceProgressEvent *>(m);
        if (m->number() == WindowMessage::CardUserListEnd)
            ++listEnds;
        const QString t = StaffProgressText(m->number(), m->wParam().toInt(), m->lParam().toInt(), p ? p->room() : 0);
        if (!t.isEmpty())
            texts << t;
        return true;
    }
};

}  // namespace

class TestStaffAccess : public QObject
{
    Q_OBJECT

private slots:
    void swipesFollowTheAccessList_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void swipesFollowTheAccessList()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb db(engine, {{QStringLiteral("NetWorkLock"), QStringLiteral("1")},
                                     {QStringLiteral("LocalServer"), QStringLiteral("1")}});
        QVERIFY(db.ok());
        DorvaskProcess dorvask;
        QVERIFY(dorvask.start());
        for (int room = 1101; room <= 1103; ++room) {
            QSqlQuery q(db.db());
            q.prepare(QStringLiteral("insert into roominfo (room, room_str, building, floor, district, roomtype, "
                                     "locktype, ipadder, mac) values (?, ?, 1, 1, 1, 1, 1, ?, ?)"));
            q.addBindValue(room);
            q.addBindValue(QString::number(room));
            q.addBindValue(QStringLiteral("192.168.1.%1").arg(room - 1000));
            q.addBindValue(QStringLiteral("0A0B%1").arg(room));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        TStafferRow row;
        row.staffername = QStringLiteral("Night porter");
        row.cardnumber = StaffCard;
        const int id = SaveStaffer(db.db(), row, nullptr, true).id;
        QVERIFY(id > 0);

        TOperateControl control(TOperateSettings::fromStation());
        control.start();
        ScopedCardCommandSink sink(std::make_shared<OperateControlCardSink>(&control));
        RmtClient client(QStringLiteral("127.0.0.1"), dorvask.port(), DorvaskProcess::Token);
        // Returns the lock's event code when InjectSwipe returns 0, and the negated return code
        // otherwise.
        const auto swipe = [&client](int room) {
            int32_t event = 0;
            const int32_t r =
                client.InjectSwipe(QStringLiteral("0A0B%1").arg(room), LockCardNumber, QDateTime(), event);
            return r == 0 ? event : -r;
        };
        // Waits up to 10 seconds for the list-end message that SendStaffAccess's progress delivers
        // to this receiver.
        const auto waitForListEnd = [](Receiver &w) { QTRY_VERIFY_WITH_TIMEOUT(w.listEnds > 0, 10000); };

        // Granted rooms open only once the list is loaded.
        const QDateTime from = QDateTime::currentDateTime().addSecs(-3600);
        QVERIFY(GrantStafferRooms(db.db(), id,
                                  {{1101, from, from.addDays(30), false}, {1102, from, from.addDays(30), true}})
                    .ok());
        // Granting only writes database rows; the lock refuses the card until the list is sent.
        QCOMPARE(swipe(1101), CardRefused);
        Receiver window;
        QString error;
        const TTCPIPLockInfos down = StafferDownloadEntries(db.db(), id, StaffCard, &error);
        QCOMPARE(down.size(), 2);
        // One send covers both rooms. Among the progress texts there must be room 1102's "users
        // loaded" line.
        QCOMPARE(SendStaffAccess(LockControlMessage::AdderUser, down, &window), 1);
        waitForListEnd(window);
        QVERIFY2(window.texts.contains(QStringLiteral("1102 ") + Language().GetValue(StaffMsg::UsersLoaded)),
                 qPrintable(window.texts.join(QLatin1Char('|'))));
        QCOMPARE(swipe(1101), CardOpened);
        QCOMPARE(swipe(1102), CardOpened);
        // Room 1103 was never granted, so it refuses even after the load.
        QCOMPARE(swipe(1103), CardRefused);

        // Revoking one room takes the card from that lock only.
        Receiver revoking;
        const TStafferRevoke revoked = RevokeStafferRooms(db.db(), id, {1101}, StaffCard);
        QVERIFY(revoked.result.ok());
        // Only room 1101's entry is sent for deletion, so room 1102 keeps opening.
        QCOMPARE(SendStaffAccess(LockControlMessage::DeleteUser, revoked.entries, &revoking), 1);
        waitForListEnd(revoking);
        QCOMPARE(swipe(1101), CardRefused);
        QCOMPARE(swipe(1102), CardOpened);

        // Deleting the member withdraws the rest and leaves no access row.
        Receiver deleting;
        const TStafferRevoke deleted = DeleteStafferWithAccess(db.db(), id);
        QVERIFY(deleted.result.ok());
        // The delete returns the entry for the one remaining room, 1102, and sending it makes both
        // rooms refuse.
        QCOMPARE(SendStaffAccess(LockControlMessage::DeleteUser, deleted.entries, &deleting), 1);
        waitForListEnd(deleting);
        QCOMPARE(swipe(1101), CardRefused);
        QCOMPARE(swipe(1102), CardRefused);
        QCOMPARE(db.count(QStringLiteral("stafferroom")), 0);
        QCOMPARE(db.count(QStringLiteral("staffer")), 0);
        control.stop();
    }
};

QTEST_MAIN(TestStaffAccess)
#include "tst_staffaccess.moc"
