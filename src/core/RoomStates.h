#pragma once

// Room states; the numbers are those of roominfo.roomstate.
enum TRoomState : int { FstNormal = 0, Bad = 1, Booked = 2, Reserved = 3, Dirty = 4, Engross = 5 };
inline constexpr int RoomStateCount = 6;
