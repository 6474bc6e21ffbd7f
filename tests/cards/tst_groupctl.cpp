/*
 * Runs lockdeskctl as a separate process on a fresh TestHome folder that has a SimulatedEncoder,
 * and checks what each command reports and what the card on the encoder then holds. Commands that
 * take --json print one JSON object, which json() parses, so the tests read fields such as "end",
 * "rom" and "holder" from it; the others are judged by exit code. In these tests 0 is success, 1
 * is a refused request, and 2 appears for a --floors value of 0. The order of steps matters: each
 * write lands on whatever card newCardOnEncoder last laid on the encoder, so a blank card is laid
 * before every command that should write one. The `card` command is then used to read that card
 * back.
 */
#include "SimulatedEncoder.h"
#include "support/CtlRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// lockdeskctl extend, copy and modify as a process, on a program folder with the
// simulated encoder and cards laid on it by the card tool.
class TestGroupCtl : public QObject
{
    Q_OBJECT

private:
    using Run = CtlRun;
    // Every call goes through here so each run sees the same home folder that holds the encoder
    // and the database.
    static Run ctl(const TestHome &home, const QStringList &args) { return runCtl(home, args); }

    // Returns the "end" field of `card --json` as text. It returns an empty string when the field
    // is absent, so a comparison against it fails rather than throwing.
    static QString cardEnd(const TestHome &home)
    {
        // Reads whatever card lies on the encoder at the moment of the call, so the result changes
        // as cards are swapped.
        return ctl(home, {QStringLiteral("--json"), QStringLiteral("card")}).json().value("end").toString();
    }

private slots:
    void extendAndCopy()
    {
        // Each slot builds its own home, so no database or encoder state carries over between
        // tests.
        TestHome home;
        home.copyLanguageFiles();
        SimulatedEncoder enc(home);
        // create-db must come before room add, and room 101 must exist before the check-in that
        // follows.
        QCOMPARE(ctl(home, {QStringLiteral("create-db")}).code, 0);
        QCOMPARE(ctl(home, {QStringLiteral("room"), QStringLiteral("add"), QStringLiteral("101")}).code, 0);
        // The blank card has to be on the encoder before checkin, because checkin writes the guest
        // card onto it.
        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B1A"));
        const Run in = ctl(home, {QStringLiteral("checkin"), QStringLiteral("101"), QStringLiteral("--name"),
                                  QStringLiteral("Ann Lee"), QStringLiteral("--in"), QStringLiteral("2024-05-01 14:00"),
                                  QStringLiteral("--out"), QStringLiteral("2024-05-03 12:00")});
        QVERIFY2(in.code == 0, qPrintable(in.err));

        // --out sets the leave; --days adds whole days to the card's end.
        const Run out = ctl(home, {QStringLiteral("--json"), QStringLiteral("extend"), QStringLiteral("--out"),
                                   QStringLiteral("2024-05-06 12:00")});
        QVERIFY2(out.code == 0, qPrintable(out.err));
        // The reported end is parsed with the same "yyyy-MM-dd HH:mm:ss" form used in every later
        // comparison. Only its date is checked against the --out value.
        const QDateTime end =
            QDateTime::fromString(out.json().value("end").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(end.date(), QDate(2024, 5, 6));
        // The end that extend reports is the one the card itself now carries.
        QCOMPARE(cardEnd(home), out.json().value("end").toString());
        const Run days = ctl(
            home, {QStringLiteral("--json"), QStringLiteral("extend"), QStringLiteral("--days"), QStringLiteral("2")});
        QVERIFY2(days.code == 0, qPrintable(days.err));
        // A worked case: the end 2024-05-06 moved by --days 2 gives 2024-05-08 at the same time of
        // day.
        QCOMPARE(QDateTime::fromString(days.json().value("end").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 end.addDays(2));
        // 2024-04-01 lies before the 2024-05-01 check-in, so extend exits with 1.
        const Run early =
            ctl(home, {QStringLiteral("extend"), QStringLiteral("--out"), QStringLiteral("2024-04-01 12:00")});
        QCOMPARE(early.code, 1);
        // The card still reads 2024-05-08, so the refused extend wrote nothing.
        QCOMPARE(QDateTime::fromString(cardEnd(home), QStringLiteral("yyyy-MM-dd HH:mm:ss")), end.addDays(2));

        // The open stay is listed; a copy is written on a blank card.
        const Run list = ctl(
            home, {QStringLiteral("--json"), QStringLiteral("copy"), QStringLiteral("--list"), QStringLiteral("101")});
        QVERIFY2(list.code == 0, qPrintable(list.err));
        // One open stay exists for room 101, and it carries the ROM of the card written at
        // check-in.
        const QJsonArray stays = list.json().value("stays").toArray();
        QCOMPARE(stays.size(), 1);
        QCOMPARE(stays.first().toObject().value("rom").toString(), QStringLiteral("4D3C2B1A"));
        const Run other = ctl(
            home, {QStringLiteral("--json"), QStringLiteral("copy"), QStringLiteral("--list"), QStringLiteral("102")});
        // Room 102 has no stay, so the list is empty but the command still prints a JSON object.
        QCOMPARE(other.json().value("stays").toArray().size(), 0);
        // A second blank card replaces the guest card. copy writes onto it and reports its ROM.
        enc.newCardOnEncoder(QStringLiteral("c1"), QStringLiteral("11223344"));
        const Run copy = ctl(home, {QStringLiteral("--json"), QStringLiteral("copy"), QStringLiteral("101")});
        QVERIFY2(copy.code == 0, qPrintable(copy.err));
        QCOMPARE(copy.json().value("rom").toString(), QStringLiteral("11223344"));
        const QJsonObject card = ctl(home, {QStringLiteral("--json"), QStringLiteral("card")}).json();
        QCOMPARE(card.value("holder").toString(), QStringLiteral("Ann Lee"));
        QCOMPARE(card.value("rooms").toString(), QStringLiteral("101"));
        // The copy takes holder, rooms and the end left by `extend --days`, not the check-in's
        // original leave.
        QCOMPARE(card.value("end").toString(), days.json().value("end").toString());
        // With no open stay for 102 there is nothing to copy, and the command exits with 1.
        const Run none = ctl(home, {QStringLiteral("copy"), QStringLiteral("102")});
        QCOMPARE(none.code, 1);

        // modify rewrites the copy's end; a blank card is refused.
        const Run mod = ctl(home, {QStringLiteral("--json"), QStringLiteral("modify"), QStringLiteral("--out"),
                                   QStringLiteral("2024-05-10 12:00")});
        // modify acts on the copy now lying on the encoder; its new end is then read back from the
        // card.
        QVERIFY2(mod.code == 0, qPrintable(mod.err));
        QCOMPARE(
            QDateTime::fromString(mod.json().value("end").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).date(),
            QDate(2024, 5, 10));
        QCOMPARE(cardEnd(home), mod.json().value("end").toString());
        enc.newCardOnEncoder(QStringLiteral("b1"), QStringLiteral("99887766"));
        // A blank card holds nothing to modify, so modify exits with 1.
        QCOMPARE(ctl(home, {QStringLiteral("modify")}).code, 1);
        // A floors value of 0 yields exit code 2, kept apart from the 1 of a refused card.
        QCOMPARE(ctl(home, {QStringLiteral("modify"), QStringLiteral("--floors"), QStringLiteral("0")}).code, 2);
    }
    // group, booking and team from the command line: a group, a booking of
    // two rooms (a room added twice refused), a card for one room, the
    // booking checked out (only with --yes); a team card recorded and then
    // checked out with the card.
    void groupsBookingsAndTeams()
    {
        // Same setup as extendAndCopy, but with three rooms so that the team card has a room
        // outside the booking.
        TestHome home;
        home.copyLanguageFiles();
        SimulatedEncoder enc(home);
        QCOMPARE(ctl(home, {QStringLiteral("create-db")}).code, 0);
        for (const char *room : {"101", "102", "103"})
            QCOMPARE(ctl(home, {QStringLiteral("room"), QStringLiteral("add"), QLatin1String(room)}).code, 0);
        // The new group's id comes back as an integer in "id" and is turned to text for the later
        // --group arguments.
        const Run group = ctl(home, {QStringLiteral("--json"), QStringLiteral("group"), QStringLiteral("add"),
                                     QStringLiteral("--name"), QStringLiteral("Spring Tour")});
        QVERIFY2(group.code == 0, qPrintable(group.err));
        const QString groupID = QString::number(group.json().value("id").toInt());
        // A 255-character group name is refused with exit 1.
        QCOMPARE(ctl(home, {QStringLiteral("group"), QStringLiteral("add"), QStringLiteral("--name"),
                            QString(255, QLatin1Char('x'))})
                     .code,
                 1);

        // A booking of two rooms for the group; its record number "rec" keys every booking command
        // after it.
        const Run booking =
            ctl(home,
                {QStringLiteral("--json"), QStringLiteral("booking"), QStringLiteral("new"), QStringLiteral("--group"),
                 groupID, QStringLiteral("--rooms"), QStringLiteral("101,102"), QStringLiteral("--in"),
                 QStringLiteral("2024-05-01 14:00"), QStringLiteral("--out"), QStringLiteral("2024-05-03 12:00")});
        QVERIFY2(booking.code == 0, qPrintable(booking.err));
        const QString rec = QString::number(booking.json().value("rec").toInt());
        // Room 102 is already in the booking, so add-room exits 1 and the error text names the
        // room.
        const Run twice =
            ctl(home, {QStringLiteral("booking"), QStringLiteral("add-room"), rec, QStringLiteral("102")});
        QCOMPARE(twice.code, 1);
        QVERIFY2(twice.err.contains(QStringLiteral("102")), qPrintable(twice.err));
        // Room 999 was never added, so the whole new booking is refused.
        QCOMPARE(ctl(home, {QStringLiteral("booking"), QStringLiteral("new"), QStringLiteral("--group"), groupID,
                            QStringLiteral("--rooms"), QStringLiteral("101,999")})
                     .code,
                 1);

        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B01"));
        // Writes the card for room 101 of booking rec onto the blank card. The group's name
        // becomes the card's holder.
        const Run encode = ctl(home, {QStringLiteral("--json"), QStringLiteral("booking"), QStringLiteral("encode"),
                                      rec, QStringLiteral("101")});
        QVERIFY2(encode.code == 0, qPrintable(encode.err));
        QCOMPARE(encode.json().value("rom").toString(), QStringLiteral("4D3C2B01"));
        const QJsonObject card = ctl(home, {QStringLiteral("--json"), QStringLiteral("card")}).json();
        QCOMPARE(card.value("holder").toString(), QStringLiteral("Spring Tour"));
        const QJsonArray bookings =
            ctl(home, {QStringLiteral("--json"), QStringLiteral("booking"), QStringLiteral("list")})
                .json()
                .value("bookings")
                .toArray();
        QCOMPARE(bookings.size(), 1);
        // The refused add-room left the booking at its two rooms.
        QCOMPARE(bookings.first().toObject().value("rooms").toArray().size(), 2);
        // Without --yes, booking checkout exits 1.
        QCOMPARE(ctl(home, {QStringLiteral("booking"), QStringLiteral("checkout"), rec}).code, 1);
        const Run out = ctl(home, {QStringLiteral("--json"), QStringLiteral("booking"), QStringLiteral("checkout"), rec,
                                   QStringLiteral("--yes")});
        QVERIFY2(out.code == 0, qPrintable(out.err));
        // Only room 101 was encoded, so checkout lists one card.
        QCOMPARE(out.json().value("cards").toArray().size(), 1);
        // After checkout, the card on the encoder reads with this holder text in place of the
        // group's name.
        QCOMPARE(ctl(home, {QStringLiteral("--json"), QStringLiteral("card")}).json().value("holder").toString(),
                 QStringLiteral("Unauthorization card"));

        enc.newCardOnEncoder(QStringLiteral("t1"), QStringLiteral("7A000001"));
        // A team card for room 103, named and coded, lasting two days, written on the blank card
        // t1.
        const Run team = ctl(home, {QStringLiteral("--json"), QStringLiteral("team"), QStringLiteral("103"),
                                    QStringLiteral("--name"), QStringLiteral("Red Team"), QStringLiteral("--code"),
                                    QStringLiteral("T-77"), QStringLiteral("--days"), QStringLiteral("2")});
        QVERIFY2(team.code == 0, qPrintable(team.err));
        QCOMPARE(team.json().value("cards").toArray().size(), 1);
        QCOMPARE(ctl(home, {QStringLiteral("--json"), QStringLiteral("card")}).json().value("holder").toString(),
                 QStringLiteral("Red Team"));
        // checkout with no room given acts on the team card lying on the encoder. stdout is added
        // to the failure text as well.
        const Run leave = ctl(home, {QStringLiteral("checkout"), QStringLiteral("--yes")});
        QVERIFY2(leave.code == 0, qPrintable(leave.err + leave.out));
        // The card no longer names the team once it has been checked out.
        QVERIFY(ctl(home, {QStringLiteral("--json"), QStringLiteral("card")}).json().value("holder").toString() !=
                QStringLiteral("Red Team"));
    }
};

// Expands to a main() that runs the tests under a QCoreApplication, since no window is created
// here.
QTEST_GUILESS_MAIN(TestGroupCtl)
#include "tst_groupctl.moc"
