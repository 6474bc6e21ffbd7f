/*
 * Runs the room board panel that sits in the main window: it builds the room tree, turns the
 * tree's check marks into a room query, fills the grid and the state legend, and drives the power
 * switch buttons and popup menu for the selected rooms. Each reload goes through ApplyTreeFilter,
 * then ExecSearchRoom, then FillBoard, then fillLegend, then RestartPoller, so the online poller
 * always probes the rooms currently on the board. The status handler forwards listener records as
 * signals. Timer1 starts only when the window is shown, and on each tick it reloads the board if
 * another part has set BoardRefreshPending. The check-in runners and listener port are
 * process-wide statics shared by every panel.
 */
#include "roomboard/ui/RoomBoard.h"

#include "cards/CardRecords.h"
#include "core/Info_Unit.h"
#include "core/IniFile.h"
#include "core/MessagePositions.h"
#include "core/Permissions.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormLanguage.h"
#include "network/LockLists.h"
#include "network/dm_rmt.h"
#include "network/unt_checkcontrolonline.h"
#include "network/unt_controls.h"
#include "roomboard/ui/EdtRoomState.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// Language messages of the board.
const QString TreeLoadFailed = QStringLiteral("加载树目录失败,重新打开系统,有问题联系软件供应商");
// Returned by LayoutWriteFailedText so other code can show the same message when writing the
// layout file fails.
const QString LayoutWriteFailed = QStringLiteral("写入Tamberlyn.ini文件出错");
const QString LowMemoryLog = QStringLiteral("当前系统可用物理内存小于10M 时,强制最小化,再还原 Memory=");

// Timer1 period: every 3 s it checks for a pending reload and logs free memory.
constexpr int RefreshIntervalMs = 3000;
// Free-memory threshold in bytes (10 × 1024 × 1024); below it Timer1Timer minimizes and then
// restores the window.
constexpr qint64 LowMemoryBytes = 10485760;
// Blocking pause between minimizing and maximizing the window; the GUI thread sleeps for this
// long.
constexpr int LowMemoryPauseMs = 1000;

// Tree item data roles.
constexpr int RoleType = Qt::UserRole;
// Building, room type, state or floor id, depending on RoleType; the three roots carry 0, 1 and 2.
constexpr int RoleId = Qt::UserRole + 1;
// Check value kept next to the visible check state and passed to ApplyTreeChecks as bChecked,
// which can rewrite it.
constexpr int RoleChecked = Qt::UserRole + 2;

// Tree images, in the main window's image-list order.
constexpr int ImgNode = 0, ImgAllStates = 1, ImgBuilding = 2, ImgFloor = 3, ImgFirstState = 4;

// Legend panels by state code.
const char *const LegendPanels[RoomStateCount] = {"pnlBackColor",     "pnlServiceColor", "pnlBookedColor",
                                                  "pnlReservedColor", "pnlDirtyColor",   "pnlEgtColor"};

// The board sits inside the main window, whose translation would blank
// tagged widgets it has no keys for: the board reads its own section.
const QString BoardSection = QStringLiteral("RoomBoard");
// Looks up the key made of the tag plus 'C' (tag 1002 gives "1002C") in the board's own section;
// with no language file, or an empty value, the built-in text is used.
QString boardText(int tag, const QString &fallback)
{
    const QString file = Language().LanguageFileName();
    if (file.isEmpty())
        return fallback;
    const QString text = IniFile(file).readString(BoardSection, QString::number(tag) + QLatin1Char('C'));
    return text.isEmpty() ? fallback : text;
}
// Tags run 1001 to 1006 in order; they form the keys boardText reads.
enum BoardTag { TagAllStates = 1001, TagAutoControl, TagEditState, TagRefresh, TagSortByRoom, TagSortByState };

// The board knows no check-in window of its own: the main window hands it
// the quick check-in (default), tests their own runner.
TRoomBoardPanel::TCheckInRunner &defaultCheckIn()
{
    // Function-local static, so a runner installed by the main window stays in force for every
    // panel and for the whole process.
    static TRoomBoardPanel::TCheckInRunner runner;
    return runner;
}

TRoomBoardPanel::TCheckInRunner &checkInRunner()
{
    // Takes priority over the default while it is non-empty; assigning an empty function makes
    // double-click fall back to defaultCheckIn.
    static TRoomBoardPanel::TCheckInRunner runner;
    return runner;
}

quint16 &listenerPort()
{
    // Starts at StatusListenerPort; SetListenerPort can change it, and tests set 0.
    static quint16 port = StatusListenerPort;
    return port;
}

// Returns bytes available, or -1 when /proc/meminfo cannot be opened or has no MemAvailable line;
// a caller treats -1 as unknown and skips the low-memory step.
qint64 freePhysicalMemory()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Every tree node starts checked and user-checkable, with its type and id stored in data roles so
// ApplyTreeFilter can rebuild the filter from the items alone.
QTreeWidgetItem *treeItem(QTreeWidgetItem *parent, const QString &caption, TTreetype type, int id, const QIcon &icon)
{
    auto *item = new QTreeWidgetItem(parent, {caption});
    item->setData(0, RoleType, int(type));
    item->setData(0, RoleId, id);
    item->setData(0, RoleChecked, true);
    item->setIcon(0, icon);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
    return item;
}

}  // namespace

TRoomBoardPanel::TRoomBoardPanel(QTreeWidget *tree, QWidget *legendParent, QMenu *popup, QWidget *parent)
    : QWidget(parent)
    , m_tree(tree)
    , m_legendParent(legendParent)
    , m_popup(popup)
{
    setObjectName(QStringLiteral("RoomBoard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The grid owns the board model that the status handler, the poller and every reload work on.
    m_grid = new TxdRoomGrid(this);
    m_grid->SetIcons(TRoomIcons::fromProgramFolder());
    layout->addWidget(m_grid, 1);

    auto *bottom = new QHBoxLayout;
    m_roomCount = new QLabel(this);
    m_roomCount->setObjectName(QStringLiteral("pnlRoomCount"));
    bottom->addWidget(m_roomCount);
    m_panel8 = new QLabel(this);
    m_panel8->setObjectName(QStringLiteral("Panel8"));
    bottom->addWidget(m_panel8, 1);
    m_autoControl = new QCheckBox(QStringLiteral("自动控制"), this);
    m_autoControl->setObjectName(QStringLiteral("chk_autocontrol"));
    m_autoControl->setEnabled(false);
    // The auto-control box and both power buttons are shown only in network switch mode. They
    // start disabled until RefreshSwitchPanel finds a usable switch.
    m_autoControl->setVisible(LockSystemInfo.NetWorkSwitch == 1);
    bottom->addWidget(m_autoControl);
    m_spdOn = new QPushButton(this);
    m_spdOn->setObjectName(QStringLiteral("spdOn"));
    m_spdOff = new QPushButton(this);
    m_spdOff->setObjectName(QStringLiteral("spdOff"));
    for (QPushButton *b : {m_spdOn, m_spdOff}) {
        b->setEnabled(false);
        b->setVisible(LockSystemInfo.NetWorkSwitch == 1);
        bottom->addWidget(b);
    }
    TranslatePowerButtons();
    connect(m_spdOn, &QPushButton::clicked, this, &TRoomBoardPanel::spdOnClick);
    connect(m_spdOff, &QPushButton::clicked, this, &TRoomBoardPanel::spdOffClick);
    layout->addLayout(bottom);

    // The handler writes listener updates straight into the grid's board and asks for a full
    // viewport repaint.
    m_handler = new TStatusHandler(&m_grid->board(), this);
    connect(m_handler, &TStatusHandler::switchCommand, this, &TRoomBoardPanel::switchCommand);
    connect(m_handler, &TStatusHandler::lockEvent, this, &TRoomBoardPanel::lockEvent);
    connect(m_handler, &TStatusHandler::repaintAll, m_grid->viewport(), qOverload<>(&QWidget::update));

    // Laying the rooms out again follows the window's width once resizing settles.
    m_relayout.setSingleShot(true);
    // Each columnsChanged restarts the single-shot timer, so a burst of resizes causes one reload
    // 150 ms after the last one.
    m_relayout.setInterval(150);
    connect(&m_relayout, &QTimer::timeout, this, &TRoomBoardPanel::ApplyTreeFilter);
    connect(m_grid, &TxdRoomGrid::columnsChanged, &m_relayout, qOverload<>(&QTimer::start));
    connect(m_grid, &TxdRoomGrid::roomClicked, this, &TRoomBoardPanel::OnRoomGridClient);
    connect(m_grid, &TxdRoomGrid::roomDoubleClicked, this, &TRoomBoardPanel::OnRoomGridDblClient);
    connect(m_grid, &TxdRoomGrid::enterPressed, this, &TRoomBoardPanel::OnRoomGridDblClient);
    connect(m_autoControl, &QCheckBox::clicked, this, &TRoomBoardPanel::chk_autocontrolClick);

    if (m_tree)
        connect(m_tree, &QTreeWidget::itemChanged, this, [this] {
            // m_building is set while the panel itself changes check states, so its own edits do
            // not start a nested reload.
            if (!m_building)
                ApplyTreeFilter();
        });
    if (m_popup) {
        addPopupActions();
        m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_grid, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &pos) { m_popup->popup(m_grid->mapToGlobal(pos)); });
        connect(m_popup, &QMenu::aboutToShow, this, &TRoomBoardPanel::PopupMenu1Popup);
    }

    // Timer1 is only configured here; eventFilter starts it when the main window is shown.
    Timer1.setInterval(RefreshIntervalMs);
    connect(&Timer1, &QTimer::timeout, this, &TRoomBoardPanel::Timer1Timer);
    translate();
}

void TRoomBoardPanel::translate()
{
    m_autoControl->setText(boardText(TagAutoControl, QStringLiteral("自动控制")));
    if (!m_popup)
        return;
    // Each entry pairs an action's object name with its language tag and the text used when the
    // language file has none.
    const std::pair<const char *, std::pair<int, const char *>> items[] = {
        {"mi_EdtRoomState", {TagEditState, "更改房态"}},
        {"mi_Refresh", {TagRefresh, "刷新"}},
        {"act1", {TagSortByRoom, "按房号排序"}},
        {"act2", {TagSortByState, "按房态排序"}}};
    for (const auto &[name, text] : items)
        if (auto *a = m_popup->findChild<QAction *>(QLatin1String(name)))
            a->setText(boardText(text.first, QString::fromUtf8(text.second)));
}

TRoomBoardPanel::~TRoomBoardPanel()
{
    // Poller first, then listener, both while m_handler (a child QObject that the QWidget base
    // deletes later) still exists.
    m_poller.reset();
    m_listener.reset();
}

// Any running poller is dropped first, so on every early return below no poller runs at all.
void TRoomBoardPanel::RestartPoller()
{
    m_poller.reset();
    // Only a program that found its device server at start watches the locks.
    if (LockSystemInfo.NetWorkLock != 1 || !dmrmt().Reached())
        return;
    QList<int> rooms;
    for (const auto &room : m_grid->board().Rooms())
        if (room->Lock() && room->Lock()->LockType() == lkTCPNetworkLock)
            rooms << room->RoomNo();
    QString error;
    // Lock records are fetched for the chosen rooms, and the device type is checked again on each
    // record before it becomes a probe target.
    const TTCPIPLockInfos locks = LocksOfRooms(rooms, QString(), &error);
    QVector<TProbeTarget> targets;
    for (const TNetworkLockInfo &l : locks)
        if (l.DeviceType == lkTCPNetworkLock)
            targets.append({l.Room, l.IpAdder, l.Mac, l.DeviceType});
    if (targets.isEmpty())
        return;
    TCheckControlOnLine::TSettings settings;
    settings.Probe = ReadLockProbe();
    settings.Server = TOperateSettings::fromStation();
    m_poller = std::make_unique<TCheckControlOnLine>(targets, settings);
    // Results come by room number: a room the board no longer shows is skipped.
    connect(m_poller.get(), &TCheckControlOnLine::probed, this, [this](int roomNo, bool online) {
        if (TRoom *room = m_grid->board().FindRoom(roomNo))
            if (TNetworkLock *lock = room->NetworkLock())
                lock->SetNLockConnect(online ? on : OFF);
    });
    m_poller->start();
}

QSet<int> TRoomBoardPanel::OnlineRooms() const
{
    QSet<int> out;
    for (const auto &room : m_grid->board().Rooms())
        if (TNetworkLock *lock = room->NetworkLock())
            if (lock->NLockConnect() == on)
                out.insert(room->RoomNo());
    return out;
}

void TRoomBoardPanel::SetCheckInRunner(TCheckInRunner runner)
{
    checkInRunner() = std::move(runner);
}

void TRoomBoardPanel::SetDefaultCheckInRunner(TCheckInRunner runner)
{
    defaultCheckIn() = std::move(runner);
}

quint16 TRoomBoardPanel::ListenerPort()
{
    return listenerPort();
}

QString TRoomBoardPanel::LayoutWriteFailedText()
{
    return LayoutWriteFailed;
}

void TRoomBoardPanel::SetListenerPort(quint16 port)
{
    listenerPort() = port;
}

bool TRoomBoardPanel::StartListener(quint16 port, QString *error)
{
    // Replaces any earlier listener, which is destroyed by the assignment. The address comes from
    // the server settings in LockSystemInfo.
    m_listener = std::make_unique<TStatusListener>(
        m_handler, DeviceServerAddress(LockSystemInfo.ServerIp, LockSystemInfo.LocalServer), port);
    return m_listener->start(error);
}

void TRoomBoardPanel::addPopupActions()
{
    m_popup->addSeparator();
    auto add = [this](const char *name, const QString &caption) {
        auto *a = new QAction(caption, m_popup);
        a->setObjectName(QLatin1String(name));
        m_popup->addAction(a);
        return a;
    };
    QAction *edit = add("mi_EdtRoomState", QStringLiteral("更改房态"));
    connect(edit, &QAction::triggered, this, &TRoomBoardPanel::mi_EdtRoomStateClick);
    QAction *refresh = add("mi_Refresh", QStringLiteral("刷新"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WindowShortcut);
    // Also added to the panel itself, so F5 works anywhere in the window even while the popup menu
    // is closed.
    addAction(refresh);
    connect(refresh, &QAction::triggered, this, &TRoomBoardPanel::ApplyTreeFilter);
    QAction *a1 = add("act1", QStringLiteral("按房号排序"));
    QAction *a2 = add("act2", QStringLiteral("按房态排序"));
    a1->setCheckable(true);
    a2->setCheckable(true);
    // The two sort actions act as a pair, and their check marks follow iRoomCompositor both here
    // and in setCompositor.
    a1->setChecked(iRoomCompositor == SortByRoom);
    a2->setChecked(iRoomCompositor == SortByState);
    connect(a1, &QAction::triggered, this, &TRoomBoardPanel::act1Execute);
    connect(a2, &QAction::triggered, this, &TRoomBoardPanel::act2Execute);
}

// Stores the order, tells listeners, syncs the check marks and reloads the board so the new order
// shows at once.
void TRoomBoardPanel::setCompositor(int c)
{
    iRoomCompositor = c;
    emit compositorChanged(c);
    if (m_popup) {
        if (auto *a = m_popup->findChild<QAction *>(QStringLiteral("act1")))
            a->setChecked(c == SortByRoom);
        if (auto *a = m_popup->findChild<QAction *>(QStringLiteral("act2")))
            a->setChecked(c == SortByState);
    }
    ApplyTreeFilter();
}

void TRoomBoardPanel::BuildRoomTree()
{
    if (!m_tree)
        return;
    // Clearing and adding items fires itemChanged; m_building keeps those events from starting
    // reloads while the tree is half built.
    m_building = true;
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    const QVector<QIcon> images = m_tree->property("images").value<QVector<QIcon>>();
    // The window supplies icons through the "images" property; an index past the list gives an
    // empty icon.
    auto image = [&images](int i) { return i >= 0 && i < images.size() ? images.at(i) : QIcon(); };

    auto *root = m_tree->invisibleRootItem();
    // The three roots get ids 0, 1 and 2, and their children hold the real building, type, state
    // or floor ids.
    QTreeWidgetItem *trnRoom = treeItem(root, Language().Msg(MsgAllBuildings), TtRoom, 0, image(ImgBuilding));
    QTreeWidgetItem *trnRoomType = treeItem(root, Language().Msg(MsgAllRoomTypes), TtRoomType, 1, image(ImgNode));
    QTreeWidgetItem *trnRoomState =
        treeItem(root, boardText(TagAllStates, QStringLiteral("所有房态")), TtRoomState, 2, image(ImgAllStates));

    TRoomTreeData data;
    QString error;
    const bool ok = ReadRoomTree(&data, &error);
    for (const auto &s : std::as_const(data.states))
        treeItem(trnRoomState, s.title, TtChildState, s.id,
                 s.id >= 0 && s.id < RoomStateCount ? image(ImgFirstState + s.id) : QIcon());
    trnRoomState->setExpanded(true);
    for (const auto &t : std::as_const(data.types))
        treeItem(trnRoomType, t.title, TtChildType, t.id, QIcon());
    trnRoomType->setExpanded(true);
    for (const auto &b : std::as_const(data.buildings)) {
        QTreeWidgetItem *building = treeItem(trnRoom, b.name, TtBuilding, b.id, image(ImgFloor));
        for (int floor : FloorsInTreeOrder(b.floors))
            treeItem(building, FloorCaption(floor), TtFloor, floor, image(ImgNode));
    }
    trnRoom->setExpanded(true);
    // No sorting by caption: the order is the queries' (buildings by number,
    // room types by title, states by code, floors by number), and it stays
    // the same whatever language the captions are in.
    m_tree->setCurrentItem(trnRoom);
    m_tree->setUpdatesEnabled(true);
    m_building = false;
    // The error is reported only after the tree is rebuilt, so the roots and whatever data was
    // read stay usable.
    if (!ok) {
        DebugLog().SaveError(error);
        Prompt::instance().error(Language().Msg(MsgCaption), TreeLoadFailed);
    }
}

void TRoomBoardPanel::ApplyTreeFilter()
{
    if (!m_tree) {
        // With no tree, the filter from the last tree pass (or the default) is used again.
        ExecSearchRoom(m_filter.all());
        return;
    }
    QList<TTreeNodeState> nodes;
    QList<QTreeWidgetItem *> items;
    QHash<QTreeWidgetItem *, int> index;
    // The iterator walks the tree in pre-order, so a parent is always indexed before its children;
    // top-level items have no parent in the index and get -1.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        TTreeNodeState n;
        n.room.Treetype = TTreetype(item->data(0, RoleType).toInt());
        n.room.id = item->data(0, RoleId).toInt();
        n.room.name = item->text(0);
        n.room.bChecked = item->data(0, RoleChecked).toBool();
        n.checked = item->checkState(0) == Qt::Checked;
        n.parent = index.value(item->parent(), -1);
        index.insert(item, int(nodes.size()));
        nodes.append(n);
        items.append(item);
    }
    // ApplyTreeChecks can change the nodes' check states, for example to make parents and children
    // agree, and it returns the new filter.
    m_filter = ApplyTreeChecks(nodes);
    m_building = true;
    // The adjusted checks are written back under m_building, since each setCheckState would
    // otherwise fire itemChanged and cause another reload.
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        items[i]->setCheckState(0, nodes[i].checked ? Qt::Checked : Qt::Unchecked);
        items[i]->setData(0, RoleChecked, nodes[i].room.bChecked);
    }
    m_building = false;
    ExecSearchRoom(m_filter.all());
}

void TRoomBoardPanel::ExecSearchRoom(const TSqlFilter &filter)
{
    // The poller works on the rooms of the board being replaced.
    m_poller.reset();
    QList<TBoardRow> rows;
    QString error;
    if (!::ExecSearchRoom(filter, iRoomCompositor, &rows, &error)) {
        DebugLog().SaveError(error);
        Prompt::instance().error(Language().Msg(MsgCaption), error);
        return;
    }
    // The current cell is remembered by grid position, because FillBoard replaces every room
    // object.
    const QPoint current = m_grid->currentCell();
    // The rooms are laid out for the viewport's current width, which is why column changes
    // schedule another ApplyTreeFilter.
    FillBoard(m_grid->board(), rows, m_grid->viewport()->width(), CurrentBoardSettings());
    for (const auto &room : m_grid->board().Rooms())
        if (TRoomSwitch *sw = room->RoomSwitch())
            connect(sw, &TRoomSwitch::powerOffRequested, this, [this](int roomNo, const QString &mac) {
                // A power-off request from a room's switch reaches the main window as a switch
                // record with the room number as text and both numeric fields set to zero.
                emit switchCommand(TWMSwitch{QString::number(roomNo), mac, 0, 0});
            });
    m_grid->show();
    // The old cell is restored only if the grid had one and a room still sits at that position
    // after the refill.
    if (m_grid->hasCurrentCell() && m_grid->board().RoomAt(current.x(), current.y()))
        m_grid->setCurrentCell(current.x(), current.y());
    fillLegend();
    RestartPoller();
}

void TRoomBoardPanel::fillLegend()
{
    // Counts and captions are indexed by state code, in the same order as LegendPanels.
    const std::array<int, RoomStateCount> counts = LegendCounts();
    const TRoomStateNames names = ReadRoomStateNames();
    const QString captions[RoomStateCount] = {names.strNormalName,   names.strBadName,   names.strBookedName,
                                              names.strReservedName, names.strDirtyName, names.strOccupiedName};
    if (m_legendParent)
        for (int s = 0; s < RoomStateCount; ++s)
            if (auto *label = m_legendParent->findChild<QLabel *>(QLatin1String(LegendPanels[s])))
                label->setText(QStringLiteral("%1 %2").arg(captions[s]).arg(counts[size_t(s)]));
    // Shows the total room count next to the count of rooms on the board now, for example all 120
    // and shown 40 after filtering.
    m_roomCount->setText(QStringLiteral("%1%2    %3%4")
                             .arg(Language().Msg(MsgAllRooms))
                             .arg(CountAllRooms())
                             .arg(Language().Msg(MsgRoomsShown))
                             .arg(m_grid->board().RoomCount()));
}

void TRoomBoardPanel::OnRoomGridClient()
{
    TRoom *room = m_grid->CurrentRoom();
    // The check box and Panel8 change only for a selected room that has a switch; otherwise they
    // keep their last values until RefreshSwitchPanel below.
    if (m_grid->board().RoomCount() > 0 && room && room->Selected() && room->RoomSwitch()) {
        TRoomSwitch *sw = room->RoomSwitch();
        m_autoControl->setChecked(sw->CommandState() == csAutoOperator);
        QString text;
        // Holder and card type are shown only when the switch is on under automatic control with a
        // card number; card type 0 leaves the text empty.
        if (sw->SwitchState() == ssON && sw->CommandState() == csAutoOperator &&
            !sw->CardNumber().trimmed().isEmpty()) {
            const QString rom = RomOfCardNumber(sw->CardNumber());
            const int type = GetCardTypeOfCard(rom);
            if (type != 0)
                text = QStringLiteral("%1%2    %3%4")
                           .arg(Language().Msg(MsgHolder), GetCardHolder(rom), Language().Msg(MsgCardType),
                                dm().GetCardTypeTitle(type));
        }
        m_panel8->setText(text);
    }
    m_autoControl->setEnabled(room != nullptr);
    RefreshSwitchPanel();
}

// Rules: no switch, or a disconnected one, disables everything. Power-on needs hand mode with the
// power off, and power-off needs hand mode with the power on.
void TRoomBoardPanel::RefreshSwitchPanel()
{
    TRoom *room = m_grid->CurrentRoom();
    TRoomSwitch *sw = room && room->Selected() ? room->RoomSwitch() : nullptr;
    const bool hand = sw && sw->CommandState() == csHandOperator;
    if (!sw || sw->SwitchState() == ssDisconnect) {
        m_panel8->clear();
        m_autoControl->setEnabled(false);
        m_spdOn->setEnabled(false);
        m_spdOff->setEnabled(false);
        return;
    }
    if (sw->SwitchState() == ssOFF)
        m_panel8->clear();
    m_autoControl->setEnabled(true);
    m_spdOn->setEnabled(hand && sw->SwitchState() == ssOFF);
    m_spdOff->setEnabled(hand && sw->SwitchState() == ssON);
}

bool TRoomBoardPanel::SendSwitchCommand(int mode, int minutes)
{
    // Mode values: 0 powers off, 1 powers on, 2 gives the switch back to automatic control.
    enum { PowerOff = 0, PowerOn = 1, Automatic = 2 };
    // By room number: the board may be read again while the command runs.
    struct TBefore
    {
        int room;
        TSW_TimeInfo info;
    };
    QVector<TBefore> before;
    TTCPIPLockInfos entries;
    auto store = [](TRoomSwitch *sw) {
        TSW_TimeInfo info;
        info.SwitchState = sw->SwitchState();
        info.OperatorTime = sw->OperatorTime();
        info.BegTime = sw->BegTime();
        info.Enabled = sw->Enabled();
        info.CommandState = sw->CommandState();
        info.Mac = sw->Mac();
        return info;
    };
    auto restore = [](TRoomSwitch *sw, const TSW_TimeInfo &info) {
        sw->SetSwitchState(info.SwitchState);
        sw->SetOperatorTime(info.OperatorTime);
        sw->SetBegTime(info.BegTime);
        sw->SetEnabled(info.Enabled);
        sw->SetCommandState(info.CommandState);
        SwitchStateItems().UpdataOperatorMode(info);
    };
    // Applies to every selected room with a switch, not only the current one. Each switch is
    // updated on the board and in SwitchStateItems right away, and its old state is saved for a
    // rollback.
    for (const auto &room : m_grid->board().Rooms()) {
        TRoomSwitch *sw = room->Selected() ? room->RoomSwitch() : nullptr;
        if (!sw)
            continue;
        before.append({room->RoomNo(), store(sw)});
        if (mode == Automatic) {
            sw->SetCommandState(csAutoOperator);
        } else {
            sw->SetSwitchState(mode == PowerOn ? ssON : ssOFF);
            sw->SetOperatorTime(minutes);
            sw->SetBegTime(QDateTime::currentDateTime());
            sw->SetEnabled(mode == PowerOn);
            sw->SetCommandState(csHandOperator);
            TNetworkLockInfo e;
            e.DeviceType = NetworkSwitchDeviceType;
            e.Room = room->RoomNo();
            e.Mac = sw->Mac();
            e.Circuitry1 = mode == PowerOn ? 1 : 0;
            entries.append(e);
        }
        SwitchStateItems().UpdataOperatorMode(store(sw));
    }
    // Switching to automatic control sends no device command: it succeeds if at least one switch
    // was changed.
    if (entries.isEmpty())
        return !before.isEmpty();
    TOperateControl *control = TOperateControl::instance();
    // With no operate-control instance the result is 0 and is treated as a failure, so the board
    // is rolled back.
    const int r = control ? control->doIt(LockControlMessage::SwitchOperator, entries, TOperateControl::DoItTimeoutMs,
                                          true, {window()})
                          : 0;
    if (r == 1)
        return true;
    // The switch did not take it: the board shows what the switch still does.
    for (const TBefore &b : std::as_const(before)) {
        TRoom *room = m_grid->board().FindRoom(b.room);
        if (room && room->RoomSwitch())
            restore(room->RoomSwitch(), b.info);
        else
            SwitchStateItems().UpdataOperatorMode(b.info);
    }
    Prompt::instance().warn(
        Language().Msg(MsgCaption),
        TxLanguage::FormatMessage(Language().Msg(MsgPowerCommandFailed), QString::number(entries.first().Room)));
    RefreshSwitchPanel();
    return false;
}

void TRoomBoardPanel::spdOnClick()
{
    const auto *minutes = window()->findChild<QComboBox *>(QStringLiteral("cbx_switchtime"));
    // A missing combo box or no selection counts as index 0. Minutes are 10 × index + 10, so index
    // 2 gives 30 minutes and no choice gives 10.
    const int index = minutes && minutes->currentIndex() >= 0 ? minutes->currentIndex() : 0;
    TRoom *room = m_grid->CurrentRoom();
    if (SendSwitchCommand(1, 10 * index + 10) && room)
        WriteSwitchLog(HandPowerOnMode, room->RoomNo(), LockSystemInfo.MakeUser, QString());
    RefreshSwitchPanel();
}

void TRoomBoardPanel::spdOffClick()
{
    TRoom *room = m_grid->CurrentRoom();
    if (SendSwitchCommand(0, 0) && room)
        WriteSwitchLog(HandPowerOffMode, room->RoomNo(), LockSystemInfo.MakeUser, QString());
    RefreshSwitchPanel();
}

void TRoomBoardPanel::chk_autocontrolClick(bool checked)
{
    TRoom *room = m_grid->CurrentRoom();
    // Uses the current room's switch even when the room is not selected; the command itself still
    // goes to the selected rooms only.
    TRoomSwitch *sw = room ? room->RoomSwitch() : nullptr;
    if (!sw)
        return;
    if (checked)
        SendSwitchCommand(2, 0);
    else if (sw->SwitchState() == ssOFF || sw->SwitchState() == ssON)
        // Hand control keeps the power as it is.
        SendSwitchCommand(sw->SwitchState() == ssON ? 1 : 0, 0);
    // Resynced from the switch, so a rolled-back command unticks or reticks the box to match the
    // real mode.
    m_autoControl->setChecked(sw->CommandState() == csAutoOperator);
    RefreshSwitchPanel();
}

void TRoomBoardPanel::OnRoomGridDblClient()
{
    Permissions::TGroupRow group;
    if (!Permissions::ReadGroupRow(dm().conn(), LockSystemInfo.GroupID, &group)) {
        // The operator's group is gone: nobody may go on working under it.
        QCoreApplication::exit(0);
        return;
    }
    TRoom *room = m_grid->CurrentRoom();
    if (!group.value(QStringLiteral("checkin")) || !room)
        return;
    if (!Permissions::RoomCheckExempt(LockSystemInfo.MakeUser, LockSystemInfo.GroupID)) {
        // Only the first of the eight slots holds a room; the rest stay zero.
        std::array<int, 8> rooms{};
        rooms[0] = room->RoomNo();
        if (!Permissions::CheckOperatorPermission(dm().conn(), LockSystemInfo.GroupID, rooms)) {
            Prompt::instance().warn(Language().Msg(MsgCaption), Language().Msg(MsgNoRoomPermission));
            return;
        }
    }
    const int roomNo = room->RoomNo();
    if (checkInRunner())
        checkInRunner()(roomNo, window());
    else if (defaultCheckIn())
        defaultCheckIn()(roomNo, window());
    // The window may have refilled the board meanwhile.
    if (TRoom *after = m_grid->board().FindRoom(roomNo)) {
        after->SetGuestCount(CountGuestCards(roomNo));
        const int s = ReadRoomState(roomNo);
        // A state code outside the legend's range is shown as FstNormal.
        after->SetRoomState(s >= 0 && s < RoomStateCount ? TRoomState(s) : FstNormal);
    }
}

void TRoomBoardPanel::PopupMenu1Popup()
{
    if (!m_popup)
        return;
    auto item = [this](const char *name) { return m_popup->findChild<QAction *>(QLatin1String(name)); };
    auto enable = [&](const char *name, bool on) {
        if (QAction *a = item(name))
            a->setEnabled(on);
    };
    const char *doorItems[] = {"menuRmtOpenDoor", "menuLongopendoor",  "menuClosedoor",
                               "mi_AllLongOpen",  "mi_CancelLongOpen", "mi_AllClose",
                               "mi_CancelClose",  "menuReadData",      "mi_EdtRoomState"};
    // Every door item starts disabled each time the menu opens, and stays that way when nothing is
    // selected.
    for (const char *name : doorItems)
        enable(name, false);
    if (m_grid->board().SelectRoom().isEmpty())
        return;
    enable("mi_EdtRoomState", true);
    // Each online lock overwrites the open and close items, so with several selected rooms the
    // last online one in the list decides.
    for (TRoom *room : m_grid->board().SelectRoom()) {
        const TNetworkLock *lock = room->NetworkLock();
        if (!lock || lock->NLockConnect() != on)
            continue;
        const bool always = lock->NLockOpenDoor() == Always;
        enable("menuRmtOpenDoor", !always);
        enable("menuLongopendoor", !always);
        enable("menuClosedoor", always);
    }
    // In network lock mode the bulk items are enabled for any selection, online or not.
    if (LockSystemInfo.NetWorkLock == 1)
        for (const char *name :
             {"mi_AllLongOpen", "mi_CancelLongOpen", "mi_AllClose", "mi_CancelClose", "menuReadData"})
            enable(name, true);
}

void TRoomBoardPanel::mi_EdtRoomStateClick()
{
    QList<TRoom *> picked = m_grid->board().SelectRoom();
    // Sorted by row and then column, so the dialog lists rooms in the order they read on the grid.
    std::sort(picked.begin(), picked.end(), [](const TRoom *a, const TRoom *b) {
        return a->Row() != b->Row() ? a->Row() < b->Row() : a->Col() < b->Col();
    });
    QList<Tfrm_EdtRoomState::TPickedRoom> rooms;
    for (const TRoom *r : std::as_const(picked))
        rooms.append({r->RoomNo(), r->RoomName(), int(r->RoomState())});
    Tfrm_EdtRoomState::Execute(rooms, window());
}

void TRoomBoardPanel::RoomStateRefresh(const TRoomStateChange &change)
{
    // Only the changed rooms are updated on the board, without a query; the legend counts are then
    // read again.
    ApplyRoomStateChange(m_grid->board(), change);
    fillLegend();
}

void TRoomBoardPanel::Timer1Timer()
{
    // exchange clears the flag as it reads it, so requests made between ticks lead to a single
    // reload.
    if (BoardRefreshPending.exchange(false))
        ApplyTreeFilter();
    const qint64 free = freePhysicalMemory();
    DebugLog().SaveLog(QStringLiteral(" Memory=%1").arg(free));
    if (free >= 0 && free < LowMemoryBytes) {
        // Timer1 is stopped while processEvents runs, so no tick can re-enter this branch during
        // the pause.
        Timer1.stop();
        DebugLog().SaveLog(LowMemoryLog + QString::number(free));
        QWidget *w = window();
        w->showMinimized();
        QCoreApplication::processEvents();
        QThread::msleep(LowMemoryPauseMs);
        w->showMaximized();
        Timer1.start();
    }
}

bool TRoomBoardPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == TWindowMessageEvent::eventType()) {
        const auto *m = static_cast<TWindowMessageEvent *>(event);
        if (m->number() == WindowMessage::RoomStateRefresh) {
            RoomStateRefresh(m->wParam().value<TRoomStateChange>());
            return true;
        }
        // The record collection window pauses the poller while it runs.
        if (m->number() == WindowMessage::SuspendPolling || m->number() == WindowMessage::ResumePolling) {
            // The message is taken even without a poller, so it goes no further.
            if (m_poller)
                m->number() == WindowMessage::SuspendPolling ? m_poller->suspend() : m_poller->resume();
            return true;
        }
    }
    // Any Show event of the window starts or restarts Timer1; QTimer::start on a running timer
    // resets its interval.
    if (event->type() == QEvent::Show && watched == window())
        Timer1.start();
    return QWidget::eventFilter(watched, event);
}

void TRoomBoardPanel::TranslatePowerButtons()
{
    // Numbered messages; the designed captions where a language file has none.
    const QPair<QPushButton *, QPair<int, QString>> buttons[] = {
        {m_spdOn, {MsgPowerOnButton, QStringLiteral("通    电")}},
        {m_spdOff, {MsgPowerOffButton, QStringLiteral("断    电")}}};
    for (const auto &[button, caption] : buttons) {
        // A language file with no value for the message number leaves the built-in caption.
        const QString text = Language().GetValue(caption.first);
        button->setText(text.isEmpty() ? caption.second : text);
    }
}
