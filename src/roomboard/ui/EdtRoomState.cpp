/*
 * A dialog that lists the picked rooms' names and offers one tool button per StateButtons entry.
 * Pressing a button passes that entry's state to A_YDExecute. That method applies the state to all
 * picked rooms through ChangeRoomStates, shows any error, posts RoomStateRefresh with the change
 * to the main window and closes. Execute shows the dialog modally.
 */
#include "roomboard/ui/EdtRoomState.h"

#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "roomboard/RoomQueries.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(Tfrm_EdtRoomState)

namespace {

// The five state buttons: action, tag (= the new state), picture, caption.
struct TStateButton
{
    const char *action;
    TRoomState state;
    const char *picture;
    const char *caption;
    int captionTag;
};
// Each entry holds the action's object name, the new state, a picture file under pic/build, a
// caption and the value stored as the action's tag.
const TStateButton StateButtons[] = {{"A_YD", Booked, "siBooked.bmp", "改为预定", 1003},
                                     {"A_ZY", Reserved, "siReserved.BMP", "改为自用", 1004},
                                     {"A_ZC", FstNormal, "siNormal.bmp", "改为正常", 1001},
                                     {"A_WX", Bad, "siBad.BMP", "改为维修", 1002},
                                     {"A_ZF", Dirty, "siDirty.bmp", "改为脏房", 1005}};

}  // namespace

Tfrm_EdtRoomState::Tfrm_EdtRoomState(const QList<TPickedRoom> &rooms, QWidget *parent)
    : QDialog(parent)
    , FRooms(rooms)
{
    setObjectName(QStringLiteral("frm_EdtRoomState"));
    setWindowTitle(QStringLiteral("更改房态"));
    auto *layout = new QVBoxLayout(this);
    LabRoomNo = new QLabel(this);
    LabRoomNo->setObjectName(QStringLiteral("LabRoomNo"));
    LabRoomNo->setWordWrap(true);
    QStringList names;
    for (const TPickedRoom &r : rooms)
        names << r.name;
    LabRoomNo->setText(names.join(QLatin1Char(' ')));
    layout->addWidget(LabRoomNo);

    auto *buttons = new QHBoxLayout;
    for (const TStateButton &b : StateButtons) {
        auto *action = new QAction(QString::fromUtf8(b.caption), this);
        action->setObjectName(QLatin1String(b.action));
        // The tag property holds captionTag; the state itself reaches A_YDExecute through the
        // lambda below.
        action->setProperty("tag", b.captionTag);
        const QString picture = ProgramPaths::path(QStringLiteral("pic/build/") + QLatin1String(b.picture));
        // Installations without the bitmaps get the board's state icons.
        const QString icon = picture.left(picture.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".ico");
        if (QFileInfo::exists(picture))
            action->setIcon(QIcon(picture));
        else if (QFileInfo::exists(icon))
            action->setIcon(QIcon(icon));
        const int state = b.state;
        connect(action, &QAction::triggered, this, [this, state] { A_YDExecute(state); });
        auto *button = new QToolButton(this);
        // Each button's name is the action's name plus "_Bt", for example "A_WX_Bt".
        button->setObjectName(QLatin1String(b.action) + QStringLiteral("_Bt"));
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    TranslateForm(this);
}

void Tfrm_EdtRoomState::A_YDExecute(int state)
{
    QList<QPair<int, int>> rooms;
    // Each picked room goes in as a pair of room number and current state.
    for (const TPickedRoom &r : std::as_const(FRooms))
        rooms.append({r.room, r.state});
    QString error;
    const TRoomStateChange change = ChangeRoomStates(rooms, state, &error);
    // After an error the refresh is still posted with whatever change ChangeRoomStates returned,
    // and the dialog still closes.
    if (!error.isEmpty())
        Prompt::instance().error(Language().Msg(0), error);
    PostMainWindowMessage(WindowMessage::RoomStateRefresh, QVariant::fromValue(change));
    accept();
}

void Tfrm_EdtRoomState::Execute(const QList<TPickedRoom> &rooms, QWidget *parent)
{
    // The dialog lives on the stack, and exec blocks until it is accepted or closed; its result is
    // not used.
    Tfrm_EdtRoomState form(rooms, parent);
    form.exec();
}
