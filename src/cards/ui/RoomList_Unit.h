#pragma once

#include "cards/GuestCheckIn.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTableWidget;

// The rooms with their state and staying guest. In pick mode (from the
// check-in dialog) double-click or OK returns the chosen rooms; otherwise a
// double-click opens the check-in dialog for that room.
class TRoomList_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TRoomList_Form(QWidget *parent = nullptr, bool pickMode = false);
    // The chosen rooms in the order they were selected.
    QList<int> pickedRooms() const;

    QLineEdit *RoomName_Edit = nullptr;
    QComboBox *Building_CB = nullptr;
    QLineEdit *Floor_Edit = nullptr;
    QComboBox *RoomStatus_RadioGroup = nullptr;
    QTableWidget *Room_Grid = nullptr;

public slots:
    void Query_BtClick();

private:
    void rowChosen(int row);
    bool m_pick;
    QVector<TRoomListLine> m_lines;
};
