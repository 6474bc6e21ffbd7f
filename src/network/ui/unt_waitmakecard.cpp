/*
 * Shows pending card-user operations in a list, lets the user delete one row or execute a row's
 * room on the networked locks, and shows the command thread's results. Rows come either from a
 * result list handed in through SetWaitMakeCardList or from LoadPendingCards on the database, and
 * each row keeps its room, card number and status as item data for the buttons. A file-wide
 * guarded pointer, g_resultWindow, names the open window that receives results. ShowResults adds
 * them to that window, or to its outcome line while an execute runs, or else opens a modal window
 * of its own.
 */
#include "network/ui/unt_waitmakecard.h"

#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/UDebug.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormLanguage.h"
#include "network/unt_controls.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data of a row: what delete and execute need.
constexpr int RoomRole = Qt::UserRole;
// Room, card number and operation status travel with the first column so delete and execute need
// not parse the shown texts.
constexpr int RomRole = Qt::UserRole + 1;
constexpr int StatusRole = Qt::UserRole + 2;

constexpr int MsgDeleteQuestion = 11;
constexpr int MsgAddCardUser = 69;
constexpr int MsgDeleteCardUser = 70;
constexpr int MsgFailed = 71;
constexpr int MsgSucceeded = 72;
constexpr int MsgPickARowFirst = 430;

// Guarded pointer: it becomes null by itself if the registered window is destroyed.
QPointer<Tfrm_waitmakecard> g_resultWindow;

// An invalid date-time gives an empty cell.
QString dateText(const QDateTime &dt, const QString &format)
{
    return dt.isValid() ? dt.toString(format) : QString();
}

}  // namespace

Tfrm_waitmakecard::Tfrm_waitmakecard(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_waitmakecard"));
    setWindowTitle(QStringLiteral("等待操作卡片信息列表"));
    resize(820, 420);
    auto *root = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("等待操作卡片(发卡,注销)"), this);
    heading->setObjectName(QStringLiteral("lblTitle"));
    heading->setProperty("tag", 1001);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    root->addWidget(heading);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setProperty("tag", 1006);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setHeaderLabels({QStringLiteral("房号"), QStringLiteral("卡类"), QStringLiteral("卡号"),
                                QStringLiteral("开始时间"), QStringLiteral("结束时间"), QStringLiteral("操作类型"),
                                QStringLiteral("状态")});
    // Widths for the texts a row holds (measuring 10,000 rows would cost more).
    const int widths[] = {70, 110, 90, 150, 150, 120, 80};
    for (int c = 0; c < int(std::size(widths)); ++c)
        ListView1->setColumnWidth(c, widths[c]);
    root->addWidget(ListView1, 1);
    Label1 = new QLabel(QStringLiteral("消息等待中,请稍候..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setProperty("tag", 1002);
    root->addWidget(Label1);
    lblOutcome = new QLabel(this);
    lblOutcome->setObjectName(QStringLiteral("lblOutcome"));
    lblOutcome->setWordWrap(true);
    lblOutcome->hide();
    root->addWidget(lblOutcome);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnExecute = new QPushButton(QStringLiteral("执    行"), this);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    btnExecute->setProperty("tag", 1003);
    ReadCard_Bt = new QPushButton(QStringLiteral("删    除"), this);
    ReadCard_Bt->setObjectName(QStringLiteral("ReadCard_Bt"));
    ReadCard_Bt->setProperty("tag", 1004);
    Close_Bt = new QPushButton(QStringLiteral("关  闭(&C)"), this);
    Close_Bt->setObjectName(QStringLiteral("Close_Bt"));
    Close_Bt->setProperty("tag", 1005);
    // No button becomes the default when it gets focus, so pressing Enter does not fire execute or
    // delete.
    for (QPushButton *b : {btnExecute, ReadCard_Bt, Close_Bt}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);
    connect(btnExecute, &QPushButton::clicked, this, &Tfrm_waitmakecard::btnExecuteClick);
    connect(ReadCard_Bt, &QPushButton::clicked, this, &Tfrm_waitmakecard::ReadCard_BtClick);
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::accept);
    SetForm(this);
}

void Tfrm_waitmakecard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The open list takes the thread's results: there is never a second one.
    if (!g_resultWindow)
        g_resultWindow = this;
    // Keeps a hidden and reshown window from adding its rows again.
    if (!m_filled)
        AddWaitMakeCardDataToList();
}

void Tfrm_waitmakecard::hideEvent(QHideEvent *event)
{
    if (g_resultWindow == this)
        g_resultWindow = nullptr;
    QDialog::hideEvent(event);
}

void Tfrm_waitmakecard::AddWaitMakeCardDataToList()
{
    // Set before loading, so a failed load is not retried on the next show.
    m_filled = true;
    TWaitMakeCardList rows;
    // A supplied result list takes precedence over the database and stays set until execute resets
    // it.
    if (FWaitMakeCardList) {
        rows = *FWaitMakeCardList;
    } else {
        QString error;
        if (!LoadPendingCards(dm().conn(), &rows, &error)) {
            Prompt::instance().error(Language().GetValue(MsgCaption), error);
            updateLabel();
            return;
        }
    }
    const QString add = Language().GetValue(MsgAddCardUser), remove = Language().GetValue(MsgDeleteCardUser);
    const QString failed = Language().GetValue(MsgFailed), succeeded = Language().GetValue(MsgSucceeded);
    // The default date-time format, looked up once for the whole list.
    const QString format = QLocale().dateTimeFormat(QLocale::ShortFormat);
    // Card type titles are fetched once per type: 1,000 rows of two card types cost two
    // GetCardTypeTitle calls.
    QHash<int, QString> titles;
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const TWaitMakeCard &r : rows) {
        auto title = titles.constFind(r.CardType);
        if (title == titles.constEnd())
            title = titles.insert(r.CardType, dm().GetCardTypeTitle(r.CardType));
        // The operation column shows add only for PendingStatus::Add and delete for any other
        // status; the status column shows success only when IssusStaus is 1.
        auto *item = new QTreeWidgetItem({QString::number(r.Room), *title, PendingCardNumberText(r.Rom),
                                          dateText(r.StartTime, format), dateText(r.EndTime, format),
                                          r.CardStatus == PendingStatus::Add ? add : remove,
                                          r.IssusStaus == 1 ? succeeded : failed});
        item->setData(0, RoomRole, r.Room);
        item->setData(0, RomRole, r.Rom);
        item->setData(0, StatusRole, r.CardStatus);
        items.append(item);
    }
    // Rows are appended to those already shown, in one call.
    ListView1->addTopLevelItems(items);
    updateLabel();
}

void Tfrm_waitmakecard::updateLabel()
{
    Label1->setVisible(ListView1->topLevelItemCount() == 0);
}

void Tfrm_waitmakecard::ReadCard_BtClick()
{
    QTreeWidgetItem *item = ListView1->currentItem();
    // Only a current item that is also selected is deleted; a focused but unselected row is
    // ignored.
    if (!item || !item->isSelected())
        return;
    if (!Prompt::instance().askOkCancel(Language().GetValue(MsgCaption), Language().GetValue(MsgDeleteQuestion),
                                        Prompt::Question))
        return;
    QString error;
    // The row leaves the list only after the database marks it done; on error it stays.
    if (!MarkPendingDone(dm().conn(), item->data(0, RoomRole).toInt(), item->data(0, RomRole).toString(), &error)) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        return;
    }
    // Deleting the item removes it from the tree; the first remaining row then becomes current.
    delete item;
    ListView1->setFocus();
    if (ListView1->topLevelItemCount() > 0)
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    updateLabel();
}

void Tfrm_waitmakecard::btnExecuteClick()
{
    QTreeWidgetItem *chosen = nullptr;
    // Execute takes the first selected row in list order, not the current item.
    for (int i = 0; i < ListView1->topLevelItemCount() && !chosen; ++i)
        if (ListView1->topLevelItem(i)->isSelected())
            chosen = ListView1->topLevelItem(i);
    if (!chosen) {
        Prompt::instance().inform(Language().GetValue(MsgCaption), Language().GetValue(MsgPickARowFirst));
        return;
    }
    const int room = chosen->data(0, RoomRole).toInt();
    const int status = chosen->data(0, StatusRole).toInt();
    TTCPIPLockInfos entries;
    QString error;
    // An empty set of lock entries skips sending, and the list is simply reloaded below.
    if (!PendingCardLocks(dm().conn(), room, status, &entries, nullptr, &error)) {
        Prompt::instance().error(Language().GetValue(MsgCaption), error);
        return;
    }
    if (!entries.isEmpty()) {
        TOperateControl *control = TOperateControl::instance();
        if (!control || !control->running()) {
            Prompt::instance().warn(Language().GetValue(MsgCaption), Language().GetValue(MsgDeviceServerDown));
            return;
        }
        // Each entry settles its own rows on the thread: a success retires
        // them, a failure stores the entry again as the latest intent, so
        // rows this did not send stay pending.
        QList<QObject *> receivers;
        if (QObject *main = MainWindowReceiver())
            receivers << main;
        // m_executing is true only around the doIt call, so result lists that reach ShowResults
        // during it are gathered in m_executed instead of opening another window.
        btnExecute->setEnabled(false);
        m_executing = true;
        m_executed.clear();
        control->doIt(status == PendingStatus::Add ? LockControlMessage::AdderUser : LockControlMessage::DeleteUser,
                      entries, TOperateControl::DoItTimeoutMs, true, receivers);
        m_executing = false;
        btnExecute->setEnabled(true);
        // The outcome under the list, which shows what still waits.
        const QString failed = Language().GetValue(MsgFailed), succeeded = Language().GetValue(MsgSucceeded);
        QStringList outcome;
        // Two results, room 101 with IssusStaus 1 and room 102 with 0, give "101" plus the success
        // text, then "102" plus the failure text, joined by a comma.
        for (const TWaitMakeCard &r : std::as_const(m_executed))
            outcome << QStringLiteral("%1 %2").arg(r.Room).arg(r.IssusStaus == 1 ? succeeded : failed);
        lblOutcome->setText(outcome.join(QStringLiteral(", ")));
        lblOutcome->setVisible(!outcome.isEmpty());
    }
    // Once past the checks, the list is rebuilt: dropping the supplied list makes
    // AddWaitMakeCardDataToList read the database's pending rows again.
    ListView1->clear();
    FWaitMakeCardList.reset();
    AddWaitMakeCardDataToList();
}

void Tfrm_waitmakecard::ShowResults(QWidget *parent, const TWaitMakeCardList &list, bool hideExecute)
{
    // Empty result lists are ignored.
    if (list.isEmpty())
        return;
    if (g_resultWindow && g_resultWindow->m_executing) {
        g_resultWindow->m_executed += list;
        return;
    }
    // An open window shows the list's rows below those it already has; its stored list is
    // replaced, not extended.
    if (g_resultWindow) {
        g_resultWindow->SetWaitMakeCardList(list);
        g_resultWindow->AddWaitMakeCardDataToList();
        return;
    }
    // The stack window is registered before exec so results arriving while it is open go to it,
    // and unregistered after exec returns.
    Tfrm_waitmakecard form(parent);
    g_resultWindow = &form;
    form.SetWaitMakeCardList(list);
    form.btnExecute->setVisible(!hideExecute);
    form.exec();
    g_resultWindow = nullptr;
}

Tfrm_waitmakecard *Tfrm_waitmakecard::ResultWindow()
{
    return g_resultWindow;
}
