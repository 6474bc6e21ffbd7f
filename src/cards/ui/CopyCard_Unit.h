#pragma once

#include "cards/CardCopies.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Card copy ("复制宾客卡"): the open stays, filtered by room, and a further
// guest card for the chosen one.
class TCopyCard_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TCopyCard_Form(QWidget *parent = nullptr, bool load = true);
    static void Execute(QWidget *parent);

    QLineEdit *Room_Edit = nullptr;
    QTableWidget *GuestInRecord_DBGrid = nullptr;
    QCheckBox *EnOverride_CheckBox = nullptr;
    QPushButton *Query_Bt = nullptr;
    QPushButton *MakeCard_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;

    const QVector<TOpenStayLine> &lines() const { return m_lines; }

public slots:
    void Query_BtClick();
    void MakeCard_BtClick();

private:
    QVector<TOpenStayLine> m_lines;
};
