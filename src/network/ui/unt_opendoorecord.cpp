/*
 * Builds a small dialog that shows the picked room numbers and a date range, then hands the search
 * to the collection window. NetworkedRooms narrows a caller's picked rooms to those that LockRooms
 * reports, keeping their order and dropping repeats. The dialog is then built with that list.
 * btnQueryClick creates a Tfrm_readcontroldata in search-only mode, copies the dates and rooms
 * into it and runs its search. It then either shows that window modally or passes it to the hook
 * set by setBeforeShow.
 */
#include "network/ui/unt_opendoorecord.h"

#include "core/MessagePositions.h"
#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "network/Collection.h"
#include "network/ui/unt_readcontroldata.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// When created through the registry, the window starts with the two rooms given here rather than a
// list picked by a caller.
LOCKDESK_REGISTER_FORM_WITH(Tfrm_opendoorecord, []() -> QWidget * { return new Tfrm_opendoorecord({1101, 1102}); })

namespace {
// Message index passed to Language().Msg for the title of error prompts.
constexpr int MsgTitle = 0;
// Language tags given to the caption labels and the two buttons, read by TranslateForm at the end
// of the constructor.
constexpr int RoomsCaptionTag = 1001;
constexpr int FromTag = 1002;
constexpr int ToTag = 1003;
constexpr int QueryTag = 1004;
constexpr int CancelTag = 1005;
}  // namespace

Tfrm_opendoorecord::Tfrm_opendoorecord(const QList<int> &rooms, QWidget *parent)
    : QDialog(parent)
    , m_rooms(rooms)
{
    setObjectName(QStringLiteral("frm_opendoorecord"));
    setWindowTitle(QStringLiteral("开门记录"));
    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(taggedLabel("Label1", RoomsCaptionTag, QStringLiteral("房号："), this), 0, 0);
    QStringList numbers;
    // Rooms are shown separated by spaces and wrapped, e.g. {1101, 1102} becomes "1101 1102".
    for (int room : rooms)
        numbers << QString::number(room);
    lbRooms = named(new QLabel(numbers.join(QLatin1Char(' ')), this), "lbRooms");
    lbRooms->setWordWrap(true);
    grid->addWidget(lbRooms, 0, 1, 1, 3);
    // Both ends of the range default to today's date.
    const QDate today = QDate::currentDate();
    grid->addWidget(taggedLabel("Label2", FromTag, QStringLiteral("开始日期"), this), 1, 0);
    dtpBegin = named(new QDateEdit(today, this), "dtpBegin");
    dtpBegin->setCalendarPopup(true);
    grid->addWidget(dtpBegin, 1, 1);
    grid->addWidget(taggedLabel("Label3", ToTag, QStringLiteral("结束日期"), this), 1, 2);
    dtpEnd = named(new QDateEdit(today, this), "dtpEnd");
    dtpEnd->setCalendarPopup(true);
    grid->addWidget(dtpEnd, 1, 3);
    root->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnQuery = named(new QPushButton(QStringLiteral("查询"), this), "btnQuery", QueryTag);
    btnCancel = named(new QPushButton(QStringLiteral("取消"), this), "btnCancel", CancelTag);
    btnQuery->setDefault(true);
    buttons->addWidget(btnQuery);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);
    connect(btnQuery, &QPushButton::clicked, this, &Tfrm_opendoorecord::btnQueryClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);
}

QList<int> Tfrm_opendoorecord::NetworkedRooms(const QList<int> &picked)
{
    QList<int> networked;
    QString error;
    // On a database error the message is shown and an empty list is returned, which is the same
    // result the caller gets when no picked room is networked.
    if (!LockRooms(dm().conn(), QString(), &networked, &error)) {
        Prompt::instance().error(Language().Msg(MsgTitle), error);
        return {};
    }
    QList<int> rooms;
    // Keeps the caller's order and drops repeats: picked {1102, 9, 1102} with networked {1102}
    // gives {1102}.
    for (int room : picked)
        if (networked.contains(room) && !rooms.contains(room))
            rooms << room;
    return rooms;
}

void Tfrm_opendoorecord::btnQueryClick()
{
    // The collection window lives on the stack, so it is destroyed when this method returns, after
    // exec or after the hook.
    Tfrm_readcontroldata form(this);
    // A search of what was collected: no room list of its own and no
    // collection panel.
    form.setNoInit(true);
    form.dtp1->setDate(dtpBegin->date());
    form.dtp2->setDate(dtpEnd->date());
    // AddRoom adds each room ticked, so the search below covers exactly m_rooms; search-only mode
    // also stops the window from reloading its own room list when shown.
    for (int room : std::as_const(m_rooms))
        form.AddRoom(room);
    // With no rooms the search is skipped and the window opens with an empty record list.
    if (!m_rooms.isEmpty())
        form.atn_searchExecute();
    // A hook replaces the modal exec, so with one set the window is never shown here.
    if (m_beforeShow)
        m_beforeShow(form);
    else
        form.exec();
}
