#pragma once

// Positions of the PMS link's texts in the language files' Messages section.
inline constexpr int MsgPmsLink = 350;          // status bar caption
inline constexpr int MsgPmsWaiting = 351;       // listening, no PMS connected
inline constexpr int MsgPmsConnected = 352;     // connected, link not started yet
inline constexpr int MsgPmsUp = 353;            // link started
inline constexpr int MsgPmsConnecting = 354;    // connecting to the PMS
inline constexpr int MsgPmsReconnecting = 355;  // connection lost, trying again
inline constexpr int MsgPmsRequestEvent = 356;  // event list: a key request
inline constexpr int MsgPmsAnswerEvent = 357;   // event list: its answer
