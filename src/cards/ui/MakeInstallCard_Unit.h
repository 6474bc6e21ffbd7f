#pragma once

#include "cards/InstallCard.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class TLMA;

// "制设置卡": installation cards for rooms and common doors, the room and
// door tables for the programming unit (or the handset), its clock.
class TMakeInstallCard_Form : public QDialog
{
    Q_OBJECT
public:
    explicit TMakeInstallCard_Form(TLMA *handset = nullptr, QWidget *parent = nullptr);

    // Reloads the room list with the filters shown.
    void LoadRooms();

    QTabWidget *PageControl1 = nullptr;
    QComboBox *cbStatus = nullptr;
    QComboBox *seBuilding = nullptr;  // the hotel's buildings by name
    QComboBox *seFloor = nullptr;     // the floors of the chosen building
    QPushButton *btnChooseDoor = nullptr;
    QComboBox *cbRoomType = nullptr;  // the room types, then "all" (data -1)
    QTreeWidget *lvRooms = nullptr;
    QSpinBox *seDoorID = nullptr;
    QLineEdit *edtHolder = nullptr;
    QDateTimeEdit *dtpStart = nullptr;
    QDateTimeEdit *dtpEnd = nullptr;
    QCheckBox *chkLoss = nullptr;
    QPushButton *btnWrite = nullptr;
    QPushButton *btnSendRooms = nullptr;
    QPushButton *btnSendTime = nullptr;
    QPushButton *btnVerify = nullptr;
    QPushButton *btnSetClock = nullptr;  // "校准时间": a networked lock's clock
    QLabel *StatusBar1 = nullptr;

public slots:
    int btnWriteClick();
    void btnSendRoomsClick();
    void btnSendTimeClick();
    // Opens the card window on the card lying on the encoder (window-modal).
    void btnVerifyClick();
    // Hands the clock command for the selected room's networked lock to the
    // device command thread; its progress shows in the status bar.
    void btnSetClockClick();

protected:
    bool event(QEvent *event) override;

private:
    void fillBuildings();
    void fillFloors();
    bool doorPage() const;
    const InstallRoomRow *currentRoom() const;
    void updateClockButton();
    void clockProgress(int room, int step, int code);

    QPointer<TLMA> m_handset;
    QVector<InstallRoomRow> m_rows;
    bool m_clockRunning = false;
};
