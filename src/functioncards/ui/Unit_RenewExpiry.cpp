/*
 * Builds the renewal dialog and runs renewal as a timer-driven state machine with three phases.
 * Reading calls RenewCardOnEncoder with settings read fresh from the controls. WaitingForRemoval
 * polls CardOnEncoder until the renewed card is gone, and Pausing waits before reading again.
 * Start and Stop switch m_running through setRunning, which locks the options and Close while
 * running, and reject refuses to close in that state. The accept list dialog gets the same ticked
 * types and date that a renewal would use.
 */
#include "functioncards/ui/Unit_RenewExpiry.h"

#include "core/Prompt.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/BackupPacketMessages.h"
#include "functioncards/ui/Unit_AcceptList.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "gui/RadioGroup.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

// Registers the form with its default constructor, so the language-file test can build it.
LOCKDESK_REGISTER_FORM(Tfrm_RenewExpiry)

namespace {
const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm");
// How often the encoder is looked at: for a card laid on it, and for a
// renewed card to be taken off.
constexpr int PollMs = 300;
// The pause after a renewed card was taken off.
constexpr int PauseMs = 500;
// settings() pairs row i of the type list with RenewTypes[i], so these captions are read in that
// order.
const char *const TypeCaptions[] = {"Guest card",  "Group card",   "Floor card",    "Building card",
                                    "Master card", "Passage card", "Emergency card"};
}  // namespace

Tfrm_RenewExpiry::Tfrm_RenewExpiry(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_RenewExpiry"));
    setWindowTitle(QStringLiteral("Renew expiry"));
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;

    auto *typeSide = new QVBoxLayout;
    // The numeric tags select this form's keys in the language file: 1001 reads "1001C" for the
    // label text, and 1002 reads "1002S" for the type list's items.
    typeSide->addWidget(taggedLabel("lblAcceptType", 1001, QStringLiteral("Accepted type"), this));
    chkAcceptType = named(new QListWidget(this), "chkAcceptType", 1002);
    for (const char *caption : TypeCaptions) {
        auto *item = new QListWidgetItem(QString::fromLatin1(caption), chkAcceptType);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Every type starts ticked, so Start works without touching the list.
        item->setCheckState(Qt::Checked);
    }
    chkAcceptType->setMaximumWidth(200);
    typeSide->addWidget(chkAcceptType);
    top->addLayout(typeSide);

    auto *g = new QGridLayout;
    dtpExpiryBefore = named(new QDateEdit(this), "dtpExpiryBefore");
    dtpNewDate = named(new QDateEdit(this), "dtpNewDate");
    dtpNewTime = named(new QTimeEdit(this), "dtpNewTime");
    for (QDateEdit *d : {dtpExpiryBefore, dtpNewDate}) {
        d->setDisplayFormat(DateFormat);
        d->setCalendarPopup(true);
    }
    dtpNewTime->setDisplayFormat(TimeFormat);
    g->addWidget(taggedLabel("lblExpiryBefore", 1003, QStringLiteral("Expiry before"), this), 0, 0);
    g->addWidget(dtpExpiryBefore, 0, 1);
    g->addWidget(taggedLabel("lblNewExpiry", 1004, QStringLiteral("New expiry date"), this), 1, 0);
    g->addWidget(dtpNewDate, 1, 1);
    g->addWidget(dtpNewTime, 1, 2);
    rgAlwaysOpen = named(new TRadioGroup(QStringLiteral("Always open option"),
                                         {QStringLiteral("Unchange always open"), QStringLiteral("Set always open"),
                                          QStringLiteral("Remove always open")},
                                         this),
                         "rgAlwaysOpen", 1005);
    // The radio index is used directly as the TAlwaysOpen value in settings(), so the caption
    // order follows the enum's values 0, 1 and 2.
    rgAlwaysOpen->setItemIndex(int(TAlwaysOpen::Keep));
    g->addWidget(rgAlwaysOpen, 2, 0, 1, 3);
    chkAutoConfirm = named(new QCheckBox(QStringLiteral("Auto confirm"), this), "chkAutoConfirm", 1006);
    chkAutoConfirm->setChecked(true);
    g->addWidget(chkAutoConfirm, 3, 0, 1, 3);
    g->setRowStretch(4, 1);
    top->addLayout(g, 1);
    root->addLayout(top);

    lblMessage = named(new QLabel(this), "lblMessage");
    lblMessage->setFrameShape(QFrame::StyledPanel);
    lblMessage->setMinimumHeight(24);
    root->addWidget(lblMessage);
    lblLastCard = named(new QLabel(this), "lblLastCard");
    root->addWidget(lblLastCard);
    lsvRenewList = named(new QTreeWidget(this), "lsvRenewList", 1007);
    lsvRenewList->setColumnCount(3);
    lsvRenewList->setHeaderLabels(
        {QStringLiteral("Card number"), QStringLiteral("Card type"), QStringLiteral("Holder")});
    lsvRenewList->setRootIsDecorated(false);
    root->addWidget(lsvRenewList);

    auto *buttons = new QHBoxLayout;
    btnAcceptList = named(new QPushButton(QStringLiteral("Accept list..."), this), "btnAcceptList", 1008);
    btnStart = named(new QPushButton(QStringLiteral("Start"), this), "btnStart", 1009);
    btnStop = named(new QPushButton(QStringLiteral("Stop"), this), "btnStop", 1010);
    btnClose = named(new QPushButton(QStringLiteral("Close"), this), "btnClose", 1011);
    buttons->addWidget(btnAcceptList);
    buttons->addStretch();
    for (QPushButton *b : {btnStart, btnStop, btnClose})
        buttons->addWidget(b);
    for (QPushButton *b : {btnAcceptList, btnStart, btnStop, btnClose})
        b->setAutoDefault(false);
    root->addLayout(buttons);

    m_timer = new QTimer(this);
    // Each phase of step() arms the next tick itself, so a step never overlaps the next one, and
    // stopping the timer ends the loop.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &Tfrm_RenewExpiry::step);
    connect(btnStart, &QPushButton::clicked, this, &Tfrm_RenewExpiry::btnStartClick);
    connect(btnStop, &QPushButton::clicked, this, &Tfrm_RenewExpiry::btnStopClick);
    connect(btnAcceptList, &QPushButton::clicked, this, &Tfrm_RenewExpiry::btnAcceptListClick);
    // Close goes through the overridden reject(), the same slot that Esc triggers, so both are
    // refused while running.
    connect(btnClose, &QPushButton::clicked, this, &Tfrm_RenewExpiry::reject);

    // The defaults are set before TranslateForm, and setRunning(false) comes last so that Start's
    // enabled state reflects the database connection at opening.
    const TRenewSettings d = RenewDefaults();
    dtpExpiryBefore->setDate(d.ExpiryBefore);
    dtpNewDate->setDate(d.NewExpiry.date());
    dtpNewTime->setTime(d.NewExpiry.time());
    TranslateForm(this);
    setRunning(false);
    resize(640, 520);
}

void Tfrm_RenewExpiry::Execute(QWidget *parent)
{
    // The form lives on the stack and exec() returns only once it closes, which reject() allows
    // only when stopped.
    Tfrm_RenewExpiry form(parent);
    form.exec();
}

TRenewSettings Tfrm_RenewExpiry::settings() const
{
    TRenewSettings s;
    // The loop is bounded by both counts, so list rows beyond RenewTypes are ignored. Unticking
    // row 0, for example, leaves only the codes from RenewTypes[1] onward.
    for (int i = 0; i < chkAcceptType->count() && i < int(RenewTypes.size()); ++i)
        if (chkAcceptType->item(i)->checkState() == Qt::Checked)
            s.Types << RenewTypes[size_t(i)].Code;
    s.ExpiryBefore = dtpExpiryBefore->date();
    s.NewExpiry = QDateTime(dtpNewDate->date(), dtpNewTime->time());
    // An index outside 0..2 is clamped: -1 becomes Keep's 0, and 5 becomes 2.
    s.AlwaysOpen = TAlwaysOpen(qBound(0, rgAlwaysOpen->itemIndex(), 2));
    s.AutoConfirm = chkAutoConfirm->isChecked();
    return s;
}

void Tfrm_RenewExpiry::setRunning(bool running)
{
    m_running = running;
    for (QWidget *w : std::initializer_list<QWidget *>{chkAcceptType, dtpExpiryBefore, dtpNewDate, dtpNewTime,
                                                       rgAlwaysOpen, chkAutoConfirm, btnAcceptList, btnClose})
        w->setEnabled(!running);
    // The connection is checked only when setRunning runs, so a connection made later is not
    // noticed until the next Start or Stop.
    btnStart->setEnabled(!running && dm().Connected());
    btnStop->setEnabled(running);
}

void Tfrm_RenewExpiry::btnStartClick()
{
    // The check happens before the controls are locked, so with nothing ticked the form stays
    // editable and no step is scheduled.
    if (settings().Types.isEmpty()) {
        Prompt::instance().inform(Language().Msg(MsgCaption), Language().Msg(MsgNoRenewTypeTicked));
        return;
    }
    setRunning(true);
    m_phase = Phase::Reading;
    // An interval of 0 runs the first Reading step from the event loop right after this slot
    // returns.
    m_timer->start(0);
}

void Tfrm_RenewExpiry::btnStopClick()
{
    // stop() cancels a pending tick. A step already inside RenewCardOnEncoder is caught by the
    // m_running check after that call returns.
    m_timer->stop();
    setRunning(false);
}

void Tfrm_RenewExpiry::reject()
{
    // Closing only while stopped.
    if (m_running)
        return;
    QDialog::reject();
}

void Tfrm_RenewExpiry::addRow(const TRenewStep &s)
{
    // Rows are appended at the bottom, and selecting and scrolling keeps the newest card in view.
    auto *item = new QTreeWidgetItem(lsvRenewList, {s.CardNumber, s.TypeTitle, s.Holder});
    lsvRenewList->setCurrentItem(item);
    lsvRenewList->scrollToItem(item);
}

void Tfrm_RenewExpiry::step()
{
    if (!m_running)
        return;
    switch (m_phase) {
    case Phase::Reading: {
        const TRenewStep s = RenewCardOnEncoder(settings(), this);
        // If Stop was clicked while the renewal call ran, its result is dropped and no further
        // tick is armed.
        if (!m_running)
            return;
        lblMessage->setText(s.Line);
        // Only a step that produced a list row moves on to WaitingForRemoval; otherwise Reading
        // repeats every PollMs.
        if (s.ListRow) {
            if (s.Outcome == TRenewOutcome::Renewed)
                lblMessage->setText(Language().Msg(MsgRenewFinished));
            lblLastCard->setText(Language().Msg(MsgRenewLastCard) + s.CardNumber);
            addRow(s);
            m_phase = Phase::WaitingForRemoval;
        }
        m_timer->start(PollMs);
        break;
    }
    case Phase::WaitingForRemoval:
        // While the card stays on the encoder the phase does not change, so leaving a renewed card
        // in place never renews it a second time.
        if (CardOnEncoder()) {
            m_timer->start(PollMs);
            break;
        }
        lblMessage->clear();
        m_phase = Phase::Pausing;
        m_timer->start(PauseMs);
        break;
    case Phase::Pausing:
        m_phase = Phase::Reading;
        m_timer->start(0);
        break;
    }
}

void Tfrm_RenewExpiry::btnAcceptListClick()
{
    // Uses the current, possibly edited, controls. The button is disabled while running, so the
    // list opens only when stopped.
    const TRenewSettings s = settings();
    Tfrm_AcceptList list(this, s.Types, s.ExpiryBefore);
    list.exec();
}
