/*
 * Checks the rules behind the room, building and room-type dialogs by calling them in-process.
 * NextRoomFrom, ValidateRoom and ApplyLockType work on a TRoomRow and TRoomSettings alone, so
 * those tests use no database. The save, delete, auto-number, import and demo calls run once per
 * engine on a MasterDataTestDb and return a TMasterDataResult, whose message number, field, detail
 * or kind the tests compare. After each refusal the tests count table rows, to show that the
 * refused call stored nothing.
 */
#include "MasterDataTestDb.h"

#include "cards/CardRoomLimit.h"
#include "masterdata/Buildings.h"
#include "masterdata/DemoHotel.h"
#include "masterdata/RoomCsv.h"
#include "masterdata/RoomTypes.h"
#include "masterdata/Rooms.h"

#include <QSqlQuery>
#include <QtTest>

// The decisions of the room-type, building and room dialogs, on both engines
// where the database takes part.
class TestMasterData : public QObject
{
    Q_OBJECT

private:
    // A valid networked room: each validateRoom row changes one field of it and checks that
    // field's rule alone.
    static TRoomRow networkedRoom()
    {
        TRoomRow r;
        r.Room = 1101;
        r.locktype = LockKind::Networked;
        r.ipadder = QStringLiteral("192.168.1.101");
        r.mac = QStringLiteral("0A0B1101");
        r.doordelaytime = 5;
        r.hostilitybrushcard = 10;
        return r;
    }
    // Both network switches are on, and the lock defaults are 6, 1 and 12. lockTypeChange and the
    // import tests expect these values in rows that carry none of their own.
    static TRoomSettings networkSettings()
    {
        TRoomSettings s;
        s.NetWorkLock = true;
        s.NetWorkSwitch = true;
        s.DoorDelayTime = 6;
        s.DataSaveMode = 1;
        s.HostilityBrushCard = 12;
        return s;
    }

private slots:
    void nextRoom_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lockType");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("nextName");
        QTest::addColumn<QString>("nextIp");
        QTest::addColumn<QString>("nextMac");
        QTest::newRow("carry into the third part") << "1208" << 1 << "192.168.1.254"
                                                   << "0A0B0C0F"
                                                   << "1209"
                                                   << "192.168.2.1"
                                                   << "0A0B0C10";
        // A lower-case MAC comes back in upper case after the increment.
        QTest::newRow("plain increment") << "1208" << 1 << "10.0.0.7"
                                         << "0a0b0c0f"
                                         << "1209"
                                         << "10.0.0.8"
                                         << "0A0B0C10";
        // A name that is not a plain number is copied as it is. The MAC "1" comes back counted on
        // and padded to eight hex digits.
        QTest::newRow("name with a letter copied") << "A12" << 1 << "10.0.0.7"
                                                   << "1"
                                                   << "A12"
                                                   << "10.0.0.8"
                                                   << "00000002";
        // Lock type 2 keeps the address as it is but still counts the MAC on.
        QTest::newRow("no own address: copied") << "1208" << 2 << "10.0.0.7"
                                                << "0A0B0C0F"
                                                << "1209"
                                                << "10.0.0.7"
                                                << "0A0B0C10";
        // An offline lock copies both fields unchanged.
        QTest::newRow("offline lock: copied") << "1208" << 0 << "10.0.0.7"
                                              << ""
                                              << "1209"
                                              << "10.0.0.7"
                                              << "";
        QTest::newRow("not an address: copied") << "1208" << 1 << "192.168.1"
                                                << "0A-0B"
                                                << "1209"
                                                << "192.168.1"
                                                << "0A-0B";
        QTest::newRow("last network: copied") << "1208" << 1 << "10.0.255.254"
                                              << "FFFFFFFF"
                                              << "1209"
                                              << "10.0.255.254"
                                              << "00000000";
        // The address counts on, but a MAC with a non-hex digit is copied unchanged.
        QTest::newRow("not hex: copied") << "1208" << 1 << "10.0.0.1"
                                         << "0A0B0G01"
                                         << "1209"
                                         << "10.0.0.2"
                                         << "0A0B0G01";
    }
    void nextRoom()
    {
        QFETCH(QString, name);
        QFETCH(int, lockType);
        TRoomRow last;
        last.Room = 1208;
        last.room_str = name;
        last.Building = 2;
        last.Floor = 12;
        last.District = 3;
        last.RoomType = 4;
        last.RoomState = 1;
        last.locktype = lockType;
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        last.ipadder = ip;
        last.mac = mac;
        last.switchmac = QStringLiteral("0C0D12FF");
        last.doordelaytime = 7;
        const TRoomRow next = NextRoomFrom(last, networkSettings());
        QCOMPARE(next.Room, 1209);
        QTEST(next.room_str, "nextName");
        QTEST(next.ipadder, "nextIp");
        QTEST(next.mac, "nextMac");
        // The switch MAC counts on with a carry, 0C0D12FF giving 0C0D1300. Building, floor,
        // district, type, lock type and door delay are all copied, and the room state starts again
        // at 0.
        QCOMPARE(next.switchmac, QStringLiteral("0C0D1300"));
        QCOMPARE(next.Building, 2);
        QCOMPARE(next.Floor, 12);
        QCOMPARE(next.District, 3);
        QCOMPARE(next.RoomType, 4);
        QCOMPARE(next.RoomState, 0);
        QCOMPARE(next.locktype, lockType);
        QCOMPARE(next.doordelaytime, 7);

        // Without networked locks and switches only the room itself is numbered on.
        const TRoomRow plain = NextRoomFrom(last, TRoomSettings());
        QVERIFY(plain.ipadder.isEmpty() && plain.mac.isEmpty() && plain.switchmac.isEmpty());
        QCOMPARE(plain.locktype, 0);
    }

    void validateRoom_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("message");
        // The door delay is accepted from 1 to 25 and otherwise refused with 15. Invalid cards are
        // accepted from 4 to 200 and otherwise refused with 17. A message of -1 means the room
        // passes.
        QTest::newRow("door delay 0") << "doordelaytime"
                                      << "0" << 15;
        QTest::newRow("door delay 26") << "doordelaytime"
                                       << "26" << 15;
        QTest::newRow("door delay 1") << "doordelaytime"
                                      << "1" << -1;
        QTest::newRow("door delay 25") << "doordelaytime"
                                       << "25" << -1;
        QTest::newRow("invalid cards 3") << "hostilitybrushcard"
                                         << "3" << 17;
        QTest::newRow("invalid cards 201") << "hostilitybrushcard"
                                           << "201" << 17;
        QTest::newRow("invalid cards 4") << "hostilitybrushcard"
                                         << "4" << -1;
        QTest::newRow("invalid cards 200") << "hostilitybrushcard"
                                           << "200" << -1;
        // The address needs four dot-separated numbers from 0 to 255 (message 16), and an empty
        // address gives message 13.
        QTest::newRow("ip with two dots") << "ipadder"
                                          << "192.168.1" << 16;
        QTest::newRow("ip part 300") << "ipadder"
                                     << "192.168.1.300" << 16;
        QTest::newRow("ip with a letter") << "ipadder"
                                          << "192.168.1.a" << 16;
        QTest::newRow("ip part 255") << "ipadder"
                                     << "192.168.1.255" << -1;
        QTest::newRow("ip empty") << "ipadder"
                                  << "" << 13;
        QTest::newRow("mac empty") << "mac"
                                   << "" << 14;
        // The switch MAC needs eight characters: seven give message 18.
        QTest::newRow("switch of 7") << "switchmac"
                                     << "0C0D110" << 18;
        QTest::newRow("switch of 8") << "switchmac"
                                     << "0C0D1101" << -1;
        // Names longer than the text width are refused with 153, including one of 100000
        // characters.
        QTest::newRow("name of 21") << "room_str" << QString(21, QLatin1Char('x')) << 153;
        QTest::newRow("name of 100000") << "room_str" << QString(100000, QLatin1Char('x')) << 153;
    }
    void validateRoom()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        TRoomRow r = networkedRoom();
        if (field == QLatin1String("doordelaytime"))
            r.doordelaytime = value.toInt();
        else if (field == QLatin1String("hostilitybrushcard"))
            r.hostilitybrushcard = value.toInt();
        else if (field == QLatin1String("ipadder"))
            r.ipadder = value;
        else if (field == QLatin1String("mac"))
            r.mac = value;
        else if (field == QLatin1String("switchmac"))
            r.switchmac = value;
        else if (field == QLatin1String("room_str"))
            r.room_str = value;
        const TMasterDataResult result = ValidateRoom(r, networkSettings());
        QTEST(result.message, "message");
        // A refusal also names the field it is about, which must be the one this row changed.
        if (!result.ok())
            QCOMPARE(result.field, field);
    }

    // An offline lock keeps no network fields, so their rules do not apply.
    void offlineRoomSkipsNetworkRules()
    {
        TRoomRow r;
        r.Room = 101;
        r.ipadder = QStringLiteral("nonsense");
        QVERIFY(ValidateRoom(r, networkSettings()).ok());
    }

    void lockTypeChange()
    {
        const TRoomSettings s = networkSettings();
        TRoomRow r = networkedRoom();
        r.SubnetMask = QStringLiteral("255.255.255.0");
        r.Gateway = QStringLiteral("192.168.1.1");
        // NetworkedNoIp clears the address, keeps the MAC and overwrites the room's 5 and 10 with
        // the settings' 6, 1 and 12.
        ApplyLockType(r, LockKind::NetworkedNoIp, s);
        QVERIFY(r.ipadder.isEmpty());
        QCOMPARE(r.mac, QStringLiteral("0A0B1101"));
        QCOMPARE(std::tuple(r.doordelaytime, r.datasavemode, r.hostilitybrushcard), std::tuple(6, 1, 12));
        // Offline clears every network text field, sets all three lock numbers to 0 and sets the
        // lock type to 0.
        ApplyLockType(r, LockKind::Offline, s);
        QVERIFY(r.ipadder.isEmpty() && r.SubnetMask.isEmpty() && r.Gateway.isEmpty() && r.mac.isEmpty());
        QCOMPARE(std::tuple(r.doordelaytime, r.datasavemode, r.hostilitybrushcard), std::tuple(0, 0, 0));
        QCOMPARE(r.locktype, 0);
    }

    void saveRoomBadInput_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("message");
        const QString quotes = QStringLiteral("O'Brien \"A\"; x");
        const QString sql = QStringLiteral("1');DROP TABLE x;--");
        for (const QString &e : MasterDataTestDb::engines()) {
            // Quotes, semicolons, SQL text and Chinese are all stored unchanged. Only the length,
            // 100000 characters, is refused.
            QTest::addRow("%s quotes and semicolon", qPrintable(e)) << e << quotes << -1;
            QTest::addRow("%s sql", qPrintable(e)) << e << sql << -1;
            QTest::addRow("%s chinese", qPrintable(e)) << e << QStringLiteral("豪华套房一二三") << -1;
            QTest::addRow("%s 100000 characters", qPrintable(e)) << e << QString(100000, QLatin1Char('9')) << 153;
        }
    }
    // A room name is stored exactly as typed or refused, and a refusal
    // leaves nothing behind.
    void saveRoomBadInput()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        QFETCH(QString, name);
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        TRoomRow r;
        r.Room = 101;
        r.room_str = name;
        const TMasterDataResult res = SaveRoom(t.db(), t.dialect(), r, TRoomSettings(), true);
        QTEST(res.message, "message");
        if (res.ok()) {
            TRoomRow back;
            QString error;
            QVERIFY(ReadRoom(t.db(), 101, &back, &error));
            QCOMPARE(back.room_str, name);
            QVERIFY(back.ID > 0);
            // The whole row compares equal, so SaveRoom wrote the new ID back into r.
            QCOMPARE(back, r);
        } else {
            // A refused name leaves the table empty.
            QCOMPARE(t.count(QStringLiteral("roominfo")), 0);
        }
    }

    void saveRoomDatabaseRefusals_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void saveRoomDatabaseRefusals()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        TRoomRow r;
        r.Room = 101;
        QVERIFY(SaveRoom(t.db(), t.dialect(), r, TRoomSettings(), true).ok());
        // SaveRoom also fills r with the stored name and its ID, and the edit below relies on
        // both.
        QCOMPARE(r.room_str, QStringLiteral("101"));  // an empty name takes the number

        TRoomRow twin;
        twin.Room = 101;
        twin.room_str = QStringLiteral("twin");
        // A second room with number 101 is refused with 153, and the detail carries the database's
        // own text.
        TMasterDataResult res = SaveRoom(t.db(), t.dialect(), twin, TRoomSettings(), true);
        QCOMPARE(res.message, 153);
        QVERIFY(!res.detail.isEmpty());

        TRoomRow nowhere;
        nowhere.Room = 102;
        nowhere.Building = 99;
        // Building 99 does not exist, so this save is refused with 153 as well and only the first
        // row remains.
        res = SaveRoom(t.db(), t.dialect(), nowhere, TRoomSettings(), true);
        QCOMPARE(res.message, 153);
        QCOMPARE(t.count(QStringLiteral("roominfo")), 1);
        QCOMPARE(t.scalar(QStringLiteral("select room_str from roominfo")).toString(), QStringLiteral("101"));

        // Editing changes the stored row in place.
        r.room_str = QStringLiteral("Garden 1");
        r.Room = 111;
        // The false argument edits the row with r's ID, renumbering it from 101 to 111 instead of
        // adding a second row.
        QVERIFY(SaveRoom(t.db(), t.dialect(), r, TRoomSettings(), false).ok());
        QCOMPARE(t.scalar(QStringLiteral("select room_str from roominfo where Room=?"), {111}).toString(),
                 QStringLiteral("Garden 1"));
        QCOMPARE(t.count(QStringLiteral("roominfo")), 1);
        QVERIFY(DeleteRoom(t.db(), r.ID).ok());
        QCOMPARE(t.count(QStringLiteral("roominfo")), 0);
    }

    void autoNumber_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void autoNumber()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        const TRoomSettings s = networkSettings();
        TMasterDataResult res = AutoNumberRoom(t.db(), t.dialect(), s);
        QVERIFY(!res.ok());
        // An empty table gives a refusal whose detail is DatasetEmptyText.
        QCOMPARE(res.detail, DatasetEmptyText);

        TRoomRow low = networkedRoom();
        low.Room = 1101;
        low.ipadder = QStringLiteral("192.168.1.20");
        low.mac = QStringLiteral("0A0B0001");
        QVERIFY(SaveRoom(t.db(), t.dialect(), low, s, true).ok());
        TRoomRow last = networkedRoom();
        last.Room = 1208;
        last.ipadder = QStringLiteral("192.168.1.254");
        last.mac = QStringLiteral("0A0B0C0F");
        last.switchmac = QStringLiteral("0C0D0C0F");
        QVERIFY(SaveRoom(t.db(), t.dialect(), last, s, true).ok());

        // Numbering follows the highest room, 1208, not the first one saved, 1101. Its address
        // .254, MAC and switch MAC all count on with their carries.
        TRoomRow added;
        QVERIFY(AutoNumberRoom(t.db(), t.dialect(), s, &added).ok());
        TRoomRow stored;
        QString error;
        QVERIFY(ReadRoom(t.db(), 1209, &stored, &error));
        QCOMPARE(stored.room_str, QStringLiteral("1209"));
        QCOMPARE(stored.ipadder, QStringLiteral("192.168.2.1"));
        QCOMPARE(stored.mac, QStringLiteral("0A0B0C10"));
        QCOMPARE(stored.switchmac, QStringLiteral("0C0D0C10"));
        QCOMPARE(stored, added);

        // The highest room number cannot be followed: message 155, nothing
        // added. No card can carry such a room, so only an older database
        // holds one.
        QSqlQuery top(t.db());
        // The room is inserted directly, bypassing SaveRoom, since SaveRoom would refuse a number
        // this large.
        QVERIFY(top.prepare(QStringLiteral("insert into roominfo (Room, room_str) values (?, 'top')")));
        top.addBindValue(std::numeric_limits<int>::max());
        QVERIFY(top.exec());
        res = AutoNumberRoom(t.db(), t.dialect(), s);
        QCOMPARE(res.message, 155);
        // Four rows remain: 1101, 1208, 1209 and the top room. The refused number added none.
        QCOMPARE(t.count(QStringLiteral("roominfo")), 4);
    }

    // A card holds a room in a signed 16-bit word: every way a room comes in
    // takes 32767 and refuses 32768 (message 162) and leaves nothing behind.
    void roomNumbersAtTheCardsLimit_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("fits");
        for (const QString &engine : MasterDataTestDb::engines()) {
            // Each engine gets the largest number that fits, the first one that does not, and
            // 65637.
            QTest::newRow(qPrintable(engine + QStringLiteral(" 32767"))) << engine << 32767 << true;
            QTest::newRow(qPrintable(engine + QStringLiteral(" 32768"))) << engine << 32768 << false;
            QTest::newRow(qPrintable(engine + QStringLiteral(" 65637"))) << engine << 65637 << false;
        }
    }
    void roomNumbersAtTheCardsLimit()
    {
        QFETCH(QString, engine);
        QFETCH(int, room);
        QFETCH(bool, fits);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        const TRoomSettings s;
        const QString refusal = TxLanguage::FormatMessage(Language().GetValue(162), QString::number(room));
        auto stored = [&](int number) {
            return t.scalar(QStringLiteral("select count(*) from roominfo where Room=?"), {number}).toInt();
        };

        TRoomRow added;
        added.Room = room;
        TMasterDataResult res = SaveRoom(t.db(), t.dialect(), added, s, true);
        QCOMPARE(res.ok(), fits);
        QCOMPARE(stored(room), fits ? 1 : 0);
        if (!fits) {
            QCOMPARE(res.message, MasterDataMsg::RoomNotOnCard);
            QCOMPARE(res.field, QStringLiteral("Room"));
            QCOMPARE(res.text(), refusal);
            // Once the number is changed to 32000, the same row saves, so the refusal changed
            // nothing that would block a later save.
            added.Room = 32000;
            QVERIFY(SaveRoom(t.db(), t.dialect(), added, s, true).ok());
        }

        // Renumbering an existing room.
        TRoomRow changed;
        changed.Room = 101;
        QVERIFY(SaveRoom(t.db(), t.dialect(), changed, s, true).ok());
        // Renumbering room 101 to a number that does not fit is refused, and room 101 keeps its
        // old number.
        changed.Room = fits ? 30000 : room;
        res = SaveRoom(t.db(), t.dialect(), changed, s, false);
        QCOMPARE(res.ok(), fits);
        QCOMPARE(stored(101), fits ? 0 : 1);

        // Numbering on from the room below the limit.
        QSqlQuery clear(t.db());
        QVERIFY(clear.exec(QStringLiteral("delete from roominfo")));
        TRoomRow below;
        // The room below is 32766, 32767 or 65636. The last of these does not fit a card, so it is
        // inserted directly, as an older database might hold it.
        below.Room = room - 1;
        if (RoomFitsCard(below.Room, 0, false))
            QVERIFY(SaveRoom(t.db(), t.dialect(), below, s, true).ok());
        else {
            QSqlQuery old(t.db());
            QVERIFY(old.prepare(QStringLiteral("insert into roominfo (Room, room_str) values (?, 'old')")));
            old.addBindValue(below.Room);
            QVERIFY(old.exec());
        }
        // Auto-numbering from room-1 asks for the limit number itself, so it succeeds exactly when
        // that number fits.
        res = AutoNumberRoom(t.db(), t.dialect(), s);
        QCOMPARE(res.ok(), fits);
        QCOMPARE(stored(room), fits ? 1 : 0);
        if (!fits)
            QCOMPARE(res.text(), refusal);

        // An import names the line and stores none of the file.
        QVERIFY(clear.exec(QStringLiteral("delete from roominfo")));
        QVector<TImportLine> lines;
        QVector<TImportProblem> problems;
        RoomCsv::parse(QStringLiteral("Room,Name\n100,A\n%1,B\n").arg(room), s, &lines, &problems);
        QVERIFY(problems.isEmpty());
        QString error;
        problems = ImportRooms(t.db(), t.dialect(), lines, s, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(problems.isEmpty(), fits);
        QCOMPARE(t.count(QStringLiteral("roominfo")), fits ? 2 : 0);
        if (!fits) {
            QCOMPARE(problems.first().line, 3);
            QCOMPARE(problems.first().text, refusal);
        }
    }

    // With UseRoomID the card carries the room's ID, which the database
    // gives out: a new room whose ID would not fit is refused and not kept.
    void roomIdsAtTheCardsLimit_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void roomIdsAtTheCardsLimit()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        TRoomSettings s;
        s.UseRoomID = true;
        {
            // The last ID a card can carry is taken; the next one is 32768.
            QSqlQuery q(t.db());
            // ID 32767 is taken directly. On PostgreSQL, setval makes the sequence's next value
            // 32768.
            QVERIFY(q.exec(QStringLiteral("insert into roominfo (ID, Room, room_str) values (32767, 500, '500')")));
            if (engine == QLatin1String("postgresql"))
                QVERIFY(q.exec(QStringLiteral("select setval(pg_get_serial_sequence('roominfo', 'id'), 32767)")));
        }
        // The refusal names room 501, the number of the room whose ID would not fit, not the ID
        // itself.
        const QString refusal = TxLanguage::FormatMessage(Language().GetValue(162), QStringLiteral("501"));

        TRoomRow next;
        next.Room = 501;
        TMasterDataResult res = SaveRoom(t.db(), t.dialect(), next, s, true);
        QVERIFY(!res.ok());
        QCOMPARE(res.text(), refusal);
        // The refused row is not kept, even though the database has already given it an ID.
        QCOMPARE(t.count(QStringLiteral("roominfo")), 1);

        res = AutoNumberRoom(t.db(), t.dialect(), s);
        QCOMPARE(res.text(), refusal);
        QCOMPARE(t.count(QStringLiteral("roominfo")), 1);

        QVector<TImportLine> lines{{2, next}};
        QString error;
        const QVector<TImportProblem> problems = ImportRooms(t.db(), t.dialect(), lines, s, &error);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.first().text, refusal);
        QCOMPARE(t.count(QStringLiteral("roominfo")), 1);

        // The room whose ID fits stays editable; without UseRoomID the ID
        // does not matter.
        TRoomRow first;
        // The room that holds ID 32767 can still be edited while UseRoomID is on.
        QVERIFY(ReadRoom(t.db(), 500, &first, &error));
        first.room_str = QStringLiteral("Five hundred");
        QVERIFY(SaveRoom(t.db(), t.dialect(), first, s, false).ok());
        // Without UseRoomID the same room is stored with an ID above 32767. Any later edit with
        // UseRoomID on is then refused.
        QVERIFY(SaveRoom(t.db(), t.dialect(), next, TRoomSettings(), true).ok());
        QVERIFY(next.ID > 32767);
        next.room_str = QStringLiteral("renamed");
        QCOMPARE(SaveRoom(t.db(), t.dialect(), next, s, false).message, MasterDataMsg::RoomNotOnCard);
    }

    // Blanks around the texts go before the width check, so the text checked
    // is the text stored.
    void roomTextsTrimmed_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void roomTextsTrimmed()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        const QString name = QStringLiteral("Garden Suite North 1");
        // The name is exactly as long as the limit: padded with blanks it would be too long, so
        // passing shows the trim comes first.
        QCOMPARE(name.size(), RoomLimits::TextWidth);
        TRoomRow r = networkedRoom();
        r.room_str = QStringLiteral("  ") + name + QStringLiteral(" ");
        r.ipadder = QStringLiteral(" 192.168.1.101 ");
        r.mac = QStringLiteral("0A0B1101 ");
        QVERIFY(SaveRoom(t.db(), t.dialect(), r, networkSettings(), true).ok());
        TRoomRow stored;
        QString error;
        QVERIFY(ReadRoom(t.db(), r.Room, &stored, &error));
        QCOMPARE(stored.room_str, name);
        QCOMPARE(stored.ipadder, QStringLiteral("192.168.1.101"));
        QCOMPARE(stored.mac, QStringLiteral("0A0B1101"));
        // The row compares equal after the save, so SaveRoom trimmed r's own fields as well as the
        // stored ones.
        QCOMPARE(stored, r);
    }

    void sharedAddresses_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void sharedAddresses()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        const TRoomSettings s = networkSettings();
        TRoomRow a = networkedRoom();
        QVERIFY(SaveRoom(t.db(), t.dialect(), a, s, true).ok());
        TRoomRow offline;
        offline.Room = 1102;
        offline.ipadder = a.ipadder;  // an offline lock's leftovers do not count
        offline.mac = a.mac;
        // The offline room keeps its copied address and MAC, yet SharedAddressMessage still
        // returns 0 for the pair.
        QVERIFY(SaveRoom(t.db(), t.dialect(), offline, s, true).ok());
        QString error;
        QCOMPARE(SharedAddressMessage(t.db(), &error), 0);

        TRoomRow b = networkedRoom();
        b.Room = 1103;
        b.ipadder = QStringLiteral("192.168.1.103");
        // Only the MAC is shared, differing in case, which gives message 27.
        b.mac = QStringLiteral("0a0b1101");
        QVERIFY(SaveRoom(t.db(), t.dialect(), b, s, true).ok());
        QCOMPARE(SharedAddressMessage(t.db(), &error), 27);
        b.ipadder = a.ipadder;
        QVERIFY(SaveRoom(t.db(), t.dialect(), b, s, false).ok());
        // With the address shared as well, message 26 is returned even though the MAC is still
        // shared.
        QCOMPARE(SharedAddressMessage(t.db(), &error), 26);
        QVERIFY(error.isEmpty());

        QVector<TSetIpInfo> locks;
        QVERIFY(ReadNetworkLocks(t.db(), &locks, &error));
        // Only the two networked rooms are listed, in room order, each with its number as text.
        QCOMPARE(locks.size(), 2);
        QCOMPARE(locks[1].Room, QStringLiteral("1103"));
    }

    void buildings_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void buildings()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        QCOMPARE(t.count(QStringLiteral("building")), 3);  // the new database has 1..3

        struct Case
        {
            const char *number;
            const char *name;
            TMasterDataResult::Kind kind;
            int message;
        };
        // Each case is checked for its result kind and message: an empty number is Cancelled with
        // -1, and the rest are Refused.
        const Case cases[] = {
            {"2", "Tower", TMasterDataResult::Refused, 147},
            {"", "Tower", TMasterDataResult::Cancelled, -1},
            {"7", "  ", TMasterDataResult::Refused, 148},
            {"7x", "Tower", TMasterDataResult::Refused, 153},
            {"99999999999", "Tower", TMasterDataResult::Refused, 153},
            // A handset keeps the building in one byte, a card refuses a negative one.
            {"256", "Tower", TMasterDataResult::Refused, 434},
            {"65537", "Tower", TMasterDataResult::Refused, 434},
            {"-1", "Tower", TMasterDataResult::Refused, 434},
        };
        for (const Case &c : cases) {
            const TMasterDataResult r =
                SaveBuilding(t.db(), QLatin1String(c.number), QLatin1String(c.name), QString(), true);
            QCOMPARE(r.kind, c.kind);
            QCOMPARE(r.message, c.message);
        }
        // The refusals stored nothing, and building 2 keeps its name "2".
        QCOMPARE(t.count(QStringLiteral("building")), 3);
        QCOMPARE(t.scalar(QStringLiteral("select building_name from building where building_id=2")).toString(),
                 QStringLiteral("2"));

        const QString name = QStringLiteral("West 'wing'; --");
        // 0 and 255, the ends of the byte range, are both accepted, and the name with quotes is
        // stored as written.
        QVERIFY(SaveBuilding(t.db(), QStringLiteral("0"), name, QStringLiteral("desc"), true).ok());
        QVERIFY(SaveBuilding(t.db(), QStringLiteral("255"), QStringLiteral("Annex"), QString(), true).ok());
        QVector<TBuildingRow> rows;
        QString error;
        QVERIFY(ReadBuildings(t.db(), &rows, &error));
        QCOMPARE(rows.first().building_id, 0);  // listed in number order
        QCOMPARE(rows.first().building_name, name);
        QCOMPARE(rows.last().building_id, 255);

        // Renumbering onto an existing number is refused as well, and so is
        // one the devices cannot hold (the message names it).
        QCOMPARE(SaveBuilding(t.db(), QStringLiteral("1"), name, QString(), false, 0).message, 147);
        // The last argument is the number of the building being edited, here 0. The final count
        // shows that the later rename moved it to 40.
        const TMasterDataResult tooLarge = SaveBuilding(t.db(), QStringLiteral("300"), name, QString(), false, 0);
        QCOMPARE(tooLarge.message, 434);
        QVERIFY(tooLarge.text().contains(QStringLiteral("300")));
        QVERIFY(SaveBuilding(t.db(), QStringLiteral("40"), name, QString(), false, 0).ok());
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from building where building_id=40")).toInt(), 1);

        // A building with rooms stays.
        TRoomRow r;
        r.Room = 4001;
        r.Building = 40;
        QVERIFY(SaveRoom(t.db(), t.dialect(), r, TRoomSettings(), true).ok());
        // The building still has a room, so the delete is refused with 153 until that room is
        // gone.
        QCOMPARE(DeleteBuilding(t.db(), 40).message, 153);
        QVERIFY(DeleteRoom(t.db(), r.ID).ok());
        QVERIFY(DeleteBuilding(t.db(), 40).ok());
        QCOMPARE(t.count(QStringLiteral("building")), 4);  // 1..3 and 255
    }

    void roomTypes_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void roomTypes()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        const int before = t.count(QStringLiteral("roomtype"));
        TRoomTypeRow row;
        row.Title = QStringLiteral("Loft");
        // A missing or blank logogram gives message 12, a comma in the price gives 153, and
        // neither adds a row.
        QCOMPARE(SaveRoomType(t.db(), t.dialect(), row, true).message, 12);
        row.logogram = QStringLiteral("   ");
        QCOMPARE(SaveRoomType(t.db(), t.dialect(), row, true).message, 12);
        row.logogram = QStringLiteral("LFT");
        row.Price = QStringLiteral("12,5");
        QCOMPARE(SaveRoomType(t.db(), t.dialect(), row, true).message, 153);
        QCOMPARE(t.count(QStringLiteral("roomtype")), before);

        row.Price = QStringLiteral("1234.50");
        row.Limit = false;
        row.cardqty = 2;
        row.guest_count = 3;
        const TMasterDataResult saved = SaveRoomType(t.db(), t.dialect(), row, true);
        QVERIFY2(saved.ok(), qPrintable(saved.text()));
        QVector<TRoomTypeRow> rows;
        QString error;
        QVERIFY(ReadRoomTypes(t.db(), t.dialect(), &rows, &error));
        QCOMPARE(rows.size(), before + 1);
        const TRoomTypeRow back = rows.last();
        QCOMPARE(back.ID, saved.id);
        // The price comes back as the same text "1234.50", and the other fields come back as they
        // were set.
        QCOMPARE(std::tuple(back.Title, back.logogram, back.Price, back.Limit, back.cardqty, back.guest_count),
                 std::tuple(row.Title, row.logogram, QStringLiteral("1234.50"), false, 2, 3));

        // A type that rooms use stays; an unused one goes.
        TRoomRow r;
        r.Room = 5;
        r.RoomType = saved.id;
        QVERIFY(SaveRoom(t.db(), t.dialect(), r, TRoomSettings(), true).ok());
        // A room type that a room uses cannot be deleted. Once the room is gone, the type can be
        // deleted.
        QCOMPARE(DeleteRoomType(t.db(), saved.id).message, 153);
        QVERIFY(DeleteRoom(t.db(), r.ID).ok());
        QVERIFY(DeleteRoomType(t.db(), saved.id).ok());
        QCOMPARE(t.count(QStringLiteral("roomtype")), before);
    }

    void importAllOrNothing_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void importAllOrNothing()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        const TRoomSettings s = networkSettings();
        // File lines in order: 2 is 101, 3 is 102, 4 has a bad address, 5 has building 9, 6
        // repeats 101, 7 is 105 with "-1x", and 8 is a room whose quoted number spans a line
        // break.
        const QString csv = QStringLiteral("Room,Name,Building,LockType,IP,MAC,DoorDelayTime\n"
                                           "101,\"Sea, view \"\"A\"\"\",1,0,,,\n"
                                           "102,x;y,1,1,192.168.1.2,0A0B0002,\n"
                                           "103,,1,1,192.168.1,0A0B0003,5\n"
                                           "104,,9,0,,,\n"
                                           "101,,1,0,,,\n"
                                           "105,,-1x,0,,,\n"
                                           "\"1\n06\",,1,0,,,\n");
        QVector<TImportLine> rooms;
        QVector<TImportProblem> problems;
        RoomCsv::parse(csv, s, &rooms, &problems);
        QCOMPARE(problems.size(), 2);
        QCOMPARE(problems[0].line, 7);  // -1x is no number
        QCOMPARE(problems[1].line, 8);  // a room number with a line break in it

        QString error;
        problems = ImportRooms(t.db(), t.dialect(), rooms, s, &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(problems.size(), 3);
        QCOMPARE(problems[0].line, 4);
        QCOMPARE(problems[0].text, Language().GetValue(16));
        QCOMPARE(problems[1].line, 5);
        QVERIFY(problems[1].text.contains(QLatin1String("building 9")));
        QCOMPARE(problems[2].line, 6);
        QCOMPARE(t.count(QStringLiteral("roominfo")), 0);

        // The good lines alone land, texts as written and the configured
        // lock parameters where the file has none.
        rooms.remove(2, rooms.size() - 2);
        problems = ImportRooms(t.db(), t.dialect(), rooms, s, &error);
        QVERIFY(problems.isEmpty());
        TRoomRow r;
        QVERIFY(ReadRoom(t.db(), 101, &r, &error));
        QCOMPARE(r.room_str, QStringLiteral("Sea, view \"A\""));
        QVERIFY(ReadRoom(t.db(), 102, &r, &error));
        QCOMPARE(r.room_str, QStringLiteral("x;y"));
        // Room 102 left its door delay empty, so it takes the settings' 6, 1 and 12.
        QCOMPARE(std::tuple(r.doordelaytime, r.datasavemode, r.hostilitybrushcard), std::tuple(6, 1, 12));

        // A file longer than one statement's batch lands whole, every room
        // with its own values.
        QString big = QStringLiteral("Room,Name,Building\n");
        // 2500 rooms, 1000 to 3499, every one named N followed by its number.
        for (int room = 1000; room < 3500; ++room)
            big += QStringLiteral("%1,N%1,1\n").arg(room);
        rooms.clear();
        RoomCsv::parse(big, s, &rooms, &problems);
        problems = ImportRooms(t.db(), t.dialect(), rooms, s, &error);
        QVERIFY2(problems.isEmpty() && error.isEmpty(), qPrintable(error));
        QCOMPARE(t.count(QStringLiteral("roominfo")), 2 + 2500);
        QVERIFY(ReadRoom(t.db(), 3499, &r, &error));
        QCOMPARE(r.room_str, QStringLiteral("N3499"));
        // Each imported room gets its own ID, so the 2500 new rows and the 2 earlier ones give
        // 2502 distinct IDs.
        QCOMPARE(t.scalar(QStringLiteral("select count(distinct ID) from roominfo")).toInt(), 2 + 2500);
    }

    void demoHotel_data()
    {
        QTest::addColumn<QString>("engine");
        MASTERDATA_ENGINE_ROWS();
    }
    void demoHotel()
    {
        QFETCH(QString, engine);
        REQUIRE_ENGINE(engine);
        MasterDataTestDb t(engine);
        QVERIFY(t.ok());
        QVERIFY(DemoHotel::Create(t.db(), t.dialect(), TRoomSettings()).ok());
        QCOMPARE(t.count(QStringLiteral("roominfo")), 60);
        QCOMPARE(t.scalar(QStringLiteral("select min(Room) from roominfo")).toInt(), 1101);
        QCOMPARE(t.scalar(QStringLiteral("select max(Room) from roominfo")).toInt(), 3405);
        // The 60 demo rooms use 4 room types, and the address and MAC follow the room number.
        QCOMPARE(t.scalar(QStringLiteral("select count(distinct RoomType) from roominfo")).toInt(), 4);
        QCOMPARE(t.scalar(QStringLiteral("select ipadder from roominfo where Room=1103")).toString(),
                 QStringLiteral("192.168.1.103"));
        QCOMPARE(t.scalar(QStringLiteral("select mac from roominfo where Room=1105")).toString(),
                 QStringLiteral("0A0B1105"));
        QCOMPARE(t.scalar(QStringLiteral("select switchmac from roominfo where Room=1101")).toString(),
                 QStringLiteral("0C0D1101"));
        // Five rooms have lock type 1, and common door 1 has its own MAC.
        QCOMPARE(t.scalar(QStringLiteral("select count(*) from roominfo where locktype=1")).toInt(), 5);
        QCOMPARE(t.scalar(QStringLiteral("select mac from commondoor where ID=1")).toString(),
                 QStringLiteral("0A0B0001"));
        QString error;
        QCOMPARE(SharedAddressMessage(t.db(), &error), 0);
        // Every networked room passes the dialog's own rules.
        QVector<TRoomRow> rooms;
        QVERIFY(ReadRooms(t.db(), &rooms, &error));
        // Only the switch flag is on here, and every demo room must still pass the dialog's rules.
        TRoomSettings s;
        s.NetWorkSwitch = true;
        for (const TRoomRow &r : rooms)
            QVERIFY2(ValidateRoom(r, s).ok(), qPrintable(QString::number(r.Room)));

        // A second demo is refused because rooms already exist, and the room count stays at 60.
        const TMasterDataResult again = DemoHotel::Create(t.db(), t.dialect(), TRoomSettings());
        QVERIFY(!again.ok());
        QCOMPARE(t.count(QStringLiteral("roominfo")), 60);
    }
};

QTEST_GUILESS_MAIN(TestMasterData)
#include "tst_masterdata.moc"
