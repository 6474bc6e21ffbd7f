#pragma once

// Message positions of the staff, department, access and camera windows
// (the older ones they share live in MasterData.h and MessagePositions.h).
namespace StaffMsg {
inline constexpr int DeptNameEmpty = 38;
inline constexpr int StaffNameEmpty = 39;
inline constexpr int SexMale = 40;
inline constexpr int SexFemale = 41;
inline constexpr int Sending = 20;
inline constexpr int LoadingUsers = 42;
inline constexpr int UsersLoaded = 43;
inline constexpr int Finished = 44;
inline constexpr int DeletingUsers = 46;
inline constexpr int UsersDeleted = 47;
inline constexpr int CardNumberInvalid = 237;
inline constexpr int PhotoNotImage = 238;  // %s = the file
inline constexpr int CameraFailed = 239;   // %s = the camera's reason
inline constexpr int NoCamera = 240;
inline constexpr int AccessDatesReversed = 241;
inline constexpr int RoomNotNetworked = 242;  // %s = the room
inline constexpr int LocksNotChanged = 243;
inline constexpr int DeleteWithdraws = 244;  // %d = number of rooms
inline constexpr int NoCardNumber = 245;
inline constexpr int NameTooLongForCard = 246;  // %d = the holder column's width
inline constexpr int PhotoTaken = 247;
inline constexpr int StaffCount = 248;  // %d = members
}  // namespace StaffMsg
