#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "Network seting": the device server's address, shown when the program
// cannot reach it at start-up.
class Tfrm_setportipadder : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_setportipadder(QWidget *parent = nullptr);

    void BitBtn1Click();
    // "Close" ends the program (the caller reads Terminate()).
    void BitBtn2Click();
    bool Terminate() const { return m_terminate; }

    QLineEdit *edt_ipadder = nullptr;
    QCheckBox *chk_localserver = nullptr;
    QCheckBox *chk_networklock = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateEnabled();

    QString m_keptAddress;
    bool m_terminate = false;
};
