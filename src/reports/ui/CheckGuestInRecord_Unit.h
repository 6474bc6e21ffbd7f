#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ReportGrid;
class TRadioGroup;

// The guest search: stays by name, room, check-in days, expected and actual
// check-out days, in house / all / checked out.
class TCheckGuestInRecord_Form : public QDialog
{
    Q_OBJECT

public:
    // pickRoom opens the room list in picking mode and returns the chosen
    // room (0 for none); the main window hands it in, as the room list is
    // another area's window.
    using TRoomPicker = std::function<int(QWidget *owner)>;
    explicit TCheckGuestInRecord_Form(QWidget *parent = nullptr, TRoomPicker pickRoom = {});

    QLineEdit *E_GuestName = nullptr;
    QLineEdit *E_RoomNo = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QDateEdit *Start_Date_GI = nullptr;
    QDateEdit *End_Date_GI = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QDateEdit *Input_Start_Date_GL = nullptr;
    QDateEdit *Input_End_Date_GL = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QDateEdit *Start_Date_GL = nullptr;
    QDateEdit *End_Date_GL = nullptr;
    TRadioGroup *RecordFilter_RG = nullptr;
    QPushButton *Find_Bt = nullptr;
    QPushButton *BtnExportToExcel = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *Close_Bt = nullptr;
    ReportGrid *GuestInRecord_DBGrid = nullptr;
    QLabel *StatusPanel = nullptr;

public slots:
    void FindGuestInData();
    void Find_BtClick() { FindGuestInData(); }
    void CheckBox2Click();
    void CheckBox3Click();
    void RecordFilter_RGClick();
    void SpeedButton1Click();
    void BitBtn1Click();
    void BtnExportToExcelClick();

private:
    TRoomPicker m_pickRoom;
};
