/*
 * A check-in dialog that makes guest cards for up to eight rooms. The first room decides the mode.
 * When that room has no open stay, every input is editable for a new guest. When it has one
 * (m_furtherCard), the name combo lists the staying guests plus "Add new". Picking a guest shows
 * that guest's data and locks the inputs; "Add new" restores the creation defaults. The days box
 * and the two date editors update each other, and m_syncing stops each change from echoing back.
 * request() gathers the widgets together with m_doors, m_lift and m_picture for MakeCheckInCard.
 * showMode runs at construction, after a card is made, after the card window or room list closes,
 * and when focus leaves the first room.
 */
#include "cards/ui/GuestQuickIn_Unit.h"

#include "cards/ui/CheckCard_Unit.h"
#include "cards/ui/CommonDoor_Unit.h"
#include "cards/ui/Lift_Unit.h"
#include "cards/ui/RoomList_Unit.h"
#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Permissions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TGuestQuickIn_Form)

namespace {

// A function-local static, so one camera runner is shared by every instance; it is empty until
// SetCameraRunner fills it.
TGuestQuickIn_Form::TCameraRunner &cameraRunner()
{
    static TGuestQuickIn_Form::TCameraRunner runner;
    return runner;
}
// The upper bounds of the room and days spin boxes.
constexpr int MaxRoomNumber = 100000;
constexpr int MaxDays = 100000;
constexpr int GuestNameLength = 20;
constexpr int GuestCodeLength = 20;
constexpr int PictureSide = 120;
// The last combo entry in further-card mode; request() turns it into an empty guest name.
const QString AddNewGuest = QStringLiteral("Add new");
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm");
}  // namespace

TGuestQuickIn_Form::TGuestQuickIn_Form(QWidget *parent, const QList<int> &rooms)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GuestQuickIn_Form"));
    setWindowTitle(QStringLiteral("宾客入住"));
    auto *root = new QVBoxLayout(this);

    auto *roomBox = named(new QGroupBox(QStringLiteral("客房"), this), "GroupBox1", 1001);
    auto *roomGrid = new QGridLayout(roomBox);
    // Row 0 holds the checkbox and list button, so the slots fill rows 1 and 2, four per row; slot
    // i = 5 goes to row 2, column 1.
    for (int i = 0; i < 8; ++i) {
        se_Room[i] = new QSpinBox(roomBox);
        se_Room[i]->setObjectName(QStringLiteral("se_Room%1").arg(i + 1));
        se_Room[i]->setRange(0, MaxRoomNumber);
        // The filter tracks which slot has focus and reacts when focus leaves the first room.
        se_Room[i]->installEventFilter(this);
        roomGrid->addWidget(se_Room[i], 1 + i / 4, i % 4);
        // Any value change makes that slot current, and a change to the first slot recomputes the
        // lift entry.
        connect(se_Room[i], &QSpinBox::valueChanged, this, [this, i] {
            m_currentRoom = se_Room[i];
            if (i == 0)
                firstRoomChanged();
        });
    }
    MoreRoom_CB = named(new QCheckBox(QStringLiteral("更多客房"), roomBox), "MoreRoom_CB", 1002);
    RoomList_Bt = named(new QPushButton(QStringLiteral("客房列表(F2)"), roomBox), "RoomList_Bt", 1003);
    roomGrid->addWidget(MoreRoom_CB, 0, 0, 1, 2);
    roomGrid->addWidget(RoomList_Bt, 0, 3);
    root->addWidget(roomBox);

    auto *stay = named(new QGroupBox(QStringLiteral("入住"), this), "GroupBox2", 1004);
    auto *sg = new QGridLayout(stay);
    SpinEdit4 = named(new QSpinBox(stay), "SpinEdit4");
    SpinEdit4->setRange(0, MaxDays);
    SD_GQI_Dtp = named(new QDateEdit(stay), "SD_GQI_Dtp");
    ST_GQI_Dtp = named(new QTimeEdit(stay), "ST_GQI_Dtp");
    ED_GQI_Dtp = named(new QDateEdit(stay), "ED_GQI_Dtp");
    ET_GQI_Dtp = named(new QTimeEdit(stay), "ET_GQI_Dtp");
    for (QDateEdit *d : {SD_GQI_Dtp, ED_GQI_Dtp}) {
        d->setDisplayFormat(DateFormat);
        d->setCalendarPopup(true);
    }
    for (QTimeEdit *t : {ST_GQI_Dtp, ET_GQI_Dtp})
        t->setDisplayFormat(TimeFormat);
    sg->addWidget(taggedLabel("Label1", 1005, QStringLiteral("入住时间："), stay), 0, 0);
    sg->addWidget(SD_GQI_Dtp, 0, 1);
    sg->addWidget(ST_GQI_Dtp, 0, 2);
    sg->addWidget(taggedLabel("Label2", 1006, QStringLiteral("天数："), stay), 0, 3);
    sg->addWidget(SpinEdit4, 0, 4);
    sg->addWidget(taggedLabel("Label3", 1007, QStringLiteral("离店时间："), stay), 1, 0);
    sg->addWidget(ED_GQI_Dtp, 1, 1);
    sg->addWidget(ET_GQI_Dtp, 1, 2);
    root->addWidget(stay);

    auto *guest = named(new QGroupBox(QStringLiteral("宾客"), this), "GroupBox3", 1008);
    auto *gg = new QGridLayout(guest);
    E_H_GQI = named(new QComboBox(guest), "E_H_GQI");
    E_H_GQI->setEditable(true);
    E_H_GQI->lineEdit()->setMaxLength(GuestNameLength);
    E_H_GQI->setMinimumWidth(180);
    GuestCode_Edit = named(new QLineEdit(guest), "GuestCode_Edit");
    GuestCode_Edit->setMaxLength(GuestCodeLength);
    gg->addWidget(taggedLabel("Label4", 1009, QStringLiteral("姓名："), guest), 0, 0);
    gg->addWidget(E_H_GQI, 0, 1);
    gg->addWidget(taggedLabel("Label5", 1010, QStringLiteral("证件号码："), guest), 1, 0);
    gg->addWidget(GuestCode_Edit, 1, 1);
    CB_eO_GQI = named(new QCheckBox(QStringLiteral("Override"), guest), "CB_eO_GQI", 1011);
    Passage_CheckBox = named(new QCheckBox(QStringLiteral("Passage mode"), guest), "Passage_CheckBox", 1012);
    cbDeadboltOverride = named(new QCheckBox(QStringLiteral("Deadbolt override"), guest), "cbDeadboltOverride", 1013);
    DefaultCommondoors_CB =
        named(new QCheckBox(QStringLiteral("Auto common doors"), guest), "DefaultCommondoors_CB", 1014);
    gg->addWidget(CB_eO_GQI, 2, 0);
    gg->addWidget(Passage_CheckBox, 2, 1);
    gg->addWidget(cbDeadboltOverride, 3, 0);
    gg->addWidget(DefaultCommondoors_CB, 3, 1);
    imgPicture = named(new QLabel(guest), "imgPicture");
    imgPicture->setFixedSize(PictureSide, PictureSide);
    imgPicture->setFrameShape(QFrame::Box);
    imgPicture->setAlignment(Qt::AlignCenter);
    // The picture's actions appear as its context menu, and the event filter turns a double click
    // into Add picture.
    imgPicture->setContextMenuPolicy(Qt::ActionsContextMenu);
    imgPicture->installEventFilter(this);
    gg->addWidget(imgPicture, 0, 2, 4, 1);
    atnAddJpg = named(new QAction(QStringLiteral("添加图片"), this), "atnAddJpg", 1015);
    atnClean = named(new QAction(QStringLiteral("清除图片"), this), "atnClean", 1016);
    atnDiagraph = named(new QAction(QStringLiteral("原始大小"), this), "atnDiagraph", 1017);
    atnCamera = named(new QAction(QStringLiteral("照相机"), this), "atnCamera", 1023);
    imgPicture->addActions({atnAddJpg, atnCamera, atnClean, atnDiagraph});
    // Visibility is fixed here, so a runner set later only shows the action on forms built
    // afterwards.
    atnCamera->setVisible(bool(cameraRunner()));
    connect(atnCamera, &QAction::triggered, this, [this] {
        // An empty path from the runner means nothing is loaded.
        const QString file = cameraRunner() ? cameraRunner()(this) : QString();
        if (!file.isEmpty())
            loadPicture(file);
    });
    root->addWidget(guest);

    auto *buttons = new QHBoxLayout;
    CommonDoor_Bt = named(new QPushButton(QStringLiteral("Common doors..."), this), "CommonDoor_Bt", 1018);
    Lift_Bt = named(new QPushButton(QStringLiteral("Lift..."), this), "Lift_Bt", 1019);
    Confirm_Bt = named(new QPushButton(QStringLiteral("制宾客卡(&Y)"), this), "Confirm_Bt", 1020);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1021);
    BitBtn1 = named(new QPushButton(QStringLiteral("卡片操作(&Y)"), this), "BitBtn1", 1022);
    for (QPushButton *b : {CommonDoor_Bt, Lift_Bt, BitBtn1, Confirm_Bt, Close_Bt})
        b->setAutoDefault(false);
    buttons->addWidget(CommonDoor_Bt);
    buttons->addWidget(Lift_Bt);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(Confirm_Bt);
    buttons->addWidget(Close_Bt);
    root->addLayout(buttons);
    Panel1 = named(new QLabel(this), "Panel1");
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setWordWrap(true);
    root->addWidget(Panel1);

    connect(MoreRoom_CB, &QCheckBox::toggled, this, &TGuestQuickIn_Form::moreRoomsToggled);
    connect(SpinEdit4, &QSpinBox::valueChanged, this, &TGuestQuickIn_Form::daysChanged);
    connect(SD_GQI_Dtp, &QDateEdit::dateChanged, this, &TGuestQuickIn_Form::datesChanged);
    connect(ED_GQI_Dtp, &QDateEdit::dateChanged, this, &TGuestQuickIn_Form::datesChanged);
    connect(RoomList_Bt, &QPushButton::clicked, this, &TGuestQuickIn_Form::RoomList_BtClick);
    connect(Lift_Bt, &QPushButton::clicked, this, &TGuestQuickIn_Form::Lift_BtClick);
    connect(CommonDoor_Bt, &QPushButton::clicked, this, &TGuestQuickIn_Form::CommonDoor_BtClick);
    connect(Confirm_Bt, &QPushButton::clicked, this, &TGuestQuickIn_Form::Confirm_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, &TGuestQuickIn_Form::BitBtn1Click);
    connect(atnAddJpg, &QAction::triggered, this, &TGuestQuickIn_Form::atnAddJpgExecute);
    connect(atnClean, &QAction::triggered, this, &TGuestQuickIn_Form::atnCleanExecute);
    connect(atnDiagraph, &QAction::triggered, this, &TGuestQuickIn_Form::atnDiagraphExecute);
    // While automatic doors are on, the doors button is disabled unless a further card is being
    // made, and m_doors is reloaded from the defaults; turning them off keeps m_doors as it is.
    connect(DefaultCommondoors_CB, &QCheckBox::toggled, this, [this](bool on) {
        CommonDoor_Bt->setEnabled(!on || m_furtherCard);
        if (on)
            m_doors = ReadDefaultCommonDoors();
    });
    connect(E_H_GQI, &QComboBox::activated, this, &TGuestQuickIn_Form::guestChosen);

    // These options appear only when the system settings enable the feature.
    Passage_CheckBox->setVisible(LockSystemInfo.enNormalOPen == 1);
    Lift_Bt->setVisible(LockSystemInfo.Lift == 1);
    CommonDoor_Bt->setVisible(LockSystemInfo.DataExtension == 1);
    DefaultCommondoors_CB->setVisible(LockSystemInfo.DataExtension == 1);
    // Automatic doors start checked, so the doors button starts disabled to match.
    DefaultCommondoors_CB->setChecked(true);
    CommonDoor_Bt->setEnabled(false);
    if (LockSystemInfo.DataExtension == 1)
        m_doors = ReadDefaultCommonDoors();

    // The card window voids cards: only for operators the menu lets use it.
    BitBtn1->setEnabled(dm().Connected() && MayInspectCards());

    TranslateForm(this);
    // The defaults come first; filling the rooms then fires valueChanged, which moves
    // m_currentRoom to the last slot whose value changed and computes the lift from room one.
    setDefaults();
    m_currentRoom = se_Room[0];
    // Rooms beyond CheckInRoomSlots() are ignored.
    for (int i = 0; i < rooms.size() && i < CheckInRoomSlots(); ++i)
        se_Room[i]->setValue(rooms.at(i));
    MoreRoom_CB->setChecked(rooms.size() > 1);
    // This is called directly because setChecked with an unchanged state emits no toggled signal.
    moreRoomsToggled();
    // The mode is decided only after the rooms are filled.
    showMode();
}

QList<int> TGuestQuickIn_Form::Execute(const QList<int> &selectedRooms, QWidget *parent)
{
    // Nothing is opened for an empty selection, and an empty list is returned.
    if (selectedRooms.isEmpty())
        return {};
    const QList<int> rooms = selectedRooms.mid(0, CheckInRoomSlots());
    // The permission check takes a fixed eight-slot array; unused slots stay 0.
    std::array<int, 8> slots8{};
    for (int i = 0; i < rooms.size(); ++i)
        slots8[size_t(i)] = rooms.at(i);
    if (!Permissions::RoomCheckExempt(LockSystemInfo.MakeUser, LockSystemInfo.GroupID) &&
        !Permissions::CheckOperatorPermission(dm().conn(), LockSystemInfo.GroupID, slots8)) {
        // Unless the operator is exempt, lacking permission for any room stops here with an empty
        // list.
        Prompt::instance().warn(Language().GetValue(MsgCaption), Language().GetValue(MsgNoRoomPermission));
        return {};
    }
    TGuestQuickIn_Form form(parent, rooms);
    form.exec();
    // The trimmed rooms are returned whether or not a card was made.
    return rooms;
}

void TGuestQuickIn_Form::setDefaults()
{
    const TCheckInDefaults d = CheckInDefaults();
    // The guard stops each setter from triggering daysChanged or datesChanged, which would
    // otherwise recompute the end or the days from half-updated values.
    m_syncing = true;
    SD_GQI_Dtp->setDate(d.CheckIn.date());
    ST_GQI_Dtp->setTime(d.CheckIn.time());
    SpinEdit4->setValue(d.Days);
    ED_GQI_Dtp->setDate(d.CheckOut.date());
    ET_GQI_Dtp->setTime(d.CheckOut.time());
    m_syncing = false;
    // Deadbolt follows the defaults, while override and passage always start off.
    cbDeadboltOverride->setChecked(d.Deadbolt);
    CB_eO_GQI->setChecked(false);
    Passage_CheckBox->setChecked(false);
}

void TGuestQuickIn_Form::daysChanged()
{
    // A change made while syncing is ignored.
    if (m_syncing)
        return;
    m_syncing = true;
    // Only the end date moves, to start plus days: three days moves it three days after the start,
    // and the times stay. The guard blocks the dateChanged echo into datesChanged.
    ED_GQI_Dtp->setDate(SD_GQI_Dtp->date().addDays(SpinEdit4->value()));
    m_syncing = false;
}

void TGuestQuickIn_Form::datesChanged()
{
    if (m_syncing)
        return;
    m_syncing = true;
    // The days are clamped at 0, so an end before the start shows 0 days and leaves the end date
    // where it is.
    SpinEdit4->setValue(qMax(0, DaysBetween(SD_GQI_Dtp->date(), ED_GQI_Dtp->date())));
    m_syncing = false;
}

void TGuestQuickIn_Form::firstRoomChanged()
{
    // Once the operator has accepted the lift dialog, room changes no longer overwrite the lift
    // entries.
    if (m_liftUsed)
        return;
    TCheckInRoom room;
    m_lift = {};
    // An unknown room leaves m_lift empty; a known one gets one entry with its building and floor
    // as both floor bounds.
    if (LookupCheckInRoom(se_Room[0]->value(), &room))
        m_lift[0] = {room.Building, room.Floor, room.Floor};
}

void TGuestQuickIn_Form::moreRoomsToggled()
{
    // Unchecked shows only the first slot; hidden slots keep their values, and request() still
    // sends all eight.
    const int slotsShown = MoreRoom_CB->isChecked() ? CheckInRoomSlots() : 1;
    for (int i = 1; i < 8; ++i)
        se_Room[i]->setVisible(i < slotsShown);
}

void TGuestQuickIn_Form::showMode()
{
    // Override and passage only matter to locks that are not networked.
    bool anyOffline = false;
    // Any filled room whose lock type is 0 counts; empty slots are skipped.
    for (int i = 0; i < 8; ++i) {
        TCheckInRoom room;
        if (se_Room[i]->value() > 0 && LookupCheckInRoom(se_Room[i]->value(), &room) && room.LockType == 0)
            anyOffline = true;
    }
    // Override and passage also stay enabled while the first room is empty.
    CB_eO_GQI->setEnabled(anyOffline || se_Room[0]->value() == 0);
    Passage_CheckBox->setEnabled(anyOffline || se_Room[0]->value() == 0);

    const int first = se_Room[0]->value();
    m_furtherCard = first > 0 && RoomHasOpenStay(first);
    E_H_GQI->clear();
    m_guests.clear();
    // A new stay gets an editable name and unlocked inputs, with focus on the days box.
    if (!m_furtherCard) {
        E_H_GQI->setEditable(true);
        E_H_GQI->lineEdit()->setMaxLength(GuestNameLength);
        setNewGuestEnabled(true);
        if (first > 0 && SpinEdit4->isEnabled())
            SpinEdit4->setFocus();
        return;
    }
    m_guests = StayingGuests(first);
    E_H_GQI->setEditable(false);
    for (const auto &g : m_guests)
        E_H_GQI->addItem(g->FCardHolder);
    E_H_GQI->addItem(AddNewGuest);
    // After a card was made in this dialog, the last staying guest is chosen, e.g. index 1 of two;
    // otherwise index 0. With no guests, index 0 is "Add new".
    const int chosen = BMakeGuestCard && !m_guests.empty() ? int(m_guests.size()) - 1 : 0;
    E_H_GQI->setCurrentIndex(chosen);
    // This is called directly because setCurrentIndex does not emit activated.
    guestChosen(chosen);
}

void TGuestQuickIn_Form::guestChosen(int index)
{
    // Choices only matter in further-card mode.
    if (!m_furtherCard)
        return;
    // Any index outside the guest list, "Add new" or -1, starts a new guest.
    if (index < 0 || index >= int(m_guests.size())) {
        // "Add new": a new guest for the same stay, with the creation defaults.
        E_H_GQI->setEditable(true);
        E_H_GQI->lineEdit()->setMaxLength(GuestNameLength);
        E_H_GQI->setEditText(QString());
        GuestCode_Edit->clear();
        // The picture is cleared, and rechecking automatic doors reloads m_doors through the
        // toggled handler if the state changes.
        atnCleanExecute();
        setDefaults();
        DefaultCommondoors_CB->setChecked(true);
        setNewGuestEnabled(true);
        return;
    }
    E_H_GQI->setEditable(false);
    // An existing guest is shown with the inputs locked.
    showGuest(index);
    setNewGuestEnabled(false);
}

void TGuestQuickIn_Form::showGuest(int index)
{
    const TGuestInfo &g = *m_guests[size_t(index)];
    // The guard keeps the guest's stored end from being rewritten by the days box.
    m_syncing = true;
    SD_GQI_Dtp->setDate(g.FStartTime.date());
    ST_GQI_Dtp->setTime(g.FStartTime.time());
    ED_GQI_Dtp->setDate(g.FEndTime.date());
    ET_GQI_Dtp->setTime(g.FEndTime.time());
    SpinEdit4->setValue(qMax(0, DaysBetween(g.FStartTime.date(), g.FEndTime.date())));
    m_syncing = false;
    GuestCode_Edit->setText(g.FGuestID);
    cbDeadboltOverride->setChecked(g.FrDeadboltoverride);
    CB_eO_GQI->setChecked(g.FrOverride);
    Passage_CheckBox->setChecked(g.FrPasswordmode);
    m_picture = g.FPicture;
    QImage img;
    // Bytes that fail to decode show no image, but m_picture still keeps them.
    img.loadFromData(m_picture);
    imgPicture->setPixmap(img.isNull() ? QPixmap()
                                       : QPixmap::fromImage(img.scaled(imgPicture->size(), Qt::KeepAspectRatio)));
    // The doors come from the guest's stored text, not from the defaults.
    m_doors = CommonDoorMaskOfText(g.FCommondoors);
}

void TGuestQuickIn_Form::setNewGuestEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{SD_GQI_Dtp, ST_GQI_Dtp, ED_GQI_Dtp, ET_GQI_Dtp, SpinEdit4,
                                                       GuestCode_Edit, CB_eO_GQI, Passage_CheckBox, cbDeadboltOverride,
                                                       MoreRoom_CB, RoomList_Bt, DefaultCommondoors_CB})
        w->setEnabled(enabled);
    for (QSpinBox *s : se_Room)
        s->setEnabled(enabled);
    for (QAction *a : {atnAddJpg, atnCamera, atnClean})
        a->setEnabled(enabled);
    // Locking to an existing guest unchecks automatic doors and enables the doors button, which
    // then opens in view-only mode.
    if (!enabled) {
        DefaultCommondoors_CB->setChecked(false);
        CommonDoor_Bt->setEnabled(true);
    } else {
        // When unlocked, the doors button is enabled exactly when automatic doors are off.
        CommonDoor_Bt->setEnabled(!DefaultCommondoors_CB->isChecked());
    }
}

TCheckInRequest TGuestQuickIn_Form::request() const
{
    TCheckInRequest r;
    // All eight slots are sent, hidden ones included.
    for (int i = 0; i < 8; ++i)
        r.Rooms[size_t(i)] = se_Room[i]->value();
    r.MoreRooms = MoreRoom_CB->isChecked();
    r.CheckIn = QDateTime(SD_GQI_Dtp->date(), ST_GQI_Dtp->time());
    r.CheckOut = QDateTime(ED_GQI_Dtp->date(), ET_GQI_Dtp->time());
    r.GuestName = E_H_GQI->currentText() == AddNewGuest ? QString() : E_H_GQI->currentText();
    r.GuestCode = GuestCode_Edit->text();
    r.Override = CB_eO_GQI->isChecked();
    // A passage or automatic-doors box that is not visible counts as unchecked, whatever its
    // state.
    r.Passage = Passage_CheckBox->isVisible() && Passage_CheckBox->isChecked();
    r.Deadbolt = cbDeadboltOverride->isChecked();
    r.AutoCommonDoors = DefaultCommondoors_CB->isVisible() && DefaultCommondoors_CB->isChecked();
    r.CommonDoors = m_doors;
    r.Lift = m_lift;
    r.Picture = m_picture;
    return r;
}

void TGuestQuickIn_Form::Confirm_BtClick()
{
    // The button stays disabled while MakeCheckInCard runs, so it cannot be clicked a second time.
    Confirm_Bt->setEnabled(false);
    m_last = MakeCheckInCard(request(), this);
    Confirm_Bt->setEnabled(true);
    // An invalid-input result with the first room empty puts focus back on the first room.
    if (m_last.Status == CheckInStop::InvalidInput && se_Room[0]->value() == 0)
        se_Room[0]->setFocus();
    // On failure the result panel is cleared.
    if (m_last.Status != KW_Done) {
        Panel1->clear();
        return;
    }
    // Setting this makes showMode choose the last staying guest from now on.
    BMakeGuestCard = true;
    QStringList rooms;
    for (int r : m_last.Rooms)
        rooms << QString::number(r);
    // The panel shows the translated event text, then the card number and the rooms joined with
    // commas.
    Panel1->setText(Language().ReadKey(QStringLiteral("MakeCardEvent"), QStringLiteral("1001")) + QStringLiteral("  ") +
                    m_last.Rom + QStringLiteral("  ") + rooms.join(QLatin1Char(',')));
    // The first room now has a stay, so the dialog switches to further-card mode.
    showMode();
}

void TGuestQuickIn_Form::BitBtn1Click()
{
    // The card window may void a card of the first room's stay.
    TCheckCardForm::Execute(this);
    // The mode is recomputed because the card window may have changed the first room's stay.
    showMode();
}

void TGuestQuickIn_Form::RoomList_BtClick()
{
    TRoomList_Form list(this, true);
    if (list.exec() != QDialog::Accepted)
        return;
    // Picked rooms fill from the current slot onward; from slot index 2, three rooms go into slots
    // 2, 3 and 4, and filling stops at CheckInRoomSlots().
    QSpinBox *box = m_currentRoom ? m_currentRoom : se_Room[0];
    int index = 0;
    for (int i = 0; i < 8; ++i)
        if (se_Room[i] == box)
            index = i;
    const QList<int> picked = list.pickedRooms();
    // Checking the box shows the extra slots through its toggled handler.
    if (picked.size() > 1 && !MoreRoom_CB->isChecked())
        MoreRoom_CB->setChecked(true);
    for (int room : picked) {
        if (index >= CheckInRoomSlots())
            break;
        se_Room[index++]->setValue(room);
    }
    showMode();
}

void TGuestQuickIn_Form::Lift_BtClick()
{
    TLift_Form lift(this, m_lift);
    if (lift.exec() == QDialog::Accepted) {
        // An accepted lift dialog replaces m_lift and stops firstRoomChanged from overwriting it.
        m_lift = lift.entries();
        m_liftUsed = true;
    }
}

void TGuestQuickIn_Form::CommonDoor_BtClick()
{
    // An existing guest's doors are only viewed, and the dialog's choice is applied only in choose
    // mode.
    const int mode =
        m_furtherCard && !E_H_GQI->isEditable() ? TCommonDoor_Form::ModeViewOnly : TCommonDoor_Form::ModeChoose;
    TCommonDoor_Form doors(this, mode, m_doors);
    if (doors.exec() == QDialog::Accepted && mode == TCommonDoor_Form::ModeChoose)
        m_doors = doors.DefaultCommonDoors();
}

void TGuestQuickIn_Form::SetCameraRunner(TCameraRunner runner)
{
    // The runner replaces the shared one used by every instance.
    cameraRunner() = std::move(runner);
}

bool TGuestQuickIn_Form::loadPicture(const QString &file)
{
    QImageReader reader(file);
    const QImage img = reader.read();
    // A file that fails to read leaves the previous picture untouched.
    if (img.isNull()) {
        Prompt::instance().warn(Language().GetValue(MsgCaption), reader.errorString());
        return false;
    }
    QBuffer buffer(&m_picture);
    m_picture.clear();
    buffer.open(QIODevice::WriteOnly);
    // The image is stored re-encoded as JPG, whatever its source format.
    img.save(&buffer, "JPG");
    imgPicture->setPixmap(QPixmap::fromImage(img.scaled(imgPicture->size(), Qt::KeepAspectRatio)));
    return true;
}

void TGuestQuickIn_Form::atnAddJpgExecute()
{
    // The picker offers JPG and BMP files; cancelling gives an empty path.
    const QString file =
        Prompt::instance().openFileName(atnAddJpg->text(), QString(), QStringLiteral("*.JPG *.jpg *.BMP *.bmp"));
    if (!file.isEmpty())
        loadPicture(file);
}

void TGuestQuickIn_Form::atnCleanExecute()
{
    m_picture.clear();
    imgPicture->clear();
}

void TGuestQuickIn_Form::atnDiagraphExecute()
{
    // Nothing opens when there is no picture.
    if (m_picture.isEmpty())
        return;
    QImage img;
    img.loadFromData(m_picture);
    QDialog view(this);
    view.setWindowTitle(atnDiagraph->text());
    auto *layout = new QVBoxLayout(&view);
    auto *area = new QScrollArea(&view);
    auto *label = new QLabel(area);
    label->setPixmap(QPixmap::fromImage(img));
    area->setWidget(label);
    layout->addWidget(area);
    // The window is the image plus a 40-pixel margin, capped at 1000 by 800; a 640 by 480 image
    // gives 680 by 520.
    view.resize(qMin(img.width() + 40, 1000), qMin(img.height() + 40, 800));
    view.exec();
}

void TGuestQuickIn_Form::keyPressEvent(QKeyEvent *event)
{
    // F2 opens the room list only while the list button is enabled, which it is not when locked to
    // an existing guest.
    if (event->key() == Qt::Key_F2 && RoomList_Bt->isEnabled()) {
        RoomList_BtClick();
        return;
    }
    // A plain Enter moves focus on instead of reaching the dialog's default handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TGuestQuickIn_Form::eventFilter(QObject *watched, QEvent *event)
{
    // A double click adds a picture only while adding is allowed, and the event is consumed.
    if (watched == imgPicture && event->type() == QEvent::MouseButtonDblClick && atnAddJpg->isEnabled()) {
        atnAddJpgExecute();
        return true;
    }
    // The focused slot becomes current, so the room list fills from it.
    if (event->type() == QEvent::FocusIn)
        for (QSpinBox *s : se_Room)
            if (watched == s)
                m_currentRoom = s;
    // Leaving the first room runs showMode's room lookups once, not on every keystroke's
    // valueChanged.
    if (event->type() == QEvent::FocusOut && watched == se_Room[0])
        showMode();
    return QDialog::eventFilter(watched, event);
}
