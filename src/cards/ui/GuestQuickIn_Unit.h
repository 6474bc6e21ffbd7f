#pragma once

#include "cards/GuestCheckIn.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

// Guest check-in: writes one guest card for one to eight rooms, and further
// cards for guests already staying in the first room.
class TGuestQuickIn_Form : public QDialog
{
    Q_OBJECT

public:
    explicit TGuestQuickIn_Form(QWidget *parent = nullptr, const QList<int> &rooms = {});

    // The action and the room menu: checks the operator may issue cards for
    // these rooms (message 114 otherwise) and runs the dialog modally. Nothing
    // happens without a room. Returns the rooms whose board entry must be re-read.
    static QList<int> Execute(const QList<int> &selectedRooms, QWidget *parent);

    // The room box that picked rooms from the room list go into.
    QSpinBox *currentRoomBox() const { return m_currentRoom; }
    bool furtherCardMode() const { return m_furtherCard; }
    const TCheckInResult &lastResult() const { return m_last; }

    QSpinBox *se_Room[8] = {};
    QCheckBox *MoreRoom_CB = nullptr;
    QSpinBox *SpinEdit4 = nullptr;
    QDateEdit *SD_GQI_Dtp = nullptr;
    QTimeEdit *ST_GQI_Dtp = nullptr;
    QDateEdit *ED_GQI_Dtp = nullptr;
    QTimeEdit *ET_GQI_Dtp = nullptr;
    QComboBox *E_H_GQI = nullptr;
    QLineEdit *GuestCode_Edit = nullptr;
    QCheckBox *CB_eO_GQI = nullptr;
    QCheckBox *Passage_CheckBox = nullptr;
    QCheckBox *cbDeadboltOverride = nullptr;
    QCheckBox *DefaultCommondoors_CB = nullptr;
    QPushButton *CommonDoor_Bt = nullptr;
    QPushButton *Lift_Bt = nullptr;
    QPushButton *RoomList_Bt = nullptr;
    QPushButton *BitBtn1 = nullptr;  // the card window
    QPushButton *Confirm_Bt = nullptr;
    QPushButton *Close_Bt = nullptr;
    QLabel *imgPicture = nullptr;
    QLabel *Panel1 = nullptr;
    QAction *atnAddJpg = nullptr;
    QAction *atnClean = nullptr;
    QAction *atnDiagraph = nullptr;
    // "照相机": the guest's photo from the camera window.
    QAction *atnCamera = nullptr;

    // The camera window of the staff records, set by the main window: it
    // returns the file of the photo taken, empty when none was.
    using TCameraRunner = std::function<QString(QWidget *owner)>;
    static void SetCameraRunner(TCameraRunner runner);
    // The guest's picture from a file; false (said why) when it is no picture.
    bool loadPicture(const QString &file);

public slots:
    void Confirm_BtClick();
    void BitBtn1Click();
    void RoomList_BtClick();
    void Lift_BtClick();
    void CommonDoor_BtClick();
    void atnAddJpgExecute();
    void atnCleanExecute();
    void atnDiagraphExecute();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setDefaults();
    void showMode();
    void showGuest(int index);
    void guestChosen(int index);
    void setNewGuestEnabled(bool enabled);
    void daysChanged();
    void datesChanged();
    void firstRoomChanged();
    void moreRoomsToggled();
    TCheckInRequest request() const;

    bool m_furtherCard = false;
    bool m_syncing = false;
    bool m_liftUsed = false;
    TLiftEntries m_lift{};
    TCommonDoorMask m_doors{};
    QByteArray m_picture;
    std::vector<std::unique_ptr<TGuestInfo>> m_guests;
    QSpinBox *m_currentRoom = nullptr;
    TCheckInResult m_last;
    bool BMakeGuestCard = false;
};
