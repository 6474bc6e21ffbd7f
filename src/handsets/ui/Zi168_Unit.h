#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTimer;
class TLA168;

// "早餐机管理": sets the breakfast record reader up, collects its records
// into the database and lists them. Every button does nothing while no
// reader is attached.
class Tfrm_Zi168 : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_Zi168(TLA168 *reader, QWidget *parent = nullptr);

    static void Execute(TLA168 *reader, QWidget *parent);

    // Page 0 "系统管理", page 1 "记录管理".
    void ShowPage(int page);

    QStackedWidget *PageControl1 = nullptr;
    QLineEdit *edtDateTime = nullptr;
    QSpinBox *seID = nullptr;
    QLineEdit *edtKey = nullptr;
    QSpinBox *seHotelSector = nullptr;
    QSpinBox *seConsumeSector = nullptr;
    QLabel *lbRecordCount = nullptr;
    QCheckBox *chkDate = nullptr;
    QDateTimeEdit *dtpBegin = nullptr;
    QDateTimeEdit *dtpEnd = nullptr;
    QLineEdit *edtRoom = nullptr;
    QTableWidget *DBGrid1 = nullptr;
    QLabel *Panel1 = nullptr;

public slots:
    void btnSetTimeClick();
    void btnSetIDClick();
    void btnSetKeyClick();
    void btnSetSectorClick();
    void btnClearReaderClick();
    void btnReadClick();
    void btnQueryClick();
    void btnClearClick();

private:
    QWidget *buildSystemPage();
    QWidget *buildRecordPage();
    bool present() const;

    QPointer<TLA168> m_reader;
    QTimer *Timer1 = nullptr;
};
