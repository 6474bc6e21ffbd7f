#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/InstallCard.h"
#include "cards/OpenDoorMessagePositions.h"
#include "core/xLanguage.h"

#include <QtTest>

// The lock parameter bytes and the tables sent to the programming unit on
// the simulated encoder.
class TestInstallCard : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        Fixture()
            : enc(home)
        {
            home.copyLanguageFiles();
            Language().Reset();
            Language().SetLanguageID(1033);
            prompt = std::make_shared<ScriptedPrompt>();
        }
        QString unit() const { return enc.keycard({QStringLiteral("unit")}); }
        TestHome home;
        SimulatedEncoder enc;
        std::shared_ptr<ScriptedPrompt> prompt;
    };

    static QVector<UnitRoom> rooms(int count, int first = 101)
    {
        QVector<UnitRoom> r;
        for (int i = 0; i < count; ++i)
            r.append({first + i, 1 + i / 1000, 1 + (i / 20) % 50, 1});
        return r;
    }

private slots:
    void parameterBytes_data()
    {
        QTest::addColumn<int>("alarm");
        QTest::addColumn<int>("music");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("counts");
        QTest::addColumn<int>("eep");
        QTest::addColumn<int>("expected");
        QTest::newRow("every setting") << 32 << 1 << 4 << 2 << 8 << 0xE6;
        QTest::newRow("defaults") << 136 << 0 << 0 << 0 << 2 << 0x00;
        QTest::newRow("loudest alarm, unit 8, three counts") << 48 << 0 << 8 << 3 << 2 << 0x3B;
        QTest::newRow("values the byte cannot take") << 20 << 2 << 5 << 7 << 4 << 0x00;
    }
    void parameterBytes()
    {
        QFETCH(int, alarm);
        QFETCH(int, music);
        QFETCH(int, unit);
        QFETCH(int, counts);
        QFETCH(int, eep);
        QFETCH(int, expected);
        LockParameterSettings s;
        s.DoorAlarmSound = alarm;
        s.enOpeningMusic = music;
        s.OpenRecordUnit = unit;
        s.OpenRecordCounts = counts;
        s.LockEepType = eep;
        QCOMPARE(RoomParameterByte(s), expected);
        for (auto [interval, motor] : {std::pair{200, 0x48}, {0, 0x40}, {63, 0x7F}}) {
            s.MotorInterval = interval;
            QCOMPARE(MotorByte(s), motor);
        }
    }

    void threeRooms()
    {
        Fixture f;
        ScopedPrompt scoped(f.prompt);
        LockParameterSettings s;
        s.DoorAlarmSound = 32;
        s.MotorInterval = 200;
        QStringList status;
        const UnitTransferResult r =
            SendRoomsToUnit({{101, 1, 1, 1}, {780, 2, 7, 3}, {1201, 3, 12, 1}}, s, *f.prompt,
                            [&](const QString &t) { status << t; });
        QCOMPARE(r.Status, int16_t(KW_Done));
        QCOMPARE(r.Sent, 3);
        QCOMPARE(status, (QStringList{QStringLiteral("Sending 101"), QStringLiteral("Sending 780"),
                                      QStringLiteral("Sending 1201"), QStringLiteral("[3]Record(s) sent")}));
        const QString unit = f.unit();
        QVERIFY2(unit.contains(QStringLiteral("Marker: table complete")), qPrintable(unit));
        QVERIFY(unit.contains(
            QStringLiteral("1000: building 1, room 101, floor 1, district 1, parameters 0x20, common door 0, motor 72")));
        QVERIFY(unit.contains(QStringLiteral("1008: building 2, room 780, floor 7, district 3")));
        QVERIFY(unit.contains(QStringLiteral("1010: building 3, room 1201, floor 12")));
        QVERIFY(unit.contains(QStringLiteral("Entries: 3")));  // the end record at 0x1018

        QCOMPARE(SendTimeToUnit(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 15)), *f.prompt), int16_t(KW_Done));
        QVERIFY2(f.unit().contains(QStringLiteral("2024-05-01 08:30")), qPrintable(f.unit()));

        const UnitTransferResult doors = SendCommonDoorsToUnit(s, *f.prompt);
        QCOMPARE(doors.Sent, 32);
        QVERIFY(f.unit().contains(QStringLiteral("Entries: 32")));
        QVERIFY(f.unit().contains(QStringLiteral("10f8: building 255, room 65535, floor 255, district 255, parameters "
                                                 "0x20, common door 32, motor 72")));
    }

    // 5,000 rooms: the ones beyond the unit's 499 are named before anything
    // is sent; Cancel sends nothing, OK fills the unit up to the marker.
    void moreRoomsThanTheUnitHolds()
    {
        Fixture f;
        ScopedPrompt scoped(f.prompt);
        const QVector<UnitRoom> many = rooms(5000);
        f.prompt->setNextAnswer(Prompt::Cancel);
        UnitTransferResult r = SendRoomsToUnit(many, {}, *f.prompt);
        QCOMPARE(r.Sent, 0);
        QCOMPARE(r.LeftOut.size(), 5000 - 499);
        QCOMPARE(r.LeftOut.first(), 101 + 499);
        QVERIFY(f.prompt->shownTexts().value(0).contains(QStringLiteral("600, 601")));
        QVERIFY(f.unit().contains(QStringLiteral("Never written")));

        f.prompt->setNextAnswer(Prompt::Ok);
        r = SendRoomsToUnit(many, {}, *f.prompt);
        QCOMPARE(r.Sent, 499);
        const QString unit = f.unit();
        QVERIFY(unit.contains(QStringLiteral("Marker: table complete")));
        QVERIFY(unit.contains(QStringLiteral("Entries: 499")));
        QVERIFY(unit.contains(QStringLiteral("1f90: building 1, room 599,")));
    }

    void badInputAndFailures()
    {
        Fixture f;
        ScopedPrompt scoped(f.prompt);
        // A building the entry cannot hold: refused, nothing sent.
        UnitTransferResult r = SendRoomsToUnit({{101, 1, 1, 1}, {102, 300, 1, 1}}, {}, *f.prompt);
        QCOMPARE(r.Status, int16_t(0));
        QVERIFY(f.prompt->shownTexts().value(0).endsWith(QStringLiteral(": 102")));
        QVERIFY(f.unit().contains(QStringLiteral("Never written")));

        // The unit goes away mid-transfer: its text, and the marker stays
        // invalid so the locks keep what they had.
        f.prompt->clear();
        r = SendRoomsToUnit(rooms(5), {}, *f.prompt, [&](const QString &t) {
            if (t.endsWith(QStringLiteral("103")))
                f.enc.setSetting(QStringLiteral("Encoder"), QStringLiteral("ProgrammingUnit"), QStringLiteral("0"));
        });
        QCOMPARE(r.Status, int16_t(KW_NoProgrammingUnit));
        QCOMPARE(r.Sent, 0);
        QCOMPARE(f.prompt->shownTexts(), QStringList{Language().MakeCardText(KW_NoProgrammingUnit)});
        f.enc.setSetting(QStringLiteral("Encoder"), QStringLiteral("ProgrammingUnit"), QStringLiteral("1"));
        QVERIFY(f.unit().contains(QStringLiteral("Marker: table being sent")));
    }
};

QTEST_MAIN(TestInstallCard)
#include "tst_installcard.moc"
