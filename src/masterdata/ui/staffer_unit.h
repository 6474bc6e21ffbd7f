#pragma once

#include "masterdata/StaffAccess.h"

#include <QDialog>
#include <QImage>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class StafferModel;

// The staff dialog: the register in a grid, the current member's fields and
// photo, the card number (read from the card on the encoder or typed), and
// in network mode the rooms the member's card opens, loaded onto or taken
// from the locks through the device command thread.
class Tfrm_staffer : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_staffer(QWidget *parent = nullptr);
    ~Tfrm_staffer() override;

    // Opens the dialog modally (the main window's A_Staffer).
    static void Execute(QWidget *parent);

    enum State { Browse, Edit, Insert };
    State state() const { return m_state; }
    // The member shown (0 when none or a new one).
    int currentId() const;
    // Loads a picture file as the member's photo (the photo "添加" and the
    // camera); false, with the reason shown, when it is no picture.
    bool loadPhotoFile(const QString &fileName);
    bool hasPhoto() const { return !m_photo.isNull(); }

    void reject() override;

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void reload(int selectId = 0);
    void showCurrent();
    void showPhoto();
    void fieldEdited();
    void setState(State s);
    bool post();
    void fillDepts();
    void refreshAccess();
    void deviceProgress(int message, int wParam, int lParam, int room);
    void setCommandRunning(bool running);

    void btnAddClick();
    void btnCancelClick();
    void atnDelClick();
    void move(int step);
    void atnAddPhotoClick();
    void atnDelPhotoClick();
    void atnCameraClick();
    void spdCardNumberClick();
    void SpeedButton2Click();
    void atnAddRoomClick();
    void atnDelRoomClick();
    void atnDownClick();

    QVector<TStafferRow> m_rows;
    StafferModel *m_model;
    State m_state = Browse;
    bool m_loading = false;
    bool m_commandRunning = false;
    QImage m_photo;
    QByteArray m_photoJpeg;
    bool m_photoTouched = false;

    QTabWidget *PageControl1;
    QTableView *DBGrid1;
    QTreeWidget *lvStafferRoom;
    QLineEdit *edName;
    QComboBox *cbSex;
    QDateTimeEdit *dtpInput;
    QComboBox *cbDept;
    QLineEdit *edDuty;
    QLineEdit *edPhone;
    QLineEdit *edAddress;
    QLineEdit *edCardNumber;
    QLineEdit *edEmail;
    QLineEdit *edRemark;
    QLabel *imgPicture;
    QLabel *Panel10;
    QPushButton *btnAdd;
    QPushButton *btnCancel;
    QPushButton *atnDel;
    QPushButton *BitBtn3;
    QPushButton *BitBtn4;
    QPushButton *atnClose;
    QPushButton *atnAddPhoto;
    QPushButton *atnDelPhoto;
    QPushButton *atnCamera;
    QPushButton *spdCardNumber;
    QPushButton *SpeedButton2;
    QPushButton *atnAddRoom;
    QPushButton *atnDelRoom;
    QPushButton *atnDown;
};
