#pragma once

#include "cards/CardModification.h"

#include <QDialog>
#include <QList>
#include <array>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

// Card modification ("修改卡"): reads a card, shows what its type lets the
// operator change, and rewrites it.
class Tfrm_ModifyCard : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrm_ModifyCard(QWidget *parent = nullptr, bool readEncoder = true);
    static void Execute(QWidget *parent);

    QLineEdit *edtCardNumber = nullptr;
    QLineEdit *edtCardType = nullptr;
    QLineEdit *edtGuestName = nullptr;
    QLineEdit *edtCheckIn = nullptr;
    QLineEdit *edtInputTime = nullptr;
    QDateEdit *dtpLeaveDate = nullptr;
    QTimeEdit *dtpLeaveTime = nullptr;
    QGroupBox *plFloor = nullptr;
    QGroupBox *plBuilding = nullptr;
    QGroupBox *plArea = nullptr;
    QComboBox *cbFloorBuilding = nullptr;
    std::array<QComboBox *, 4> se_Floor{};
    std::array<QComboBox *, 4> cbBuilding{};
    std::array<QSpinBox *, 4> seDistrict{};
    QTimeEdit *dtpEndTimeTable = nullptr;
    QPushButton *ReadCard_Bt = nullptr;
    QPushButton *btnMakeCard = nullptr;
    QPushButton *BitBtn2 = nullptr;

    const TModifyCard &cardRead() const { return m_read; }
    // The request the window's fields describe.
    TModifyRequest request() const;

public slots:
    void ReadCard_BtClick();
    void btnMakeCardClick();

private:
    void showByType();
    TModifyCard m_read;
    QList<int> m_buildingIDs;  // of the building lists' entries after the empty one
};
