#pragma once

#include "roomboard/RoomModel.h"

#include <QDialog>
#include <QList>
#include <QPair>

class QLabel;

// Changes the state of the rooms picked on the board. Only the first eight
// rooms are changed (message 9048 has eight slots); occupied rooms keep
// their state. The board is told with message 9048 once the window is closed.
class Tfrm_EdtRoomState : public QDialog
{
    Q_OBJECT
public:
    // rooms: room number, name and state, in grid order.
    struct TPickedRoom
    {
        int room = 0;
        QString name;
        int state = 0;
    };
    explicit Tfrm_EdtRoomState(const QList<TPickedRoom> &rooms = {}, QWidget *parent = nullptr);

    // The state button's handler; the action's tag is the new state.
    void A_YDExecute(int state);

    static void Execute(const QList<TPickedRoom> &rooms, QWidget *parent);

private:
    QList<TPickedRoom> FRooms;
    QLabel *LabRoomNo = nullptr;
};
