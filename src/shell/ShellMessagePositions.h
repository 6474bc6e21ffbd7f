#pragma once

// Positions of the numbered messages (section String_Common of the language
// files) that the main window, its settings and its help use.
namespace ShellMsg {
// "Help topics" without the user guide in the program folder (%s = the folder).
inline constexpr int HelpMissing = 258;
// The desktop could not open the user guide (the file follows on a new line).
inline constexpr int HelpNotOpened = 259;
// "Guest check-in" from the menu while no room is picked on the board.
inline constexpr int PickRoomFirst = 260;
}  // namespace ShellMsg
