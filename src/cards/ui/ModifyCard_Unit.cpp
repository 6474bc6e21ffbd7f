/*
 * Reads a card from the encoder, shows its fields and lets its end time and its floors, buildings
 * or districts be changed before writing it back. ReadCard_BtClick stores the read in m_read and
 * fills the form. showByType() then shows the floor, building or district group for the card type
 * and enables editing only for a rewritable card that was read and recorded. request() starts from
 * the card's own request and overlays the form's values; btnMakeCardClick writes that through
 * ModifyCard and reads the card again shortly after.
 */
#include "cards/ui/ModifyCard_Unit.h"

#include "cards/CardRom.h"
#include "cards/CardTypes.h"
#include "cards/GuestCheckIn.h"
#include "cards/ui/CardFormFields.h"
#include "core/Info_Unit.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

// The registry builds the form without reading the encoder.
LOCKDESK_REGISTER_FORM_WITH(Tfrm_ModifyCard, []() -> QWidget * { return new Tfrm_ModifyCard(nullptr, false); })

namespace {
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");
// Wait after a write before the card is read again.
constexpr int ReReadDelayMs = 160;
constexpr int HighestDistrict = 32767;

QStringList floorChoices()
{
    // Item 0 is blank for no floor (word 0), item 1 is G, then floors 1 to 99.
    QStringList floors{QString(), QStringLiteral("G")};
    for (int f = 1; f <= 99; ++f)
        floors << QString::number(f);
    return floors;
}

QString floorText(int word)
{
    // Word 0 gives empty text, which selects the blank item.
    return word == 0 ? QString() : FloorName(word);
}

int floorWord(const QString &text)
{
    const QString t = text.trimmed();
    // G in either case gives GroundFloorCode; anything else goes through toInt, so blank or
    // non-numeric text gives 0.
    if (t.compare(QLatin1String("G"), Qt::CaseInsensitive) == 0)
        return GroundFloorCode;
    return t.toInt();
}
}  // namespace

Tfrm_ModifyCard::Tfrm_ModifyCard(QWidget *parent, bool readEncoder)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_ModifyCard"));
    setWindowTitle(QStringLiteral("修改卡"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edtCardNumber = AddCardField(this, form, "edtCardNumber", "Label1", 1001, QStringLiteral("卡号："));
    edtCardType = AddCardField(this, form, "edtCardType", "Label2", 1002, QStringLiteral("卡类型："));
    edtGuestName = AddCardField(this, form, "edtGuestName", "Label3", 1003, QStringLiteral("持卡人："));
    edtCheckIn = AddCardField(this, form, "edtCheckIn", "Label4", 1004, QStringLiteral("开始时间："));
    edtInputTime = AddCardField(this, form, "edtInputTime", "Label5", 1005, QStringLiteral("发卡时间："));
    AddLeaveRow(this, form, "Label6", 1006, QStringLiteral("结束时间："), dtpLeaveDate, dtpLeaveTime);
    dtpEndTimeTable = named(new QTimeEdit(this), "dtpEndTimeTable");
    dtpEndTimeTable->setDisplayFormat(QStringLiteral("HH:mm"));
    form->addRow(taggedLabel("Label7", 1007, QStringLiteral("每日结束："), this), dtpEndTimeTable);
    root->addLayout(form);

    plFloor = named(new QGroupBox(QStringLiteral("楼层"), this), "plFloor", 1008);
    auto *floorRow = new QHBoxLayout(plFloor);
    cbFloorBuilding = named(new QComboBox(plFloor), "cbFloorBuilding");
    // Shows the card's building only; request() does not read it.
    cbFloorBuilding->setEnabled(false);
    floorRow->addWidget(cbFloorBuilding);
    for (size_t i = 0; i < se_Floor.size(); ++i) {
        se_Floor[i] = named(new QComboBox(plFloor), qPrintable(QStringLiteral("se_Floor%1").arg(i + 1)));
        se_Floor[i]->addItems(floorChoices());
        floorRow->addWidget(se_Floor[i]);
    }
    root->addWidget(plFloor);

    plBuilding = named(new QGroupBox(QStringLiteral("楼栋"), this), "plBuilding", 1009);
    auto *buildingRow = new QHBoxLayout(plBuilding);
    const QStringList names = LiftBuildingNames();
    // m_buildingIDs runs parallel to names, so building box item n + 1 is ID n, because item 0 is
    // blank.
    for (const QString &name : names)
        m_buildingIDs << LiftBuildingID(name);
    const QStringList buildings = QStringList{QString()} + names;
    cbFloorBuilding->addItems(buildings);
    for (size_t i = 0; i < cbBuilding.size(); ++i) {
        cbBuilding[i] = named(new QComboBox(plBuilding), qPrintable(QStringLiteral("cbBuilding%1").arg(i + 1)));
        cbBuilding[i]->addItems(buildings);
        buildingRow->addWidget(cbBuilding[i]);
    }
    root->addWidget(plBuilding);

    plArea = named(new QGroupBox(QStringLiteral("区域"), this), "plArea", 1010);
    auto *areaRow = new QHBoxLayout(plArea);
    for (size_t i = 0; i < seDistrict.size(); ++i) {
        seDistrict[i] = named(new QSpinBox(plArea), qPrintable(QStringLiteral("seDistrict%1").arg(i + 1)));
        seDistrict[i]->setRange(0, HighestDistrict);
        areaRow->addWidget(seDistrict[i]);
    }
    root->addWidget(plArea);
    root->addStretch();

    auto *buttons = new QHBoxLayout;
    ReadCard_Bt = named(new QPushButton(QStringLiteral("读  卡(&R)"), this), "ReadCard_Bt", 1011);
    btnMakeCard = named(new QPushButton(QStringLiteral("制卡(&M)"), this), "btnMakeCard", 1012);
    BitBtn2 = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "BitBtn2", 1013);
    buttons->addStretch();
    for (QPushButton *b : {ReadCard_Bt, btnMakeCard, BitBtn2}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    connect(ReadCard_Bt, &QPushButton::clicked, this, &Tfrm_ModifyCard::ReadCard_BtClick);
    connect(btnMakeCard, &QPushButton::clicked, this, &Tfrm_ModifyCard::btnMakeCardClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);
    resize(520, 460);
    showByType();
    // With readEncoder set, the card on the encoder is read as soon as the form is built.
    if (readEncoder)
        ReadCard_BtClick();
}

void Tfrm_ModifyCard::Execute(QWidget *parent)
{
    Tfrm_ModifyCard form(parent);
    form.exec();
}

void Tfrm_ModifyCard::showByType()
{
    // After a failed read the type counts as 0, so all three groups are hidden.
    const int type = m_read.Status == KW_Done ? m_read.CardType : 0;
    // Editing needs a successful read, a rewritable card type and a recorded card.
    const bool editable = m_read.Status == KW_Done && IsRewritableCardType(type) && m_read.Recorded;
    plFloor->setVisible(type == CardType::Floor);
    plBuilding->setVisible(type == CardType::Building);
    plArea->setVisible(type == CardType::District);
    dtpEndTimeTable->setEnabled(editable);
    dtpEndTimeTable->setVisible(type == CardType::Floor || type == CardType::District || type == CardType::Building);
    for (QWidget *w : std::initializer_list<QWidget *>{dtpLeaveDate, dtpLeaveTime, plFloor, plBuilding, plArea})
        w->setEnabled(editable);
    // Writing also needs the card number read from the card.
    btnMakeCard->setEnabled(editable && !m_read.Rom.isEmpty());
}

void Tfrm_ModifyCard::ReadCard_BtClick()
{
    // Cleared first, so a failed read leaves the fields blank.
    for (QLineEdit *e : {edtCardNumber, edtCardType, edtGuestName, edtCheckIn, edtInputTime})
        e->clear();
    m_read = ReadCardForModification();
    if (m_read.Status != KW_Done) {
        showByType();
        Language().MakeCardMsgBox(m_read.Status);
        return;
    }
    edtCardNumber->setText(m_read.Rom);
    edtGuestName->setText(m_read.Holder);
    const QString title = dm().GetCardTypeTitle(m_read.CardType);
    edtCardType->setText(title.isEmpty() ? QString::number(m_read.CardType) : title);
    // For a rewritable card the times, end, daily end and groups are not filled.
    if (m_read.CardType != CardType::Rewritable) {
        edtCheckIn->setText(m_read.Start.toString(DateTimeFormat));
        edtInputTime->setText(m_read.InputTime.toString(DateTimeFormat));
        const TModifyRequest r = ModifyRequestOfCard(m_read);
        dtpLeaveDate->setDate(r.End.date());
        dtpLeaveTime->setTime(r.End.time());
        dtpEndTimeTable->setTime(r.WindowEnd);
        for (size_t i = 0; i < 4; ++i) {
            se_Floor[i]->setCurrentText(floorText(r.Floors[i]));
            seDistrict[i]->setValue(r.Districts[i]);
            // Building 0, or an ID missing from the list (indexOf gives -1), selects the blank
            // item. Example: IDs {3, 7} and building 7 select item 2.
            const int at = r.Buildings[i] ? int(m_buildingIDs.indexOf(r.Buildings[i])) : -1;
            cbBuilding[i]->setCurrentIndex(at < 0 ? 0 : at + 1);
        }
        const int at = int(m_buildingIDs.indexOf(m_read.Card.Building));
        cbFloorBuilding->setCurrentIndex(at < 0 ? 0 : at + 1);
    }
    showByType();
}

TModifyRequest Tfrm_ModifyCard::request() const
{
    // Starting from the card's own request keeps every value the form does not show.
    TModifyRequest r = ModifyRequestOfCard(m_read);
    // The end shown is the card's own end; no tolerance is added on top.
    r.End = QDateTime(dtpLeaveDate->date(), dtpLeaveTime->time());
    r.WindowEnd = dtpEndTimeTable->time();
    for (size_t i = 0; i < 4; ++i) {
        r.Floors[i] = floorWord(se_Floor[i]->currentText());
        r.Districts[i] = seDistrict[i]->value();
        const int at = cbBuilding[i]->currentIndex() - 1;
        // The blank item or an index past the list gives building 0, and a negative ID is clamped
        // to 0.
        r.Buildings[i] = at >= 0 && at < m_buildingIDs.size() ? std::max(m_buildingIDs.at(at), 0) : 0;
    }
    return r;
}

void Tfrm_ModifyCard::btnMakeCardClick()
{
    ModifyCard(m_read, request(), this);
    // The card is read again after 160 ms to show what was written; the timer is tied to the
    // dialog, so it does not fire once the dialog is gone.
    QTimer::singleShot(ReReadDelayMs, this, &Tfrm_ModifyCard::ReadCard_BtClick);
}
