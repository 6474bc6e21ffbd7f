/*
 * Exercises the staff master data against each database engine: departments, staff rows with
 * photos and card numbers, and the access rows that tie a member to networked rooms. Each
 * data-driven slot opens a fresh MasterDataTestDb for its engine row. Rooms are seeded with raw
 * SQL, members are added through SaveStaffer, and every grant uses one fixed window. Refusals are
 * proved by counting table rows afterwards. Lock entry lists are flattened by rooms() into
 * "room:lockNumber:mac" strings, so their order and the card number each lock receives are checked
 * in a single comparison.
 */
#include "MasterDataTestDb.h"

#include "cards/SimulatedEncoder.h"
#include "masterdata/StaffAccess.h"
#include "network/CardCommands.h"

#include <QSqlQuery>
#include <QtTest>

// Departments, staff members and their access to networked rooms, on both
// engines: what is stored, what is refused, and the card-user lists handed
// to the locks.
class TestStaff : public QObject
{
    Q_OBJECT

private:
    // Shared by every _data slot that only varies the engine, so each test runs once per engine
    // row that MASTERDATA_ENGINE_ROWS adds.
    static void engines()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    static void addRoom(MasterDataTestDb &db, int room, int lockType)
    {
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("insert into roominfo (room, room_str, building, floor, district, roomtype, locktype, "
                                 "ipadder, mac) values (?, ?, 1, 1, 1, 1, ?, ?, ?)"));
        q.addBindValue(room);
        q.addBindValue(QStringLiteral("R%1").arg(room));
        q.addBindValue(lockType);
        q.addBindValue(QStringLiteral("192.168.1.%1").arg(room % 250));
        q.addBindValue(QStringLiteral("0A0B%1").arg(room));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    // Inserts with the fixed join time and no photo; a refusal is only logged with its text, and
    // the result's id is returned as it stands.
    static int addMember(MasterDataTestDb &db, const QString &name, const QString &card)
    {
        TStafferRow row;
        row.staffername = name;
        row.cardnumber = card;
        row.InputDateTime = QDateTime(QDate(2024, 3, 1), QTime(8, 30));
        const TMasterDataResult r = SaveStaffer(db.db(), row, nullptr, true);
        if (!r.ok())
            qWarning("%s", qPrintable(r.text()));
        return r.id;
    }
    // The window runs from 2024-01-01 00:00 to 2030-01-01 12:00 and is fixed, so stored dates can
    // be compared exactly with a second call, as the checks on rows[1] do.
    static TRoomGrant grant(int room, bool deadbolt = false)
    {
        return {room, QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QDateTime(QDate(2030, 1, 1), QTime(12, 0)), deadbolt};
    }
    // Room 101 with card "00A1FF" becomes "101:41471:0A0B101", because the entry's CardNumber is
    // the lock number 0xA1FF = 41471, not the typed text.
    static QStringList rooms(const TTCPIPLockInfos &entries)
    {
        QStringList out;
        for (const TNetworkLockInfo &e : entries)
            out << QStringLiteral("%1:%2:%3").arg(e.Room).arg(e.CardNumber).arg(e.Mac);
        return out;
    }

private slots:
    // Two to eight hex digits are accepted, case-insensitively, and the lock takes only the last
    // six: "1200a1ff" keeps "00a1ff", which is 41471 like "00A1FF". Blank input counts as valid
    // and gives no lock number. Non-hex input and nine digits are invalid.
    void lockCardNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("lockNumber");
        QTest::newRow("six digits read from a card") << "00A1FF" << true << "41471";
        QTest::newRow("eight typed: the last six") << "1200a1ff" << true << "41471";
        QTest::newRow("blank") << "  " << true << "";
        QTest::newRow("not hex") << "ZZ" << false << "";
        QTest::newRow("nine digits") << "11200A1FF" << false << "";
    }
    void lockCardNumber()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QString, lockNumber);
        QString normal;
        // The normalised text is requested but only the validity flag is compared here; its
        // uppercased form is checked through stored rows elsewhere.
        QCOMPARE(NormaliseStaffCardNumber(typed, &normal), valid);
        QCOMPARE(LockCardNumberOf(typed), lockNumber);
    }

    void departments_data() { engines(); }
    void departments()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb db(engine);
        QVERIFY(db.ok());
        // A whitespace-only name and a 51-character name are both refused, and the zero count
        // shows that neither refusal wrote a row.
        const TMasterDataResult empty = SaveDept(db.db(), QStringLiteral("  "), true);
        QCOMPARE(empty.message, StaffMsg::DeptNameEmpty);
        QCOMPARE(SaveDept(db.db(), QString(51, QLatin1Char('x')), true).kind, TMasterDataResult::Refused);
        QCOMPARE(db.count(QStringLiteral("dept")), 0);

        // Ids come back positive and rising, so the second department sorts after the first.
        const int front = SaveDept(db.db(), QStringLiteral("Front desk"), true).id;
        const int house = SaveDept(db.db(), QStringLiteral("Housekeeping"), true).id;
        QVERIFY(front > 0 && house > front);
        // Passing false with an existing id renames department front. The member stores only
        // deptid, and deptName read back shows the new description.
        QVERIFY(SaveDept(db.db(), QStringLiteral("Reception"), false, front).ok());
        const int member = addMember(db, QStringLiteral("Wen"), {});
        TStafferRow row;
        QString error;
        QVERIFY(ReadStaffer(db.db(), member, &row, &error));
        row.deptid = front;
        QVERIFY(SaveStaffer(db.db(), row, nullptr, false).ok());
        QVERIFY(ReadStaffer(db.db(), member, &row, &error));
        QCOMPARE(row.deptName, QStringLiteral("Reception"));

        // The second delete finds no row and reports Failed rather than Refused.
        QVERIFY(DeleteDept(db.db(), front).ok());
        QCOMPARE(DeleteDept(db.db(), front).kind, TMasterDataResult::Failed);
        QVector<TDeptRow> depts;
        QVERIFY(ReadDepts(db.db(), &depts, &error));
        QCOMPARE(depts.size(), 1);
        QCOMPARE(depts.first().description, QStringLiteral("Housekeeping"));
        // The member keeps the number of the department that went.
        QCOMPARE(db.scalar(QStringLiteral("select deptid from staffer where ID=?"), {member}).toInt(), front);
    }

    // One row per engine for each refusal. The 19-digit phone fails with the generic
    // MasterDataMsg::SaveFailed, not a staff-specific message, yet still counts as Refused.
    void staffRefusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("message");
        for (const QString &engine : MasterDataTestDb::engines()) {
            const QByteArray e = engine.toLatin1();
            QTest::newRow(e + " empty name") << engine << " "
                                             << ""
                                             << "" << StaffMsg::StaffNameEmpty;
            QTest::newRow(e + " name wider than the holder column") << engine << QString(21, QLatin1Char('n')) << ""
                                                                    << "" << StaffMsg::NameTooLongForCard;
            QTest::newRow(e + " card ZZ") << engine << "Li"
                                          << "ZZ"
                                          << "" << StaffMsg::CardNumberInvalid;
            QTest::newRow(e + " phone too long") << engine << "Li"
                                                 << "" << QString(19, QLatin1Char('1')) << MasterDataMsg::SaveFailed;
        }
    }
    void staffRefusalsWriteNothing()
    {
        QFETCH(QString, engine);
        QFETCH(QString, name);
        QFETCH(QString, card);
        QFETCH(QString, phone);
        QFETCH(int, message);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb db(engine);
        QVERIFY(db.ok());
        TStafferRow row;
        row.staffername = name;
        row.cardnumber = card;
        row.phone = phone;
        // Insert mode with no photo pointer; every row expects a Refused result carrying text and
        // no staffer row.
        const TMasterDataResult r = SaveStaffer(db.db(), row, nullptr, true);
        QCOMPARE(r.kind, TMasterDataResult::Refused);
        QCOMPARE(r.message, message);
        QVERIFY(!r.text().isEmpty());
        QCOMPARE(db.count(QStringLiteral("staffer")), 0);
    }

    void staffRowAndPhoto_data() { engines(); }
    void staffRowAndPhoto()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb db(engine);
        QVERIFY(db.ok());
        TStafferRow row;
        // Surrounding spaces and a lowercase card number are sent in, to check that the stored row
        // is trimmed and uppercased.
        row.staffername = QStringLiteral(" Zhao Li ");
        row.sex = 1;
        row.InputDateTime = QDateTime(QDate(2023, 7, 14), QTime(9, 15, 30));
        row.cardnumber = QStringLiteral("00a1ff");
        row.duty = QStringLiteral("Porter");
        const QByteArray jpeg("\xFF\xD8\xFF\xE0 pretend jpeg");  // the literal's 17 bytes, no more
        const TMasterDataResult added = SaveStaffer(db.db(), row, &jpeg, true);
        QVERIFY2(added.ok(), qPrintable(added.text()));

        QVector<TStafferRow> all;
        QString error;
        QVERIFY(ReadStaffers(db.db(), &all, &error));
        QCOMPARE(all.size(), 1);
        TStafferRow stored = all.first();
        QCOMPARE(stored.ID, added.id);
        QCOMPARE(stored.staffername, QStringLiteral("Zhao Li"));
        QCOMPARE(stored.sex, 1);
        QCOMPARE(stored.InputDateTime, row.InputDateTime);
        QCOMPARE(stored.cardnumber, QStringLiteral("00A1FF"));
        QVERIFY(stored.hasPhoto);

        // Saving without touching the photo keeps it; an empty one removes it.
        stored.duty = QStringLiteral("Night porter");
        // A null photo pointer leaves the stored photo as it was. A pointer to an empty array
        // clears it, which is why hasPhoto turns false below while the duty change survives.
        QVERIFY(SaveStaffer(db.db(), stored, nullptr, false).ok());
        QByteArray back;
        QVERIFY(ReadStafferPhoto(db.db(), stored.ID, &back, &error));
        QCOMPARE(back, jpeg);
        const QByteArray none;
        QVERIFY(SaveStaffer(db.db(), stored, &none, false).ok());
        QVERIFY(ReadStaffer(db.db(), stored.ID, &stored, &error));
        QVERIFY(!stored.hasPhoto);
        QCOMPARE(stored.duty, QStringLiteral("Night porter"));
    }

    // Without a card on the simulated encoder the read returns empty text and a result other than
    // KW_Done. With "1200A1FF" on it, the read returns the six-digit form "00A1FF".
    void cardNumberReadFromTheEncoder()
    {
        TestHome home;
        SimulatedEncoder enc(home);
        int result = 0;
        QCOMPARE(ReadStaffCardNumber(&result), QString());
        QVERIFY(result != KW_Done);
        enc.newCardOnEncoder(QStringLiteral("staff"), QStringLiteral("1200A1FF"));
        QCOMPARE(ReadStaffCardNumber(&result), QStringLiteral("00A1FF"));
        QCOMPARE(result, int(KW_Done));
    }

    void grantsAndLists_data() { engines(); }
    void grantsAndLists()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb db(engine);
        QVERIFY(db.ok());
        addRoom(db, 101, LockKind::Networked);
        addRoom(db, 102, LockKind::Networked);
        addRoom(db, 103, LockKind::Networked);
        addRoom(db, 104, LockKind::Offline);
        const int id = addMember(db, QStringLiteral("Li"), QStringLiteral("1200A1FF"));
        QString error;
        QVector<TGrantableRoom> offered;
        // Only networked rooms are offered, so three of the four seeded rooms.
        QVERIFY(ReadGrantableRooms(db.db(), id, &offered, &error));
        QCOMPARE(offered.size(), 3);  // every networked room, not 104

        // Refusals write nothing: an offline room, a room granted twice in
        // one go, an end before the beginning.
        QCOMPARE(GrantStafferRooms(db.db(), id, {grant(101), grant(104)}).message, StaffMsg::RoomNotNetworked);
        TRoomGrant reversed = grant(102);
        std::swap(reversed.BegDateTime, reversed.EndDateTime);
        QCOMPARE(GrantStafferRooms(db.db(), id, {grant(101), reversed}).message, StaffMsg::AccessDatesReversed);
        QCOMPARE(db.count(QStringLiteral("stafferroom")), 0);

        // Room 102 is granted with the deadbolt flag. Granting 101 again is refused with the same
        // RoomNotNetworked message as an offline room. Once all three are granted, nothing remains
        // grantable.
        QVERIFY(GrantStafferRooms(db.db(), id, {grant(101), grant(102, true), grant(103)}).ok());
        QCOMPARE(GrantStafferRooms(db.db(), id, {grant(101)}).message, StaffMsg::RoomNotNetworked);
        QVERIFY(ReadGrantableRooms(db.db(), id, &offered, &error));
        QVERIFY(offered.isEmpty());

        QVector<TStafferRoomRow> rows;
        QVERIFY(ReadStafferRooms(db.db(), id, &rows, &error));
        QCOMPARE(rows.size(), 3);
        // rows[1] is room 102, so rows come back in room order. The access row keeps the full card
        // text "1200A1FF", while lock entries carry only the last six digits.
        QCOMPARE(rows[1].begdatetime, grant(102).BegDateTime);
        QCOMPARE(rows[1].enddatetime, grant(102).EndDateTime);
        QVERIFY(rows[1].ReverseLock);
        QCOMPARE(rows[1].cardnumber, QStringLiteral("1200A1FF"));

        // Loading and removing carry the same card number: the last six digits.
        const TTCPIPLockInfos down = StafferDownloadEntries(db.db(), id, QStringLiteral("1200A1FF"), &error);
        QCOMPARE(rooms(down), QStringList({"101:41471:0A0B101", "102:41471:0A0B102", "103:41471:0A0B103"}));
        QCOMPARE(down[1].DeadboltId, 1);
        QCOMPARE(down[0].CardType, NetworkLockUserCardType);
        QCOMPARE(down[0].DoorNumber, NetworkLockUserDoor);
        QVERIFY(StafferDownloadEntries(db.db(), id, QString(), &error).isEmpty());

        // The card box shows another card by now: the locks lose the number
        // they were given, not the one in the box.
        const TStafferRevoke revoked = RevokeStafferRooms(db.db(), id, {102, 103}, QStringLiteral("00FFEEDD"));
        QVERIFY(revoked.result.ok());
        QCOMPARE(rooms(revoked.entries), QStringList({"102:41471:0A0B102", "103:41471:0A0B103"}));
        QCOMPARE(revoked.locksUnchanged, 0);
        QCOMPARE(db.count(QStringLiteral("stafferroom")), 1);
    }

    void revokeWithoutCardNumber_data() { engines(); }
    // Room 101's row carries card "003C2B1A", so its entry has lock number 0x3C2B1A = 3943194.
    // Room 102 was granted with no card, so it yields no entry and counts in locksUnchanged. Both
    // rows are still deleted, giving rowsDeleted 2.
    void revokeWithoutCardNumber()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb db(engine);
        QVERIFY(db.ok());
        addRoom(db, 101, LockKind::Networked);
        addRoom(db, 102, LockKind::Networked);
        // Room 101 granted while the member had a card, 102 after it was cleared.
        const int id = addMember(db, QStringLiteral("Li"), QStringLiteral("003C2B1A"));
        QVERIFY(GrantStafferRooms(db.db(), id, {grant(101)}).ok());
        TStafferRow row;
        QString error;
        QVERIFY(ReadStaffer(db.db(), id, &row, &error));
        row.cardnumber.clear();
        QVERIFY(SaveStaffer(db.db(), row, nullptr, false).ok());
        QVERIFY(GrantStafferRooms(db.db(), id, {grant(102)}).ok());

        const TStafferRevoke revoked = RevokeStafferRooms(db.db(), id, {101, 102}, QString());
        QVERIFY(revoked.result.ok());
        QCOMPARE(rooms(revoked.entries), QStringList({"101:3943194:0A0B101"}));
        QCOMPARE(revoked.locksUnchanged, 1);
        QCOMPARE(revoked.rowsDeleted, 2);
        QCOMPARE(db.count(QStringLiteral("stafferroom")), 0);
    }

    void deleteWithdrawsAndRemovesRows_data() { engines(); }
    // Deleting one member returns withdrawal entries for both of that member's rooms and removes
    // only that member's access rows; the other member keeps room 101. A second delete of the same
    // id reports Failed.
    void deleteWithdrawsAndRemovesRows()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb db(engine);
        QVERIFY(db.ok());
        addRoom(db, 101, LockKind::Networked);
        addRoom(db, 102, LockKind::Networked);
        const int gone = addMember(db, QStringLiteral("Li"), QStringLiteral("00A1FF"));
        const int stays = addMember(db, QStringLiteral("Wu"), QStringLiteral("00B000"));
        QVERIFY(GrantStafferRooms(db.db(), gone, {grant(101), grant(102)}).ok());
        QVERIFY(GrantStafferRooms(db.db(), stays, {grant(101)}).ok());

        const TStafferRevoke deleted = DeleteStafferWithAccess(db.db(), gone);
        QVERIFY(deleted.result.ok());
        QCOMPARE(rooms(deleted.entries), QStringList({"101:41471:0A0B101", "102:41471:0A0B102"}));
        QCOMPARE(db.count(QStringLiteral("staffer")), 1);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from stafferroom where stafferid=?"), {gone}).toInt(), 0);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from stafferroom where stafferid=?"), {stays}).toInt(), 1);
        QCOMPARE(DeleteStafferWithAccess(db.db(), gone).result.kind, TMasterDataResult::Failed);
    }

    // A member's new card replaces the old one in the locks of the access
    // rows: the old number is withdrawn, the new one loaded, and the rows
    // carry it, so that a later revoke withdraws the card the locks hold.
    void changedCardReplacesTheOldOneInTheLocks_data() { engines(); }
    void changedCardReplacesTheOldOneInTheLocks()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb db(engine);
        QVERIFY(db.ok());
        addRoom(db, 101, LockKind::Networked);
        addRoom(db, 102, LockKind::Networked);
        const int id = addMember(db, QStringLiteral("Li"), QStringLiteral("00A1FF"));
        QVERIFY(GrantStafferRooms(db.db(), id, {grant(101), grant(102)}).ok());
        TStafferRow row;
        QString error;
        QVERIFY(ReadStaffer(db.db(), id, &row, &error));

        row.duty = QStringLiteral("Night porter");  // the card unchanged: the locks are left alone
        TStafferSave saved = SaveStafferWithAccess(db.db(), row, nullptr, false);
        QVERIFY(saved.result.ok());
        QVERIFY(saved.withdrawn.isEmpty() && saved.loaded.isEmpty());

        // The new card "00B000" is lock number 0xB000 = 45056. withdrawn still carries the old
        // 41471, and loaded carries the new number for the same two rooms.
        row.cardnumber = QStringLiteral("00B000");
        saved = SaveStafferWithAccess(db.db(), row, nullptr, false);
        QVERIFY(saved.result.ok());
        QCOMPARE(rooms(saved.withdrawn), QStringList({"101:41471:0A0B101", "102:41471:0A0B102"}));
        QCOMPARE(rooms(saved.loaded), QStringList({"101:45056:0A0B101", "102:45056:0A0B102"}));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from stafferroom where stafferid=? and cardnumber=?"),
                           {id, "00B000"})
                     .toInt(),
                 2);
        // With an empty card text, the revoke takes the number from the updated access row, so
        // room 101 withdraws 45056.
        const TStafferRevoke revoked = RevokeStafferRooms(db.db(), id, {101}, QString());
        QCOMPARE(rooms(revoked.entries), QStringList({"101:45056:0A0B101"}));
    }
};

// QTEST_MAIN supplies main(), and the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestStaff)
#include "tst_staff.moc"
