/*
 * now() copies the provider while holding the mutex and calls it after releasing the lock. A
 * provider that calls setNowProvider therefore does not deadlock.
 */
#include "core/Clock.h"

#include <QMutex>

namespace {
QMutex g_mutex;
std::function<QDateTime()> g_provider;
}  // namespace

namespace Clock {

QDateTime now()
{
    std::function<QDateTime()> p;
    {
        QMutexLocker lock(&g_mutex);
        p = g_provider;
    }
    return p ? p() : QDateTime::currentDateTime();
}

void setNowProvider(std::function<QDateTime()> provider)
{
    QMutexLocker lock(&g_mutex);
    g_provider = std::move(provider);
}

}  // namespace Clock
