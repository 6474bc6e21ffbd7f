#pragma once

// Positions of the messages of the common doors, the IP assignment and the
// device-list upload (language files' message list; see MessagePositions.h).
inline constexpr int MsgIpEmpty = 13;
inline constexpr int MsgMacEmpty = 14;
inline constexpr int MsgDoorTimeOutOfRange = 15;
inline constexpr int MsgIpInvalid = 16;
inline constexpr int MsgInvalidSwipesOutOfRange = 17;
inline constexpr int MsgSharedIp = 26;
inline constexpr int MsgSharedMac = 27;
inline constexpr int MsgDeviceListUploaded = 28;
inline constexpr int MsgIpFailed = 71;
inline constexpr int MsgIpSucceeded = 72;
// "The device list was not sent; these rows are not devices the server takes:"
inline constexpr int MsgUploadBadRows = 199;
// "The device server refused these devices; its saved list was left as it was:"
inline constexpr int MsgUploadRefused = 200;
// "%s: the MAC address must be 8 hex digits." (the row's name)
inline constexpr int MsgUploadBadMac = 201;
// "%s: the IP address is not valid."
inline constexpr int MsgUploadBadIp = 202;
// "Room %s" / "Common door %s" / "Power switch of room %s": names of the rows.
inline constexpr int MsgDeviceRoom = 203;
inline constexpr int MsgDeviceDoor = 204;
inline constexpr int MsgDeviceSwitch = 205;
// "There are no networked locks to set up."
inline constexpr int MsgNoNetworkedLocks = 206;
// "Delete the common door %s?"
inline constexpr int MsgDeleteCommonDoor = 207;
// "The device server could not be reached: %s"
inline constexpr int MsgDeviceServerFailed = 208;
