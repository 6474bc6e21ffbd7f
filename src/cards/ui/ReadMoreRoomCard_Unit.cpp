/*
 * Two read-only dialogs for task cards. One reads a card through TTask and shows its kind, number,
 * validity and the rooms it holds. The other reads the card's door-opening records and lists them.
 * Each read clears its window first and fills it only when the status is KW_Done. Any other status
 * is shown as a warning through MakeCardText and returned.
 */
#include "cards/ui/ReadMoreRoomCard_Unit.h"

#include "cards/KeywrightAbi.h"
#include "cards/OpenDoorMessagePositions.h"
#include "cards/Task.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(Tfrm_ReadMordRoomCard)
LOCKDESK_REGISTER_FORM(Tfrm_MoreRoomOpenDoorRecord)

namespace {

const QString ShownFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QPushButton *button(const char *name, int tag, const char *text, QWidget *parent)
{
    auto *b = named(new QPushButton(QString::fromUtf8(text), parent), name, tag);
    b->setAutoDefault(false);
    return b;
}

QTreeWidget *list(const char *name, int tag, const QStringList &headings, QWidget *parent)
{
    auto *l = named(new QTreeWidget(parent), name, tag);
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setHeaderLabels(headings);
    return l;
}

// Turns a card status code into its translated message and shows it as a warning.
void showStatus(int16_t r)
{
    Prompt::instance().warn(Language().GetValue(0), Language().MakeCardText(r));
}

}  // namespace

Tfrm_ReadMordRoomCard::Tfrm_ReadMordRoomCard(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_ReadMordRoomCard"));
    setWindowTitle(QStringLiteral("读任务卡"));
    resize(520, 440);
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    lbKind = named(new QLabel(this), "lbKind");
    lbCardNumber = named(new QLabel(this), "lbCardNumber");
    lbValidity = named(new QLabel(this), "lbValidity");
    form->addRow(taggedLabel("Label1", 1001, QStringLiteral("卡类"), this), lbKind);
    form->addRow(taggedLabel("Label2", 1002, QStringLiteral("卡号"), this), lbCardNumber);
    form->addRow(taggedLabel("Label3", 1003, QStringLiteral("有效期"), this), lbValidity);
    root->addLayout(form);
    lvRooms = list("lvRooms", 1004, {QStringLiteral("楼层"), QStringLiteral("房间名称"), QStringLiteral("房号")}, this);
    root->addWidget(lvRooms, 1);
    auto *buttons = new QHBoxLayout;
    auto *read = button("btnRead", 1005, "读卡", this);
    auto *close = button("btnClose", 1006, "关闭", this);
    buttons->addStretch();
    buttons->addWidget(read);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(read, &QPushButton::clicked, this, &Tfrm_ReadMordRoomCard::btnReadClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);
}

// The fields are cleared before reading, so a failed read leaves nothing from the previous card.
// The room details are looked up only after a successful read, because the && stops at a failed
// status. The cursor is restored before any message box appears. The result is the read status,
// even when the room lookup fails.
int Tfrm_ReadMordRoomCard::btnReadClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lvRooms->clear();
    lbKind->clear();
    lbCardNumber->clear();
    lbValidity->clear();
    TTask task;
    const int16_t r = task.ReadMoreRoomCard();
    QVector<TMoreRoomItems> rooms;
    QString error;
    const bool looked = r == KW_Done && TaskRoomItems(task.Rooms(), &rooms, &error);
    QApplication::restoreOverrideCursor();
    if (r != KW_Done) {
        showStatus(r);
        return r;
    }
    // Maps the card's kind code to a position in the translated kind list. A negative or
    // out-of-range position shows the raw code instead.
    const int entry = TaskKindEntry(task.CardType());
    const QStringList kinds = Language().GetMoreRoomCardType();
    lbKind->setText(entry >= 0 && entry < kinds.size() ? kinds[entry] : QString::number(task.CardType()));
    lbCardNumber->setText(task.CardNumber());
    lbValidity->setText(task.StartTime().toString(ShownFormat) + QStringLiteral(" - ") +
                        task.EndTime().toString(ShownFormat));
    // The kind, number and validity stay shown when the room lookup failed; only the room list
    // stays empty.
    if (!looked) {
        Prompt::instance().error(Language().GetValue(0), error);
        return r;
    }
    QList<QTreeWidgetItem *> items;
    for (const TMoreRoomItems &room : std::as_const(rooms))
        items << new QTreeWidgetItem({QString::number(room.Floor), room.RoomName, QString::number(room.RoomNumber)});
    lvRooms->addTopLevelItems(items);
    return r;
}

Tfrm_MoreRoomOpenDoorRecord::Tfrm_MoreRoomOpenDoorRecord(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_MoreRoomOpenDoorRecord"));
    setWindowTitle(QStringLiteral("开门记录"));
    resize(480, 420);
    auto *root = new QVBoxLayout(this);
    Panel1 = named(new QLabel(this), "Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    root->addWidget(Panel1);
    lvRecords = list("lvRecords", 1001, {QStringLiteral("开门日期"), QStringLiteral("门号")}, this);
    lvRecords->setColumnWidth(0, 200);
    root->addWidget(lvRecords, 1);
    auto *buttons = new QHBoxLayout;
    auto *read = button("btnRead", 1002, "读卡", this);
    auto *close = button("btnClose", 1003, "关闭", this);
    buttons->addStretch();
    buttons->addWidget(read);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(read, &QPushButton::clicked, this, &Tfrm_MoreRoomOpenDoorRecord::btnReadClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);
}

// Clears the window before reading, so a failed read shows no old records.
int Tfrm_MoreRoomOpenDoorRecord::btnReadClick()
{
    lvRecords->clear();
    Panel1->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TTask task;
    const int16_t r = task.ReadOpenDoorRecord();
    QApplication::restoreOverrideCursor();
    if (r != KW_Done) {
        showStatus(r);
        return r;
    }
    // The translated caption is followed directly by the record count, with no separator added.
    Panel1->setText(QStringLiteral("%1%2").arg(Language().GetValue(MsgTaskRecordsShown)).arg(task.RecordCount()));
    QList<QTreeWidgetItem *> items;
    for (const TTaskOpening &o : task.OpenDoorRecords())
        items << new QTreeWidgetItem({o.OpenDoorTime.toString(ShownFormat), QString::number(o.DoorNumber)});
    lvRecords->addTopLevelItems(items);
    return r;
}
