#pragma once

#include "core/Info_Unit.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The database connection dialog: the embedded file's path on one page, the
// database server's address, user and password on the other. "Test" only
// tests; "Save" keeps settings that work and asks whether the program ends
// now (Terminate), because the connection is made only at start-up.
class TCdForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCdForm(QWidget *parent = nullptr);

    bool Terminate() const { return FTerminate; }
    void SetTerminate(bool value) { FTerminate = value; }

    // Shows the dialog modally; true when the program must end.
    static bool Execute(QWidget *parent = nullptr);
    // Lets CheckDatabase show this dialog after a failed server connection.
    static void InstallAsStartupDialog();

    // Index of the shown page = ConnType.
    int PageIndex() const;
    void SetPageIndex(int index);

private:
    void FormShow();
    void Button1Click();
    void But_TestClick();
    void But_SaveClick();
    void Button4Click();
    bool TestSettings();
    bool SaveSettings();
    TClientConfig ShownSettings() const;

    QPushButton *Page_Embedded = nullptr;
    QPushButton *Page_Server = nullptr;
    QStackedWidget *Pages = nullptr;
    QPlainTextEdit *Memo_DbPath = nullptr;
    QPushButton *Button1 = nullptr;
    QLineEdit *E_ServerName = nullptr;
    QLineEdit *E_UserName = nullptr;
    QLineEdit *E_Pass = nullptr;
    QPushButton *But_Test = nullptr;
    QPushButton *But_Save = nullptr;
    QPushButton *Button4 = nullptr;

    bool FTerminate = false;
};
