/*
 * A dialog that shows the card lying on the encoder and can void it. ReadCard_BtClick fills m_view
 * through ExplainCardOnEncoder, and showView copies m_view into every field and button state.
 * Register_BtClick voids the card through VoidCardOnEncoder. Its progress then arrives as
 * TWindowMessageEvent messages (card users deleted, steps 0 to 3, and the end of the card user
 * list), which event() routes to cardUserDelete and cardUserListEnd. These set and clear
 * m_commandRunning; while it is set, Close, Escape and the window's close button are refused and
 * Register stays disabled. The card is read once by itself, just after the first show.
 */
#include "cards/ui/CheckCard_Unit.h"

#include "cards/GuestCheckIn.h"
#include "cards/ui/CommonDoor_Unit.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "gui/RadioGroup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TCheckCardForm)

namespace {

// Steps of message 9025 (card users deleted).
enum CardUserDeleteStep { StepStarted = 0, StepSucceeded = 1, StepFailed = 2, StepFinished = 3 };
// lParam of step 0: 0 connecting, 1 deleting.
constexpr int StartedDeleting = 1;

// Seconds are shown in the time window row.
const QString TimeFormat = QStringLiteral("HH:mm:ss");

// A box that shows a value the operator cannot change.
template <typename W> W *shown(W *w)
{
    // The widget keeps its enabled look but ignores clicks and never takes focus, so check boxes
    // and the radio group can show values without being toggled.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

QLineEdit *readOnlyEdit(const char *name, QWidget *parent)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    return e;
}

}  // namespace

TCheckCardForm::TCheckCardForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CheckCardForm"));
    setWindowTitle(QStringLiteral("卡片操作"));
    auto *root = new QVBoxLayout(this);
    // The heading is made bold and a quarter larger than the dialog's font.
    Heading_Label = taggedLabel("Heading_Label", 1001, QStringLiteral("卡片操作(读卡,注销)"), this);
    QFont headingFont = Heading_Label->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    Heading_Label->setFont(headingFont);
    root->addWidget(Heading_Label);

    auto *grid = new QGridLayout;
    Rom_Edit = readOnlyEdit("Rom_Edit", this);
    CardHolder_Edit = readOnlyEdit("CardHolder_Edit", this);
    CardType_Edit = readOnlyEdit("CardType_Edit", this);
    Building_Edit = readOnlyEdit("Building_Edit", this);
    Floor_Edit = readOnlyEdit("Floor_Edit", this);
    RoomNo_Edit = readOnlyEdit("RoomNo_Edit", this);
    StartTime_Edit = readOnlyEdit("StartTime_Edit", this);
    EndTime_Edit = readOnlyEdit("EndTime_Edit", this);
    edLostReportInfo = readOnlyEdit("edLostReportInfo", this);
    // Kept as a member because showView swaps its text for the card's building caption.
    Label8 = taggedLabel("Label8", 1005, QStringLiteral("楼    号："), this);
    const QList<QPair<QLabel *, QLineEdit *>> rows{
        {taggedLabel("Label1", 1002, QStringLiteral("卡    号："), this), Rom_Edit},
        {taggedLabel("Label2", 1003, QStringLiteral("持 卡 人："), this), CardHolder_Edit},
        {taggedLabel("Label3", 1004, QStringLiteral("卡片类型："), this), CardType_Edit},
        {Label8, Building_Edit},
        {taggedLabel("Label4", 1006, QStringLiteral("楼    层："), this), Floor_Edit},
        {taggedLabel("Label5", 1007, QStringLiteral("房    号："), this), RoomNo_Edit},
        {taggedLabel("Label6", 1008, QStringLiteral("开始时间："), this), StartTime_Edit},
        {taggedLabel("Label7", 1009, QStringLiteral("结束时间："), this), EndTime_Edit},
        {taggedLabel("Label9", 1010, QStringLiteral("挂失信息："), this), edLostReportInfo}};
    // Fields span columns 1 to 3 so that the time window row below lines up: start in column 1,
    // dash in 2, end in 3.
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(rows.at(r).first, r, 0);
        grid->addWidget(rows.at(r).second, r, 1, 1, 3);
    }
    // Continues after the nine field rows, so the time window sits on row 9.
    int r = int(rows.size());
    grid->addWidget(taggedLabel("Label10", 1011, QStringLiteral("时间表："), this), r, 0);
    TS_Building_Dtp = shown(named(new QTimeEdit(this), "TS_Building_Dtp"));
    TE_Building_Dtp = shown(named(new QTimeEdit(this), "TE_Building_Dtp"));
    for (QTimeEdit *t : {TS_Building_Dtp, TE_Building_Dtp}) {
        t->setDisplayFormat(TimeFormat);
        t->setReadOnly(true);
        t->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    grid->addWidget(TS_Building_Dtp, r, 1);
    grid->addWidget(new QLabel(QStringLiteral("—"), this), r, 2, Qt::AlignCenter);
    grid->addWidget(TE_Building_Dtp, r, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    root->addLayout(grid);

    auto *options = new QHBoxLayout;
    auto *checks = new QVBoxLayout;
    cbOverride = shown(named(new QCheckBox(QStringLiteral("Override"), this), "cbOverride", 1012));
    cbDeadboltOverride =
        shown(named(new QCheckBox(QStringLiteral("Deadbolt override"), this), "cbDeadboltOverride", 1013));
    cbPassage = shown(named(new QCheckBox(QStringLiteral("Passage"), this), "cbPassage", 1014));
    // Passage is shown only when enNormalOPen is 1.
    cbPassage->setVisible(LockSystemInfo.enNormalOPen == 1);
    checks->addWidget(cbOverride);
    checks->addWidget(cbDeadboltOverride);
    checks->addWidget(cbPassage);
    checks->addStretch();
    options->addLayout(checks);
    Override_RG =
        shown(named(new TRadioGroup(QStringLiteral("Override"), {QStringLiteral("是"), QStringLiteral("否")}, this),
                    "Override_RG", 1015));
    Override_RG->setColumns(2);
    options->addWidget(Override_RG);
    root->addLayout(options);

    auto *buttons = new QHBoxLayout;
    CommonDoor_Bt = named(new QPushButton(QStringLiteral("Common doors..."), this), "CommonDoor_Bt", 1016);
    ReadCard_Bt = named(new QPushButton(QStringLiteral("读  卡(&R)"), this), "ReadCard_Bt", 1017);
    Register_Bt = named(new QPushButton(QStringLiteral("注  销(&G)"), this), "Register_Bt", 1018);
    Close_Bt = named(new QPushButton(QStringLiteral("关  闭(&C)"), this), "Close_Bt", 1019);
    // No button becomes the default by taking focus, so Enter does not press one.
    for (QPushButton *b : {CommonDoor_Bt, ReadCard_Bt, Register_Bt, Close_Bt})
        b->setAutoDefault(false);
    // Shown only when DataExtension is 1.
    CommonDoor_Bt->setVisible(LockSystemInfo.DataExtension == 1);
    buttons->addWidget(CommonDoor_Bt);
    buttons->addStretch();
    buttons->addWidget(ReadCard_Bt);
    buttons->addWidget(Register_Bt);
    buttons->addWidget(Close_Bt);
    root->addLayout(buttons);
    Panel1 = named(new QLabel(this), "Panel1");
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setWordWrap(true);
    root->addWidget(Panel1);

    connect(ReadCard_Bt, &QPushButton::clicked, this, &TCheckCardForm::ReadCard_BtClick);
    connect(Register_Bt, &QPushButton::clicked, this, &TCheckCardForm::Register_BtClick);
    connect(CommonDoor_Bt, &QPushButton::clicked, this, &TCheckCardForm::CommonDoor_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &TCheckCardForm::reject);
    TranslateForm(this);
    // Taken after TranslateForm, so the fallback caption is the translated text.
    m_buildingCaption = Label8->text();
    // Shows the empty view until the first read.
    showView();
    ReadCard_Bt->setFocus();
    resize(520, sizeHint().height());
}

void TCheckCardForm::Execute(QWidget *parent)
{
    TCheckCardForm form(parent);
    form.exec();
}

void TCheckCardForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // std::exchange returns the flag and clears it, so only the first show reads; the queued call
    // runs from the event loop after showEvent has returned.
    if (std::exchange(m_readOnShow, false))
        QMetaObject::invokeMethod(this, &TCheckCardForm::ReadCard_BtClick, Qt::QueuedConnection);
}

void TCheckCardForm::showView()
{
    const TCardView &v = m_view;
    Rom_Edit->setText(v.Rom);
    CardHolder_Edit->setText(v.Holder);
    CardType_Edit->setText(v.TypeTitle);
    // An empty building caption from the view restores the label's own text.
    Label8->setText(v.BuildingCaption.isEmpty() ? m_buildingCaption : v.BuildingCaption);
    Building_Edit->setText(v.BuildingText);
    Floor_Edit->setText(v.FloorText);
    RoomNo_Edit->setText(v.RoomsText);
    StartTime_Edit->setText(v.StartText);
    EndTime_Edit->setText(v.EndText);
    edLostReportInfo->setText(v.LostReportText);
    cbOverride->setChecked(v.Override);
    cbDeadboltOverride->setChecked(v.Deadbolt);
    cbPassage->setChecked(v.Passage);
    Override_RG->setItemIndex(v.OverrideIndex);
    TS_Building_Dtp->setTime(v.WindowStart);
    TE_Building_Dtp->setTime(v.WindowEnd);
    CommonDoor_Bt->setEnabled(v.CommonDoorEnabled);
    // Register is enabled only when the view allows it and no command is running.
    Register_Bt->setEnabled(v.registerEnabled() && !m_commandRunning);
    Panel1->setText(v.StatusText);
}

void TCheckCardForm::ReadCard_BtClick()
{
    // The whole view, status text included, comes from this one call; NetWorkLock is passed
    // through unchanged.
    ExplainCardOnEncoder(&m_view, LockSystemInfo.NetWorkLock);
    showView();
}

void TCheckCardForm::Register_BtClick()
{
    // The view's rule is checked again even though the button should already be disabled.
    if (!m_view.registerEnabled())
        return;
    // Both buttons stay disabled while the void runs.
    Register_Bt->setEnabled(false);
    Close_Bt->setEnabled(false);
    m_lastVoid = VoidCardOnEncoder(m_view.Rom, this);
    if (m_lastVoid.Voided) {
        // The end of the void comes as message 9025 step 3, from here and,
        // with networked locks, once more from the command thread.
        QCoreApplication::postEvent(this, new TWindowMessageEvent(WindowMessage::CardUserDelete, StepFinished, 0));
        return;
    }
    // Close is re-enabled unless a command is running.
    Close_Bt->setEnabled(!m_commandRunning);
    // Another card was lying on the encoder: it is read, so the window shows that card and its
    // Register state.
    if (m_lastVoid.Status == CardVoidStop::AnotherCard)
        ReadCard_BtClick();
    else
        Register_Bt->setEnabled(m_view.registerEnabled() && !m_commandRunning);
}

void TCheckCardForm::CommonDoor_BtClick()
{
    TCommonDoorMask doors{};
    // Copies the view's common door bytes into the mask, one per element of the mask.
    for (size_t i = 0; i < doors.size(); ++i)
        doors[i] = m_view.CommonDoorBytes[i];
    // Opened view-only, so the doors of the card can be looked at but not changed.
    TCommonDoor_Form form(this, TCommonDoor_Form::ModeViewOnly, doors);
    form.exec();
}

void TCheckCardForm::setCommandRunning(bool running)
{
    m_commandRunning = running;
    // Close follows the flag: disabled while running, enabled when not.
    Close_Bt->setEnabled(!running);
}

void TCheckCardForm::cardUserDelete(int step, int code)
{
    switch (step) {
    case StepStarted:
        // Code 1 shows the deleting text; any other code shows the sending text.
        setCommandRunning(true);
        Register_Bt->setEnabled(false);
        Panel1->setText(Language().GetValue(code == StartedDeleting ? CardWindowMessage::DeletingCardUsers
                                                                    : CardWindowMessage::SendingToDevice));
        break;
    case StepSucceeded:
        Panel1->setText(Language().GetValue(CardWindowMessage::CardUsersDeleted));
        break;
    case StepFailed:
        // The failure code is shown through ControlMsg and the card is read again.
        Panel1->setText(Language().ControlMsg(int16_t(code)));
        ReadCard_BtClick();
        break;
    case StepFinished:
        // The void itself is done by now (the records went with the erase):
        // this only shows where things stand, however often it arrives.
        m_commandRunning = false;
        ReadCard_BtClick();
        Close_Bt->setEnabled(true);
        Panel1->setText(Language().GetValue(CardWindowMessage::Finished));
        break;
    default:
        break;
    }
}

void TCheckCardForm::cardUserListEnd()
{
    // The failed entries wait in the pending card list (kept by the command
    // thread); the window only becomes closable again.
    setCommandRunning(false);
    // The view decides again whether Register may be used.
    Register_Bt->setEnabled(m_view.registerEnabled());
}

bool TCheckCardForm::event(QEvent *event)
{
    if (event->type() == TWindowMessageEvent::eventType()) {
        // The event type was checked just above, so the static cast matches the object.
        const auto *m = static_cast<TWindowMessageEvent *>(event);
        if (m->number() == WindowMessage::CardUserDelete) {
            // wParam carries the step and lParam the step's code.
            cardUserDelete(m->wParam().toInt(), m->lParam().toInt());
            return true;
        }
        if (m->number() == WindowMessage::CardUserListEnd) {
            cardUserListEnd();
            return true;
        }
    }
    return QDialog::event(event);
}

void TCheckCardForm::reject()
{
    // Close and Escape are ignored while a command is running.
    if (m_commandRunning)
        return;
    QDialog::reject();
}

void TCheckCardForm::closeEvent(QCloseEvent *event)
{
    if (m_commandRunning) {
        // The window's own close is ignored while a command is running.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
