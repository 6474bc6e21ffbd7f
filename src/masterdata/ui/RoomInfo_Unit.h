#pragma once

#include "masterdata/Rooms.h"
#include "masterdata/ui/MasterDataForm.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;

// The rooms dialog ("客房资料"): the rooms with the network data of their
// networked lock and power switch, automatic numbering, and the buttons that
// hand the networked locks to the device server.
class TroomInfo_Form : public TMasterDataForm
{
    Q_OBJECT
public:
    // Closing (the close button, Escape, the close box).
    void reject() override;
    explicit TroomInfo_Form(QWidget *parent = nullptr);

    // Opens the dialog modally (the main window's A_RoomInfo). The caller
    // stops its controller polling first and rebuilds its room board after.
    static void Execute(QWidget *parent);

protected:
    bool loadRows(QVector<Row> *rows, QString *error) override;
    void showRow(const QVariant &key) override;
    void startInsert() override;
    TMasterDataResult post(bool adding) override;
    TMasterDataResult removeCurrent(const QVariant &key) override;
    bool confirmDelete() override { return true; }
    void focusField(const QString &field) override;
    void stateChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildRoomPage(QWidget *page);
    void buildNetworkPage(QWidget *page);
    void loadLookups();
    void showFields(const TRoomRow &r);
    TRoomRow shownRow() const;
    void LockType_CbChange();
    void enableNetworkFields();
    void AutoAdd_BtClick();
    void SetIp_BtClick();
    void Upload_BtClick();
    // Message 26 or 27 when networked locks share an address (shown), else 0.
    int checkSharedAddresses();

    TRoomSettings m_settings;
    QVector<TRoomRow> m_rooms;
    TRoomRow m_current;

    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    QLineEdit *Room_Edit;
    QLineEdit *RoomStr_Edit;
    QComboBox *Building_Cb;
    QLineEdit *Floor_Edit;
    QLineEdit *District_Edit;
    QComboBox *RoomType_Cb;
    QGroupBox *Switch_Gb;
    QLineEdit *SwitchMac_Edit;
    QComboBox *LockType_Cb;
    QLabel *LockType_Label;
    QLineEdit *Ip_Edit;
    QLineEdit *Mask_Edit;
    QLineEdit *Gateway_Edit;
    QLineEdit *Mac_Edit;
    QLineEdit *DoorDelay_Edit;
    QComboBox *DataSaveMode_Cb;
    QLineEdit *Hostility_Edit;
    QLabel *LocalIp_Label;
    QPushButton *AutoAdd_Bt;
    QPushButton *SetIp_Bt;
    QPushButton *Upload_Bt;
};
