/*
 * A dialog for extending a stay. It reads the guest card on the encoder into m_read and fills the
 * read-only fields from it. It proposes a leave time from the card's end. While the operator edits
 * the leave date and time, it shows the end that results. Make card passes m_read and the chosen
 * leave to ExtendStay and keeps the status. It then reads the card again after a short delay, so
 * the fields and the Make card button show what the card now holds.
 */
#include "cards/ui/GuestChangeValidDate_Unit.h"

#include "cards/CardRecords.h"
#include "cards/ui/CardFormFields.h"
#include "core/Info_Unit.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

// The registry builds the form with readEncoder false, so making it this way never reads the
// encoder; Execute keeps the default, true.
LOCKDESK_REGISTER_FORM_WITH(TGuestChangeValidDate_Form,
                            []() -> QWidget * { return new TGuestChangeValidDate_Form(nullptr, false); })

namespace {
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");
// The card is read again this long after it was written, as the encoder needs.
constexpr int ReReadDelayMs = 160;
}  // namespace

// When readEncoder is true, the first read runs as the last step, after every widget is built,
// connected and translated.
TGuestChangeValidDate_Form::TGuestChangeValidDate_Form(QWidget *parent, bool readEncoder)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GuestChangeValidDate_Form"));
    setWindowTitle(QStringLiteral("宾客续住"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edtCardNumber = AddCardField(this, form, "edtCardNumber", "Label1", 1001, QStringLiteral("卡号："));
    edtRoom = AddCardField(this, form, "edtRoom", "Label2", 1002, QStringLiteral("房号："));
    edtCardType = AddCardField(this, form, "edtCardType", "Label3", 1003, QStringLiteral("卡类型："));
    edtGuestName = AddCardField(this, form, "edtGuestName", "Label4", 1004, QStringLiteral("持卡人："));
    edtCheckIn = AddCardField(this, form, "edtCheckIn", "Label5", 1005, QStringLiteral("开始时间："));
    edtCheckOut = AddCardField(this, form, "edtCheckOut", "Label6", 1006, QStringLiteral("结束时间："));
    // The leave editors are handed to this row builder, and the connects below and leave() use
    // them.
    AddLeaveRow(this, form, "Label7", 1007, QStringLiteral("离店时间："), dtpLeaveDate, dtpLeaveTime);
    lblNewEnd = named(new QLabel(this), "lblNewEnd");
    form->addRow(taggedLabel("Label8", 1008, QStringLiteral("新的结束时间："), this), lblNewEnd);
    root->addLayout(form);

    auto *buttons = new QHBoxLayout;
    ReadCard_Bt = named(new QPushButton(QStringLiteral("读  卡(&R)"), this), "ReadCard_Bt", 1009);
    btnMakeCard = named(new QPushButton(QStringLiteral("制卡(&M)"), this), "btnMakeCard", 1010);
    BitBtn2 = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "BitBtn2", 1011);
    // Turning off autoDefault stops Enter in a field from clicking one of these buttons.
    for (QPushButton *b : {ReadCard_Bt, btnMakeCard, BitBtn2}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // The stretch at index 0 pushes the three buttons to the right.
    buttons->insertStretch(0);
    root->addLayout(buttons);

    connect(ReadCard_Bt, &QPushButton::clicked, this, &TGuestChangeValidDate_Form::ReadCard_BtClick);
    connect(btnMakeCard, &QPushButton::clicked, this, &TGuestChangeValidDate_Form::btnMakeCardClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // A change to either the date or the time recomputes the new-end label.
    connect(dtpLeaveDate, &QDateEdit::dateChanged, this, [this] { showNewEnd(); });
    connect(dtpLeaveTime, &QTimeEdit::timeChanged, this, [this] { showNewEnd(); });
    TranslateForm(this);
    resize(420, 320);
    // The button starts disabled; each read decides it again.
    btnMakeCard->setEnabled(false);
    if (readEncoder)
        ReadCard_BtClick();
}

void TGuestChangeValidDate_Form::Execute(QWidget *parent)
{
    // The dialog runs modally on the stack and reads the card as it opens.
    TGuestChangeValidDate_Form form(parent);
    form.exec();
}

QDateTime TGuestChangeValidDate_Form::leave() const
{
    return QDateTime(dtpLeaveDate->date(), dtpLeaveTime->time());
}

void TGuestChangeValidDate_Form::showNewEnd()
{
    // The label shows ExtendedCardEnd of the chosen leave with the system time tolerance, not the
    // leave itself.
    lblNewEnd->setText(ExtendedCardEnd(leave(), LockSystemInfo.TimeTolerance).toString(DateTimeFormat));
}

void TGuestChangeValidDate_Form::ReadCard_BtClick()
{
    // The fields are cleared first, so a failed read leaves nothing stale on show.
    for (QLineEdit *e : {edtCardNumber, edtRoom, edtCardType, edtGuestName, edtCheckIn, edtCheckOut})
        e->clear();
    m_read = ReadCardForExtension();
    // Make card needs a finished read with a card number; m_read is kept either way.
    btnMakeCard->setEnabled(m_read.Status == KW_Done && !m_read.Rom.isEmpty());
    if (m_read.Status != KW_Done) {
        // On failure the status is reported, and the leave editors and label keep their previous
        // values.
        Language().MakeCardMsgBox(m_read.Status);
        return;
    }
    QStringList rooms;
    // The card's rooms are joined with commas, e.g. 101 and 102 give "101,102".
    for (int r : std::as_const(m_read.Rooms))
        rooms << QString::number(r);
    edtCardNumber->setText(m_read.Rom);
    edtRoom->setText(rooms.join(QLatin1Char(',')));
    const QString title = dm().GetCardTypeTitle(m_read.CardType);
    // The type number is shown when the database has no title for it.
    edtCardType->setText(title.isEmpty() ? QString::number(m_read.CardType) : title);
    edtGuestName->setText(m_read.Holder);
    edtCheckIn->setText(m_read.Start.toString(DateTimeFormat));
    edtCheckOut->setText(m_read.End.toString(DateTimeFormat));
    // The proposal comes from the card's end when it is valid; otherwise it is now.
    const QDateTime proposed =
        m_read.End.isValid() ? ProposedLeave(m_read.End, LockSystemInfo.TimeTolerance) : QDateTime::currentDateTime();
    dtpLeaveDate->setDate(proposed.date());
    dtpLeaveTime->setTime(proposed.time());
    showNewEnd();
}

void TGuestChangeValidDate_Form::btnMakeCardClick()
{
    // The status is kept for lastStatus(); m_read is not changed here.
    m_status = ExtendStay(m_read, leave(), this).Status;
    // The re-read runs whether or not the extension succeeded, and it refreshes the fields and the
    // Make card button.
    QTimer::singleShot(ReReadDelayMs, this, &TGuestChangeValidDate_Form::ReadCard_BtClick);
}
