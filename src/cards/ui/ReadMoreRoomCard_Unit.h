#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

// "读任务卡": the task card's kind, number, validity and one row per room.
class Tfrm_ReadMordRoomCard : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_ReadMordRoomCard(QWidget *parent = nullptr);

    QLabel *lbKind = nullptr;
    QLabel *lbCardNumber = nullptr;
    QLabel *lbValidity = nullptr;
    QTreeWidget *lvRooms = nullptr;

public slots:
    int btnReadClick();
};

// "开门记录": the openings a task card collected (message 78 and the count).
class Tfrm_MoreRoomOpenDoorRecord : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_MoreRoomOpenDoorRecord(QWidget *parent = nullptr);

    QLabel *Panel1 = nullptr;
    QTreeWidget *lvRecords = nullptr;

public slots:
    int btnReadClick();
};
