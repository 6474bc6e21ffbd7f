#pragma once

#include "cards/CardTestDb.h"
#include "cards/SimulatedEncoder.h"
#include "support/CtlRun.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QWidget>
#include <QtTest>

// What the function-card tests share: lockdeskctl run on a test home,
// ISO times, the engine rows of a data-driven test, counting rows, and
// saving a window's picture when LOCKDESK_SCREENSHOT_DIR is set.
namespace FunctionCardTest {

using Run = CtlRun;

inline Run ctl(const TestHome &home, const QStringList &args)
{
    return runCtl(home, args);
}

inline QDateTime at(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

// One row per engine under test, in the column "engine".
inline void engines()
{
    QTest::addColumn<int>("engine");
    for (const auto &e : cardTestEngines())
        QTest::newRow(qPrintable(e.second)) << e.first;
}

inline int count(const CardTestDb &db, const QString &sql, const QVariantList &values = {})
{
    return db.value(sql, values).toInt();
}

enum class AfterShot { KeepShown, Hide };

// Saves w as <name>.png in LOCKDESK_SCREENSHOT_DIR (nothing when it is unset).
inline void screenshot(QWidget *w, const QString &name, AfterShot after = AfterShot::KeepShown)
{
    const QString dir = qEnvironmentVariable("LOCKDESK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    w->show();
    QCoreApplication::processEvents();
    QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    if (after == AfterShot::Hide)
        w->hide();
}

}  // namespace FunctionCardTest
