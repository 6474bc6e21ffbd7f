#pragma once

#include "network/LockAdmin.h"

#include <QDialog>

class QButtonGroup;
class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;

// The network lock parameters: the rooms with a networked lock, their door
// time, save mode and invalid-swipe count edited in place, written to a lock
// ("设置门锁信息") or the lock reloaded with its room's valid cards
// ("重载用户资料"). Every decision is in network/LockAdmin.h.
class Tfrm_networklockparameterset : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_networklockparameterset(QWidget *parent = nullptr);

    void BitBtn1Click();  // refresh
    void bit_setcontrolinfoClick();
    void BarterLock_BTClick();
    // The current row as edited.
    TLockParamRow currentRow() const;

    QTableWidget *grid = nullptr;
    QLabel *Pl7 = nullptr;
    QPushButton *bit_setcontrolinfo = nullptr;
    QPushButton *BarterLock_BT = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *Exit_Bt = nullptr;

protected:
    bool event(QEvent *e) override;

private:
    QVector<TLockParamRow> m_rows;
    QVector<QPair<int, QString>> m_modes;
};

// The device initialisation: ticked rooms' locks lose their settings, stored
// records or card users.
class Tfrm_Initialize : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_Initialize(QWidget *parent = nullptr);

    void atnInitilizedeviceExecute();
    void SelectAll(int how);  // 0 tick all, 1 untick all, 2 invert
    int option() const;

    QTreeWidget *lstview_device = nullptr;
    QButtonGroup *rgOptions = nullptr;
    QLabel *pnlInfoMation = nullptr;
    QPushButton *btnInitialize = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    bool event(QEvent *e) override;

private:
    QVector<TLockParamRow> m_rows;
};
