#pragma once

#include "shell/SystemInfoLogic.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QTimer;
class QWidget;
class TRadioGroup;
class TLA168;
class TLMA;

// The system settings dialog: general settings, card options, room-state
// colours and names, networked locks, the handset page and the backup.
class TSystemInfo_Form : public QDialog
{
    Q_OBJECT
public:
    explicit TSystemInfo_Form(QWidget *parent = nullptr);

    // Set after an apply that needs the program to start again.
    bool Terminate() const { return FTerminate; }
    // The handset page shows only while a handset is attached.
    void SetHandsetAttached(bool attached);
    // The main window's handset and reader: the page and the reader button
    // follow their presence from now on, and the buttons send to them.
    void SetHandsets(TLMA *handset, TLA168 *reader);
    // The caption of a field's label (names a bad field in the message).
    QString fieldCaption(const QString &fieldName) const;

private:
    void buildGeneralPage(QWidget *page);
    void buildOptionsPage(QWidget *page);
    void buildRoomStatePage(QWidget *page);
    void buildNetworkPage(QWidget *page);
    void buildHandsetPage(QWidget *page);
    void buildBackupPage(QWidget *page);
    void buildHiddenPanel();

    void GetAmbersolInfo();
    void showValues(const TSystemInfoValues &v);
    TSystemInfoValues shownValues() const;
    void setColorBox(QPushButton *box, uint32_t winColor);
    uint32_t colorOf(const QPushButton *box) const;
    void chooseColor(QPushButton *box);
    void updateDependentStates();

    void settingChanged();
    void nameChanged();
    void backupTimeChanged();
    void setChanged(bool changed);
    void Action1Execute();
    void Button4Click();
    void btnBrowseClick();
    void handsetsChanged();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn12Click();

    TSystemInfoValues FStored;
    bool FLoading = false;
    bool FTerminate = false;

    QTabWidget *PageControl1;
    QWidget *TabSheet5;  // handset
    QAction *Action1;
    QPushButton *Button1, *Button4;
    QLabel *lbBadValue;
    // general
    QLineEdit *HotelName_Edit, *LeaveTime_Edit;
    QSpinBox *DayCount_SE, *TimeTolerance_SE;
    TRadioGroup *LockType_RG, *CommPort_RG;
    QCheckBox *chk_checkdoorstate;
    QWidget *pnlCheckMCDevice;
    QComboBox *cmbCheckMCDevice;
    // options
    TRadioGroup *DataExtension_RG, *Lift_RG, *EncodeDirectly_RG, *MoreGuestCards_RG, *EnNormalOpen_RG,
        *DeadboltOverride_RG;
    QComboBox *cbx_RoomExtension, *cbx_MotorInterval, *cbx_DoorAlarmSound;
    // room states
    QPushButton *clrbxNormal, *clrbxChecked, *clrbxBooked, *clrbxReserved, *clrbxDirty, *clrbxService;
    QLineEdit *Edit_Normal, *Edit_Occupied, *Edit_Booked, *Edit_Reserved, *Edit_Dirty, *Edit_Bad;
    // networked locks
    QWidget *TabSheet4;
    QLineEdit *edt_IpAdder, *edt_HostilityBrushCard, *edt_DoorDelayTime;
    QCheckBox *chk_localserver;
    QComboBox *cb_DataSaveMode;
    // handset
    QLineEdit *edtHDPass, *edtHDPassword, *edtHDDateTime;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn12;
    QPointer<TLMA> FLMA;
    QPointer<TLA168> FLA168;
    QTimer *Timer1;
    // backup
    QLineEdit *Memo_DatabaseBackup;
    QTimeEdit *DateTimePicker_DatabaseBackup;
    // hidden panel
    QComboBox *Sector_CB, *Block_CB;
    QLineEdit *KeyStr_Edit;
    TRadioGroup *KeyType_RG;
    QCheckBox *UseRoomID_Chk;
};
