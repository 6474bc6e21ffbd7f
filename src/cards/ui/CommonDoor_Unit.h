#pragma once

#include "cards/GuestCheckIn.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// The common doors of the hotel, to choose the doors of a card (mode 1) or
// to look at those a card carries (mode 3).
class TCommonDoor_Form : public QDialog
{
    Q_OBJECT

public:
    enum { ModeView = 0, ModeChoose = 1, ModeEdit = 2, ModeViewOnly = 3 };

    explicit TCommonDoor_Form(QWidget *parent = nullptr, int dataMode = ModeChoose, const TCommonDoorMask &doors = {});

    int DataMode() const { return m_mode; }
    TCommonDoorMask DefaultCommonDoors() const { return m_doors; }
    // The networked common-door locks of the chosen doors (after "Ok").
    const TTCPIPLockInfos &CommonDoorLocks() const { return m_locks; }

    QTableWidget *CommonDoor_DBGrid = nullptr;
    QPushButton *Ok_Bt = nullptr;
    QLabel *Hint_Label = nullptr;

public slots:
    void Ok_BtClick();
    void CommonDoor_DBGridCellClick(int row);

private:
    void paintRow(int row);
    int m_mode;
    TCommonDoorMask m_doors;
    QVector<TCommonDoorRow> m_rows;
    TTCPIPLockInfos m_locks;
};
