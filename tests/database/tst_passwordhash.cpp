/*
 * Checks hashPassword and verifyPassword. A hash starts with the argon2id prefix, stays under
 * PasswordHashMaxLength and differs on each call because of its salt, yet verifies its own
 * password, including non-ASCII text, and rejects any other, including an empty one.
 * verifyPassword must also refuse stored values that are not whole hashes: an empty column, plain
 * text equal to the password, and a hash cut to 40 characters.
 */
#include "core/PasswordHash.h"

#include <QtTest>

class TestPasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void hashVerifiesOnlyItsPassword();
    void rejectsWhatIsNotAHash_data();
    void rejectsWhatIsNotAHash();
};

void TestPasswordHash::hashVerifiesOnlyItsPassword()
{
    const QString a = hashPassword(QStringLiteral("8"));
    const QString b = hashPassword(QStringLiteral("8"));
    QVERIFY(a.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(a.size() < PasswordHash::PasswordHashMaxLength);
    QVERIFY2(a != b, "each hash must carry its own salt");
    QVERIFY(verifyPassword(a, QStringLiteral("8")));
    QVERIFY(verifyPassword(b, QStringLiteral("8")));
    QVERIFY(!verifyPassword(a, QStringLiteral("9")));
    QVERIFY(!verifyPassword(a, QString()));

    const QString utf = hashPassword(QStringLiteral("前台密码"));
    QVERIFY(verifyPassword(utf, QStringLiteral("前台密码")));
    QVERIFY(!verifyPassword(utf, QStringLiteral("前台")));
}

void TestPasswordHash::rejectsWhatIsNotAHash_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty column") << QString();
    QTest::newRow("plain text equal to the password") << QStringLiteral("8");
    QTest::newRow("damaged hash") << hashPassword(QStringLiteral("8")).left(40);
}

void TestPasswordHash::rejectsWhatIsNotAHash()
{
    QFETCH(QString, stored);
    QVERIFY(!verifyPassword(stored, QStringLiteral("8")));
}

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "tst_passwordhash.moc"
