#pragma once

#include "cards/GuestCheckIn.h"
#include "network/DeviceSetup.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

// The common doors of the hotel: kept and set up (mode 2, with the TCP/IP
// page in network mode), looked at (modes 0 and 3) or chosen for a card or
// for the defaults (mode 1). The choice stays in the window; the shared
// table's enabled column is never written, so two desks never overwrite
// each other's choice. Every decision is in network/DeviceSetup.h.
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
    // The door under the cursor when "Ok" was pressed.
    int CurrentID() const { return m_currentId; }
    QString CurrentName() const { return m_currentName; }
    // No device command of this window is running.
    bool IsLinkOperation() const { return m_linkIdle; }

    QTableWidget *CommonDoor_DBGrid = nullptr;
    QPushButton *Ok_Bt = nullptr;
    QLabel *Hint_Label = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QLineEdit *Title_Edit = nullptr;
    QLineEdit *Describe_Edit = nullptr;
    QLineEdit *Note_Edit = nullptr;
    QComboBox *LockType_Cb = nullptr;  // DBLookupComboBox2
    QLineEdit *Ip_Edit = nullptr;
    QLineEdit *Mask_Edit = nullptr;
    QLineEdit *Gateway_Edit = nullptr;
    QLineEdit *Mac_Edit = nullptr;
    QSpinBox *DoorDelay_Edit = nullptr;
    QComboBox *DataSaveMode_Cb = nullptr;
    QSpinBox *Hostility_Edit = nullptr;
    QPushButton *Add_Bt = nullptr;
    QPushButton *Post_Bt = nullptr;
    QPushButton *Delete_Bt = nullptr;
    QPushButton *TestLink_BT = nullptr;
    QPushButton *bit_setcontrolinfo = nullptr;
    QPushButton *BitBtn1 = nullptr;  // "设置所有IP"
    QPushButton *btnUpdateDevice = nullptr;
    QPushButton *Close_Bt = nullptr;
    QLabel *Pl7 = nullptr;

public slots:
    void Ok_BtClick();
    void CommonDoor_DBGridCellClick(int row);
    void Add_BtClick();
    void Post_BtClick();
    void Delete_BtClick();
    void TestLink_BTClick();
    void bit_setcontrolinfoClick();
    void BitBtn1Click();
    void btnUpdateDeviceClick();
    void DBLookupComboBox2Click();

    // A running command keeps the window open.
    void reject() override;

protected:
    bool event(QEvent *e) override;

private:
    void loadRows(int selectId = 0);
    void paintRow(int row);
    void rowChanged();
    void showDoor(const TCommonDoorRecord &d);
    TCommonDoorRecord shownDoor() const;
    void enableButtons();
    void setBusy(bool busy);
    QList<QObject *> receivers();

    int m_mode;
    bool m_network;
    bool m_adding = false;
    bool m_linkIdle = true;
    bool m_busy = false;
    TCommonDoorMask m_doors;
    QVector<TCommonDoorRecord> m_rows;
    TTCPIPLockInfos m_locks;
    int m_currentId = 0;
    QString m_currentName;
};
