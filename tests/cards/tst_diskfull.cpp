#include "CardTestDb.h"
#include "CheckInStay.h"
#include "SimulatedEncoder.h"
#include "support/PromptLog.h"

#include "cards/GuestCheckIn.h"
#include "core/Clock.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "database/DbErrors.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

// A check-in while the embedded database's disk is full: refused with the
// cause in the operator's language (not with what a failed clean-up said
// afterwards), nothing half-written, and the next check-in after space was
// freed works. The disk is a real small file system over db/, filled to the
// last byte: the write fails at the commit, after which SQLite has ended the
// transaction itself, as on a full disk. (SQLite's page limit is no stand-in:
// the rows of a check-in mostly fit into pages the file has.) Mounting needs
// the right to; without it the test is skipped.
class TestDiskFull : public QObject
{
    Q_OBJECT

    // A tmpfs of its own over db/ of the program folder, holding a copy of
    // the database, and a filler file that takes the rest of it.
    class SmallFileSystem
    {
    public:
        explicit SmallFileSystem(const QString &dbFolder)
            : m_folder(dbFolder)
        {
            const QString aside = dbFolder + QStringLiteral("-aside");
            if (!QDir().rename(dbFolder, aside) || !QDir().mkpath(dbFolder))
                return;
            if (QProcess::execute(QStringLiteral("mount"),
                                  {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                   QStringLiteral("size=8m"), QStringLiteral("tmpfs"), dbFolder}) != 0) {
                QDir(dbFolder).removeRecursively();
                QDir().rename(aside, dbFolder);
                return;
            }
            m_mounted = true;
            for (const QString &name : QDir(aside).entryList(QDir::Files))
                QFile::copy(aside + QLatin1Char('/') + name, dbFolder + QLatin1Char('/') + name);
        }
        ~SmallFileSystem()
        {
            if (m_mounted)
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
        }
        bool mounted() const { return m_mounted; }

        // Writes the filler until the file system refuses another byte.
        void fill()
        {
            QFile filler(fillerName());
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            const QByteArray byte(1, 'x');
            while (filler.write(byte) == 1 && filler.flush()) {
            }
        }
        void free() { QVERIFY(QFile::remove(fillerName())); }

    private:
        QString fillerName() const { return m_folder + QStringLiteral("/filler"); }
        QString m_folder;
        bool m_mounted = false;
    };

private slots:
    void checkInOnFullDiskNamesTheCause()
    {
        Clock::ScopedNow now([] { return CheckInStay::at(QStringLiteral("2024-05-01T13:55:00")); });
        CardTestDb db(CardTestDb::SQLite);
        QVERIFY2(db.ok(), qPrintable(dm().LastError()));
        SimulatedEncoder enc(db.home());
        db.addRoom(101);
        db.addRoom(102);
        db.addRoom(103);
        auto prompt = std::make_shared<ScriptedPrompt>();
        ScopedPrompt scoped(prompt);
        // A desk at work: its tables are all there, so the full disk shows
        // where a working desk meets it (the commit, on a real file system).
        enc.newCardOnEncoder(QStringLiteral("g0"));
        QCOMPARE(MakeCheckInCard(CheckInStay::stay({103})).Status, int(KW_Done));
        prompt->clear();

        dm().CloseDatabase();
        SmallFileSystem fs(db.home().file(QStringLiteral("db")));
        if (!fs.mounted())
            QSKIP("no right to mount a small file system here");
        QVERIFY2(dm().ConnectDatabase(), qPrintable(dm().LastError()));
        fs.fill();
        const int recordsBefore = db.value(QStringLiteral("select count(*) from makecardrecord")).toInt();

        enc.newCardOnEncoder(QStringLiteral("g1"));
        const TCheckInResult refused = MakeCheckInCard(CheckInStay::stay({101}));
        QCOMPARE(refused.Status, int(CheckInStop::NotRecorded));
        QVERIFY2(!prompt->shown().isEmpty(), "nothing was shown");
        const QString shown = prompt->shown().last().text;
        QVERIFY2(shown.startsWith(Language().GetValue(MsgDatabaseDiskFull)), qPrintable(shown));
        QVERIFY2(DbErrors::isDiskFull(shown), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("rollback"), Qt::CaseInsensitive), qPrintable(shown));
        // Nothing of it landed, and the card stayed blank.
        QCOMPARE(db.value(QStringLiteral("select count(*) from makecardrecord")).toInt(), recordsBefore);
        QCOMPARE(db.value(QStringLiteral("select roomstate from roominfo where room = 101")).toInt(), 0);
        QCOMPARE(CheckInStay::cardOnEncoder().FlagBit[0], int16_t(0));

        fs.free();
        prompt->clear();
        const TCheckInResult in = MakeCheckInCard(CheckInStay::stay({102}));
        QVERIFY2(in.Status == KW_Done, shownLog(*prompt));
        QCOMPARE(db.value(QStringLiteral("select count(*) from makecardrecord where rom = ? and room = 102"), {in.Rom})
                     .toInt(),
                 1);
        dm().CloseDatabase();
    }
};

QTEST_MAIN(TestDiskFull)
#include "tst_diskfull.moc"
