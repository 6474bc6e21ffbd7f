/*
 * Dialog for making backup cards of one room. It gathers room, holder, validity and options into a
 * TBackupCardRequest, which MakeBackupCard encodes, and it shows how many backup cards the room
 * has. The constructor builds the layout and wires the shared option controls, which keep m_doors
 * and m_lift current. It enables buttons by what is available, translates, and then loads the
 * default validity. On closing, an offer to void earlier backup cards can open a follow-up window.
 */
#include "functioncards/ui/FailSafeCard_Unit.h"

#include "core/Info_Unit.h"
#include "database/dm_unit.h"
#include "functioncards/FunctionCards.h"
#include "functioncards/ui/CardOptionControls.h"
#include "functioncards/ui/FunctionCardWindows.h"
#include "functioncards/ui/MakeCard_Unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TFailSafeCard_Form)

TFailSafeCard_Form::TFailSafeCard_Form(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FailSafeCard_Form"));
    setWindowTitle(QStringLiteral("制备份卡"));
    auto *root = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    int row = 0;

    Room_SE = named(new QSpinBox(this), "Room_SE");
    // Room 0 stands for no room: the count then shows 0.
    Room_SE->setRange(0, BackupRoomMax);
    Room_SE->setMinimumWidth(100);
    RoomList_Bt = named(new QPushButton(QStringLiteral("房间列表"), this), "RoomList_Bt", 1002);
    Count_L = named(new QLabel(QStringLiteral("0"), this), "Count_L");
    auto *roomLine = new QHBoxLayout;
    roomLine->addWidget(Room_SE);
    roomLine->addWidget(RoomList_Bt);
    roomLine->addSpacing(16);
    roomLine->addWidget(taggedLabel("CountCaption_L", 1003, QStringLiteral("制卡数："), this));
    roomLine->addWidget(Count_L);
    roomLine->addStretch();
    g->addWidget(taggedLabel("Room_L", 1001, QStringLiteral("房间号："), this), row, 0);
    g->addLayout(roomLine, row++, 1, 1, 3);

    Holder_CB = named(new QComboBox(this), "Holder_CB");
    Holder_CB->setEditable(true);
    Holder_CB->setMinimumWidth(200);
    Staff_Bt = named(new QPushButton(QStringLiteral("..."), this), "Staff_Bt");
    Staff_Bt->setMaximumWidth(32);
    auto *holderLine = new QHBoxLayout;
    holderLine->addWidget(Holder_CB);
    holderLine->addWidget(Staff_Bt);
    holderLine->addStretch();
    g->addWidget(taggedLabel("Holder_L", 1004, QStringLiteral("持卡人："), this), row, 0);
    g->addLayout(holderLine, row++, 1, 1, 3);

    NewValidityEditors(this, &StartDate_Dtp, &StartTime_Dtp, &EndDate_Dtp, &EndTime_Dtp);
    g->addWidget(taggedLabel("Start_L", 1005, QStringLiteral("开始时间："), this), row, 0);
    g->addWidget(StartDate_Dtp, row, 1);
    g->addWidget(StartTime_Dtp, row++, 2);
    g->addWidget(taggedLabel("End_L", 1006, QStringLiteral("结束时间："), this), row, 0);
    g->addWidget(EndDate_Dtp, row, 1);
    g->addWidget(EndTime_Dtp, row++, 2);

    Override_CB = named(new QCheckBox(QStringLiteral("Override"), this), "Override_CB", 1007);
    Passage_CB = named(new QCheckBox(QStringLiteral("Passage mode"), this), "Passage_CB", 1008);
    Deadbolt_CB = named(new QCheckBox(QStringLiteral("Deadbolt override"), this), "Deadbolt_CB", 1009);
    auto *modes = new QHBoxLayout;
    modes->addWidget(Override_CB);
    modes->addWidget(Passage_CB);
    modes->addWidget(Deadbolt_CB);
    modes->addStretch();
    g->addLayout(modes, row++, 1, 1, 3);
    root->addLayout(g);

    auto *options = new QHBoxLayout;
    DefaultCommondoors_CB =
        named(new QCheckBox(QStringLiteral("Auto common doors"), this), "DefaultCommondoors_CB", 1010);
    CommonDoor_Bt = named(new QPushButton(QStringLiteral("Common doors..."), this), "CommonDoor_Bt", 1011);
    Lift_Bt = named(new QPushButton(QStringLiteral("Lift..."), this), "Lift_Bt", 1012);
    options->addWidget(DefaultCommondoors_CB);
    options->addWidget(CommonDoor_Bt);
    options->addWidget(Lift_Bt);
    options->addStretch();
    root->addLayout(options);
    root->addStretch();

    auto *buttons = new QHBoxLayout;
    CheckCard_Bt = named(new QPushButton(QStringLiteral("卡片操作(&Y)"), this), "CheckCard_Bt", 1013);
    MakeCard_Bt = named(new QPushButton(QStringLiteral("制卡(&M)"), this), "MakeCard_Bt", 1014);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1015);
    // With autoDefault off, Enter in the editors does not press any of these buttons.
    for (QPushButton *b : {RoomList_Bt, Staff_Bt, CommonDoor_Bt, Lift_Bt, CheckCard_Bt, MakeCard_Bt, Close_Bt})
        b->setAutoDefault(false);
    buttons->addWidget(CheckCard_Bt);
    buttons->addStretch();
    buttons->addWidget(MakeCard_Bt);
    buttons->addWidget(Close_Bt);
    root->addLayout(buttons);

    // The count follows every room change.
    connect(Room_SE, &QSpinBox::valueChanged, this, &TFailSafeCard_Form::RefreshCount);
    connect(RoomList_Bt, &QPushButton::clicked, this, &TFailSafeCard_Form::RoomList_BtClick);
    connect(MakeCard_Bt, &QPushButton::clicked, this, &TFailSafeCard_Form::MakeCard_BtClick);
    connect(CheckCard_Bt, &QPushButton::clicked, this, &TFailSafeCard_Form::CheckCard_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &TFailSafeCard_Form::Close_BtClick);
    // The holder list is reloaded after the staff window, keeping what was typed.
    connect(Staff_Bt, &QPushButton::clicked, this, [this] {
        TMakeCard_Form::OpenStaffWindow(this);
        const QString typed = Holder_CB->currentText();
        Holder_CB->clear();
        Holder_CB->addItems(HolderNames());
        Holder_CB->setEditText(typed);
    });

    SetUpCardOptionControls(this, Passage_CB, Deadbolt_CB, DefaultCommondoors_CB, CommonDoor_Bt, Lift_Bt, &m_doors,
                            &m_lift);
    // These enablings follow SetUpCardOptionControls, which leaves the lift button's enabling to
    // the window.
    Lift_Bt->setEnabled(TMakeCard_Form::HasLiftChooser());
    RoomList_Bt->setEnabled(FunctionCardWindows::HasRoomPicker());
    CheckCard_Bt->setEnabled(TMakeCard_Form::HasCardWindow());
    Staff_Bt->setEnabled(TMakeCard_Form::HasStaffWindow());
    // Without a database connection no card can be made and the holder list stays empty.
    MakeCard_Bt->setEnabled(dm().Connected());
    if (dm().Connected())
        Holder_CB->addItems(HolderNames());
    Holder_CB->setEditText(QString());

    // Translation runs once all widgets exist; resetInput then sets the default validity and the
    // count.
    TranslateForm(this);
    resetInput();
    resize(560, 280);
}

void TFailSafeCard_Form::Execute(QWidget *parent)
{
    // Modal; the form lives on the stack and is destroyed when exec returns.
    TFailSafeCard_Form form(parent);
    form.exec();
}

// Only the validity and the count are reset; room, holder and options keep their values.
void TFailSafeCard_Form::resetInput()
{
    const TBackupCardDefaults d = BackupCardDefaults();
    StartDate_Dtp->setDate(d.Start.date());
    StartTime_Dtp->setTime(d.Start.time());
    EndDate_Dtp->setDate(d.End.date());
    EndTime_Dtp->setTime(d.End.time());
    RefreshCount();
}

TBackupCardRequest TFailSafeCard_Form::request() const
{
    TBackupCardRequest r;
    r.Room = Room_SE->value();
    r.Holder = Holder_CB->currentText();
    r.Start = QDateTime(StartDate_Dtp->date(), StartTime_Dtp->time());
    r.End = QDateTime(EndDate_Dtp->date(), EndTime_Dtp->time());
    r.Override = Override_CB->isChecked();
    // A hidden passage box gives false even if ticked.
    r.Passage = !Passage_CB->isHidden() && Passage_CB->isChecked();
    r.Deadbolt = Deadbolt_CB->isChecked();
    r.AutoCommonDoors = DefaultCommondoors_CB->isChecked();
    r.CommonDoors = m_doors;
    r.Lift = m_lift;
    return r;
}

void TFailSafeCard_Form::RefreshCount()
{
    // Counts only for a connected database and a room above 0; a negative result shows as 0.
    const int n = dm().Connected() && Room_SE->value() > 0 ? CountBackupCards(Room_SE->value()) : 0;
    Count_L->setText(QString::number(qMax(0, n)));
}

void TFailSafeCard_Form::MakeCard_BtClick()
{
    // The button stays disabled while MakeBackupCard runs.
    MakeCard_Bt->setEnabled(false);
    m_last = MakeBackupCard(request(), this);
    MakeCard_Bt->setEnabled(true);
    // Only a successful card resets the validity, so a failed one can be retried as entered; the
    // count is refreshed either way.
    if (m_last.Status == KW_Done)
        resetInput();
    RefreshCount();
}

void TFailSafeCard_Form::CheckCard_BtClick()
{
    TMakeCard_Form::OpenCardWindow(this);
    RefreshCount();
}

void TFailSafeCard_Form::RoomList_BtClick()
{
    // Single choice (false); only the first room picked is used.
    const QList<int> rooms = FunctionCardWindows::PickRooms(this, false);
    if (!rooms.isEmpty())
        Room_SE->setValue(rooms.first());
}

void TFailSafeCard_Form::Close_BtClick()
{
    // Backup cards issued since the last voiding lost card are offered for
    // a new one; the window closes either way.
    if (dm().Connected() && OfferBackupCardVoiding(&m_voiding)) {
        hide();
        TMakeCard_Form::ExecuteBackupVoiding(parentWidget(), m_voiding.ProposedStart, m_voiding.ProposedEnd);
    } else {
        m_voiding = {};
    }
    accept();
}

void TFailSafeCard_Form::keyPressEvent(QKeyEvent *event)
{
    // F2 opens the room list only while its button is enabled; all other keys go to QDialog.
    if (event->key() == Qt::Key_F2 && RoomList_Bt->isEnabled()) {
        RoomList_BtClick();
        return;
    }
    QDialog::keyPressEvent(event);
}
