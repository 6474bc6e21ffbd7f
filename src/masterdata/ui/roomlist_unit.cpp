/*
 * Lets the user pick rooms for one staff member and returns a grant for each picked room. The
 * constructor lists the rooms ReadGrantableRooms returns for that staffer as checkable rows, with
 * the room number stored in each item. One begin time, one end time and one deadbolt box apply to
 * every ticked room. FNetworkLockInfo reads the checks and those shared values when asked. Execute
 * runs the dialog modally and copies the grants out only on OK.
 */
#include "masterdata/ui/roomlist_unit.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

// The constructor needs a staffer ID, so the registry gets a factory lambda that passes 0.
LOCKDESK_REGISTER_FORM_WITH(Tfrm_roomlist, [] { return new Tfrm_roomlist(nullptr, 0); })

Tfrm_roomlist::Tfrm_roomlist(QWidget *parent, int stafferId)
    : QDialog(parent)
    , FStafferID(stafferId)
{
    setObjectName(QStringLiteral("frm_roomlist"));
    setWindowTitle(QStringLiteral("客房列表"));
    auto *root = new QVBoxLayout(this);
    lvRoom = named(new QTreeWidget(this), "lvRoom", 1001);
    lvRoom->setColumnCount(2);
    lvRoom->setHeaderLabels({QStringLiteral("房号"), QStringLiteral("房名")});
    lvRoom->setRootIsDecorated(false);
    lvRoom->header()->setStretchLastSection(true);
    root->addWidget(lvRoom);
    cbAll = named(new QCheckBox(QStringLiteral("全选"), this), "cbAll", 1011);
    root->addWidget(cbAll);

    auto *dates = new QGridLayout;
    // One clock reading feeds both begin fields and both end fields. By default the validity runs
    // from now to the same time one year later.
    const QDateTime now = QDateTime::currentDateTime();
    dtpBegDate = named(new QDateEdit(now.date(), this), "dtpBegDate");
    dtpBegTime = named(new QTimeEdit(now.time(), this), "dtpBegTime");
    dtpEndDate = named(new QDateEdit(now.date().addYears(1), this), "dtpEndDate");
    dtpEndTime = named(new QTimeEdit(now.time(), this), "dtpEndTime");
    for (QDateEdit *d : {dtpBegDate, dtpEndDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    for (QTimeEdit *t : {dtpBegTime, dtpEndTime})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    dates->addWidget(taggedLabel("Label1", 1012, QStringLiteral("开始日期"), this), 0, 0);
    dates->addWidget(dtpBegDate, 0, 1);
    dates->addWidget(dtpBegTime, 0, 2);
    dates->addWidget(taggedLabel("Label2", 1013, QStringLiteral("结束日期"), this), 1, 0);
    dates->addWidget(dtpEndDate, 1, 1);
    dates->addWidget(dtpEndTime, 1, 2);
    root->addLayout(dates);
    CheckBox1 = named(new QCheckBox(QStringLiteral("反锁开门"), this), "CheckBox1", 1014);
    root->addWidget(CheckBox1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = named(new QPushButton(QStringLiteral("确定"), this), "btnOK", 1015);
    auto *cancel = named(new QPushButton(QStringLiteral("取消"), this), "btnCancel", 1016);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Select-all overwrites the check of every row listed at that moment, in either direction.
    connect(cbAll, &QCheckBox::toggled, this, [this](bool on) {
        for (int i = 0; i < lvRoom->topLevelItemCount(); ++i)
            lvRoom->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    });

    // Without an open connection the list stays empty.
    if (dm().conn().isOpen()) {
        QVector<TGrantableRoom> rooms;
        QString error;
        // A failed read shows the error, and the loop then adds whatever rooms holds.
        if (!ReadGrantableRooms(dm().conn(), FStafferID, &rooms, &error))
            Prompt::instance().error(Language().GetValue(MasterDataMsg::Caption), error);
        for (const TGrantableRoom &r : std::as_const(rooms)) {
            auto *item = new QTreeWidgetItem(lvRoom, {QString::number(r.room), r.roomName});
            // The room number is kept as an int in UserRole, so FNetworkLockInfo never parses the
            // display text.
            item->setData(0, Qt::UserRole, r.room);
            item->setCheckState(0, Qt::Unchecked);
        }
    }
    TranslateForm(this);
    resize(380, 460);
}

QVector<TRoomGrant> Tfrm_roomlist::FNetworkLockInfo() const
{
    QVector<TRoomGrant> out;
    // The date and time pickers are edited separately and joined here into the grant's begin and
    // end.
    const QDateTime begin(dtpBegDate->date(), dtpBegTime->time());
    const QDateTime end(dtpEndDate->date(), dtpEndTime->time());
    for (int i = 0; i < lvRoom->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvRoom->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            out.append({item->data(0, Qt::UserRole).toInt(), begin, end, CheckBox1->isChecked()});
    }
    return out;
}

bool Tfrm_roomlist::Execute(QWidget *parent, int stafferId, QVector<TRoomGrant> *grants)
{
    Tfrm_roomlist f(parent, stafferId);
    // Cancel or closing the window returns false and leaves grants untouched.
    if (f.exec() != QDialog::Accepted)
        return false;
    *grants = f.FNetworkLockInfo();
    return true;
}
