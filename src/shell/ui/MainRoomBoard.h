#pragma once

class TMainForm;
class TRoomBoardPanel;

// Creates the board in the main window's board area, connects it to the
// window's room tree, legend, popup menu, splitter and messages, hands it the
// quick check-in window, fills it and starts the status listener.
TRoomBoardPanel *InstallRoomBoard(TMainForm &form);
