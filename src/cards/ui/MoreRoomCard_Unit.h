#pragma once

#include "cards/Task.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTreeWidget;

// "选择客房": every other room on the left, the chosen ones on the right.
class Tfrm_MoreRoomItems : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_MoreRoomItems(const QVector<TMoreRoomItems> &chosen = {}, QWidget *parent = nullptr);

    // The chosen rooms in their order.
    QVector<TMoreRoomItems> Chosen() const;
    // Fills the left list: every room of RoomInfo not chosen.
    bool LoadRooms(QString *error);

    QTreeWidget *lvLeft = nullptr;
    QTreeWidget *lvRight = nullptr;
    QLabel *lbLeftCount = nullptr;
    QLabel *lbRightCount = nullptr;

public slots:
    void btnAddClick();
    void btnRemoveClick();
    void btnAddAllClick();
    void btnRemoveAllClick();
    void btnOkClick();

private:
    void showCounts();
};

// "新任务卡": kind, validity and rooms of a task card, written on the encoder.
class Tfrm_MoreRoomCard : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_MoreRoomCard(QWidget *parent = nullptr);

    void SetRooms(const QVector<TMoreRoomItems> &rooms);
    const QVector<TMoreRoomItems> &Rooms() const { return m_rooms; }

    QComboBox *cbKind = nullptr;
    QDateEdit *dtpStartDate = nullptr;
    QTimeEdit *dtpStartTime = nullptr;
    QDateEdit *dtpEndDate = nullptr;
    QTimeEdit *dtpEndTime = nullptr;
    QSpinBox *seDays = nullptr;
    QTreeWidget *lvRooms = nullptr;
    QPushButton *btnChoose = nullptr;
    QPushButton *btnMake = nullptr;

public slots:
    void btnChooseClick();
    // Returns the encoder's status (KW_InvalidData for a refused request).
    int btnMakeClick();

private:
    QVector<TMoreRoomItems> m_rooms;
    bool m_inStep = false;
};
