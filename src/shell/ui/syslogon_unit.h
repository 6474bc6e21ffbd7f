#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The logon dialog: the operator chooses an ID and types the password.
// Accepted exactly when the operator has logged on (LockSystemInfo then
// holds MakeUser, GroupID and MustHaveCardOut).
class TLogonForm : public QDialog
{
    Q_OBJECT
public:
    explicit TLogonForm(QWidget *parent = nullptr);

    void Ok_BtClick();

private:
    void SystemLogin_CodeChange();

    QComboBox *SystemLogin_Code;
    QLineEdit *SystemLogin_Pas;
    QLabel *imgPicture;
    QPushButton *Ok_Bt;
    QPushButton *Close_Bt;
};
