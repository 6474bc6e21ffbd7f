/*
 * Opens the encoder's shared library at the path ProgramPaths gives, resolves its exported calls
 * into one static Library, and forwards each card call to the resolved function, answering
 * KW_Missing when the library or the call is absent. All access to that Library and every call
 * through it runs under one mutex, so encoder calls never overlap and a changed library path
 * reopens the library between calls. The S70 and staff-record calls instead open, call and close
 * the library on each use. InitStationEncoder runs EncodeInit with the program's ini file and logs
 * any failure.
 */
#include "cards/Encoder.h"

#include "core/ProgramPaths.h"
#include "core/UDebug.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <dlfcn.h>

namespace Encoder {

namespace {

// One opened library and the calls resolved from it. A call that the library
// does not export stays null and answers KW_Missing.
struct Library
{
    // Null when the last open failed; slots are resolved only after a successful open.
    void *handle = nullptr;
    // The path last tried, kept even when opening failed, so a later call can tell whether the
    // path changed.
    QString path;
    // The dlerror text, or a fallback message, of the last failed open; empty after a successful
    // one.
    QString error;
    using InitFn = decltype(&::EncodeInit);
    using ClearFn = decltype(&::ClearCardData);
    using SnExFn = decltype(&::ReadCardSnEx);
    using BufferFn = decltype(&::ReadSystemPas);
    using RecordFn = decltype(&::ReadOneOpenDoorRecord);
    using VoidFn = decltype(&::MF_EraseA1208Eep);
    using DescribeFn = decltype(&::KeywrightDescription);

    // Each slot stays null until libraryLocked resolves it, and a null slot makes invoke answer
    // KW_Missing.
    InitFn encodeInit = nullptr;
    KeywrightMakeFn makeGuest = nullptr, makeTime = nullptr, makeEmergent = nullptr, makeFloor = nullptr,
                    makeDistrict = nullptr, makeFailSafe = nullptr, makeBuilding = nullptr, makeLongOpen = nullptr,
                    makeChief = nullptr, makeInstall = nullptr, makeLost = nullptr, makeData = nullptr,
                    makeGuestLeave = nullptr;
    KeywrightReadFn readCard = nullptr;
    ClearFn clearCardData = nullptr;
    SnExFn readCardSnEx = nullptr;
    BufferFn readSystemPas = nullptr, readDataCard = nullptr, pdaSetTime = nullptr, pdaSetRoomNumber = nullptr,
             m1Read = nullptr, m1Write = nullptr, m1WriteLcd = nullptr;
    RecordFn readOneOpenDoorRecord = nullptr;
    VoidFn eraseEep = nullptr;
    DescribeFn describe = nullptr;
};

// s_mutex guards s_lib and every call through it. Functions ending in Locked expect it held and do
// not take it; since QMutex is not recursive by default, calling a locking function from inside
// one would block.
QMutex s_mutex;
Library s_lib;

template <typename Fn> void resolve(void *handle, Fn &slot, const char *name)
{
    // dlsym returns null for a name the library does not export, so the slot is left null rather
    // than failing the whole load.
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
}

void closeLocked()
{
    if (s_lib.handle)
        dlclose(s_lib.handle);
    // Resetting to a fresh Library also clears path and error, so the next call opens the library
    // again.
    s_lib = Library();
}

// The library of the current program folder, opened when needed.
Library &libraryLocked()
{
    // The path is looked up on every call, so a changed program folder closes the old library and
    // opens the new one.
    const QString path = libraryPath();
    // A library that could not be opened is tried again on the next call: it
    // may have been installed in the meantime.
    if (s_lib.path == path && s_lib.handle)
        return s_lib;
    closeLocked();
    s_lib.path = path;
    // RTLD_NOW resolves all the library's symbols at load, so missing dependencies fail here
    // instead of during a card call; RTLD_LOCAL keeps its symbols out of the global namespace.
    void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *e = dlerror();
        s_lib.error = e ? QString::fromLocal8Bit(e) : QStringLiteral("cannot open %1").arg(path);
        // The returned Library has a null handle and null slots, so every forwarded call answers
        // KW_Missing until an open succeeds.
        return s_lib;
    }
    s_lib.handle = h;
    resolve(h, s_lib.encodeInit, "EncodeInit");
    resolve(h, s_lib.makeGuest, "MakeGuestCard");
    resolve(h, s_lib.makeTime, "MakeTimeCard");
    resolve(h, s_lib.makeEmergent, "MakeEmergentCard");
    resolve(h, s_lib.makeFloor, "MakeFloorCard");
    resolve(h, s_lib.makeDistrict, "MakeCleanDistrictCard");
    resolve(h, s_lib.makeFailSafe, "MakeFailSafeCard");
    resolve(h, s_lib.makeBuilding, "MakeBuildingCard");
    resolve(h, s_lib.makeLongOpen, "MakeLongOpenCard");
    resolve(h, s_lib.makeChief, "MakeChiefCard");
    resolve(h, s_lib.makeInstall, "MakeInstallCard");
    resolve(h, s_lib.makeLost, "MakeLostCard");
    resolve(h, s_lib.makeData, "MakeDataCard");
    resolve(h, s_lib.makeGuestLeave, "MakeGuestLeaveCard");
    resolve(h, s_lib.readCard, "ReadCard");
    resolve(h, s_lib.clearCardData, "ClearCardData");
    resolve(h, s_lib.readCardSnEx, "ReadCardSnEx");
    resolve(h, s_lib.readSystemPas, "ReadSystemPas");
    resolve(h, s_lib.readDataCard, "ReadDataCard");
    resolve(h, s_lib.readOneOpenDoorRecord, "ReadOneOpenDoorRecord");
    resolve(h, s_lib.eraseEep, "MF_EraseA1208Eep");
    resolve(h, s_lib.pdaSetTime, "PDA_SetTime");
    resolve(h, s_lib.pdaSetRoomNumber, "PDA_SetRoomNumber");
    resolve(h, s_lib.m1Read, "M1ReadCommonData");
    resolve(h, s_lib.m1Write, "M1WriteCommonData");
    resolve(h, s_lib.m1WriteLcd, "M1WriteLCDData");
    resolve(h, s_lib.describe, "KeywrightDescription");
    return s_lib;
}

// Runs fn with the resolved slot, or answers KW_Missing.
template <typename Slot, typename Call> int16_t invoke(Slot Library::*slot, Call &&call)
{
    // The lock is held across the library call itself, not just the lookup, so concurrent threads
    // wait for each other's encoder operation.
    QMutexLocker lock(&s_mutex);
    Library &lib = libraryLocked();
    const auto fn = lib.*slot;
    if (!fn)
        return KW_Missing;
    return call(fn);
}

// Building and enOverride go by value while the arrays go by pointer; ReadCard passes addresses of
// both so the library can fill them.
int16_t make(KeywrightMakeFn Library::*slot, TLock_Make &m)
{
    return invoke(slot, [&](KeywrightMakeFn fn) {
        return fn(m.Rom.data(), m.Pass.data(), m.Building, m.Floor.data(), m.District.data(), m.Room.data(),
                  m.enOverride, m.FlagBit.data(), m.TimeWindow.data(), m.StartTime.data(), m.EndTime.data());
    });
}

// The task-card calls: load, call, release, as for an encoder library that may
// be replaced while the program runs.
template <typename Fn, typename Call> int16_t callOnce(const char *name, Call &&call)
{
    QMutexLocker lock(&s_mutex);
    // A separate handle is opened here, independent of s_lib, and the whole load, call and close
    // happen under s_mutex.
    void *h = dlopen(QFile::encodeName(libraryPath()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return KW_Missing;
    const auto fn = reinterpret_cast<Fn>(dlsym(h, name));
    const int16_t result = fn ? call(fn) : int16_t(KW_Missing);
    // The handle is closed whether or not the function was found, so nothing stays loaded between
    // these calls.
    dlclose(h);
    return result;
}

}  // namespace

QString libraryFileName()
{
    return QStringLiteral("libkeywright.so");
}

QString libraryPath()
{
    return ProgramPaths::encoderLibrary();
}

Kind kind()
{
    QMutexLocker lock(&s_mutex);
    const Library &lib = libraryLocked();
    if (!lib.handle)
        return Kind::Missing;
    // With no handle the kind is Missing; an export of KeywrightDescription makes it Simulated,
    // otherwise Vendor.
    return lib.describe ? Kind::Simulated : Kind::Vendor;
}

QString description()
{
    QMutexLocker lock(&s_mutex);
    const Library &lib = libraryLocked();
    if (!lib.describe)
        return {};
    const char *text = lib.describe();
    // A null text from the library gives an empty string.
    return text ? QString::fromUtf8(text) : QString();
}

QString loadError()
{
    QMutexLocker lock(&s_mutex);
    // Calling this also attempts the open when the path changed or the last attempt failed, so the
    // error reflects a fresh try.
    return libraryLocked().error;
}

void unload()
{
    QMutexLocker lock(&s_mutex);
    closeLocked();
}

int16_t EncodeInit(const QString &iniPath)
{
    constexpr int MaxPathBytes = 255;
    const QByteArray path = QFile::encodeName(iniPath);
    return invoke(&Library::encodeInit, [&](Library::InitFn fn) {
        // The length check runs inside invoke, so a missing library or EncodeInit answers
        // KW_Missing before an overlong path can answer KW_InvalidData.
        if (path.size() > MaxPathBytes)
            return int16_t(KW_InvalidData);
        return fn(path.constData());
    });
}

int16_t MakeGuestCard(TLock_Make &m)
{
    return make(&Library::makeGuest, m);
}
int16_t MakeTimeCard(TLock_Make &m)
{
    return make(&Library::makeTime, m);
}
int16_t MakeEmergentCard(TLock_Make &m)
{
    return make(&Library::makeEmergent, m);
}
int16_t MakeFloorCard(TLock_Make &m)
{
    return make(&Library::makeFloor, m);
}
int16_t MakeCleanDistrictCard(TLock_Make &m)
{
    return make(&Library::makeDistrict, m);
}
int16_t MakeFailSafeCard(TLock_Make &m)
{
    return make(&Library::makeFailSafe, m);
}
int16_t MakeBuildingCard(TLock_Make &m)
{
    return make(&Library::makeBuilding, m);
}
int16_t MakeLongOpenCard(TLock_Make &m)
{
    return make(&Library::makeLongOpen, m);
}
int16_t MakeChiefCard(TLock_Make &m)
{
    return make(&Library::makeChief, m);
}
int16_t MakeInstallCard(TLock_Make &m)
{
    return make(&Library::makeInstall, m);
}
int16_t MakeLostCard(TLock_Make &m)
{
    return make(&Library::makeLost, m);
}
int16_t MakeDataCard(TLock_Make &m)
{
    return make(&Library::makeData, m);
}
int16_t MakeGuestLeaveCard(TLock_Make &m)
{
    return make(&Library::makeGuestLeave, m);
}

int16_t MakeCardOfType(int16_t cardType, TLock_Make &m)
{
    // Only the listed type codes have a make call; any other code, such as CardType::Authorisation
    // or 13, answers KW_WrongCardKind without touching the library.
    switch (cardType) {
    case CardType::Time:
        return MakeTimeCard(m);
    case CardType::Emergency:
        return MakeEmergentCard(m);
    case CardType::Guest:
        return MakeGuestCard(m);
    case CardType::Floor:
        return MakeFloorCard(m);
    case CardType::District:
        return MakeCleanDistrictCard(m);
    case CardType::Backup:
        return MakeFailSafeCard(m);
    case CardType::Building:
        return MakeBuildingCard(m);
    case CardType::LongOpen:
        return MakeLongOpenCard(m);
    case CardType::Master:
        return MakeChiefCard(m);
    case CardType::Installation:
        return MakeInstallCard(m);
    case CardType::Lost:
        return MakeLostCard(m);
    case CardType::Data:
        return MakeDataCard(m);
    case CardType::CheckOut:
        return MakeGuestLeaveCard(m);
    default:
        return KW_WrongCardKind;
    }
}

int16_t ReadCard(TLock_Make &m)
{
    return invoke(&Library::readCard, [&](KeywrightReadFn fn) {
        return fn(m.Rom.data(), m.Pass.data(), &m.Building, m.Floor.data(), m.District.data(), m.Room.data(),
                  &m.enOverride, m.FlagBit.data(), m.TimeWindow.data(), m.StartTime.data(), m.EndTime.data());
    });
}

int16_t ClearCardData(TLock_Make &m)
{
    // Only the image's Rom array is passed to the library's erase.
    return invoke(&Library::clearCardData, [&](Library::ClearFn fn) { return fn(m.Rom.data()); });
}

int16_t ReadCardSnEx(std::array<int16_t, Keywright::SerialExWords> &buffer, int16_t count)
{
    // count must lie in 0..SerialExWords-1; anything else answers KW_InvalidData before the
    // library is loaded.
    if (count < 0 || count >= Keywright::SerialExWords)
        return KW_InvalidData;
    return invoke(&Library::readCardSnEx, [&](Library::SnExFn fn) { return fn(buffer.data(), count); });
}

int16_t ReadSystemPas(std::array<int16_t, Keywright::SerialExWords> &buffer)
{
    return invoke(&Library::readSystemPas, [&](Library::BufferFn fn) { return fn(buffer.data()); });
}

int16_t ReadDataCard(std::array<int16_t, Keywright::DataCardSerialWords> &serial)
{
    return invoke(&Library::readDataCard, [&](Library::BufferFn fn) { return fn(serial.data()); });
}

int16_t ReadOneOpenDoorRecord(TOpenRecord &r, std::array<int16_t, Keywright::DataCardSerialWords> &serial)
{
    return invoke(&Library::readOneOpenDoorRecord, [&](Library::RecordFn fn) {
        // The four unused fields receive outputs the program does not read; the serial array is
        // filled alongside the record.
        return fn(&r.unused[0], &r.unused[1], &r.unused[2], &r.unused[3], r.roomPair.data(), &r.keyKind,
                  r.openTime.data(), serial.data());
    });
}

int16_t MF_EraseA1208Eep()
{
    return invoke(&Library::eraseEep, [](Library::VoidFn fn) { return fn(); });
}

int16_t PDA_SetTime(TEncoderDateTime &dateTime)
{
    return invoke(&Library::pdaSetTime, [&](Library::BufferFn fn) { return fn(dateTime.data()); });
}

int16_t PDA_SetRoomNumber(std::array<int16_t, Keywright::PdaRecordWords> &record)
{
    return invoke(&Library::pdaSetRoomNumber, [&](Library::BufferFn fn) { return fn(record.data()); });
}

int16_t M1ReadCommonData(TM1Block &block)
{
    return invoke(&Library::m1Read, [&](Library::BufferFn fn) { return fn(block.data()); });
}

int16_t M1WriteCommonData(TM1Block &block)
{
    return invoke(&Library::m1Write, [&](Library::BufferFn fn) { return fn(block.data()); });
}

int16_t M1WriteLCDData(TM1Block &block)
{
    return invoke(&Library::m1WriteLcd, [&](Library::BufferFn fn) { return fn(block.data()); });
}

int16_t MakeGuestS70Card(TOneCardMoreRoom &c)
{
    // TOneCardMoreRoom's members are passed directly, so its arrays go by pointer and Building and
    // enOverride by value.
    return callOnce<KeywrightMakeFn>("MakeGuestS70Card", [&](KeywrightMakeFn fn) {
        return fn(c.Rom, c.Pass, c.Building, c.Floor, c.District, c.Room, c.enOverride, c.FlagBit, c.TimeWindow,
                  c.StartTime, c.EndTime);
    });
}

int16_t ReadS70Card(TOneCardMoreRoom &c)
{
    return callOnce<KeywrightReadFn>("ReadS70Card", [&](KeywrightReadFn fn) {
        // Building and enOverride go by address here so the read can fill them.
        return fn(c.Rom, c.Pass, &c.Building, c.Floor, c.District, c.Room, &c.enOverride, c.FlagBit, c.TimeWindow,
                  c.StartTime, c.EndTime);
    });
}

int16_t ReadS70StaffRecordCard(std::array<int16_t, Keywright::RomWords> &serial, int16_t &count, TS70Records &records)
{
    using Fn = decltype(&::ReadS70StaffRecordCard);
    // count is passed by address, so the library can set it alongside filling serial and records.
    return callOnce<Fn>("ReadS70StaffRecordCard", [&](Fn fn) { return fn(serial.data(), &count, records.data()); });
}

int16_t InitStationEncoder()
{
    const int16_t status = EncodeInit(ProgramPaths::iniFile());
    if (status != KW_Done) {
        QString text = QStringLiteral("EncodeInit %1 returned %2").arg(ProgramPaths::iniFile()).arg(status);
        // For a missing library or call, the load error is appended so the log tells why
        // EncodeInit could not run.
        if (status == KW_Missing)
            text += QStringLiteral(": ") + loadError();
        DebugLog().SaveError(text);
    }
    // The status is returned whether or not it was logged, so callers still decide how to react to
    // a failure.
    return status;
}

}  // namespace Encoder
