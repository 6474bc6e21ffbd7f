/*
 * Checks TxLanguage and the functions around it: which files in the Language folder are offered,
 * how language IDs map to abbreviations, file names and display names, how String_Common messages
 * are read by position and when they are reloaded, and how card, handset and control event codes
 * map to keys of their sections. The language menu is checked too, which switches the shared
 * Language() and stores the chosen ID in the settings file. eventSections fills four sections so
 * that a returned text names the section and key it came from, and Receiver records posted message
 * boxes. Each test gets a fresh home folder and default settings.
 */
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "support/PromptLog.h"
#include "support/TestHome.h"

#include <QtTest>

namespace {

// A language file of the given identifier with the given body after LanguageInfo.
QByteArray languageFile(int id, const QByteArray &body)
{
    // Builds the file text with CRLF lines; the body follows the LanguageInfo section as written.
    return "[LanguageInfo]\r\nID=" + QByteArray::number(id) + "\r\n" + body;
}

// Every key of the event sections holds "<section> <key>", so a test sees
// which key a code was mapped to.
QByteArray eventSections()
{
    // Each section gets keys from 1001 up to its last key, so LMA holds 1001 to 1011 and "LMA
    // 1005" means key 1005 of LMA.
    QByteArray out;
    const struct
    {
        const char *section;
        int last;
    } sections[] = {{"MakeCardEvent", 1017}, {"LMA", 1011}, {"CardEvent", 1016}, {"ControlEvent", 1021}};
    for (const auto &s : sections) {
        out += QByteArray("[") + s.section + "]\r\n";
        for (int k = 1001; k <= s.last; ++k)
            out += QByteArray::number(k) + "=" + s.section + " " + QByteArray::number(k) + "\r\n";
    }
    return out;
}

// Records the text and flags of each posted message event, then shows it through ShowPostedMessage
// so the test sees both the posting and the box; every other event is passed to QObject.
class Receiver : public QObject
{
public:
    QStringList texts;
    QList<int> flags;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == TShowMessageEvent::eventType()) {
            const auto *m = static_cast<TShowMessageEvent *>(e);
            texts << m->text();
            flags << m->flags();
            ShowPostedMessage(*m);
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace

class TestLanguage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void languageListOffersOnlyFilesOfTheirOwnID();
    void identifierTable_data();
    void identifierTable();
    void messagesByPosition();
    void messageListReloadsOnlyOnLanguageChange();
    void listsAreReadAtEveryCall();
    void makeCardMsgBox_data();
    void makeCardMsgBox();
    void handsetEvtMsg_data();
    void handsetEvtMsg();
    void handsetEvtMsgIsPostedToTheReceiver();
    void cardEvtMsg_data();
    void cardEvtMsg();
    void controlMsg_data();
    void controlMsg();
    void eventTextsWithoutFileAreEmpty();
    void roomStateNamesOfTheCurrentLanguage();
    void menuListsLanguagesAndChecksTheCurrentOne();
    void choosingTheActiveLanguageWritesNothing();
    void choosingAnotherLanguageSwitchesAndStoresIt();

private:
    // Dropping it restores the program folder, which init relies on before making a new one.
    std::unique_ptr<TestHome> m_home;
};

void TestLanguage::init()
{
    m_home.reset();  // its destructor points the program folder back to the default
    m_home = std::make_unique<TestHome>();
    // Default settings keep one test's language or operator from leaking into the next.
    LockSystemInfo = TLockSystemInfo();
}

void TestLanguage::languageListOffersOnlyFilesOfTheirOwnID()
{
    // Only ".ini" files whose own ID matches the language their name stands for are offered: ENU
    // claims 2052 and is dropped, CHS is kept, lower-case jpn is kept, and files with no ID, an
    // unknown ID or another extension are dropped.
    m_home->writeFile("Language/ENU.ini", languageFile(2052, ""));  // claims to be Chinese
    m_home->writeFile("Language/CHS.ini", languageFile(2052, ""));
    m_home->writeFile("Language/jpn.ini", languageFile(1041, ""));        // name case does not matter
    m_home->writeFile("Language/CHT.ini", "[String_Common]\r\n0=x\r\n");  // no ID at all
    m_home->writeFile("Language/.ini", languageFile(4242, ""));           // unknown identifier
    m_home->writeFile("Language/DEU.txt", languageFile(1031, ""));
    TxLanguage lang;
    QStringList ids = lang.GetLanguageList();
    // The list order is not fixed, so it is sorted before comparing.
    ids.sort();
    QCOMPARE(ids, QStringList({"1041", "2052"}));
}

void TestLanguage::identifierTable_data()
{
    // Known IDs map to a three-letter abbreviation and a native display name; an unknown ID and
    // zero map to empty strings.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("abbreviation");
    QTest::addColumn<QString>("name");
    QTest::newRow("English") << 1033 << "ENU"
                             << "English";
    QTest::newRow("Simplified Chinese") << 2052 << "CHS"
                                        << "中文(简体)";
    QTest::newRow("Traditional Chinese") << 1028 << "CHT"
                                         << "中文(繁體)";
    QTest::newRow("Japanese") << 1041 << "JPN"
                              << "日本語";
    QTest::newRow("unknown") << 4242 << ""
                             << "";
    QTest::newRow("zero") << 0 << ""
                          << "";
}

void TestLanguage::identifierTable()
{
    QFETCH(int, id);
    QFETCH(QString, abbreviation);
    QFETCH(QString, name);
    QCOMPARE(TxLanguage::LanguageAbbreviation(id), abbreviation);
    QCOMPARE(TxLanguage::GetLanguageExt(id), name);
    // An unknown identifier names the file ".ini", as it always did.
    TxLanguage lang;
    lang.SetLanguageID(id);
    // The language file name is the abbreviation followed by ".ini".
    QCOMPARE(QFileInfo(lang.LanguageFileName()).fileName(), abbreviation + ".ini");
}

void TestLanguage::messagesByPosition()
{
    // Keys do not matter, only their order. A duplicated key counts once with
    // its first value; a line of binary junk and a key-less line are skipped.
    static const char junk[] = "\x01\x02\xff\xfe\x00junk\x80\r\n";
    const QByteArray body = QByteArray("[String_Common]\r\n"
                                       "a=caption\r\n"
                                       "zz=one\r\n"
                                       "A=duplicate of a\r\n") +
                            QByteArray(junk, sizeof junk - 1) +
                            QByteArray("=no key\r\n"
                                       "7=\r\n"
                                       "1139=\"Set to \"\r\n"
                                       "5=last\r\n");
    m_home->writeFile("Language/ENU.ini", languageFile(1033, body));
    TxLanguage lang;
    lang.SetLanguageID(1033);
    // Positions follow the file's order: "caption" is 0, "one" 1, the empty "7=" 2, the quoted
    // value 3 with its quotes stripped and trailing blank kept, and "last" 4; positions outside
    // the list give an empty string.
    QCOMPARE(lang.GetValue(0), "caption");
    QCOMPARE(lang.GetValue(1), "one");
    QCOMPARE(lang.GetValue(2), "");
    QCOMPARE(lang.GetValue(3), "Set to ");
    QCOMPARE(lang.Msg(4), "last");
    QCOMPARE(lang.GetValue(5), "");
    QCOMPARE(lang.GetValue(-1), "");
    QCOMPARE(lang.GetValue(1000000), "");
    // ReadKey looks up by key, unlike GetValue and Msg, which go by position.
    QCOMPARE(lang.ReadKey("String_Common", "1139"), "Set to ");
}

void TestLanguage::messageListReloadsOnlyOnLanguageChange()
{
    m_home->writeFile("Language/ENU.ini", languageFile(1033, "[String_Common]\r\n0=Information\r\n"));
    m_home->writeFile("Language/CHS.ini", languageFile(2052, "[String_Common]\r\n0=提示\r\n"));
    TxLanguage lang;  // starts in 2052
    QCOMPARE(lang.LanguageID(), 2052);
    QCOMPARE(lang.Msg(0), "提示");
    lang.SetLanguageID(1033);
    QCOMPARE(lang.Msg(0), "Information");

    // Rewriting the file and setting the same ID again does not reload; only switching away and
    // back picks up "Changed".
    m_home->writeFile("Language/ENU.ini", languageFile(1033, "[String_Common]\r\n0=Changed\r\n"));
    lang.SetLanguageID(1033);
    QCOMPARE(lang.Msg(0), "Information");
    lang.SetLanguageID(2052);
    lang.SetLanguageID(1033);
    QCOMPARE(lang.Msg(0), "Changed");

    // A language without a file keeps the messages it had.
    lang.SetLanguageID(1041);
    QVERIFY(!lang.LanguageFileExists());
    QCOMPARE(lang.Msg(0), "Changed");
}

void TestLanguage::listsAreReadAtEveryCall()
{
    m_home->writeFile(
        "Language/ENU.ini",
        languageFile(1033, "[AlarmDetect]\r\nx=No alarm\r\ny=Short\r\nx=dup\r\n[CardType]\r\n1=Guest\r\n"));
    TxLanguage lang;
    lang.SetLanguageID(1033);
    QCOMPARE(lang.GetAlarmDetect(), QStringList({"No alarm", "Short"}));
    QCOMPARE(lang.GetCardType(), QStringList({"Guest"}));
    QCOMPARE(lang.GetSystemMenu(), QStringList());  // missing section

    // Lists are reread from the file at each call, so the new contents show without any change of
    // ID, and a section that is gone gives an empty list.
    m_home->writeFile("Language/ENU.ini", languageFile(1033, "[AlarmDetect]\r\nb=Second\r\na=First\r\n"));
    QCOMPARE(lang.GetAlarmDetect(), QStringList({"Second", "First"}));
    QCOMPARE(lang.GetCardType(), QStringList());

    // Without the file a list keeps what it had.
    QVERIFY(QFile::remove(m_home->file("Language/ENU.ini")));
    QCOMPARE(lang.GetAlarmDetect(), QStringList({"Second", "First"}));
}

void TestLanguage::makeCardMsgBox_data()
{
    // 1 maps to key 1001 and -1 to -15 map to 1002 to 1016, so key = 1001 - code; every other
    // code, including 0, 2, -16 and 32767, falls to the last key 1017.
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("key");
    QTest::newRow("done") << 1 << 1001;
    QTest::newRow("no card") << -1 << 1002;
    QTest::newRow("not blank") << -13 << 1014;
    QTest::newRow("library missing") << -15 << 1016;
    QTest::newRow("below the table") << -16 << 1017;
    QTest::newRow("zero") << 0 << 1017;
    QTest::newRow("two") << 2 << 1017;
    QTest::newRow("largest") << 32767 << 1017;
}

void TestLanguage::makeCardMsgBox()
{
    QFETCH(int, code);
    QFETCH(int, key);
    m_home->writeFile("Language/ENU.ini", languageFile(1033, eventSections()));
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    TxLanguage lang;
    lang.SetLanguageID(1033);
    const QString expected = QStringLiteral("MakeCardEvent %1").arg(key);
    // Besides returning the text, the call shows exactly one information box with the application
    // title.
    QCOMPARE(lang.MakeCardMsgBox(int16_t(code)), expected);
    QVERIFY2(prompt->shown().size() == 1, shownLog(*prompt));
    QCOMPARE(prompt->shown().at(0).caption, ApplicationTitle);
    QCOMPARE(prompt->shown().at(0).text, expected);
    QCOMPARE(prompt->shown().at(0).icon, Prompt::Information);
}

void TestLanguage::handsetEvtMsg_data()
{
    // -1 maps to key 1001 and 0 to 8 map to 1002 to 1010, so key = code + 1002 there; 9, -2 and
    // any other code fall to 1011.
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("key");
    QTest::newRow("no device") << -1 << 1001;
    QTest::newRow("done") << 0 << 1002;
    QTest::newRow("four") << 4 << 1006;
    QTest::newRow("eight") << 8 << 1010;
    QTest::newRow("nine") << 9 << 1011;
    QTest::newRow("minus two") << -2 << 1011;
}

void TestLanguage::handsetEvtMsg()
{
    QFETCH(int, code);
    QFETCH(int, key);
    m_home->writeFile("Language/ENU.ini", languageFile(1033, eventSections()));
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    // With no receiver set, the handset text is shown at once.
    SetMessageBoxReceiver(nullptr);
    TxLanguage lang;
    lang.SetLanguageID(1033);
    const QString expected = QStringLiteral("LMA %1").arg(key);
    QCOMPARE(lang.HandsetEvtMsg(int16_t(code)), expected);
    // Without a main window the text is shown at once.
    QVERIFY2(prompt->shownTexts() == QStringList({expected}), shownLog(*prompt));
}

void TestLanguage::handsetEvtMsgIsPostedToTheReceiver()
{
    m_home->writeFile("Language/ENU.ini", languageFile(1033, eventSections()));
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    TxLanguage lang;
    lang.SetLanguageID(1033);
    {
        Receiver receiver;
        // With a receiver set, each message is posted to it instead of being shown before the call
        // returns.
        SetMessageBoxReceiver(&receiver);
        lang.HandsetEvtMsg(0);
        lang.HandsetEvtMsg(3);
        // Posted, not delivered: the caller did not wait for the operator.
        QVERIFY(receiver.texts.isEmpty());
        QVERIFY2(prompt->shown().isEmpty(), shownLog(*prompt));
        // Processing events delivers both posted messages in order, each shown through the
        // receiver with the same flags.
        QCoreApplication::processEvents();
        QCOMPARE(receiver.texts, QStringList({"LMA 1002", "LMA 1005"}));
        QCOMPARE(receiver.flags, QList<int>({64, 64}));
        QVERIFY2(prompt->shownTexts() == QStringList({"LMA 1002", "LMA 1005"}), shownLog(*prompt));
        QCOMPARE(prompt->shown().at(0).caption, ApplicationTitle);
        QCOMPARE(prompt->shown().at(0).icon, Prompt::Information);
    }
    // A receiver that went away is not used any more.
    QCOMPARE(MessageBoxReceiver(), nullptr);
    prompt->clear();
    // With the receiver gone, the text is shown at once again.
    lang.HandsetEvtMsg(1);
    QVERIFY2(prompt->shownTexts() == QStringList({"LMA 1003"}), shownLog(*prompt));
}

void TestLanguage::cardEvtMsg_data()
{
    // Codes are characters from '0' to '?': the rows fit key = code - 47, so '2' (50) gives 1003,
    // except '3', which returns the operator name from the settings; characters outside that range
    // and zero give an empty string.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("'0'") << 48 << "CardEvent 1001";
    QTest::newRow("'2' card") << 50 << "CardEvent 1003";
    QTest::newRow("'3' operator") << 51 << "OPERATOR7";
    QTest::newRow("'4'") << 52 << "CardEvent 1005";
    QTest::newRow("'5' key") << 53 << "CardEvent 1006";
    QTest::newRow("'?'") << 63 << "CardEvent 1016";
    QTest::newRow("'/'") << 47 << "";
    QTest::newRow("'@'") << 64 << "";
    QTest::newRow("zero") << 0 << "";
}

void TestLanguage::cardEvtMsg()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    m_home->writeFile("Language/ENU.ini", languageFile(1033, eventSections()));
    LockSystemInfo.MakeUser = "OPERATOR7";
    TxLanguage lang;
    lang.SetLanguageID(1033);
    QCOMPARE(lang.CardEvtMsg(int16_t(code)), text);
}

void TestLanguage::controlMsg_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The 21 listed codes map in order to keys 1001 to 1021, so 9 gives 1008; codes in the gaps or
    // outside give an empty string.
    const int codes[] = {0, 1, 2, 3, 4, 5, 6, 9, 15, 20, 21, 22, 35, 36, 37, 38, 40, 41, 60, 61, 62};
    int key = 1001;
    for (int c : codes)
        QTest::addRow("%d", c) << c << QStringLiteral("ControlEvent %1").arg(key++);
    for (int c : {-1, 7, 8, 10, 23, 39, 42, 59, 63, 1001})
        QTest::addRow("unknown %d", c) << c << QString();
}

void TestLanguage::controlMsg()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    m_home->writeFile("Language/ENU.ini", languageFile(1033, eventSections()));
    TxLanguage lang;
    lang.SetLanguageID(1033);
    QCOMPARE(lang.ControlMsg(int16_t(code)), text);
}

void TestLanguage::eventTextsWithoutFileAreEmpty()
{
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPrompt scoped(prompt);
    SetMessageBoxReceiver(nullptr);
    TxLanguage lang;
    lang.SetLanguageID(1033);
    // With no file every event text is empty, whichever mapping applies.
    QCOMPARE(lang.ControlMsg(2), "");
    QCOMPARE(lang.CardEvtMsg(50), "");
    QCOMPARE(lang.MakeCardMsgBox(-1), "");
    QCOMPARE(lang.HandsetEvtMsg(-1), "");
}

void TestLanguage::roomStateNamesOfTheCurrentLanguage()
{
    m_home->writeFile("Language/ENU.ini",
                      languageFile(1033, "[RoomState]\r\n1001=Normal\r\n1002=Repair\r\n1003=Booked\r\n"
                                         "1004=Own use\r\n1005=Dirty\r\n1006=Occupied\r\n"));
    // Room state names are read through the shared Language(), so it is reset and pointed at
    // English first.
    Language().Reset();
    Language().SetLanguageID(1033);
    // The names come from keys of RoomState: 1001 normal, 1002 for the repair state and 1006
    // occupied.
    const TRoomStateNames names = ReadRoomStateNames();
    QCOMPARE(names.strNormalName, "Normal");
    QCOMPARE(names.strBadName, "Repair");
    QCOMPARE(names.strOccupiedName, "Occupied");
    QCOMPARE(Language().GetRoomState().size(), 6);
}

void TestLanguage::menuListsLanguagesAndChecksTheCurrentOne()
{
    m_home->writeFile("Language/ENU.ini", languageFile(1033, ""));
    m_home->writeFile("Language/CHS.ini", languageFile(2052, ""));
    // The menu is built from the shared Language() and checks the entry whose ID equals the
    // settings' LanguageID.
    Language().Reset();
    LockSystemInfo.LanguageID = 2052;
    const QVector<TLanguageMenuEntry> menu = LanguageSelectMenu();
    QCOMPARE(menu.size(), 2);
    for (int i = 0; i < menu.size(); ++i) {
        // Tags start at 1 and follow the entries' order; each caption is the language's display
        // name.
        QCOMPARE(menu[i].Tag, i + 1);
        QCOMPARE(menu[i].Caption, TxLanguage::GetLanguageExt(menu[i].ID));
        QCOMPARE(menu[i].Checked, menu[i].ID == 2052);
    }
}

void TestLanguage::choosingTheActiveLanguageWritesNothing()
{
    m_home->writeFile("Language/CHS.ini", languageFile(2052, "[String_Common]\r\n0=提示\r\n"));
    m_home->writeFile("Tamberlyn.ini", "[SystemInfo]\r\nLanguageID=2052\r\n");
    const QByteArray before = m_home->readFile("Tamberlyn.ini");
    // An old stamp, so that any rewrite shows whatever the clock's resolution.
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile ini(m_home->file("Tamberlyn.ini"));
        QVERIFY(ini.open(QIODevice::ReadWrite));
        QVERIFY(ini.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    Language().Reset();
    Language().SetLanguageID(2052);
    LockSystemInfo.LanguageID = 2052;
    // Tag 1 picks the only offered language, which is already active, so the click reports no
    // change and leaves the settings file's bytes and time as they were.
    QVERIFY(!LanguageMenuClick(1));
    QCOMPARE(Language().LanguageID(), 2052);
    QCOMPARE(m_home->readFile("Tamberlyn.ini"), before);
    QCOMPARE(QFileInfo(m_home->file("Tamberlyn.ini")).lastModified().toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
    // A tag beyond the menu chooses nothing.
    QVERIFY(!LanguageMenuClick(5));
    QCOMPARE(m_home->readFile("Tamberlyn.ini"), before);
}

void TestLanguage::choosingAnotherLanguageSwitchesAndStoresIt()
{
    m_home->writeFile("Language/ENU.ini", languageFile(1033, "[String_Common]\r\n0=Information\r\n"));
    m_home->writeFile("Tamberlyn.ini", "[SystemInfo]\r\nHotelName=Sea View\r\nLanguageID=2052\r\n");
    Language().Reset();
    Language().SetLanguageID(2052);
    LockSystemInfo.LanguageID = 2052;
    // Tag 1 picks English, the only language with a file; the click switches and reloads the
    // shared language.
    QVERIFY(LanguageMenuClick(1));
    QCOMPARE(Language().LanguageID(), 1033);
    QCOMPARE(Language().Msg(0), "Information");
    // The new ID is both kept in the settings in memory and written to the settings file, while
    // other keys there keep their values.
    QCOMPARE(LockSystemInfo.LanguageID, 1033);
    const IniFile ini(m_home->file("Tamberlyn.ini"));
    QCOMPARE(ini.readInteger("SystemInfo", "LanguageID"), 1033);
    QCOMPARE(ini.readString("SystemInfo", "HotelName"), "Sea View");
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
