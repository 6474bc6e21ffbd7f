// The Mifare sector writers: which sectors of the card on the encoder receive
// the lift data and the holder's name, and when the lift data is cleared,
// depending on the installation's [Config] settings.

#include "SimulatedEncoder.h"

#include "cards/MifareSectors.h"

// writers_data supplies one row per combination of [Config] settings, and writers runs the same
// write, show, clear and read-back sequence against each row, so a new case needs only a new row.
class TestMifareSectors : public QObject
{
    Q_OBJECT

private slots:
    void writers_data();
    void writers();
};

void TestMifareSectors::writers_data()
{
    // The columns are the lock type and the three sector numbers written to [Config], the expected
    // status of each of the three calls, and whether the lift data reads back cleared. The last
    // two are substrings that must, or must not, appear in the encoder's display of the card.
    QTest::addColumn<int>("lockType");
    QTest::addColumn<int>("commonSector");
    QTest::addColumn<int>("displaySector");
    QTest::addColumn<int>("lockSector");
    QTest::addColumn<int>("commonStatus");
    QTest::addColumn<int>("displayStatus");
    QTest::addColumn<int>("clearStatus");
    QTest::addColumn<bool>("liftCleared");
    QTest::addColumn<QStringList>("shown");  // lines of keycard show after writing
    QTest::addColumn<QStringList>("notShown");

    const QString lift = QStringLiteral("Lift: building 1 floors 2-9");
    // Every sector is configured and apart from the others, so all three calls report KW_Done and
    // the clear is seen. The name is cut to the 15 characters "Zhang San 张三 an".
    QTest::newRow("Mifare, lift and display sectors")
        << 4 << 3 << 5 << 1 << int(KW_Done) << int(KW_Done) << int(KW_Done) << true
        << QStringList{QStringLiteral("Sector 3 (common data)"), lift,
                       QStringLiteral("Sector 5 (display): \"Zhang San 张三 an\"")}
        << QStringList{};
    // With every sector at 0 the calls still report KW_Done, but the card gets no "Sector" line at
    // all.
    QTest::newRow("nothing configured") << 4 << 0 << 0 << 0 << int(KW_Done) << int(KW_Done) << int(KW_Done) << false
                                        << QStringList{} << QStringList{QStringLiteral("Sector")};
    // The display sector equals the lock sector (2), so the name write still reports KW_Done yet
    // nothing appears under "(display)".
    QTest::newRow("display sector is the lock sector")
        << 4 << 3 << 2 << 2 << int(KW_Done) << int(KW_Done) << int(KW_Done) << true
        << QStringList{QStringLiteral("Sector 3 (common data)")} << QStringList{QStringLiteral("(display)")};
    // Sector 15 as the display sector reports KW_Done but shows nothing, and with no common sector
    // nothing else is written either.
    QTest::newRow("display sector 15") << 4 << 0 << 15 << 1 << int(KW_Done) << int(KW_Done) << int(KW_Done) << false
                                       << QStringList{} << QStringList{QStringLiteral("Sector")};
    // Lift data is written on every card technology, the name and the
    // clearing only on Mifare installations.
    QTest::newRow("IC card installation")
        << 1 << 3 << 5 << 1 << int(KW_Done) << int(KW_Done) << int(KW_Done) << false
        << QStringList{QStringLiteral("Sector 3 (common data)"), lift} << QStringList{QStringLiteral("(display)")};
    // The common sector equals the lock sector (1), so both the write and the clear return
    // KW_InvalidData and the card shows no sector.
    QTest::newRow("lift sector on the lock sector is refused")
        << 4 << 1 << 0 << 1 << int(KW_InvalidData) << int(KW_Done) << int(KW_InvalidData) << false << QStringList{}
        << QStringList{QStringLiteral("Sector")};
}

void TestMifareSectors::writers()
{
    QFETCH(int, lockType);
    QFETCH(int, commonSector);
    QFETCH(int, displaySector);
    QFETCH(int, lockSector);
    QFETCH(int, commonStatus);
    QFETCH(int, displayStatus);
    QFETCH(int, clearStatus);
    QFETCH(bool, liftCleared);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);

    // Each row gets a fresh home and a blank card "c", and the [Config] keys are written before
    // any writer runs.
    TestHome home;
    SimulatedEncoder enc(home);
    enc.newCardOnEncoder(QStringLiteral("c"));
    IniFile ini(ProgramPaths::iniFile(), true);
    QVERIFY(ini.writeStrings(QStringLiteral("Config"),
                             {{QStringLiteral("LockType"), QString::number(lockType)},
                              {QStringLiteral("M1CommonDataSector"), QString::number(commonSector)},
                              {QStringLiteral("M1LCDDataSector"), QString::number(displaySector)},
                              {QStringLiteral("Sector"), QString::number(lockSector)}}));

    // Index 0 is set to 99 so the check below shows it was overwritten with the configured sector,
    // or with 0 when none is set. Index 26 is nonzero so that clearing can be seen on read-back,
    // and indexes 32 to 34 carry the values behind the shown lift line.
    Encoder::TM1Block liftBlock{};
    liftBlock[0] = 99;  // replaced by the configured sector
    liftBlock[26] = 4;
    liftBlock[32] = 1, liftBlock[33] = 2, liftBlock[34] = 9;
    QCOMPARE(int(WriteM1CommonData(liftBlock)), commonStatus);
    QCOMPARE(int(liftBlock[0]), commonSector);
    Encoder::TM1Block name = M1DisplayBlock(QStringLiteral("Zhang San 张三 and the rest is cut"));
    // The 15th character, the "n" of "an", sits at index 15 and index 16 is zero, so the
    // characters fill indexes 1 to 15 and the rest of the name is dropped.
    QCOMPARE(int(name[15]), int(QChar(u'n').unicode()));
    QCOMPARE(name[16], int16_t(0));
    QCOMPARE(int(WriteM1LCDData(name)), displayStatus);

    const QString text = enc.show();
    for (const QString &line : shown)
        QVERIFY2(text.contains(line), qPrintable(text));
    for (const QString &line : notShown)
        QVERIFY2(!text.contains(line), qPrintable(text));

    // The clear runs in every row. A read-back is only possible when a common sector was
    // configured and written, and then byte 26 tells whether the clear took effect. On lock type 1
    // the clear reports KW_Done yet the byte stays.
    QCOMPARE(int(ClearM1CommonData()), clearStatus);
    if (commonSector != 0 && commonStatus == KW_Done) {
        Encoder::TM1Block read{};
        read[0] = int16_t(commonSector);
        QCOMPARE(Encoder::M1ReadCommonData(read), int16_t(KW_Done));
        QCOMPARE(read[26] == 0, liftCleared);
    }
}

QTEST_GUILESS_MAIN(TestMifareSectors)
#include "tst_mifaresectors.moc"
