#pragma once

#include "cards/GroupCheckIn.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;

// Group check-in ("Group check-in"): the open bookings and their rooms, a new
// booking from picked rooms, its group and times, rooms added and removed,
// a card per room, and the check-out of a whole booking.
class TGroupCheckIn_Form : public QDialog
{
    Q_OBJECT

public:
    // rooms (from the room board) become a new unsaved booking.
    explicit TGroupCheckIn_Form(QWidget *parent = nullptr, const QList<int> &rooms = {}, bool load = true);
    static void Execute(QWidget *parent, const QList<int> &rooms = {});

    QTableWidget *GroupInfo_DBGrid = nullptr;
    QTableWidget *GroupRooms_DBGrid = nullptr;
    QLineEdit *GroupID_Edit = nullptr;
    QLineEdit *GroupName_Edit = nullptr;
    QLineEdit *Room_DBEdit = nullptr;
    QLineEdit *RoomType_DBEdit = nullptr;
    QDateEdit *StartDate_Dtp = nullptr;
    QTimeEdit *StartTime_Dtp = nullptr;
    QDateEdit *EndDate_Dtp = nullptr;
    QTimeEdit *EndTime_Dtp = nullptr;
    QCheckBox *EnOverride_CheckBox = nullptr;
    QPushButton *SelectGroup_Bt = nullptr;
    QPushButton *Add_Bt = nullptr;
    QPushButton *Save_Bt = nullptr;
    QPushButton *CheckOut_Bt = nullptr;
    QPushButton *AddRoom_Bt = nullptr;
    QPushButton *DeleteRoom_Bt = nullptr;
    QPushButton *Encode_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;

    const QVector<GroupBooking> &bookings() const { return m_bookings; }
    const QVector<GroupBookingRoom> &rooms() const { return m_rooms; }
    int currentRecID() const;
    int currentRoom() const;
    void selectBooking(int recID);

    // Room pickers, replaced by tests.
    std::function<QList<int>()> pickRooms;
    std::function<GuestGroup()> pickGroup;

public slots:
    void Add_BtClick();
    void SelectGroup_BtClick();
    void Save_BtClick();
    void AddRoom_BtClick();
    void DeleteRoom_BtClick();
    void Encode_BtClick();
    void CheckOut_BtClick();
    void loadBookings(int selectRecID = -1);

private:
    void bookingChosen();
    void loadRooms();
    void roomChosen();
    void updateButtons();
    QDateTime startTime() const;
    QDateTime endTime() const;
    void setTimes(const QDateTime &in, const QDateTime &out);

    QVector<GroupBooking> m_bookings;
    QVector<GroupBookingRoom> m_rooms;
};
