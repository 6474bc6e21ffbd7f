#pragma once

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QPushButton;

// "数据清理": deletes stay, card and open-door records dated on or before a
// chosen day.
class TOldDateClear_From : public QDialog
{
    Q_OBJECT
public:
    explicit TOldDateClear_From(QWidget *parent = nullptr);

    static void Execute(QWidget *parent = nullptr);

private:
    void Clear_BtClick();

    QDateEdit *LeaveTime = nullptr;
    QCheckBox *cb_GuestIn = nullptr;
    QCheckBox *cb_MakeCard = nullptr;
    QCheckBox *cb_OpenDoor = nullptr;
    QPushButton *Clear_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;
};
