#pragma once

#include "cards/GroupCheckIn.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;

// Team cards ("团队入住"): the rooms by type, building, floor and state; one
// guest card per marked vacant room (or per guest place of its room type)
// for the team.
class TTeamQuickIn_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TTeamQuickIn_Form(QWidget *parent = nullptr, bool load = true);
    static void Execute(QWidget *parent);

    QComboBox *Buiding_CB = nullptr;
    QComboBox *Floor_CB = nullptr;
    QComboBox *RoomType_CB = nullptr;
    QComboBox *RoomStatus_RadioGroup = nullptr;
    QTableWidget *RoomInfo_DBGrid = nullptr;
    QLabel *StatusBar = nullptr;
    QDateEdit *StartDate_Dtp = nullptr;
    QTimeEdit *StartTime_Dtp = nullptr;
    QDateEdit *EndDate_Dtp = nullptr;
    QTimeEdit *EndTime_Dtp = nullptr;
    QLineEdit *Days_Edit = nullptr;
    QLineEdit *GuestName_Edit = nullptr;
    QLineEdit *GuestCode_Edit = nullptr;
    QCheckBox *EnOverride_CheckBox = nullptr;
    QCheckBox *en_CardType_CB = nullptr;
    QPushButton *Query_Bt = nullptr;
    QPushButton *MakeCard_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;

    const QVector<TeamRoomLine> &lines() const { return m_lines; }
    // The rooms "制卡" works on: the marked rows, or the current row when
    // fewer than two are marked.
    QList<int> markedRooms() const;

public slots:
    void Query_BtClick();
    void MakeCard_BtClick();

private:
    void daysChanged();
    void endChanged();
    void showCount();
    QVector<TeamRoomLine> m_lines;
};
