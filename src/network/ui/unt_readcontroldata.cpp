/*
 * Builds the record collection window and the switch-operation log window. Tfrm_readcontroldata
 * lists rooms with a networked lock as checkable items and runs a TReadControlRecord thread over
 * the devices of the ticked rooms. The thread's progress goes to the memo pane, and each collected
 * record goes to the top of the list. A search instead fills the list from the stored card log for
 * the ticked rooms and the date range, and the found rows feed printing. While this window is open
 * the main window is asked to suspend its lock polling, and closing it asks for polling to resume.
 * Tfrm_SwitchOperatorRecord searches the switch log by date range and an optional room, and shows
 * modes in the operator's language. Both windows print through the callback set by
 * SetRecordListPrinter.
 */
#include "network/ui/unt_readcontroldata.h"

#include "core/Info_Unit.h"
#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "network/ui/ListExport.h"
#include "roomboard/StatusListener.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

// Both windows are registered with the form registry through their parent-only constructors.
LOCKDESK_REGISTER_FORM(Tfrm_readcontroldata)
LOCKDESK_REGISTER_FORM(Tfrm_SwitchOperatorRecord)

namespace {

// Message indexes for the error title and for the no-matching-room text, shared by both windows.
constexpr int MsgTitle = 0;
constexpr int MsgNoMatchingRoom = 4;

// The log keeps its modes as written; the window shows them in the
// operator's language (a mode it does not know as stored).
QString switchModeText(const QString &stored)
{
    // Pairs each known stored mode with its message number; e.g. a row stored as HandPowerOffMode
    // shows message 428, or the stored text when that message is empty.
    const std::pair<const QString *, int> modes[] = {
        {&AutoPowerOnMode, 425}, {&AutoPowerOnFailedMode, 426}, {&HandPowerOnMode, 427}, {&HandPowerOffMode, 428}};
    for (const auto &[mode, message] : modes)
        if (stored == *mode) {
            const QString text = Language().GetValue(message);
            return text.isEmpty() ? stored : text;
        }
    return stored;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Starts at today and always displays year-month-day, whatever the locale.
QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    auto *d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(QLatin1String(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

// Flat lists with no root decoration, uniform row heights and whole-row selection, used for the
// rooms, the records and the switch log.
QTreeWidget *list(QWidget *parent, const char *name, const QStringList &headings)
{
    auto *l = new QTreeWidget(parent);
    l->setObjectName(QLatin1String(name));
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setHeaderLabels(headings);
    l->setSelectionBehavior(QAbstractItemView::SelectRows);
    return l;
}

// Process-wide printer callback shared by both windows; it is empty until SetRecordListPrinter is
// called.
RecordListPrinter g_printer;

void print(QWidget *parent, TLockPrint kind, const ReportTable &rows, const QString &title = {},
           const TPrintFeild &captions = {})
{
    // With no printer set, printing is skipped without any message.
    if (g_printer)
        g_printer(parent, kind, rows, title, captions);
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Gives the named children their language tags (the form's section keys).
void tagChildren(QWidget *form, std::initializer_list<std::pair<const char *, int>> tags)
{
    // Names not found among the form's children are skipped, so a tag list may name widgets the
    // form does not have.
    for (const auto &[name, tag] : tags)
        if (QObject *o = form->findChild<QObject *>(QLatin1String(name)))
            o->setProperty("tag", tag);
}

void postToMainWindow(QWidget *w, int number)
{
    // The message goes to the top-level window of this dialog's parent; a dialog without a parent
    // posts nothing. postEvent queues the event and takes ownership of it, so the main window
    // handles it later from its event loop.
    if (QWidget *main = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        QCoreApplication::postEvent(main, new TWindowMessageEvent(number, 0, 0));
}

}  // namespace

void SetRecordListPrinter(RecordListPrinter printer)
{
    g_printer = std::move(printer);
}

Tfrm_readcontroldata::Tfrm_readcontroldata(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_readcontroldata"));
    setWindowTitle(QStringLiteral("数据采集"));
    resize(1000, 680);
    auto *root = new QHBoxLayout(this);

    // Rooms.
    auto *left = new QVBoxLayout;
    auto *find = new QHBoxLayout;
    edt_rooms = new QLineEdit(this);
    edt_rooms->setObjectName(QStringLiteral("edt_rooms"));
    edt_rooms->setPlaceholderText(QStringLiteral("房号"));
    auto *searchRoom = button(this, "btnSearchRoom", QStringLiteral("查询"));
    find->addWidget(edt_rooms, 1);
    find->addWidget(searchRoom);
    left->addLayout(find);
    Panel9 = new QLabel(this);
    Panel9->setObjectName(QStringLiteral("Panel9"));
    left->addWidget(Panel9);
    lv1 = list(this, "lv1", {QStringLiteral("房号")});
    left->addWidget(lv1, 1);
    auto *ticks = new QHBoxLayout;
    auto *all = button(this, "btnSelectAll", QStringLiteral("全选"));
    auto *none = button(this, "btnSelectNone", QStringLiteral("全清"));
    auto *invert = button(this, "btnInvert", QStringLiteral("反选"));
    ticks->addWidget(all);
    ticks->addWidget(none);
    ticks->addWidget(invert);
    left->addLayout(ticks);
    root->addLayout(left, 1);

    // Collection, search and the lists.
    auto *right = new QVBoxLayout;
    // Collection above search: side by side they need more than a small
    // screen's width.
    auto *controls = new QVBoxLayout;
    Panel14 = new QGroupBox(QStringLiteral("数据采集"), this);
    Panel14->setObjectName(QStringLiteral("Panel14"));
    auto *collectRow = new QHBoxLayout(Panel14);
    CheckBox1 = new QCheckBox(QStringLiteral("采集历史数据"), Panel14);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    btnGetData = button(Panel14, "atn_getdata", QStringLiteral("开始采集"));
    btnStop = button(Panel14, "atn_stopgetdata", QStringLiteral("停止采集"));
    btnClear = button(Panel14, "atn_cleardata", QStringLiteral("清空数据"));
    collectRow->addWidget(CheckBox1);
    collectRow->addWidget(btnGetData);
    collectRow->addWidget(btnStop);
    collectRow->addWidget(btnClear);
    controls->addWidget(Panel14, 0, Qt::AlignLeft);
    auto *searchBox = new QGroupBox(QStringLiteral("查询"), this);
    searchBox->setObjectName(QStringLiteral("gbSearch"));
    auto *searchRow = new QHBoxLayout(searchBox);
    dtp1 = dateEdit(searchBox, "dtp1");
    dtp2 = dateEdit(searchBox, "dtp2");
    btnSearch = button(searchBox, "atn_search", QStringLiteral("查询"));
    searchRow->addWidget(label(searchBox, "lblFrom", QStringLiteral("从")));
    searchRow->addWidget(dtp1);
    searchRow->addWidget(label(searchBox, "lblTo", QStringLiteral("到")));
    searchRow->addWidget(dtp2);
    searchRow->addWidget(btnSearch);
    controls->addWidget(searchBox, 0, Qt::AlignLeft);
    right->addLayout(controls);

    auto *split = new QSplitter(Qt::Vertical, this);
    lvt = list(split, "lvt",
               {QStringLiteral("时间"), QStringLiteral("房号"), QStringLiteral("楼栋"), QStringLiteral("楼层"),
                QStringLiteral("卡号"), QStringLiteral("持卡人"), QStringLiteral("卡类"), QStringLiteral("事件")});
    // Starting widths follow the eight headings in order, time first.
    const int widths[] = {150, 60, 90, 50, 90, 120, 100, 160};
    for (int c = 0; c < int(std::size(widths)); ++c)
        lvt->setColumnWidth(c, widths[c]);
    mem_resultdata = new QPlainTextEdit(split);
    mem_resultdata->setObjectName(QStringLiteral("mem_resultdata"));
    mem_resultdata->setReadOnly(true);
    split->addWidget(lvt);
    split->addWidget(mem_resultdata);
    // The record list gets three parts of the height for each part the memo gets.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    right->addWidget(split, 1);

    auto *bottom = new QHBoxLayout;
    Panel0 = new QLabel(this);
    Panel0->setObjectName(QStringLiteral("Panel0"));
    bottom->addWidget(Panel0, 1);
    btnPrint = button(this, "atn_print", QStringLiteral("打印"));
    btnExport = button(this, "atn_export", QStringLiteral("导出至EXCEL文件"));
    btnClose = button(this, "atn_close", QStringLiteral("关闭"));
    bottom->addWidget(btnPrint);
    bottom->addWidget(btnExport);
    bottom->addWidget(btnClose);
    right->addLayout(bottom);
    root->addLayout(right, 4);

    // Both the button and Enter reload the room list with the typed filter.
    connect(searchRoom, &QPushButton::clicked, this, [this] { LoadLockRooms(edt_rooms->text()); });
    connect(edt_rooms, &QLineEdit::returnPressed, this, [this] { LoadLockRooms(edt_rooms->text()); });
    // SelectAll's argument: 0 ticks all, 1 clears all, 2 inverts.
    connect(all, &QPushButton::clicked, this, [this] { SelectAll(0); });
    connect(none, &QPushButton::clicked, this, [this] { SelectAll(1); });
    connect(invert, &QPushButton::clicked, this, [this] { SelectAll(2); });
    connect(lv1, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem *item, int column) {
        // A click beside the box flips the tick too.
        if (column == 0 && item)
            return;
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(btnGetData, &QPushButton::clicked, this, &Tfrm_readcontroldata::atn_getdataExecute);
    connect(btnStop, &QPushButton::clicked, this, &Tfrm_readcontroldata::atn_stopgetdataExecute);
    connect(btnClear, &QPushButton::clicked, this, &Tfrm_readcontroldata::atn_cleardataExecute);
    connect(btnSearch, &QPushButton::clicked, this, &Tfrm_readcontroldata::atn_searchExecute);
    connect(btnPrint, &QPushButton::clicked, this, &Tfrm_readcontroldata::atn_printExecute);
    connect(btnExport, &QPushButton::clicked, this, &Tfrm_readcontroldata::atn_exportExecute);
    connect(btnClose, &QPushButton::clicked, this, &Tfrm_readcontroldata::reject);

    // Stop and Print start greyed because there is no collector yet and nothing has been found;
    // collection is only offered when the hotel has rooms.
    btnStop->setEnabled(false);
    btnPrint->setEnabled(false);
    btnGetData->setEnabled(HotelHasRooms(dm().conn()));
    // The tags are set before TranslateForm so that it can find each child's language key.
    tagChildren(this, {{"btnSearchRoom", 1001},
                       {"lv1", 1002},
                       {"btnSelectAll", 1003},
                       {"btnSelectNone", 1004},
                       {"btnInvert", 1005},
                       {"Panel14", 1006},
                       {"CheckBox1", 1007},
                       {"atn_getdata", 1008},
                       {"atn_stopgetdata", 1009},
                       {"atn_cleardata", 1010},
                       {"gbSearch", 1011},
                       {"lblFrom", 1012},
                       {"lblTo", 1013},
                       {"atn_search", 1014},
                       {"lvt", 1015},
                       {"atn_print", 1016},
                       {"atn_export", 1017},
                       {"atn_close", 1018}});
    TranslateForm(this);
    // Run after translation so the filter's placeholder matches the translated heading of the room
    // column.
    edt_rooms->setPlaceholderText(lv1->headerItem()->text(0));
    // The lock polling of the main window rests while records are collected.
    postToMainWindow(this, WindowMessage::SuspendPolling);
}

Tfrm_readcontroldata::~Tfrm_readcontroldata()
{
    // A running collector is told to stop and is waited for, so the thread has ended before the
    // window it signals is gone.
    if (m_collector) {
        m_collector->terminateCollection();
        m_collector->wait();
    }
}

void Tfrm_readcontroldata::setNoInit(bool noInit)
{
    // Search-only mode hides the collection panel, and showEvent then skips the initial room load,
    // so rooms added by the caller through AddRoom are kept.
    m_noInit = noInit;
    Panel14->setVisible(!noInit);
}

void Tfrm_readcontroldata::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The full room list is loaded only on the first show, and only when neither TickRooms nor
    // search-only mode has already set the list.
    if (!m_shown && !m_noInit)
        LoadLockRooms(QString());
    m_shown = true;
}

void Tfrm_readcontroldata::LoadLockRooms(const QString &filter)
{
    QList<int> rooms;
    QString error;
    // On a database error the current list is kept and the error is shown.
    if (!LockRooms(dm().conn(), filter, &rooms, &error)) {
        Prompt::instance().error(Language().Msg(MsgTitle), error);
        return;
    }
    // An empty result also leaves the list untouched; only a non-blank filter tells the operator
    // that nothing matched.
    if (rooms.isEmpty()) {
        if (!filter.trimmed().isEmpty())
            Prompt::instance().inform(Language().Msg(MsgTitle), Language().Msg(MsgNoMatchingRoom));
        return;
    }
    // AddRoom ticks each room it adds, so the loop below clears those ticks and a fresh load
    // starts with nothing ticked.
    lv1->clear();
    for (int room : rooms)
        AddRoom(room);
    for (int i = 0; i < lv1->topLevelItemCount(); ++i)
        lv1->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    // The count shown is the number of rooms loaded, appended after the message text.
    Panel9->setText(QStringLiteral("%1%2").arg(Language().Msg(MsgCollectRoomsFound)).arg(rooms.size()));
}

void Tfrm_readcontroldata::AddRoom(int room)
{
    // The room number is kept in the item's user data, which tickedRooms and TickRooms read
    // instead of the shown text.
    auto *item = new QTreeWidgetItem(lv1, {QString::number(room)});
    item->setData(0, Qt::UserRole, room);
    item->setCheckState(0, Qt::Checked);
}

void Tfrm_readcontroldata::TickRooms(const QList<int> &rooms)
{
    // Reloads the full list with nothing ticked, then ticks only the given rooms found in it;
    // given rooms that are not in the list are ignored.
    LoadLockRooms(QString());
    // Loaded: showing the window keeps these ticks.
    m_shown = true;
    for (int i = 0; i < lv1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lv1->topLevelItem(i);
        if (rooms.contains(item->data(0, Qt::UserRole).toInt()))
            item->setCheckState(0, Qt::Checked);
    }
}

void Tfrm_readcontroldata::SelectAll(int how)
{
    for (int i = 0; i < lv1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lv1->topLevelItem(i);
        // E.g. with how == 2 a ticked item becomes unticked and any other state becomes ticked;
        // with how == 1 every item is unticked.
        const bool on = how == 0 || (how == 2 && item->checkState(0) != Qt::Checked);
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
}

QList<int> Tfrm_readcontroldata::tickedRooms() const
{
    // Rooms come back in list order; partly checked items are not counted.
    QList<int> rooms;
    for (int i = 0; i < lv1->topLevelItemCount(); ++i)
        if (lv1->topLevelItem(i)->checkState(0) == Qt::Checked)
            rooms << lv1->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    return rooms;
}

void Tfrm_readcontroldata::memo(const QString &line)
{
    mem_resultdata->appendPlainText(line);
}

void Tfrm_readcontroldata::setCollecting(bool on)
{
    // While collecting, everything that would replace the list, start a search or close the window
    // is disabled; Print comes back only if the last search found rows.
    btnGetData->setEnabled(!on);
    btnClose->setEnabled(!on);
    btnClear->setEnabled(!on);
    btnSearch->setEnabled(!on);
    btnPrint->setEnabled(!on && !m_found.isEmpty());
    btnStop->setEnabled(on);
}

void Tfrm_readcontroldata::StartReadData()
{
    atn_getdataExecute();
}

void Tfrm_readcontroldata::atn_getdataExecute()
{
    // A second start while a collector exists is ignored.
    if (m_collector)
        return;
    const QList<int> rooms = tickedRooms();
    if (rooms.isEmpty()) {
        memo(Language().Msg(MsgCollectNoRoomTicked));
        return;
    }
    // The ticked rooms are turned into their collection devices before the thread is made; a
    // database error stops here with nothing cleared.
    QList<TCollectDevice> devices;
    QString error;
    if (!CollectDevicesOfRooms(dm().conn(), rooms, &devices, nullptr, &error)) {
        Prompt::instance().error(Language().Msg(MsgTitle), error);
        return;
    }
    lvt->clear();
    m_collector = new TReadControlRecord(TOperateSettings::fromStation(), devices, CheckBox1->isChecked(), this);
    // The lambdas use this window as their context object, so signals from the collector thread
    // are delivered and run in the GUI thread.
    connect(m_collector, &TReadControlRecord::progress, this,
            [this](int w, int l, int room) { memo(CollectionProgressText(w, l, room)); });
    connect(m_collector, &TReadControlRecord::recordCollected, this,
            [this](const TCollectedRecord &r, bool) { ShowRecord(r, true); });
    connect(m_collector, &TReadControlRecord::storeFailed, this, [this](const QString &e, int) {
        const QString text = CollectionStoreFailedText(e);
        memo(text);
        Prompt::instance().error(Language().Msg(MsgTitle), text);
    });
    // The thread's finished signal is where the collector is normally released and the buttons
    // come back.
    connect(m_collector, &QThread::finished, this, &Tfrm_readcontroldata::CollectionFinished);
    // The buttons are switched before the thread starts running.
    setCollecting(true);
    m_collector->start();
}

void Tfrm_readcontroldata::atn_stopgetdataExecute()
{
    // The buttons come back when the collector has ended (CollectionFinished).
    if (m_collector)
        m_collector->terminateCollection();
    btnStop->setEnabled(false);
}

void Tfrm_readcontroldata::CollectionFinished()
{
    // wait makes sure the thread has returned before deleteLater. Clearing the pointer lets a new
    // collection start and lets the window close, and a later finished signal then only resets the
    // buttons.
    if (m_collector) {
        m_collector->wait();
        m_collector->deleteLater();
        m_collector = nullptr;
    }
    setCollecting(false);
}

void Tfrm_readcontroldata::atn_cleardataExecute()
{
    // Only the views are cleared; m_found and the Print button still reflect the last search.
    lvt->clear();
    mem_resultdata->clear();
}

void Tfrm_readcontroldata::ShowRecord(const TCollectedRecord &r, bool atTop)
{
    // A zero floor is shown as an empty cell.
    auto *item = new QTreeWidgetItem({r.BrushCardTime, QString::number(r.Room), r.Building,
                                      r.Floor ? QString::number(r.Floor) : QString(), r.CardNumber, r.Holder,
                                      r.CardType, r.EventType});
    if (atTop)
        lvt->insertTopLevelItem(0, item);
    else
        lvt->addTopLevelItem(item);
}

void Tfrm_readcontroldata::atn_searchExecute()
{
    QString error;
    // The search covers the ticked rooms between the two dates; m_found is filled by it and is
    // what printing uses. On failure the list is left as it was.
    if (!SearchBrushCardLog(dm().conn(), dtp1->date(), dtp2->date(), tickedRooms(), &m_found, &error)) {
        Prompt::instance().error(Language().Msg(MsgTitle), error);
        return;
    }
    lvt->clear();
    for (const TCollectedRecord &r : std::as_const(m_found))
        ShowRecord(r, false);
    btnPrint->setEnabled(!m_found.isEmpty());
    Panel0->setText(QStringLiteral("%1%2").arg(Language().Msg(MsgCollectRecords)).arg(m_found.size()));
    // When nothing is found in normal mode, the operator may start a collection of the ticked
    // rooms at once; search-only mode never offers this.
    if (m_found.isEmpty() && !m_noInit &&
        Prompt::instance().askOkCancel(Language().Msg(MsgTitle), Language().Msg(MsgCollectNothingFound)))
        atn_getdataExecute();
}

void Tfrm_readcontroldata::atn_printExecute()
{
    if (m_found.isEmpty())
        return;
    // The printed columns leave out building and floor, which the list shows.
    ReportTable t;
    t.columns = {{QStringLiteral("brushcardtime"), QStringLiteral("时间"), CellKind::DateTime},
                 {QStringLiteral("Room"), QStringLiteral("房号"), CellKind::Number},
                 {QStringLiteral("cardno"), QStringLiteral("卡号")},
                 {QStringLiteral("holder"), QStringLiteral("持卡人")},
                 {QStringLiteral("cardtype"), QStringLiteral("卡类")},
                 {QStringLiteral("eventtype"), QStringLiteral("事件")}};
    for (const TCollectedRecord &r : std::as_const(m_found))
        t.rows.append({r.BrushCardTime, r.Room, r.CardNumber, r.Holder, r.CardType, r.EventType});
    print(this, ptNetworkLockOpenDoorRecord, t);
}

void Tfrm_readcontroldata::atn_exportExecute()
{
    // Exports the list as it is shown, which may hold collected records rather than the last
    // search.
    ExportListToXlsx(lvt);
}

void Tfrm_readcontroldata::reject()
{
    if (m_collector)
        return;  // Close is greyed while the collector runs; Escape waits too.
    QDialog::reject();
}

void Tfrm_readcontroldata::closeEvent(QCloseEvent *event)
{
    // Closing by any means that reaches closeEvent stops and waits for a collector, then releases
    // it at once instead of waiting for the finished signal.
    if (m_collector) {
        m_collector->terminateCollection();
        m_collector->wait();
        CollectionFinished();
    }
    // Asks the main window to resume the polling that the constructor suspended.
    postToMainWindow(this, WindowMessage::ResumePolling);
    QDialog::closeEvent(event);
}

Tfrm_SwitchOperatorRecord::Tfrm_SwitchOperatorRecord(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_SwitchOperatorRecord"));
    setWindowTitle(QStringLiteral("联网开关操作日志"));
    resize(820, 520);
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    DateTimePicker1 = dateEdit(this, "DateTimePicker1");
    DateTimePicker2 = dateEdit(this, "DateTimePicker2");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaximumWidth(90);
    BitBtn1 = button(this, "BitBtn1", QStringLiteral("查询"));
    BitBtn4 = button(this, "BitBtn4", QStringLiteral("打印"));
    BitBtn3 = button(this, "BitBtn3", QStringLiteral("导出Excel"));
    top->addWidget(label(this, "lblFrom", QStringLiteral("从")));
    top->addWidget(DateTimePicker1);
    top->addWidget(label(this, "lblTo", QStringLiteral("到")));
    top->addWidget(DateTimePicker2);
    top->addWidget(label(this, "lblRoom", QStringLiteral("房号")));
    top->addWidget(Edit1);
    top->addWidget(BitBtn1);
    top->addStretch();
    top->addWidget(BitBtn4);
    top->addWidget(BitBtn3);
    root->addLayout(top);
    DBGrid1 = list(this, "DBGrid1",
                   {QStringLiteral("房号"), QStringLiteral("操作时间"), QStringLiteral("姓名"),
                    QStringLiteral("操作方式"), QStringLiteral("卡号")});
    DBGrid1->setColumnWidth(1, 160);
    root->addWidget(DBGrid1, 1);
    Panel3 = new QLabel(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Panel3, 1);
    btnClose = button(this, "btnClose", QStringLiteral("关闭"));
    bottom->addWidget(btnClose);
    root->addLayout(bottom);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_SwitchOperatorRecord::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_SwitchOperatorRecord::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_SwitchOperatorRecord::BitBtn4Click);
    // Print stays greyed until a search finds rows.
    BitBtn4->setEnabled(false);
    tagChildren(this, {{"lblFrom", 1001},
                       {"lblTo", 1002},
                       {"lblRoom", 1003},
                       {"BitBtn1", 1004},
                       {"BitBtn4", 1005},
                       {"BitBtn3", 1006},
                       {"DBGrid1", 1007},
                       {"btnClose", 1008}});
    TranslateForm(this);
}

void Tfrm_SwitchOperatorRecord::BitBtn1Click()
{
    const QString roomText = Edit1->text().trimmed();
    bool ok = true;
    // A blank field becomes room 0. Non-numeric text such as "abc" or a negative number such as
    // "-5" is refused with the no-matching-room message, and focus goes back to the field.
    const int room = roomText.isEmpty() ? 0 : roomText.toInt(&ok);
    if (!ok || room < 0) {
        Prompt::instance().warn(Language().Msg(MsgTitle), Language().Msg(MsgNoMatchingRoom));
        Edit1->setFocus();
        return;
    }
    // The wait cursor is restored before any message box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool found =
        SearchSwitchLog(dm().conn(), DateTimePicker1->date(), DateTimePicker2->date(), room, &m_rows, &error);
    QApplication::restoreOverrideCursor();
    if (!found) {
        Prompt::instance().error(Language().Msg(MsgTitle), error);
        return;
    }
    // The grid is only replaced after a successful search; on failure the earlier rows stay.
    DBGrid1->clear();
    for (const TSwitchLogRow &r : std::as_const(m_rows))
        new QTreeWidgetItem(DBGrid1,
                            {QString::number(r.Room), r.OperatorTime, r.Holder, switchModeText(r.OperatorMode), r.Rom});
    // The row count is appended after the message text, followed by two spaces.
    Panel3->setText(QStringLiteral("%1%2  ").arg(Language().Msg(MsgRecordsShown)).arg(m_rows.size()));
    BitBtn4->setEnabled(!m_rows.isEmpty());
}

void Tfrm_SwitchOperatorRecord::BitBtn4Click()
{
    if (m_rows.isEmpty())
        return;
    ReportTable t;
    // Printed rows use the same translated mode text as the grid.
    t.columns = {{QStringLiteral("Room"), QStringLiteral("房号"), CellKind::Number},
                 {QStringLiteral("OperatorTime"), QStringLiteral("操作时间"), CellKind::DateTime},
                 {QStringLiteral("Holder"), QStringLiteral("姓名")},
                 {QStringLiteral("OperatorMode"), QStringLiteral("操作方式")},
                 {QStringLiteral("Rom"), QStringLiteral("卡号")}};
    for (const TSwitchLogRow &r : std::as_const(m_rows))
        t.rows.append({r.Room, r.OperatorTime, r.Holder, switchModeText(r.OperatorMode), r.Rom});
    TPrintFeild captions;
    // The first text is the report title and the next ones, up to five, are column captions. E.g.
    // a list of four texts gives the title and three captions, and the remaining captions are left
    // unset.
    const QStringList texts = Language().GetSwitchRecord();
    for (int i = 0; i + 1 < texts.size() && i < 5; ++i)
        captions.Field[size_t(i)] = texts.at(i + 1);
    print(this, ptSwitchRecord, t, texts.value(0), captions);
}

void Tfrm_SwitchOperatorRecord::BitBtn3Click()
{
    // Exports the grid as it is shown, with modes already translated.
    ExportListToXlsx(DBGrid1);
}
