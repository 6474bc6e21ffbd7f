#include "SimulatedEncoder.h"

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
    struct Run
    {
        int code = -1;
        QString out;
        QString err;
        QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
    };

    static Run ctl(const TestHome &home, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOCKDESK_PASSWORD"), QStringLiteral("8"));
        p.setProcessEnvironment(env);
        p.start(SimulatedEncoder::appDir() + QStringLiteral("/lockdeskctl"),
                QStringList{QStringLiteral("--home"), home.path()} + args);
        if (!p.waitForFinished(60000))
            return {};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    static QString cardEnd(const TestHome &home)
    {
        return ctl(home, {QStringLiteral("--json"), QStringLiteral("card")}).json().value("end").toString();
    }

private slots:
    void extendAndCopy()
    {
        TestHome home;
        home.copyLanguageFiles();
        SimulatedEncoder enc(home);
        QCOMPARE(ctl(home, {QStringLiteral("create-db")}).code, 0);
        QCOMPARE(ctl(home, {QStringLiteral("room"), QStringLiteral("add"), QStringLiteral("101")}).code, 0);
        enc.newCardOnEncoder(QStringLiteral("g1"), QStringLiteral("4D3C2B1A"));
        const Run in = ctl(home, {QStringLiteral("checkin"), QStringLiteral("101"), QStringLiteral("--name"),
                                  QStringLiteral("Ann Lee"), QStringLiteral("--in"), QStringLiteral("2024-05-01 14:00"),
                                  QStringLiteral("--out"), QStringLiteral("2024-05-03 12:00")});
        QVERIFY2(in.code == 0, qPrintable(in.err));

        // --out sets the leave; --days adds whole days to the card's end.
        const Run out = ctl(home, {QStringLiteral("--json"), QStringLiteral("extend"), QStringLiteral("--out"),
                                   QStringLiteral("2024-05-06 12:00")});
        QVERIFY2(out.code == 0, qPrintable(out.err));
        const QDateTime end =
            QDateTime::fromString(out.json().value("end").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(end.date(), QDate(2024, 5, 6));
        QCOMPARE(cardEnd(home), out.json().value("end").toString());
        const Run days = ctl(
            home, {QStringLiteral("--json"), QStringLiteral("extend"), QStringLiteral("--days"), QStringLiteral("2")});
        QVERIFY2(days.code == 0, qPrintable(days.err));
        QCOMPARE(QDateTime::fromString(days.json().value("end").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 end.addDays(2));
        const Run early =
            ctl(home, {QStringLiteral("extend"), QStringLiteral("--out"), QStringLiteral("2024-04-01 12:00")});
        QCOMPARE(early.code, 1);
        QCOMPARE(QDateTime::fromString(cardEnd(home), QStringLiteral("yyyy-MM-dd HH:mm:ss")), end.addDays(2));

        // The open stay is listed; a copy is written on a blank card.
        const Run list = ctl(
            home, {QStringLiteral("--json"), QStringLiteral("copy"), QStringLiteral("--list"), QStringLiteral("101")});
        QVERIFY2(list.code == 0, qPrintable(list.err));
        const QJsonArray stays = list.json().value("stays").toArray();
        QCOMPARE(stays.size(), 1);
        QCOMPARE(stays.first().toObject().value("rom").toString(), QStringLiteral("4D3C2B1A"));
        const Run other = ctl(
            home, {QStringLiteral("--json"), QStringLiteral("copy"), QStringLiteral("--list"), QStringLiteral("102")});
        QCOMPARE(other.json().value("stays").toArray().size(), 0);
        enc.newCardOnEncoder(QStringLiteral("c1"), QStringLiteral("11223344"));
        const Run copy = ctl(home, {QStringLiteral("--json"), QStringLiteral("copy"), QStringLiteral("101")});
        QVERIFY2(copy.code == 0, qPrintable(copy.err));
        QCOMPARE(copy.json().value("rom").toString(), QStringLiteral("11223344"));
        const QJsonObject card = ctl(home, {QStringLiteral("--json"), QStringLiteral("card")}).json();
        QCOMPARE(card.value("holder").toString(), QStringLiteral("Ann Lee"));
        QCOMPARE(card.value("rooms").toString(), QStringLiteral("101"));
        QCOMPARE(card.value("end").toString(), days.json().value("end").toString());
        const Run none = ctl(home, {QStringLiteral("copy"), QStringLiteral("102")});
        QCOMPARE(none.code, 1);

        // modify rewrites the copy's end; a blank card is refused.
        const Run mod = ctl(home, {QStringLiteral("--json"), QStringLiteral("modify"), QStringLiteral("--out"),
                                   QStringLiteral("2024-05-10 12:00")});
        QVERIFY2(mod.code == 0, qPrintable(mod.err));
        QCOMPARE(
            QDateTime::fromString(mod.json().value("end").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).date(),
            QDate(2024, 5, 10));
        QCOMPARE(cardEnd(home), mod.json().value("end").toString());
        enc.newCardOnEncoder(QStringLiteral("b1"), QStringLiteral("99887766"));
        QCOMPARE(ctl(home, {QStringLiteral("modify")}).code, 1);
        QCOMPARE(ctl(home, {QStringLiteral("modify"), QStringLiteral("--floors"), QStringLiteral("0")}).code, 2);
    }
};

QTEST_GUILESS_MAIN(TestGroupCtl)
#include "tst_groupctl.moc"
