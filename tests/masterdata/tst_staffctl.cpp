// lockdeskctl staff and dept as a process, on a program folder with the
// simulated encoder and a real dorvask: the register, photos, card numbers
// and access to networked rooms as a swipe at the lock shows it.

#include "cards/SimulatedEncoder.h"
#include "core/Info_Unit.h"
#include "network/DorvaskProcess.h"
#include "network/RmtClient.h"
#include "support/CtlRun.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

class TestStaffCtl : public QObject
{
    Q_OBJECT

private:
    using Run = CtlRun;
    // Runs the command-line program as a process against the test home folder and returns its exit
    // code, stderr and JSON output.
    static Run ctl(const TestHome &home, const QStringList &args) { return runCtl(home, args); }

private slots:
    void registerPhotoAndCard()
    {
        TestHome home;
        home.copyLanguageFiles();
        SimulatedEncoder enc(home);
        // The database has to exist before any dept or staff command.
        QCOMPARE(ctl(home, {"create-db"}).code, 0);

        // A blank department name exits with 1.
        QCOMPARE(ctl(home, {"dept", "add", " "}).code, 1);
        const Run front = ctl(home, {"--json", "dept", "add", "Front desk"});
        QVERIFY2(front.code == 0, qPrintable(front.err));
        // The id from the JSON output is passed back as a command argument.
        const QString dept = QString::number(front.json().value("id").toInt());
        QCOMPARE(ctl(home, {"dept", "rename", dept, "Reception"}).code, 0);
        const QJsonArray depts = ctl(home, {"--json", "dept", "list"}).json().value("departments").toArray();
        QCOMPARE(depts.size(), 1);
        QCOMPARE(depts.first().toObject().value("name").toString(), QStringLiteral("Reception"));

        // Refusals leave the register empty.
        const Run zz = ctl(home, {"staff", "add", "--name", "Li", "--card", "ZZ"});
        QCOMPARE(zz.code, 1);
        QVERIFY(zz.err.contains(QStringLiteral("hexadecimal")));
        QCOMPARE(ctl(home, {"staff", "add", "--name", QString(21, QLatin1Char('n'))}).code, 1);
        QCOMPARE(ctl(home, {"--json", "staff", "list"}).json().value("staff").toArray().size(), 0);

        // The department is given by id, and the JSON answer carries its current name,
        // "Reception".
        const Run added = ctl(home, {"--json", "staff", "add", "--name", "Li Wen", "--dept", dept, "--sex", "1",
                                     "--joined", "2024-02-01 09:00"});
        QVERIFY2(added.code == 0, qPrintable(added.err));
        const QString id = QString::number(added.json().value("id").toInt());
        QCOMPARE(added.json().value("deptName").toString(), QStringLiteral("Reception"));

        // A file that is no picture is refused; a BMP becomes the photo.
        home.writeFile(QStringLiteral("notes.jpg"), "this is not a picture");
        const Run bad = ctl(home, {"staff", "photo", id, home.file(QStringLiteral("notes.jpg"))});
        QCOMPARE(bad.code, 1);
        QVERIFY2(bad.err.contains(QStringLiteral("notes.jpg")), qPrintable(bad.err));
        // A 40×50 image saved as BMP is accepted and sets the photo flag in the list.
        QImage picture(40, 50, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(home.file(QStringLiteral("face.bmp"))));
        QCOMPARE(ctl(home, {"staff", "photo", id, home.file(QStringLiteral("face.bmp"))}).code, 0);
        QVERIFY(ctl(home, {"--json", "staff", "list"}).json()["staff"][0]["photo"].toBool());

        // The card number from the card on the encoder, or typed.
        QCOMPARE(ctl(home, {"staff", "card", id, "--read"}).code, 1);  // no card there
        enc.newCardOnEncoder(QStringLiteral("s1"), QStringLiteral("1200A1FF"));
        const Run read = ctl(home, {"--json", "staff", "card", id, "--read"});
        QVERIFY2(read.code == 0, qPrintable(read.err));
        QCOMPARE(read.json().value("card").toString(), QStringLiteral("00A1FF"));
        QCOMPARE(ctl(home, {"staff", "card", id, "--set", "ZZ"}).code, 1);
        QCOMPARE(ctl(home, {"--json", "staff", "list"}).json()["staff"][0]["card"].toString(),
                 QStringLiteral("00A1FF"));
    }

    void accessOnTheLocks()
    {
        TestHome home;
        home.copyLanguageFiles();
        // These settings are written to the program's ini file before dorvask and the database are
        // started.
        IniFile(ProgramPaths::iniFile(), true)
            .writeStrings(IniSection::SystemInfo,
                          {{QStringLiteral("NetworkLock"), QStringLiteral("1")}, {QStringLiteral("LocalServer"), "1"}});
        DorvaskProcess dorvask;
        QVERIFY(dorvask.start());
        QCOMPARE(ctl(home, {"create-db"}).code, 0);
        for (const char *room : {"1101", "1102"}) {
            const QString r = QLatin1String(room);
            const Run add = ctl(home, {"room", "add", r, "--lock-type", "1", "--ip", "192.168.1." + r.right(3), "--mac",
                                       "0A0B" + r, "--door-delay", "5", "--invalid-cards", "10"});
            QVERIFY2(add.code == 0, qPrintable(add.err));
        }
        const Run added = ctl(home, {"--json", "staff", "add", "--name", "Porter", "--card", "4D3C2B1A"});
        QVERIFY2(added.code == 0, qPrintable(added.err));
        const QString id = QString::number(added.json().value("id").toInt());
        RmtClient client(QStringLiteral("127.0.0.1"), dorvask.port(), DorvaskProcess::Token);
        // Any non-zero return from InjectSwipe comes back as -1, which matches neither event code.
        const auto swipe = [&client](const QString &room) {
            int32_t event = 0;
            return client.InjectSwipe(QStringLiteral("0A0B") + room, 0x3C2B1A, QDateTime(), event) == 0 ? event : -1;
        };
        constexpr int Opened = 0x32;
        constexpr int Refused = 0x30;

        // A --to earlier than --from exits with 1.
        QCOMPARE(
            ctl(home, {"staff", "grant", id, "1101", "--from", "2024-01-01 00:00", "--to", "2023-01-01 00:00"}).code,
            1);
        const Run grant = ctl(home, {"staff", "grant", id, "1101", "1102", "--deadbolt"});
        QVERIFY2(grant.code == 0, qPrintable(grant.err));
        QCOMPARE(ctl(home, {"--json", "staff", "rooms", id}).json().value("rooms").toArray().size(), 2);
        // The grant alone does not reach the lock; the card opens only after "staff download".
        QCOMPARE(swipe("1101"), Refused);
        const Run down = ctl(home, {"staff", "download", id});
        QVERIFY2(down.code == 0, qPrintable(down.err));
        QCOMPARE(swipe("1101"), Opened);
        QCOMPARE(swipe("1102"), Opened);

        // Here the revoke command itself withdraws the card from lock 1101, since the swipe that
        // follows is refused with no separate send.
        QCOMPARE(ctl(home, {"staff", "revoke", id, "1101"}).code, 0);
        QCOMPARE(swipe("1101"), Refused);
        QCOMPARE(swipe("1102"), Opened);

        // A member who still opens doors goes only with --withdraw.
        QCOMPARE(ctl(home, {"staff", "delete", id}).code, 1);
        QCOMPARE(swipe("1102"), Opened);
        const Run gone = ctl(home, {"--json", "staff", "delete", id, "--withdraw"});
        QVERIFY2(gone.code == 0, qPrintable(gone.err));
        QCOMPARE(gone.json().value("accessRows").toInt(), 1);
        QCOMPARE(swipe("1102"), Refused);
        QCOMPARE(ctl(home, {"--json", "staff", "list"}).json().value("staff").toArray().size(), 0);
    }
};

QTEST_MAIN(TestStaffCtl)
#include "tst_staffctl.moc"
