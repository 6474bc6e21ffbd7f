#pragma once

#include "cards/StayExtension.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// Stay extension ("宾客续住"): reads the guest card on the encoder, proposes
// the next leave, and rewrites the card, its records and its stay.
class TGuestChangeValidDate_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TGuestChangeValidDate_Form(QWidget *parent = nullptr, bool readEncoder = true);
    static void Execute(QWidget *parent);

    QLineEdit *edtCardNumber = nullptr;
    QLineEdit *edtRoom = nullptr;
    QLineEdit *edtCardType = nullptr;
    QLineEdit *edtGuestName = nullptr;
    QLineEdit *edtCheckIn = nullptr;
    QLineEdit *edtCheckOut = nullptr;
    QDateEdit *dtpLeaveDate = nullptr;
    QTimeEdit *dtpLeaveTime = nullptr;
    QLabel *lblNewEnd = nullptr;
    QPushButton *ReadCard_Bt = nullptr;
    QPushButton *btnMakeCard = nullptr;
    QPushButton *BitBtn2 = nullptr;

    const TExtensionCard &cardRead() const { return m_read; }
    int lastStatus() const { return m_status; }

public slots:
    void ReadCard_BtClick();
    void btnMakeCardClick();

private:
    QDateTime leave() const;
    void showNewEnd();
    TExtensionCard m_read;
    int m_status = 0;
};
