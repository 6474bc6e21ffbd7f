#pragma once

#include <QString>

// The status-bar text of one progress message of the device command thread
// (messages 9025, 9026, 9031, 9035 and 9047 with their step and code) for the
// room the message is about; empty where the step shows nothing.
QString DeviceProgressText(int message, int wParam, int lParam, int room);

// The waiting text of message 9053 (wParam: elapsed time / 200 ms).
QString DeviceWaitText(const QString &ticks);
