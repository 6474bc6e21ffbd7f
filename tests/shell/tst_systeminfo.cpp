/*
 * Tests how the configuration in Tamberlyn.ini and its side files are read: the values with no
 * file, keys written with the section and key spellings of installations, the local server
 * handling, the sale information and the main layout values. Each test builds a TestHome and
 * writes its files there before reading.
 */
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "support/TestHome.h"

#include <QtTest>

class TestSystemInfo : public QObject
{
    Q_OBJECT
private slots:
    void noIniFileGivesStartupValues();
    void keysReadAsTheInstallationsWriteThem();
    void localServerDefaultsDiffer();
    void localServerOnRewritesServerIp();
    void sideFiles();
};

void TestSystemInfo::noIniFileGivesStartupValues()
{
    TestHome home;
    // Succeeds with no ini file and fills the global LockSystemInfo that the checks below read.
    QVERIFY(LoadConfiguration());
    const TLockSystemInfo &s = LockSystemInfo;
    QCOMPARE(int(s.ConnType), 0);
    // With no file, the database path is db/lock.db under the program folder.
    QCOMPARE(ReadClientConfig().DbPath, home.file("db/lock.db"));
    QCOMPARE(ReadClientConfig().ServerName, QString("(local)"));
    QCOMPARE(s.LanguageID, 1033);
    QCOMPARE(s.LeaveTime, QTime(13, 0));
    QCOMPARE(s.DayCount, 1);
    QCOMPARE(s.NetWorkLock, 0);
    QCOMPARE(s.NetWorkSwitch, 0);
    QCOMPARE(s.RmtPort, 2008);
    QCOMPARE(s.LocalServer, 1);
    QCOMPARE(int(s.Recycle), 24);
    QVERIFY(s.LSet);
    QVERIFY(!s.UseRoomID);
    QVERIFY(s.MakeUser.isEmpty());
    QCOMPARE(RoomColors.Normal, 0xE6FFFFu);
    QCOMPARE(RoomColors.CheckedIn, 0x0772E8u);
    QCOMPARE(RoomColors.Booked, 0xBDBD59u);
    QCOMPARE(RoomColors.Reserved, 0x07E8BDu);
    QCOMPARE(RoomColors.Dirty, 0x808080u);
    QCOMPARE(RoomColors.Service, 0x0AE1F2u);
    const TLock_Info li = ReadLockInfo();
    QCOMPARE(int(li.Sector), 1);
    QCOMPARE(li.KeyStr, QString("FFFFFFFFFFFF"));
    QCOMPARE(ReadClientConfig().TimeDatabaseBackup, QTime(12, 0));
    QCOMPARE(ReadClientConfig().PrinterIndex, -1);
    QCOMPARE(ReadMainLayout().treewidth, 177);
    // Without a LocalServer key in a file, PrepareLocalServer fails even though LocalServer reads
    // 1.
    QVERIFY(!PrepareLocalServer());
    // reading never creates the file
    QVERIFY(!QFile::exists(home.file("Tamberlyn.ini")));
}

void TestSystemInfo::keysReadAsTheInstallationsWriteThem()
{
    TestHome home;
    // CRLF lines, upper- and mixed-case section names, a lower-case key, a backslash path, key
    // names with spaces, quotes and non-Latin text.
    home.writeFile("Tamberlyn.ini",
                   "[SYSTEMINFO]\r\nHotelName=Grand \"Hôtel\" 大酒店\r\nEnNormalOpen=1\r\nNetWorkLock=1\r\n"
                   "networkswitch=1\r\nLeaveTime=11:45:00\r\nDayCount=2\r\nTimeTolerance=-30\r\n"
                   "[Config]\r\nLockType=4\r\nSector=7\r\n"
                   "[Client Config]\r\nConnType=1\r\nDbPath=DB\\other.db\r\n"
                   "[RoomColor]\r\nChecked in=255\r\n"
                   "[Default Common doors]\r\nD0=3\r\nD3=10\r\n");
    const TLockSystemInfo s = ReadSystemInfo();
    QCOMPARE(s.HotelName, QString("Grand \"Hôtel\" 大酒店"));
    QCOMPARE(s.enNormalOPen, 1);
    QCOMPARE(s.NetWorkLock, 1);
    QCOMPARE(s.NetWorkSwitch, 1);
    QCOMPARE(s.LeaveTime, QTime(11, 45));
    QCOMPARE(s.DayCount, 2);
    QCOMPARE(s.TimeTolerance, -30);
    QCOMPARE(s.LockType, 4);
    QCOMPARE(int(s.ConnType), 1);
    // LSet is false for this file and true with no file.
    QVERIFY(!s.LSet);
    // Written as DB\other.db and read back as db/other.db under the folder.
    QCOMPARE(ReadClientConfig().DbPath, home.file("db/other.db"));
    QCOMPARE(ReadRoomColors().CheckedIn, 255u);
    QCOMPARE(int(ReadLockInfo().Sector), 7);
    const auto doors = ReadDefaultCommonDoors();
    QCOMPARE(doors[0], uint16_t(3));
    // D1 is absent and reads 0.
    QCOMPARE(doors[1], uint16_t(0));
    QCOMPARE(doors[3], uint16_t(10));
}

void TestSystemInfo::localServerDefaultsDiffer()
{
    TestHome home;
    home.writeFile("Tamberlyn.ini", "[SystemInfo]\r\nServerIp=10.0.0.5\r\n");
    // LocalServer reads 1 without its key, yet PrepareLocalServer fails and leaves ServerIp as
    // written.
    QCOMPARE(ReadSystemInfo().LocalServer, 1);
    QVERIFY(!PrepareLocalServer());
    QCOMPARE(IniFile(home.file("Tamberlyn.ini")).readString("SystemInfo", "ServerIp"), QString("10.0.0.5"));
    QVERIFY(!StartLocalServer());  // no device server in this folder
}

void TestSystemInfo::localServerOnRewritesServerIp()
{
    TestHome home;
    home.writeFile("Tamberlyn.ini", "[SystemInfo]\r\nLocalServer=1\r\nServerIp=10.0.0.5\r\n");
    // With LocalServer=1 written, PrepareLocalServer succeeds and rewrites ServerIp to 127.0.0.1.
    QVERIFY(PrepareLocalServer());
    QCOMPARE(ReadSystemInfo().ServerIp, QString("127.0.0.1"));
}

void TestSystemInfo::sideFiles()
{
    TestHome home;
    home.writeFile("db/Information.ini", "[Sale]\r\nCompany=Keys & Co\r\nTel=555-0100\r\nWeb=example.test\r\n");
    QCOMPARE(ReadSaleInfo(1), QString("Keys & Co"));
    QCOMPARE(ReadSaleInfo(2), QString("555-0100"));
    QCOMPARE(ReadSaleInfo(3), QString("example.test"));
    // Only indexes 1 to 3 have values; 0 and 4 give an empty string.
    QCOMPARE(ReadSaleInfo(0), QString());
    QCOMPARE(ReadSaleInfo(4), QString());
    // Writes one layout key; RoomCompositor keeps its value of 0.
    QVERIFY(WriteMainLayoutValue("treewidth", 240));
    QCOMPARE(ReadMainLayout().treewidth, 240);
    QCOMPARE(ReadMainLayout().RoomCompositor, 0);
}

// No widgets are needed, so no GUI application is created.
QTEST_GUILESS_MAIN(TestSystemInfo)
#include "tst_systeminfo.moc"
