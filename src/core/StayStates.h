#pragma once

// States of a stay (guestinfo.state): open while the guest's cards are in
// force, closed at check-out.
inline constexpr int StayOpen = 0;
inline constexpr int StayClosed = 1;
