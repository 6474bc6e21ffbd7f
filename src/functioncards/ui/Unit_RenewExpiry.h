#pragma once

#include "functioncards/RenewExpiry.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QTimeEdit;
class QTreeWidget;
class TRadioGroup;

// Expiry renewal: the accepted types, "Expiry before", "New expiry date",
// the always-open option and "Auto confirm"; "Start" renews the cards laid
// on the encoder one after another until "Stop". Each card is one core step
// (RenewCardOnEncoder); a timer runs the steps and waits for a renewed card
// to be taken off, so the window stays responsive throughout.
class Tfrm_RenewExpiry : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrm_RenewExpiry(QWidget *parent = nullptr);
    static void Execute(QWidget *parent);

    TRenewSettings settings() const;
    bool running() const { return m_running; }

    QListWidget *chkAcceptType = nullptr;
    QDateEdit *dtpExpiryBefore = nullptr;
    QDateEdit *dtpNewDate = nullptr;
    QTimeEdit *dtpNewTime = nullptr;
    TRadioGroup *rgAlwaysOpen = nullptr;
    QCheckBox *chkAutoConfirm = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnAcceptList = nullptr;
    QPushButton *btnClose = nullptr;
    QLabel *lblMessage = nullptr;
    QLabel *lblLastCard = nullptr;
    QTreeWidget *lsvRenewList = nullptr;

public slots:
    void btnStartClick();
    void btnStopClick();
    void btnAcceptListClick();
    void reject() override;

private:
    enum class Phase { Reading, WaitingForRemoval, Pausing };
    void step();
    void setRunning(bool running);
    void addRow(const TRenewStep &s);

    QTimer *m_timer = nullptr;
    Phase m_phase = Phase::Reading;
    bool m_running = false;
};
