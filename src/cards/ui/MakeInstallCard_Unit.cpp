/*
 * Makes installation cards and feeds the programming unit or handset. The room page lists rooms
 * from InstallRoomList, filtered by the status, building, floor and room-type boxes; the door page
 * takes a common-door ID. Holder, validity and loss flag come from fields under the tabs. A card
 * is written for the selected room or the typed door, and the listed rooms or the common doors are
 * sent to the handset or unit. Setting a networked lock's clock runs elsewhere and reports back
 * through ClockSetting window messages, which event() passes to clockProgress(); m_clockRunning
 * keeps the button disabled until that finishes.
 */
#include "cards/ui/MakeInstallCard_Unit.h"

#include "cards/ui/CheckCard_Unit.h"
#include "cards/ui/CommonDoor_Unit.h"

#include "core/Info_Unit.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "handsets/LMA.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

// The registry builds the form with no handset, so Send room number goes to the unit.
LOCKDESK_REGISTER_FORM_WITH(TMakeInstallCard_Form, [] { return new TMakeInstallCard_Form(nullptr, nullptr); })

namespace {

// The status box's entry as a filter. Nothing chosen (index -1, while the
// box is being refilled) or an entry the filter does not know lists every
// room; the index is never cast to the enumeration unchecked.
InstallRoomFilter::Status statusOfIndex(int index)
{
    switch (index) {
    case InstallRoomFilter::Vacant:
        return InstallRoomFilter::Vacant;
    case InstallRoomFilter::Occupied:
        return InstallRoomFilter::Occupied;
    default:
        return InstallRoomFilter::All;
    }
}

// Auto-default is turned off, so Enter in a field does not click one of these buttons.
QPushButton *button(const char *name, int tag, const char *text, QWidget *parent)
{
    auto *b = named(new QPushButton(QString::fromUtf8(text), parent), name, tag);
    b->setAutoDefault(false);
    return b;
}

// Restores the cursor when it leaves scope, including on an early return.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TMakeInstallCard_Form::TMakeInstallCard_Form(TLMA *handset, QWidget *parent)
    : QDialog(parent)
    , m_handset(handset)
{
    setObjectName(QStringLiteral("MakeInstallCard_Form"));
    setWindowTitle(QStringLiteral("制设置卡"));
    resize(760, 560);
    auto *root = new QVBoxLayout(this);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    auto *roomPage = named(new QWidget, "TabSheet1", 1001);
    auto *roomLayout = new QVBoxLayout(roomPage);
    auto *filters = new QHBoxLayout;
    cbStatus = named(new QComboBox(roomPage), "cbStatus", 1002);
    cbStatus->addItems({QStringLiteral("所有空房"), QStringLiteral("所有客房"), QStringLiteral("已入住客房")});
    // The box's indexes match InstallRoomFilter's values, so statusOfIndex can read them back.
    cbStatus->setCurrentIndex(InstallRoomFilter::All);
    cbStatus->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    seBuilding = named(new QComboBox(roomPage), "seBuilding");
    seFloor = named(new QComboBox(roomPage), "seFloor");
    for (QComboBox *cb : {seBuilding, seFloor})
        cb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The boxes are filled before any signal is connected, so nothing loads the room list here.
    // The list stays empty until LoadRooms is called or a filter changes.
    fillBuildings();
    filters->addWidget(cbStatus);
    filters->addWidget(taggedLabel("Label1", 1003, QStringLiteral("楼栋"), roomPage));
    filters->addWidget(seBuilding);
    filters->addWidget(taggedLabel("Label2", 1004, QStringLiteral("楼层"), roomPage));
    filters->addWidget(seFloor);
    cbRoomType = named(new QComboBox(roomPage), "cbRoomType");
    cbRoomType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    {
        QVector<InstallRoomType> types;
        QString error;
        // When the query fails, the error is shown and the box holds only the all-types entry.
        if (!InstallRoomTypes(&types, &error))
            Prompt::instance().error(Language().GetValue(0), error);
        for (const InstallRoomType &t : std::as_const(types))
            cbRoomType->addItem(t.Title.isEmpty() ? QString::number(t.ID) : t.Title, t.ID);
        cbRoomType->addItem(Language().GetValue(75), -1);  // every room type, selected at start
        cbRoomType->setCurrentIndex(cbRoomType->count() - 1);
    }
    filters->addWidget(taggedLabel("Label7", 1016, QStringLiteral("房型"), roomPage));
    filters->addWidget(cbRoomType);
    filters->addStretch();
    roomLayout->addLayout(filters);
    lvRooms = named(new QTreeWidget(roomPage), "lvRooms", 1005);
    lvRooms->setRootIsDecorated(false);
    lvRooms->setUniformRowHeights(true);
    lvRooms->setHeaderLabels({QStringLiteral("房号"), QStringLiteral("房间名称"), QStringLiteral("楼栋"),
                              QStringLiteral("楼层"), QStringLiteral("区域")});
    roomLayout->addWidget(lvRooms, 1);
    PageControl1->addTab(roomPage, QStringLiteral("客房"));

    auto *doorPageWidget = named(new QWidget, "TabSheet2", 1006);
    auto *doorForm = new QFormLayout(doorPageWidget);
    seDoorID = named(new QSpinBox(doorPageWidget), "seDoorID");
    // Door IDs run from 1 to the unit's common-door capacity.
    seDoorID->setRange(1, ProgrammingUnitMemory::CommonDoors);
    // The door is typed in or chosen from the hotel's common doors.
    btnChooseDoor = button("btnChooseDoor", 1019, "CommonDoors...", doorPageWidget);
    auto *doorRow = new QHBoxLayout;
    doorRow->addWidget(seDoorID);
    doorRow->addWidget(btnChooseDoor);
    doorRow->addStretch();
    doorForm->addRow(taggedLabel("Label3", 1007, QStringLiteral("ID:"), doorPageWidget), doorRow);
    connect(btnChooseDoor, &QPushButton::clicked, this, [this] {
        TCommonDoor_Form doors(this, TCommonDoor_Form::ModeView);
        // The typed ID changes only when the door window is accepted with a positive ID.
        if (doors.exec() == QDialog::Accepted && doors.CurrentID() > 0)
            seDoorID->setValue(doors.CurrentID());
    });
    PageControl1->addTab(doorPageWidget, QStringLiteral("公共门"));
    // The common-door page is offered only with the extended card data.
    PageControl1->setTabVisible(1, LockSystemInfo.DataExtension == 1);
    root->addWidget(PageControl1, 1);

    auto *card = new QFormLayout;
    edtHolder = named(new QLineEdit(this), "edtHolder");
    // By default the card is valid from now until the same time tomorrow.
    const QDateTime now = QDateTime::currentDateTime();
    dtpStart = named(new QDateTimeEdit(now, this), "dtpStart");
    dtpEnd = named(new QDateTimeEdit(now.addDays(1), this), "dtpEnd");
    for (QDateTimeEdit *d : {dtpStart, dtpEnd})
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    chkLoss = named(new QCheckBox(QStringLiteral("应用挂失"), this), "chkLoss", 1008);
    card->addRow(taggedLabel("Label4", 1009, QStringLiteral("持卡者"), this), edtHolder);
    auto *validity = new QHBoxLayout;
    validity->addWidget(dtpStart);
    validity->addWidget(taggedLabel("Label5", 1010, QStringLiteral("至"), this));
    validity->addWidget(dtpEnd);
    validity->addWidget(chkLoss);
    validity->addStretch();
    card->addRow(taggedLabel("Label6", 1011, QStringLiteral("有效期"), this), validity);
    root->addLayout(card);

    auto *buttons = new QHBoxLayout;
    btnWrite = button("btnWrite", 1012, "制设置卡(&W)", this);
    btnSendRooms = button("btnSendRooms", 1013, "Send room number", this);
    btnSendTime = button("btnSendTime", 1014, "Send time", this);
    btnVerify = button("btnVerify", 1017, "Verify card(&R)", this);
    btnSetClock = button("btnSetClock", 1018, "校准时间", this);
    // Visible only for networked locks, and disabled until updateClockButton finds a selected room
    // with a lock type.
    btnSetClock->setVisible(LockSystemInfo.NetWorkLock == 1);
    btnSetClock->setEnabled(false);
    // The verify button is shown only when the lock type read is 3.
    btnVerify->setVisible(ReadLockInfo().LockType == 3);
    auto *close = button("btnClose", 1015, "关闭", this);
    buttons->addWidget(btnWrite);
    buttons->addWidget(btnSendRooms);
    buttons->addWidget(btnSendTime);
    buttons->addWidget(btnVerify);
    buttons->addWidget(btnSetClock);
    buttons->addStretch();
    buttons->addWidget(close);
    root->addLayout(buttons);
    StatusBar1 = named(new QLabel(this), "StatusBar1");
    StatusBar1->setFrameShape(QFrame::Panel);
    StatusBar1->setFrameShadow(QFrame::Sunken);
    root->addWidget(StatusBar1);

    connect(cbStatus, &QComboBox::currentIndexChanged, this, &TMakeInstallCard_Form::LoadRooms);
    // Floors are refilled before the reload, so the floor filter matches the new building.
    connect(seBuilding, &QComboBox::currentIndexChanged, this, [this] {
        fillFloors();
        LoadRooms();
    });
    connect(seFloor, &QComboBox::currentIndexChanged, this, &TMakeInstallCard_Form::LoadRooms);
    connect(cbRoomType, &QComboBox::currentIndexChanged, this, &TMakeInstallCard_Form::LoadRooms);
    connect(btnWrite, &QPushButton::clicked, this, &TMakeInstallCard_Form::btnWriteClick);
    connect(btnSendRooms, &QPushButton::clicked, this, &TMakeInstallCard_Form::btnSendRoomsClick);
    connect(btnSendTime, &QPushButton::clicked, this, &TMakeInstallCard_Form::btnSendTimeClick);
    connect(btnVerify, &QPushButton::clicked, this, &TMakeInstallCard_Form::btnVerifyClick);
    connect(btnSetClock, &QPushButton::clicked, this, &TMakeInstallCard_Form::btnSetClockClick);
    // Changing the selection or the tab re-checks whether the clock can be set.
    connect(lvRooms, &QTreeWidget::currentItemChanged, this, &TMakeInstallCard_Form::updateClockButton);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TMakeInstallCard_Form::updateClockButton);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);
}

bool TMakeInstallCard_Form::doorPage() const
{
    return PageControl1->currentIndex() == 1;
}

const InstallRoomRow *TMakeInstallCard_Form::currentRoom() const
{
    // The tree's row number indexes m_rows; this holds because LoadRooms adds one item per row in
    // m_rows order. With no current item indexOfTopLevelItem gives -1, so the result is null.
    const int row = lvRooms->indexOfTopLevelItem(lvRooms->currentItem());
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

void TMakeInstallCard_Form::updateClockButton()
{
    const InstallRoomRow *row = currentRoom();
    // Enabled only when no clock command is running, locks are networked, the room page is showing
    // and the selected room has a non-zero lock type.
    btnSetClock->setEnabled(!m_clockRunning && LockSystemInfo.NetWorkLock == 1 && !doorPage() && row &&
                            row->LockType != 0);
}

void TMakeInstallCard_Form::fillBuildings()
{
    QVector<InstallFilterChoice> choices;
    QString error;
    if (!InstallBuildingChoices(&choices, &error))
        DebugLog().SaveError(QStringLiteral("Installation card buildings: ") + error);
    // Signals are blocked while the box is cleared and refilled, so this causes no reloads.
    // fillFloors() runs inside the block and blocks seFloor itself, so the whole refill is quiet.
    const QSignalBlocker quiet(seBuilding);
    seBuilding->clear();
    // Index 0 is the all-buildings entry; the filter code treats index 0 as -1 and never reads its
    // data.
    seBuilding->addItem(Language().GetValue(76), -1);  // every one
    for (const InstallFilterChoice &c : choices)
        seBuilding->addItem(c.Text, c.Value);
    fillFloors();
}

void TMakeInstallCard_Form::fillFloors()
{
    const int building = seBuilding->currentIndex() > 0 ? seBuilding->currentData().toInt() : -1;
    QVector<InstallFilterChoice> choices;
    QString error;
    if (!InstallFloorChoices(building, &choices, &error))
        DebugLog().SaveError(QStringLiteral("Installation card floors: ") + error);
    // The floor chosen before the refill is remembered and picked again if the new list still has
    // it. Otherwise findData gives -1 and qMax moves the box to 0, all floors. Example: floor 5
    // chosen and the new building has floors 1 to 3 gives all floors.
    const int was = seFloor->currentIndex() > 0 ? seFloor->currentData().toInt() : -1;
    const QSignalBlocker quiet(seFloor);
    seFloor->clear();
    seFloor->addItem(Language().GetValue(76), -1);
    for (const InstallFilterChoice &c : choices)
        seFloor->addItem(c.Text, c.Value);
    // seFloor's signals are blocked here, so the caller must reload; the building handler calls
    // LoadRooms next.
    seFloor->setCurrentIndex(qMax(0, seFloor->findData(was)));
}

void TMakeInstallCard_Form::LoadRooms()
{
    InstallRoomFilter f;
    f.RoomStatus = statusOfIndex(cbStatus->currentIndex());
    f.Building = seBuilding->currentIndex() > 0 ? seBuilding->currentData().toInt() : -1;
    f.Floor = seFloor->currentIndex() > 0 ? seFloor->currentData().toInt() : -1;
    // Unlike the other boxes, index 0 is a real room type here. All types is the last item and
    // carries -1 as data itself.
    f.RoomType = cbRoomType->currentIndex() >= 0 ? cbRoomType->currentData().toInt() : -1;
    m_rows.clear();
    QString error;
    // When the query fails the error is shown and the tree is not rebuilt.
    if (!InstallRoomList(f, &m_rows, &error)) {
        Prompt::instance().error(Language().GetValue(0), error);
        return;
    }
    lvRooms->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(m_rows.size());
    for (const InstallRoomRow &r : std::as_const(m_rows)) {
        auto *i = new QTreeWidgetItem({QString::number(r.Room.Room), r.RoomName, QString::number(r.Room.Building),
                                       QString::number(r.Room.Floor), QString::number(r.Room.District)});
        // Occupied rooms are painted red in all five columns.
        if (r.Occupied)
            for (int c = 0; c < 5; ++c)
                i->setBackground(c, QColor(Qt::red));
        items << i;
    }
    lvRooms->addTopLevelItems(items);
    // The status bar shows how many rooms are listed.
    StatusBar1->setText(QString::number(m_rows.size()));
    // Clearing the tree drops the current item, so the clock button is re-checked.
    updateClockButton();
}

// Returns 0, without any message, on the room page with no room selected. Otherwise it returns the
// status from WriteInstallCard. The door page fills only DoorID and the room page only Room.
int TMakeInstallCard_Form::btnWriteClick()
{
    InstallCardRequest r;
    if (doorPage()) {
        r.DoorID = seDoorID->value();
    } else {
        const InstallRoomRow *row = currentRoom();
        if (!row)
            return 0;
        r.Room = row->Room.Room;
    }
    r.Holder = edtHolder->text().trimmed();
    r.Start = dtpStart->dateTime();
    r.End = dtpEnd->dateTime();
    r.LossApplied = chkLoss->isChecked();
    WaitCursor wait;
    // The wait cursor lasts until the write returns.
    return WriteInstallCard(r, ReadLockParameterSettings(), Prompt::instance()).Status;
}

void TMakeInstallCard_Form::btnSendRoomsClick()
{
    WaitCursor wait;
    const LockParameterSettings settings = ReadLockParameterSettings();
    QVector<UnitRoom> rooms;
    // Every listed room is sent, not only the selected one, so the filters decide what goes out.
    for (const InstallRoomRow &r : std::as_const(m_rows))
        rooms << r.Room;
    // A connected handset takes priority on either page and gets the rooms plus whether the door
    // tab is offered. Without one, the door page sends the common doors and the room page sends
    // rooms to the unit. m_handset is a QPointer, so it reads null once the handset object is
    // deleted.
    if (m_handset && m_handset->HasHandset()) {
        SendRoomsToHandset(*m_handset, rooms, settings, PageControl1->isTabVisible(1), Prompt::instance());
    } else if (doorPage()) {
        SendCommonDoorsToUnit(settings, Prompt::instance());
    } else {
        SendRoomsToUnit(rooms, settings, Prompt::instance(), [this](const QString &text) {
            // Each progress text is shown, and pending events other than user input are processed
            // so the label repaints during the send without letting clicks through.
            StatusBar1->setText(text);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    }
}

void TMakeInstallCard_Form::btnSendTimeClick()
{
    SendTimeToUnit(QDateTime::currentDateTime(), Prompt::instance());
}

void TMakeInstallCard_Form::btnVerifyClick()
{
    auto *form = new TCheckCardForm(this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->open();  // reads the card once shown
}

void TMakeInstallCard_Form::btnSetClockClick()
{
    const InstallRoomRow *row = currentRoom();
    // Repeats the button's enabling rules, so a direct call cannot start a second command.
    if (!row || row->LockType == 0 || m_clockRunning)
        return;
    SetNetworkLockClock(row->Room.Room, this, Prompt::instance());
}

// step 0 means started, 1 succeeded and 2 failed; other steps are ignored. At start a zero code
// shows the room number with the sending text, and any other code shows the clock-setting text. On
// failure the control message for the code is shown. Only these messages set and clear
// m_clockRunning.
void TMakeInstallCard_Form::clockProgress(int room, int step, int code)
{
    constexpr int Started = 0, Succeeded = 1, Failed = 2;
    constexpr int MsgSending = 20, MsgSettingClock = 100, MsgSucceeded = 72;
    switch (step) {
    case Started:
        m_clockRunning = true;
        btnSetClock->setEnabled(false);
        StatusBar1->setText(code == 0 ? QString::number(room) + QLatin1Char(' ') + Language().GetValue(MsgSending)
                                      : Language().GetValue(MsgSettingClock));
        break;
    case Succeeded:
    case Failed:
        m_clockRunning = false;
        StatusBar1->setText(step == Succeeded ? Language().GetValue(MsgSucceeded)
                                              : Language().ControlMsg(int16_t(code)));
        updateClockButton();
        break;
    default:
        break;
    }
}

bool TMakeInstallCard_Form::event(QEvent *event)
{
    // For ClockSetting messages, wParam carries the step and lParam the code. The room reported is
    // the one selected when the message arrives, or 0 with none. Every other event goes to
    // QDialog.
    if (event->type() == TWindowMessageEvent::eventType()) {
        const auto *m = static_cast<TWindowMessageEvent *>(event);
        if (m->number() == WindowMessage::ClockSetting) {
            const int room = currentRoom() ? currentRoom()->Room.Room : 0;
            clockProgress(room, m->wParam().toInt(), m->lParam().toInt());
            return true;
        }
    }
    return QDialog::event(event);
}
