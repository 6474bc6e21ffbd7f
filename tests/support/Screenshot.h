#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <QtTest>

// Pictures for the documentation are taken only when LOCKDESK_SCREENSHOT_DIR
// names a folder. Before one is taken, the window is waited for until it is
// on screen and every layout and paint request already posted is handled:
// waited for as events, never for a span of time.
inline bool settledForScreenshot(QWidget *w)
{
    if (!QTest::qWaitForWindowExposed(w->window()))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}
