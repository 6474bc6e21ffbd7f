#pragma once

#include <QEvent>
#include <QVariant>
#include <array>
#include <cstdint>

class QObject;

// The numbered messages that threads and dialogs send to windows (the main
// window above all). Each travels as a TWindowMessageEvent posted to a
// registered receiver, carrying the number and its two parameters.
namespace WindowMessage {
inline constexpr int CardUserDelete = 9025;
inline constexpr int CardUserAdd = 9026;
inline constexpr int RecordCollection = 9030;
inline constexpr int RemoteOpen = 9031;
inline constexpr int ClockSetting = 9032;
inline constexpr int ControllerSettings = 9033;
inline constexpr int LinkTest = 9034;
inline constexpr int HoldOpenOrClosed = 9035;
inline constexpr int IssueFunctionCard = 9040;
inline constexpr int IpSetting = 9042;
inline constexpr int SendCommonDoors = 9043;
inline constexpr int ResumePolling = 9044;
inline constexpr int SuspendPolling = 9045;
inline constexpr int DeviceInitialisation = 9046;
inline constexpr int SwitchCommand = 9047;
inline constexpr int RoomStateRefresh = 9048;
inline constexpr int SwitchState = 9049;
inline constexpr int LockEvent = 9050;
inline constexpr int CardUserListEnd = 9051;
inline constexpr int ShowMessage = 9052;
inline constexpr int WaitTick = 9053;
}  // namespace WindowMessage

// One numbered message with its parameters. wParam holds whatever the
// message carries (a number, a text, a TRoomStateChange, a list).
class TWindowMessageEvent : public QEvent
{
public:
    TWindowMessageEvent(int number, QVariant wParam, QVariant lParam)
        : QEvent(eventType())
        , m_number(number)
        , m_wParam(std::move(wParam))
        , m_lParam(std::move(lParam))
    {}
    static QEvent::Type eventType();

    int number() const { return m_number; }
    const QVariant &wParam() const { return m_wParam; }
    const QVariant &lParam() const { return m_lParam; }

private:
    int m_number;
    QVariant m_wParam;
    QVariant m_lParam;
};

// The main window registers itself here (a QPointer is kept, so a window
// that goes away simply stops receiving; nullptr unregisters).
void SetMainWindowReceiver(QObject *receiver);
QObject *MainWindowReceiver();
// Posts the message to the main window; false (and nothing queued) while no
// main window is registered, as in lockdeskctl or before logon.
bool PostMainWindowMessage(int number, const QVariant &wParam = {}, const QVariant &lParam = {});

// Payload of message 9048: up to eight rooms whose guest count and state the
// board re-reads (0 = empty slot), with the state written for each when the
// sender set one.
struct TRoomStateChange
{
    static constexpr int Slots = 8;
    std::array<int32_t, Slots> Rooms{};
    std::array<uint8_t, Slots> States{};

    // Rooms above 0, in slot order.
    QList<int> rooms() const;
    // The 48-byte block: 4 zero bytes, eight 32-bit room numbers (little
    // endian), eight state bytes.
    QByteArray toBytes() const;
    static TRoomStateChange fromBytes(const QByteArray &block);
};
Q_DECLARE_METATYPE(TRoomStateChange)
