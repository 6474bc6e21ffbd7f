#pragma once

#include <QDateTime>
#include <functional>

// The one source of "now" for everything that dates a record, names a daily
// file or decides by the time of day. Tests install their own provider.
namespace Clock {

QDateTime now();
// Installs a provider; an empty function returns to the system clock.
void setNowProvider(std::function<QDateTime()> provider);

// Restores the system clock when it goes out of scope (for tests).
class ScopedNow
{
public:
    explicit ScopedNow(std::function<QDateTime()> provider) { setNowProvider(std::move(provider)); }
    ~ScopedNow() { setNowProvider({}); }
    ScopedNow(const ScopedNow &) = delete;
    ScopedNow &operator=(const ScopedNow &) = delete;
};

}  // namespace Clock
