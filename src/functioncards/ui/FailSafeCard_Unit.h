#pragma once

#include "functioncards/FailSafeCards.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimeEdit;

// Backup cards: one room, its holder and validity (two years by default),
// the count of backup cards in force for the room, and on closing the offer
// of a lost card that voids the backup cards issued since the last one.
// Every decision is the core's (MakeBackupCard, OfferBackupCardVoiding).
class TFailSafeCard_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TFailSafeCard_Form(QWidget *parent = nullptr);
    static void Execute(QWidget *parent);

    TBackupCardRequest request() const;
    const TBackupCardResult &lastResult() const { return m_last; }
    // What "关闭(&C)" found to void (Count 0: nothing was offered or it was declined).
    const TBackupVoiding &voiding() const { return m_voiding; }

    QSpinBox *Room_SE = nullptr;
    QPushButton *RoomList_Bt = nullptr;
    QLabel *Count_L = nullptr;
    QComboBox *Holder_CB = nullptr;
    QPushButton *Staff_Bt = nullptr;
    QDateEdit *StartDate_Dtp = nullptr;
    QTimeEdit *StartTime_Dtp = nullptr;
    QDateEdit *EndDate_Dtp = nullptr;
    QTimeEdit *EndTime_Dtp = nullptr;
    QCheckBox *Override_CB = nullptr;
    QCheckBox *Passage_CB = nullptr;
    QCheckBox *Deadbolt_CB = nullptr;
    QCheckBox *DefaultCommondoors_CB = nullptr;
    QPushButton *CommonDoor_Bt = nullptr;
    QPushButton *Lift_Bt = nullptr;
    QPushButton *MakeCard_Bt = nullptr;
    QPushButton *CheckCard_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;

public slots:
    void MakeCard_BtClick();
    void CheckCard_BtClick();
    void RoomList_BtClick();
    void Close_BtClick();
    void RefreshCount();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void resetInput();

    TCommonDoorMask m_doors{};
    TLiftEntries m_lift{};
    TBackupCardResult m_last;
    TBackupVoiding m_voiding;
};
