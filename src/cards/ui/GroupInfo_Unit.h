#pragma once

#include "cards/GroupCheckIn.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

// The hotel's groups ("Group info"): add, edit and delete; in pick mode a
// double-click (or OK) chooses the group for a booking.
class TGroupInfo_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TGroupInfo_Form(QWidget *parent = nullptr, bool pickMode = false);
    static void Execute(QWidget *parent);
    // The group chosen in pick mode; GroupID 0 when none was.
    static GuestGroup Pick(QWidget *parent);

    QTableWidget *GroupInfo_DBGrid = nullptr;
    QLineEdit *GroupName_Edit = nullptr;
    QLineEdit *Contact_Edit = nullptr;
    QLineEdit *Phone_Edit = nullptr;
    QLineEdit *Country_Edit = nullptr;
    QLineEdit *Address_Edit = nullptr;
    QLineEdit *Fax_Edit = nullptr;
    QLineEdit *PostCode_Edit = nullptr;
    QPushButton *Add_Bt = nullptr;
    QPushButton *Edit_Bt = nullptr;
    QPushButton *Delete_Bt = nullptr;
    QPushButton *Ok_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;

    const QVector<GuestGroup> &groups() const { return m_groups; }
    GuestGroup current() const;

public slots:
    void Add_BtClick();
    void Edit_BtClick();
    void Delete_BtClick();
    void reload(int selectID = 0);

protected:
    void reject() override;

private:
    enum class State { Browse, Inserting, Editing };
    void setState(State s);
    void showCurrent();
    GuestGroup fromEdits() const;
    bool post();

    QVector<GuestGroup> m_groups;
    State m_state = State::Browse;
    bool m_pick = false;
};
