#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QStatusBar;
class ReportGrid;

// The issued-card list: cards issued in a range of days, of one type or all,
// or only the staff's. In picker mode (the lost-card page of the function
// cards) a double-click closes the window with the card of that row.
class TMC_R_From : public QDialog
{
    Q_OBJECT

public:
    explicit TMC_R_From(QWidget *parent = nullptr);

    bool enSelectCardNumber = false;
    // The card number of the current row (what a picker reads after OK).
    QString Rom() const;

    QComboBox *CardType_CB = nullptr;
    QDateEdit *DateStart_Dtp = nullptr;
    QDateEdit *DateEnd_Dtp = nullptr;
    QCheckBox *CheckBox_Staff = nullptr;
    ReportGrid *DBGrid1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *BtnExportToExcel = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QStatusBar *StatusBar1 = nullptr;

public slots:
    void MakeCardRecordList();
    void Check_BtClick();
    void CheckBox_StaffClick();
    void Button1Click();
    void BtnExportToExcelClick();
    void DBGrid1DblClick();

private:
    void GetDataTypeItems();
    QLabel *m_position = nullptr;
    bool m_filling = false;
};
