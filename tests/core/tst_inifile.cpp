/*
 * Checks IniFile against files written to a throw-away TestHome. It covers typed reads with
 * defaults and case-insensitive look-ups where the first duplicate wins. It also covers writes
 * that change only the touched lines while keeping each file's line ends and encoding, and the
 * handling of new, unwritable and malformed files. Every test writes its input bytes, opens an
 * IniFile on the path, and compares either the values read or the exact bytes left on disk, often
 * through a second IniFile that shows what a later reader gets.
 */
#include "core/IniFile.h"
#include "support/TestHome.h"

#include <QtTest>
#include <sys/stat.h>

class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void writeKeepsEverythingElse();
    void writeIsSeenByNextReader();
    void newFileIsPrivateAndCrlf();
    void failedWriteLeavesFileAlone();
    void malformedFiles_data();
    void malformedFiles();
    void carriedOverFilesSurviveAWrite_data();
    void carriedOverFilesSurviveAWrite();
};

// Holds every case reads_data looks up: a value with blanks around it, hex in two notations, a
// value that is not a number, an empty value, a quoted value, a duplicated key, a section name
// with a blank, and a second SystemInfo section in upper case whose DayCount=99 must never be
// read.
static const QByteArray kSample = "; station settings\r\n"
                                  "[SystemInfo]\r\n"
                                  "HotelName=Harbour View\r\n"
                                  "DayCount = 3 \r\n"
                                  "LeaveTime=12:30:00\r\n"
                                  "enNormalOPen=1\r\n"
                                  "Hex=$1F\r\n"
                                  "Hex2=0x20\r\n"
                                  "Junk=12abc\r\n"
                                  "Empty=\r\n"
                                  "Quoted=\"  padded  \"\r\n"
                                  "Dup=first\r\n"
                                  "Dup=second\r\n"
                                  "\r\n"
                                  "[client config]\r\n"
                                  "ConnType=1\r\n"
                                  "[SYSTEMINFO]\r\n"
                                  "DayCount=99\r\n";

// "海景大酒店" and "张三" in the Chinese ANSI code page (GBK, a part of GB18030).
static const QByteArray kGbkHotel = "\xBA\xA3\xBE\xB0\xB4\xF3\xBE\xC6\xB5\xEA";
static const QByteArray kGbkClerk = "\xD5\xC5\xC8\xFD";

void TestIniFile::carriedOverFilesSurviveAWrite_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("expected");

    // The UTF-8 rows carry the same names in UTF-8, so both encodings must read as the same text.
    const QByteArray hotel = QStringLiteral("海景大酒店").toUtf8();
    const QByteArray clerk = QStringLiteral("张三").toUtf8();
    const QByteArray bom = "\xEF\xBB\xBF";
    // An unchanged line keeps even a byte that is no character at all.
    const QByteArray gbkTail = "; \xFF\x80 note\r\n";

    // In each row the expected bytes are the original with ConnType changed from 0 to 1 and Clerk
    // appended at the end of Client Config, in the file's own encoding and line ends.
    QTest::newRow("ANSI (GBK), CR LF") << "[SystemInfo]\r\nHotelName=" + kGbkHotel +
                                              "\r\n[Client Config]\r\nConnType=0\r\n"
                                       << "[SystemInfo]\r\nHotelName=" + kGbkHotel +
                                              "\r\n[Client Config]\r\nConnType=1\r\nClerk=" + kGbkClerk + "\r\n";
    // LF ends stay LF, the blanks around HotelName's value are kept, and the missing final line
    // end is supplied before the new Clerk line.
    QTest::newRow("ANSI (GBK), LF, comment, no final line end")
        << "; " + kGbkHotel + "\n[SystemInfo]\nHotelName = " + kGbkHotel + " \n[Client Config]\nConnType=0"
        << "; " + kGbkHotel + "\n[SystemInfo]\nHotelName = " + kGbkHotel +
               " \n[Client Config]\nConnType=1\nClerk=" + kGbkClerk + "\n";
    // The byte-order mark stays at the start of the file.
    QTest::newRow("UTF-8 with byte-order mark")
        << bom + "[SystemInfo]\r\nHotelName=" + hotel + "\r\n[Client Config]\r\nConnType=0\r\n"
        << bom + "[SystemInfo]\r\nHotelName=" + hotel + "\r\n[Client Config]\r\nConnType=1\r\nClerk=" + clerk + "\r\n";
    // A UTF-8 file whose hotel name was typed again in an ANSI editor: that
    // line is read as GB18030, the others as UTF-8, and new lines stay UTF-8.
    const QByteArray city = QStringLiteral("上海").toUtf8(), owner = QStringLiteral("李四").toUtf8();
    QTest::newRow("UTF-8 with one ANSI (GBK) line")
        << "[SystemInfo]\r\nCity=" + city + "\r\nHotelName=" + kGbkHotel + "\r\nOwner=" + owner +
               "\r\n[Client Config]\r\nConnType=0\r\n"
        << "[SystemInfo]\r\nCity=" + city + "\r\nHotelName=" + kGbkHotel + "\r\nOwner=" + owner +
               "\r\n[Client Config]\r\nConnType=1\r\nClerk=" + clerk + "\r\n";
    QTest::newRow("UTF-8 with byte-order mark and a stray byte")
        << bom + "[SystemInfo]\r\nHotelName=" + hotel + "\r\n" + gbkTail + "[Client Config]\r\nConnType=0\r\n"
        << bom + "[SystemInfo]\r\nHotelName=" + hotel + "\r\n" + gbkTail +
               "[Client Config]\r\nConnType=1\r\nClerk=" + clerk + "\r\n";
}

// A settings file from a Windows installation: the hotel's name reads right,
// and writing other keys neither re-encodes it nor drops the mark.
void TestIniFile::carriedOverFilesSurviveAWrite()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, expected);
    TestHome home;
    home.writeFile("Tamberlyn.ini", original);
    IniFile ini(home.file("Tamberlyn.ini"), true);
    // Reading must give the same text whichever encoding the row uses.
    QCOMPARE(ini.readString("SystemInfo", "HotelName"), QStringLiteral("海景大酒店"));
    QVERIFY(ini.writeInteger("Client Config", "ConnType", 1));
    QVERIFY(ini.writeString("Client Config", "Clerk", QStringLiteral("张三")));
    // A byte comparison: any re-encoding or change of line ends in untouched lines would show
    // here.
    QCOMPARE(home.readFile("Tamberlyn.ini"), expected);
    // A fresh IniFile must read the new Clerk back as the same text, so it has to be written in an
    // encoding the reader decodes for that file.
    const IniFile again(home.file("Tamberlyn.ini"));
    QCOMPARE(again.readString("SystemInfo", "HotelName"), QStringLiteral("海景大酒店"));
    QCOMPARE(again.readString("Client Config", "Clerk"), QStringLiteral("张三"));
    QCOMPARE(again.readInteger("Client Config", "ConnType"), 1);
}

void TestIniFile::reads_data()
{
    // kind picks the reader: s string, i integer, b bool, t time; their defaults are "dflt", -7,
    // false and 13:00.
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");

    QTest::newRow("string") << "SystemInfo"
                            << "HotelName"
                            << "s"
                            << "Harbour View";
    QTest::newRow("case of section and key") << "SYSTEMINFO"
                                             << "hotelname"
                                             << "s"
                                             << "Harbour View";
    QTest::newRow("mixed-case key spelled another way") << "systeminfo"
                                                        << "EnNormalOpen"
                                                        << "i"
                                                        << "1";
    QTest::newRow("blanks around value") << "SystemInfo"
                                         << "DayCount"
                                         << "i"
                                         << "3";
    // Look-ups ignore case and stop at the first [SystemInfo], so the later [SYSTEMINFO] with
    // DayCount=99 is never read.
    QTest::newRow("first duplicated section wins") << "systeminfo"
                                                   << "daycount"
                                                   << "i"
                                                   << "3";
    QTest::newRow("first duplicated key wins") << "SystemInfo"
                                               << "Dup"
                                               << "s"
                                               << "first";
    // $1F and 0x20 are both read as hex: 31 and 32.
    QTest::newRow("hex with dollar") << "SystemInfo"
                                     << "Hex"
                                     << "i"
                                     << "31";
    QTest::newRow("hex with 0x") << "SystemInfo"
                                 << "Hex2"
                                 << "i"
                                 << "32";
    // 12abc does not read as 12; the whole value must be a number or the default comes back.
    QTest::newRow("not a number gives default") << "SystemInfo"
                                                << "Junk"
                                                << "i"
                                                << "-7";
    QTest::newRow("empty value is empty text") << "SystemInfo"
                                               << "Empty"
                                               << "s"
                                               << "";
    QTest::newRow("empty value gives integer default") << "SystemInfo"
                                                       << "Empty"
                                                       << "i"
                                                       << "-7";
    QTest::newRow("quotes removed, blanks kept") << "SystemInfo"
                                                 << "Quoted"
                                                 << "s"
                                                 << "  padded  ";
    QTest::newRow("missing key gives default") << "SystemInfo"
                                               << "Nope"
                                               << "s"
                                               << "dflt";
    QTest::newRow("missing section gives default") << "Nope"
                                                   << "HotelName"
                                                   << "i"
                                                   << "-7";
    QTest::newRow("section with a blank in its name") << "Client Config"
                                                      << "ConnType"
                                                      << "i"
                                                      << "1";
    QTest::newRow("time") << "SystemInfo"
                          << "LeaveTime"
                          << "t"
                          << "12:30:00";
    // Harbour View is no time, so the default 13:00 is returned.
    QTest::newRow("bad time gives default") << "SystemInfo"
                                            << "HotelName"
                                            << "t"
                                            << "13:00:00";
    QTest::newRow("bool from integer") << "SystemInfo"
                                       << "enNormalOPen"
                                       << "b"
                                       << "1";
    QTest::newRow("bool default") << "SystemInfo"
                                  << "Nope"
                                  << "b"
                                  << "0";
}

void TestIniFile::reads()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    TestHome home;
    home.writeFile("a.ini", kSample);
    const IniFile ini(home.file("a.ini"));
    // Each result becomes text so one expected column serves every kind; a bool prints as 1 or 0.
    QString got;
    if (kind == "s")
        got = ini.readString(section, key, "dflt");
    else if (kind == "i")
        got = QString::number(ini.readInteger(section, key, -7));
    else if (kind == "b")
        got = QString::number(ini.readBool(section, key, false));
    else
        got = IniFile::formatTime(ini.readTime(section, key, QTime(13, 0)));
    QCOMPARE(got, expected);
}

void TestIniFile::writeKeepsEverythingElse()
{
    TestHome home;
    home.writeFile("a.ini", kSample);
    IniFile ini(home.file("a.ini"));
    // Writing through another case keeps the file's spelling enNormalOPen and changes only the
    // value.
    QVERIFY(ini.writeInteger("systeminfo", "ENNORMALOPEN", 0));  // existing key, other case
    QVERIFY(ini.writeString("SystemInfo", "NewKey", "v"));       // new key in a section
    QVERIFY(ini.writeTime("Other", "At", QTime(7, 5, 9)));       // new section
    QByteArray expected = kSample;
    expected.replace("enNormalOPen=1", "enNormalOPen=0");
    // A new key goes after the last key of the first SystemInfo section, ahead of its blank line,
    // and not into [SYSTEMINFO].
    expected.replace("Dup=second\r\n", "Dup=second\r\nNewKey=v\r\n");
    // A new section goes at the end after a blank line, and times are written as HH:mm:ss.
    expected += "\r\n[Other]\r\nAt=07:05:09\r\n";
    QCOMPARE(home.readFile("a.ini"), expected);
}

void TestIniFile::writeIsSeenByNextReader()
{
    TestHome home;
    IniFile writer(home.file("b.ini"));
    // Leading and trailing blanks, a semicolon and quotes inside the value must all come back
    // unchanged.
    QVERIFY(writer.writeString("S", "Name", "  O'Brien; DROP TABLE x \"q\"  "));
    // Reading drops one pair of surrounding quotes, so a value that is itself quoted must be
    // written so that its quotes survive.
    QVERIFY(writer.writeString("S", "Quote", "\"x\""));
    QVERIFY(writer.writeBool("S", "Flag", true));
    const IniFile reader(home.file("b.ini"));
    QCOMPARE(reader.readString("S", "Name"), QString("  O'Brien; DROP TABLE x \"q\"  "));
    QCOMPARE(reader.readString("S", "Quote"), QString("\"x\""));
    QCOMPARE(reader.readBool("S", "Flag"), true);
    // Keys come back in the order they were written.
    QCOMPARE(reader.readSection("S"), QStringList({"Name", "Quote", "Flag"}));
    // the writer's own snapshot follows its writes
    QCOMPARE(writer.readBool("S", "Flag"), true);
}

void TestIniFile::newFileIsPrivateAndCrlf()
{
    TestHome home;
    IniFile ini(home.file("Tamberlyn.ini"), true);
    QVERIFY(ini.writeString("Client Config", "Pass", "secret"));
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(home.file("Tamberlyn.ini")).constData(), &st), 0);
    // The new file is readable and writable by its owner only.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(home.readFile("Tamberlyn.ini"), QByteArray("[Client Config]\r\nPass=secret\r\n"));
    // no temporary file is left behind
    QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestIniFile::failedWriteLeavesFileAlone()
{
    if (::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    TestHome home;
    home.writeFile("ro/c.ini", "[S]\r\nK=1\r\n");
    // Takes write permission off the folder, leaving only read and search.
    QFile::setPermissions(home.file("ro"), QFile::ReadOwner | QFile::ExeOwner);
    IniFile ini(home.file("ro/c.ini"));
    QVERIFY(!ini.writeString("S", "K", "2"));
    // The error text names the file that could not be written.
    QVERIFY(ini.lastError().contains("c.ini"));
    // Write permission is given back before the old value is read.
    QFile::setPermissions(home.file("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The old value 1 is still on disk.
    QCOMPARE(IniFile(home.file("ro/c.ini")).readString("S", "K"), QString("1"));
}

void TestIniFile::malformedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    // 4096 bytes from (i * 7919 + 13) % 256, the same on every run: byte 0 is 13, and byte 1 is
    // 7932 % 256 = 252.
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919 + 13) % 256);
    QByteArray big;
    // Just over 10 MiB of lines with no '=' under a SystemInfo header.
    big.reserve(10 * 1024 * 1024 + 64);
    big += "[SystemInfo]\r\n";
    while (big.size() < 10 * 1024 * 1024)
        big += "LongJunkLineWithoutEquals xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n";
    QTest::newRow("binary junk") << junk;
    // The '=5' line has no key, so DayCount never gets a value.
    QTest::newRow("lines without =") << QByteArray("[SystemInfo]\nDayCount\n=5\nLanguageID\n");
    QTest::newRow("duplicated section") << QByteArray("[SystemInfo]\n[SystemInfo]\nDayCount=x\n");
    QTest::newRow("key with no value") << QByteArray("[SystemInfo]\nDayCount=\nLanguageID=\n");
    // With its header unclosed, DayCount=9 must not count as a key of SystemInfo.
    QTest::newRow("unterminated header") << QByteArray("[SystemInfo\nDayCount=9\n");
    QTest::newRow("10 MB file") << big;
}

void TestIniFile::malformedFiles()
{
    QFETCH(QByteArray, content);
    TestHome home;
    home.writeFile("m.ini", content);
    IniFile ini(home.file("m.ini"));
    // Every case must give the defaults: 1 and 1033.
    QCOMPARE(ini.readInteger("SystemInfo", "DayCount", 1), 1);
    QCOMPARE(ini.readInteger("SystemInfo", "LanguageID", 1033), 1033);
    // and it can still be written to
    QVERIFY(ini.writeInteger("SystemInfo", "Written", 5));
    // A fresh reader sees 5, so the write went through despite the malformed content around it.
    QCOMPARE(IniFile(home.file("m.ini")).readInteger("SystemInfo", "Written", 0), 5);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
