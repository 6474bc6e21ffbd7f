/*
 * Declares the change-password dialog, its OK handler and the widgets the handler reads the three
 * passwords from.
 */
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// Changes the logged-on operator's own password.
class TChangePassword_Form : public QDialog
{
    Q_OBJECT
public:
    explicit TChangePassword_Form(QWidget *parent = nullptr);

    void Ok_BtClick();

private:
    QLineEdit *OldPassword_Edit, *NewPassword_Edit, *RepeatNewPassword_Edit;
    QLabel *lb_curuser;
};
