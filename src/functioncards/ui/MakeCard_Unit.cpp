/*
 * Builds a modal tabbed dialog with one page per function-card kind. It turns the current page's
 * controls and the shared scope, door and lift choices into a TFunctionCardRequest and hands it to
 * IssueFunctionCard. Windows owned elsewhere (common doors, lift, card window, card-number picker,
 * staff window, program end) are plugged in through static setters, which the constructor and page
 * changes read, so they should be set before a form opens. Device progress arrives as
 * TWindowMessageEvent through event() into deviceProgress, which drives m_busy; while busy, making
 * a card and closing are refused.
 */
#include "functioncards/ui/MakeCard_Unit.h"

#include "cards/CardTypes.h"
#include "core/Clock.h"
#include "core/Info_Unit.h"
#include "core/WindowMessages.h"
#include "core/xLanguage.h"
#include "database/dm_unit.h"
#include "functioncards/FunctionCardMessages.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"
#include "gui/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TMakeCard_Form)

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm");
// Seconds show only in the daily windows and on the time card's clock, whose start
// PageControl1Change sets to the second; other start and end times keep whole minutes.
const QString WindowTimeFormat = QStringLiteral("HH:mm:ss");

// Designed captions of the pages, in page order.
const char *const PageCaptions[FunctionCardKinds] = {"制时间卡", "制退房卡", "制数据卡", "制总控卡", "制区域卡",
                                                     "制楼号卡", "制楼层卡", "制常开卡", "制应急卡", "制卡挂失卡"};
// Page tags are PageTag plus the page index, so the first page gets 1001 and the tenth 1010.
constexpr int PageTag = 1001;

// Index of the daily-window controls of a kind (district, building, floor).
int windowIndex(TFunctionCardKind k)
{
    // The result indexes the three daily-window arrays, which setDefaults walks from 0 to 2;
    // callers use it only once HasDailyWindow(kind) holds, and District itself gives 0.
    return int(k) - int(TFunctionCardKind::District);
}

// Each hook lives in a function-local static, so it exists before any form is built and is shared
// by every TMakeCard_Form; an empty std::function stands for an absent hook, and each caller tests
// it before calling.
TMakeCard_Form::TCommonDoorChooser &commonDoorChooser()
{
    static TMakeCard_Form::TCommonDoorChooser c;
    return c;
}
TMakeCard_Form::TLiftChooser &liftChooser()
{
    static TMakeCard_Form::TLiftChooser c;
    return c;
}
TMakeCard_Form::TWindowOpener &cardWindowOpener()
{
    static TMakeCard_Form::TWindowOpener o;
    return o;
}
TMakeCard_Form::TCardNumberPicker &cardNumberPicker()
{
    static TMakeCard_Form::TCardNumberPicker p;
    return p;
}
TMakeCard_Form::TWindowOpener &staffWindowOpener()
{
    static TMakeCard_Form::TWindowOpener o;
    return o;
}
// Run after a successful authorisation-card read has closed the form.
std::function<void()> &programEnd()
{
    static std::function<void()> e;
    return e;
}

QString objectName(const char *base, int index)
{
    return QString::fromLatin1(base) + QString::number(index);
}

// Names the widget base plus index, and stores tag as the dynamic "tag" property only when it is
// non-zero; the same pointer comes back, so creating, naming and assigning fit one expression.
template <typename T> T *indexed(T *w, const char *base, int index, int tag = 0)
{
    w->setObjectName(objectName(base, index));
    if (tag)
        w->setProperty("tag", tag);
    return w;
}

}  // namespace

// Each setter replaces the hook shared by all forms; the constructor and PageControl1Change read
// the hooks to show or enable buttons, so an open form keeps those states until they are next
// recomputed.
void TMakeCard_Form::SetCommonDoorChooser(TCommonDoorChooser chooser)
{
    commonDoorChooser() = std::move(chooser);
}
void TMakeCard_Form::SetLiftChooser(TLiftChooser chooser)
{
    liftChooser() = std::move(chooser);
}
void TMakeCard_Form::SetCardWindowOpener(TWindowOpener opener)
{
    cardWindowOpener() = std::move(opener);
}
void TMakeCard_Form::SetCardNumberPicker(TCardNumberPicker picker)
{
    cardNumberPicker() = std::move(picker);
}
void TMakeCard_Form::SetStaffWindowOpener(TWindowOpener opener)
{
    staffWindowOpener() = std::move(opener);
}
void TMakeCard_Form::SetProgramEnd(std::function<void()> end)
{
    programEnd() = std::move(end);
}

TMakeCard_Form::TMakeCard_Form(QWidget *parent, int page)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MakeCard_Form"));
    setWindowTitle(QStringLiteral("制卡"));
    auto *root = new QVBoxLayout(this);
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->setUsesScrollButtons(true);
    // The chosen page's caption stands out.
    PageControl1->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab:selected { font-weight: bold; text-decoration: underline; }"));
    // Pages are built first because the connections and installation settings below use
    // CardNumber_Bt, LossBy_RG, Void_RG and the per-page arrays that buildPage creates.
    for (int i = 0; i < FunctionCardKinds; ++i) {
        QWidget *p = buildPage(i);
        PageControl1->addTab(p, QString::fromUtf8(PageCaptions[i]));
    }
    root->addWidget(PageControl1);

    auto *options = new QHBoxLayout;
    CommonDoor_Bt = named(new QPushButton(QStringLiteral("Common doors..."), this), "CommonDoor_Bt", 1029);
    DefaultCommondoors_CB =
        named(new QCheckBox(QStringLiteral("Auto common doors"), this), "DefaultCommondoors_CB", 1030);
    Lift_Bt = named(new QPushButton(QStringLiteral("Lift..."), this), "Lift_Bt", 1031);
    options->addWidget(DefaultCommondoors_CB);
    options->addWidget(CommonDoor_Bt);
    options->addWidget(Lift_Bt);
    options->addStretch();
    root->addLayout(options);

    auto *buttons = new QHBoxLayout;
    ReadChiefCard_Bt = named(new QPushButton(QStringLiteral("读授权卡"), this), "ReadChiefCard_Bt", 1032);
    CheckCard_Bt = named(new QPushButton(QStringLiteral("卡片操作"), this), "CheckCard_Bt", 1033);
    MakeCard_Bt = named(new QPushButton(QStringLiteral("制卡(&W)"), this), "MakeCard_Bt", 1034);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1035);
    // With auto-default off, a focused button never becomes the dialog's default, so Enter in an
    // edit field presses none of them.
    for (QPushButton *b : {CommonDoor_Bt, Lift_Bt, ReadChiefCard_Bt, CheckCard_Bt, MakeCard_Bt, Close_Bt})
        b->setAutoDefault(false);
    buttons->addWidget(ReadChiefCard_Bt);
    buttons->addWidget(CheckCard_Bt);
    buttons->addStretch();
    buttons->addWidget(MakeCard_Bt);
    buttons->addWidget(Close_Bt);
    root->addLayout(buttons);
    pl2 = named(new QLabel(this), "pl2");
    pl2->setFrameShape(QFrame::StyledPanel);
    pl2->setMinimumHeight(22);
    root->addWidget(pl2);

    connect(PageControl1, &QTabWidget::currentChanged, this, &TMakeCard_Form::PageControl1Change);
    connect(MakeCard_Bt, &QPushButton::clicked, this, &TMakeCard_Form::MakeCard_BtClick);
    connect(ReadChiefCard_Bt, &QPushButton::clicked, this, &TMakeCard_Form::ReadChiefCard_BtClick);
    connect(CommonDoor_Bt, &QPushButton::clicked, this, &TMakeCard_Form::CommonDoor_BtClick);
    connect(Lift_Bt, &QPushButton::clicked, this, &TMakeCard_Form::Lift_BtClick);
    connect(CheckCard_Bt, &QPushButton::clicked, this, &TMakeCard_Form::CheckCard_BtClick);
    connect(CardNumber_Bt, &QPushButton::clicked, this, &TMakeCard_Form::CardNumber_BtClick);
    // Close goes through the overridden reject, which refuses while a device command is running.
    connect(Close_Bt, &QPushButton::clicked, this, &TMakeCard_Form::reject);
    // Checking disables the manual chooser and reloads the default doors into m_doors; unchecking
    // keeps m_doors as it was and enables the chooser only while the check box itself is enabled.
    connect(DefaultCommondoors_CB, &QCheckBox::toggled, this, [this](bool on) {
        CommonDoor_Bt->setEnabled(!on && DefaultCommondoors_CB->isEnabled());
        if (on)
            m_doors = ReadDefaultCommonDoors();
    });

    // What the installation offers.
    const bool doors = LockSystemInfo.DataExtension == 1;
    CommonDoor_Bt->setVisible(doors);
    DefaultCommondoors_CB->setVisible(doors);
    // The box starts unchecked, so this fires the toggled handler above, which disables
    // CommonDoor_Bt and loads m_doors.
    DefaultCommondoors_CB->setChecked(true);
    if (doors)
        m_doors = ReadDefaultCommonDoors();
    Lift_Bt->setVisible(LockSystemInfo.Lift == 1);
    // Three daily-window pages: passage mode is shown only when enNormalOPen is 1, and deadbolt
    // override starts checked when DeadboltOverride is 1.
    for (int i = 0; i < 3; ++i) {
        Passage_CB[i]->setVisible(LockSystemInfo.enNormalOPen == 1);
        Deadbolt_CB[i]->setChecked(LockSystemInfo.DeadboltOverride == 1);
    }
    // Reporting one card by its number needs Mifare cards.
    LossBy_RG->setItemIndex(int(TLossReportBy::CardType));
    LossBy_RG->setEnabled(LockSystemInfo.LockType == 4);
    Void_RG->setItemIndex(LostVoided);
    // The card window and card-number picker are offered only when their hooks were set before the
    // form was built.
    CheckCard_Bt->setEnabled(bool(cardWindowOpener()));
    CardNumber_Bt->setVisible(bool(cardNumberPicker()));

    TranslateForm(this);
    setDefaults();
    // Without a database connection the lists stay empty, and PageControl1Change disables the page
    // and the make button.
    if (dm().Connected())
        fillLists();
    // An out-of-range page is clamped, e.g. 15 becomes 9. PageControl1Change is also called
    // directly because setCurrentIndex signals only on a change, and page 0 is already current
    // once the tabs are added.
    PageControl1->setCurrentIndex(qBound(0, page, FunctionCardKinds - 1));
    PageControl1Change();
    // Wide enough for the ten page captions side by side.
    resize(1000, 440);
}

// Fills the per-page arrays at index page, and the kind-specific members that exist once
// (districts, buildings, floors, daily window, lost-card controls). The time page gets no end
// date, so its EndDate_Dtp entry is left unset, which setDefaults and request test before use.
QWidget *TMakeCard_Form::buildPage(int page)
{
    const TFunctionCardKind kind = TFunctionCardKind(page);
    auto *p = indexed(new QWidget(PageControl1), "TabSheet", page + 1, PageTag + page);
    auto *g = new QGridLayout(p);
    int row = 0;

    Holder_CB[page] = indexed(new QComboBox(p), "Holder_CB", page);
    Holder_CB[page]->setEditable(true);
    Holder_CB[page]->setMinimumWidth(200);
    Staff_Bt[page] = indexed(new QPushButton(QStringLiteral("..."), p), "Staff_Bt", page, 1036);
    Staff_Bt[page]->setAutoDefault(false);
    Staff_Bt[page]->setMaximumWidth(32);
    Staff_Bt[page]->setEnabled(bool(staffWindowOpener()));
    // After the staff window closes, the holder lists are reloaded so changes made there show up;
    // fillHolders keeps whatever was typed.
    connect(Staff_Bt[page], &QPushButton::clicked, this, [this] {
        if (staffWindowOpener()) {
            staffWindowOpener()(this);
            fillHolders();
        }
    });
    auto *holder = new QHBoxLayout;
    holder->addWidget(Holder_CB[page]);
    holder->addWidget(Staff_Bt[page]);
    holder->addStretch();
    g->addWidget(indexed(new QLabel(QStringLiteral("持卡人："), p), "Holder_L", page, 1011), row, 0);
    g->addLayout(holder, row++, 1, 1, 3);

    StartDate_Dtp[page] = indexed(new QDateEdit(p), "StartDate_Dtp", page);
    StartTime_Dtp[page] = indexed(new QTimeEdit(p), "StartTime_Dtp", page);
    StartDate_Dtp[page]->setDisplayFormat(DateFormat);
    StartDate_Dtp[page]->setCalendarPopup(true);
    StartTime_Dtp[page]->setDisplayFormat(TimeFormat);
    // The time page has a single set-time row, shown with seconds, instead of a start and an end.
    if (kind == TFunctionCardKind::Time) {
        g->addWidget(indexed(new QLabel(QStringLiteral("设置时间："), p), "SetTime_L", page, 1015), row, 0);
        g->addWidget(StartDate_Dtp[page], row, 1);
        g->addWidget(StartTime_Dtp[page], row++, 2);
        StartTime_Dtp[page]->setDisplayFormat(WindowTimeFormat);
    } else {
        EndDate_Dtp[page] = indexed(new QDateEdit(p), "EndDate_Dtp", page);
        EndTime_Dtp[page] = indexed(new QTimeEdit(p), "EndTime_Dtp", page);
        EndDate_Dtp[page]->setDisplayFormat(DateFormat);
        EndDate_Dtp[page]->setCalendarPopup(true);
        EndTime_Dtp[page]->setDisplayFormat(TimeFormat);
        g->addWidget(indexed(new QLabel(QStringLiteral("开始时间："), p), "Start_L", page, 1012), row, 0);
        g->addWidget(StartDate_Dtp[page], row, 1);
        g->addWidget(StartTime_Dtp[page], row++, 2);
        g->addWidget(indexed(new QLabel(QStringLiteral("结束时间："), p), "End_L", page, 1013), row, 0);
        g->addWidget(EndDate_Dtp[page], row, 1);
        g->addWidget(EndTime_Dtp[page], row++, 2);
    }

    if (kind == TFunctionCardKind::District) {
        auto *h = new QHBoxLayout;
        // Slot 0 starts at FirstDistrict and the rest at 0, which the special value text shows as
        // -; a 0 slot reaches request as 0.
        for (int i = 0; i < ScopeSlots; ++i) {
            District_SE[i] = indexed(new QSpinBox(p), "District_SE", i);
            District_SE[i]->setRange(0, LastDistrict);
            District_SE[i]->setSpecialValueText(QStringLiteral("-"));
            District_SE[i]->setValue(i == 0 ? FirstDistrict : 0);
            // A click selects the whole number, so typing replaces it.
            District_SE[i]->installEventFilter(this);
            District_SE[i]->findChild<QLineEdit *>()->installEventFilter(this);
            h->addWidget(District_SE[i]);
        }
        h->addStretch();
        g->addWidget(indexed(new QLabel(QStringLiteral("区域："), p), "District_L", page, 1016), row, 0);
        g->addLayout(h, row++, 1, 1, 3);
    } else if (kind == TFunctionCardKind::Building) {
        auto *h = new QHBoxLayout;
        for (int i = 0; i < ScopeSlots; ++i) {
            // fillLists gives these combos a leading 0 entry, so request maps index b to
            // m_buildings[b - 1] and index 0 to building 0.
            Building_CB[i] = indexed(new QComboBox(p), "Building_CB", i);
            Building_CB[i]->setMinimumWidth(100);
            h->addWidget(Building_CB[i]);
        }
        h->addStretch();
        g->addWidget(indexed(new QLabel(QStringLiteral("楼号："), p), "Buildings_L", page, 1017), row, 0);
        g->addLayout(h, row++, 1, 1, 3);
    } else if (kind == TFunctionCardKind::Floor) {
        // Unlike Building_CB, this combo has no 0 entry, so its index maps straight into
        // m_buildings.
        FloorBuilding_CB = named(new QComboBox(p), "FloorBuilding_CB");
        FloorBuilding_CB->setMinimumWidth(120);
        g->addWidget(indexed(new QLabel(QStringLiteral("楼号："), p), "FloorBuilding_L", page, 1018), row, 0);
        g->addWidget(FloorBuilding_CB, row++, 1);
        auto *h = new QHBoxLayout;
        for (int i = 0; i < ScopeSlots; ++i) {
            Floor_CB[i] = indexed(new QComboBox(p), "Floor_CB", i);
            Floor_CB[i]->setMinimumWidth(70);
            h->addWidget(Floor_CB[i]);
        }
        h->addStretch();
        g->addWidget(indexed(new QLabel(QStringLiteral("楼层："), p), "Floors_L", page, 1019), row, 0);
        g->addLayout(h, row++, 1, 1, 3);
    }
    // The daily-window and mode controls are stored by window index, not page index, so only the
    // window kinds have them.
    if (HasDailyWindow(kind)) {
        const int w = windowIndex(kind);
        WindowStart_Dtp[w] = indexed(new QTimeEdit(p), "WindowStart_Dtp", w);
        WindowEnd_Dtp[w] = indexed(new QTimeEdit(p), "WindowEnd_Dtp", w);
        WindowStart_Dtp[w]->setDisplayFormat(WindowTimeFormat);
        WindowEnd_Dtp[w]->setDisplayFormat(WindowTimeFormat);
        auto *h = new QHBoxLayout;
        h->addWidget(WindowStart_Dtp[w]);
        h->addWidget(indexed(new QLabel(QStringLiteral("至"), p), "WindowTo_L", w, 1021));
        h->addWidget(WindowEnd_Dtp[w]);
        h->addStretch();
        g->addWidget(indexed(new QLabel(QStringLiteral("时间段："), p), "Window_L", w, 1020), row, 0);
        g->addLayout(h, row++, 1, 1, 3);
        Passage_CB[w] = indexed(new QCheckBox(QStringLiteral("Passage mode"), p), "Passage_CB", w, 1022);
        Deadbolt_CB[w] = indexed(new QCheckBox(QStringLiteral("Deadbolt override"), p), "Deadbolt_CB", w, 1023);
        auto *modes = new QHBoxLayout;
        modes->addWidget(Passage_CB[w]);
        modes->addWidget(Deadbolt_CB[w]);
        modes->addStretch();
        g->addLayout(modes, row++, 1, 1, 3);
    }
    if (kind == TFunctionCardKind::Lost) {
        LossBy_RG = named(
            new TRadioGroup(QStringLiteral("挂失类型"), {QStringLiteral("按卡类型"), QStringLiteral("按卡号")}, p),
            "LossBy_RG", 1024);
        LossBy_RG->setColumns(2);
        LossBy_RG->setMaximumWidth(460);
        g->addWidget(LossBy_RG, row++, 0, 1, 4);
        LossType_CB = named(new QComboBox(p), "LossType_CB");
        LossType_CB->setMinimumWidth(160);
        g->addWidget(taggedLabel("LossType_L", 1025, QStringLiteral("卡类型："), p), row, 0);
        g->addWidget(LossType_CB, row++, 1, 1, 2);
        LostCardNumber_Edit = named(new QLineEdit(p), "LostCardNumber_Edit");
        // Up to eight hex digits; the validator also accepts an empty or partial number, which
        // MakeCard_BtClick passes to LostCardNumberWords.
        LostCardNumber_Edit->setMaxLength(8);
        LostCardNumber_Edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), LostCardNumber_Edit));
        CardNumber_Bt = named(new QPushButton(QStringLiteral("卡号..."), p), "CardNumber_Bt", 1027);
        CardNumber_Bt->setAutoDefault(false);
        g->addWidget(taggedLabel("LostCardNumber_L", 1026, QStringLiteral("卡号："), p), row, 0);
        g->addWidget(LostCardNumber_Edit, row, 1);
        g->addWidget(CardNumber_Bt, row++, 2);
        Void_RG = named(new TRadioGroup(QStringLiteral("作废"), {QStringLiteral("作废"), QStringLiteral("不作废")}, p),
                        "Void_RG", 1028);
        Void_RG->setColumns(2);
        Void_RG->setMaximumWidth(460);
        g->addWidget(Void_RG, row++, 0, 1, 4);
        // Reporting by card number enables the number edit, its picker and the void choice;
        // reporting by card type enables only the type list. It is called once here so these
        // states hold before any index change is signalled.
        auto byNumber = [this](int index) {
            const bool number = index == int(TLossReportBy::CardNumber);
            LossType_CB->setEnabled(!number);
            LostCardNumber_Edit->setEnabled(number);
            CardNumber_Bt->setEnabled(number);
            Void_RG->setEnabled(number);
        };
        connect(LossBy_RG, &TRadioGroup::itemIndexChanged, this, byNumber);
        byNumber(int(TLossReportBy::CardType));
    }
    // The override box is per page; request counts it only while it is enabled, which fillLists
    // ties to the presence of offline locks.
    Override_CB[page] = indexed(new QCheckBox(QStringLiteral("应用挂失"), p), "Override_CB", page, 1014);
    g->addWidget(Override_CB[page], row++, 1);
    g->setRowStretch(row, 1);
    g->setColumnStretch(3, 1);
    return p;
}

void TMakeCard_Form::Execute(QWidget *parent, int page)
{
    TMakeCard_Form form(parent, page);
    form.exec();
}

// An absent chooser yields false without touching doors.
bool TMakeCard_Form::ChooseCommonDoors(QWidget *owner, TCommonDoorMask &doors)
{
    return commonDoorChooser() && commonDoorChooser()(owner, doors);
}
bool TMakeCard_Form::ChooseLift(QWidget *owner, TLiftEntries &entries)
{
    return liftChooser() && liftChooser()(owner, entries);
}
bool TMakeCard_Form::HasLiftChooser()
{
    return bool(liftChooser());
}
bool TMakeCard_Form::HasCommonDoorChooser()
{
    return bool(commonDoorChooser());
}
bool TMakeCard_Form::HasCardWindow()
{
    return bool(cardWindowOpener());
}
void TMakeCard_Form::OpenCardWindow(QWidget *owner)
{
    if (cardWindowOpener())
        cardWindowOpener()(owner);
}
bool TMakeCard_Form::HasStaffWindow()
{
    return bool(staffWindowOpener());
}
void TMakeCard_Form::OpenStaffWindow(QWidget *owner)
{
    if (staffWindowOpener())
        staffWindowOpener()(owner);
}

// Shows the lost page reporting by type and selects the last loss type whose code is
// CardType::Backup; if none matches, as when fillLists never ran, the type list stays as it was.
// Start and end drop their seconds, e.g. 08:15:42 becomes 08:15. PageControl1Change is called
// directly, since the page is usually already current and no change signal fires.
void TMakeCard_Form::PresetBackupVoiding(const QDateTime &start, const QDateTime &end)
{
    const int page = int(TFunctionCardKind::Lost);
    PageControl1->setCurrentIndex(page);
    LossBy_RG->setItemIndex(int(TLossReportBy::CardType));
    for (int i = 0; i < m_lossTypes.size(); ++i)
        if (m_lossTypes.at(i).first == CardType::Backup)
            LossType_CB->setCurrentIndex(i);
    StartDate_Dtp[page]->setDate(start.date());
    StartTime_Dtp[page]->setTime(QTime(start.time().hour(), start.time().minute()));
    EndDate_Dtp[page]->setDate(end.date());
    EndTime_Dtp[page]->setTime(QTime(end.time().hour(), end.time().minute()));
    PageControl1Change();
    MakeCard_Bt->setEnabled(!m_busy);
}

// Opened on the lost page, so the preset only changes the fields; exec blocks until the form
// closes.
void TMakeCard_Form::ExecuteBackupVoiding(QWidget *parent, const QDateTime &start, const QDateTime &end)
{
    TMakeCard_Form form(parent, int(TFunctionCardKind::Lost));
    form.PresetBackupVoiding(start, end);
    form.exec();
}

// Every start is now without seconds and every end is midnight a year ahead, e.g. a form opened at
// 14:37:52 starts at 14:37 today and ends at 00:00 on the same day next year. Each daily window
// covers the whole day.
void TMakeCard_Form::setDefaults()
{
    const QDateTime now = Clock::now();
    for (int i = 0; i < FunctionCardKinds; ++i) {
        StartDate_Dtp[i]->setDate(now.date());
        StartTime_Dtp[i]->setTime(QTime(now.time().hour(), now.time().minute()));
        if (EndDate_Dtp[i]) {
            EndDate_Dtp[i]->setDate(now.date().addYears(1));
            EndTime_Dtp[i]->setTime(QTime(0, 0));
        }
    }
    for (int w = 0; w < 3; ++w) {
        WindowStart_Dtp[w]->setTime(QTime(0, 0));
        WindowEnd_Dtp[w]->setTime(QTime(23, 59, 59));
    }
}

// Reloads every holder list but keeps each edit's text: a typed name that is not in the list
// stays, while an empty edit shows the first name, or nothing when the list is empty.
void TMakeCard_Form::fillHolders()
{
    const QStringList names = HolderNames();
    for (QComboBox *c : Holder_CB) {
        const QString typed = c->currentText();
        c->clear();
        c->addItems(names);
        c->setCurrentIndex(names.isEmpty() ? -1 : 0);
        if (!typed.isEmpty())
            c->setEditText(typed);
    }
}

// Buildings come as code and name pairs: the names fill the combos and the codes stay in
// m_buildings for request. Loss types are kept the same way in m_lossTypes, so PresetBackupVoiding
// can find the backup entry by its code.
void TMakeCard_Form::fillLists()
{
    fillHolders();
    m_buildings = FunctionCardBuildings();
    QStringList buildingNames;
    for (const auto &b : m_buildings)
        buildingNames << b.second;
    for (QComboBox *c : Building_CB) {
        c->clear();
        c->addItem(QStringLiteral("0"));
        c->addItems(buildingNames);
    }
    FloorBuilding_CB->clear();
    FloorBuilding_CB->addItems(buildingNames);
    const QStringList floors = FunctionCardFloorNames();
    for (QComboBox *c : Floor_CB) {
        c->clear();
        c->addItems(floors);
    }
    m_lossTypes = LossTypeTitles();
    LossType_CB->clear();
    for (const auto &t : m_lossTypes)
        LossType_CB->addItem(t.second);
    // The loss report and passage mode concern offline locks only.
    const bool offline = HasOfflineLocks();
    for (QCheckBox *c : Override_CB)
        c->setEnabled(offline);
    for (QCheckBox *c : Passage_CB)
        c->setEnabled(offline);
}

// Clamps the index, so -1, the value when there are no tabs, reads as the first kind.
TFunctionCardKind TMakeCard_Form::currentKind() const
{
    return TFunctionCardKind(qBound(0, PageControl1->currentIndex(), FunctionCardKinds - 1));
}

// Reads the current page's holder, dates and override, but takes the scope lists and lost-card
// fields from their single controls whatever the kind, so every request carries ScopeSlots
// districts, buildings and floors. A check box counts only while it is shown and enabled, and any
// void choice other than LostNotVoided is sent as LostVoided.
TFunctionCardRequest TMakeCard_Form::request() const
{
    TFunctionCardRequest r;
    const int page = int(currentKind());
    r.Kind = currentKind();
    r.Holder = Holder_CB[page]->currentText();
    r.Start = QDateTime(StartDate_Dtp[page]->date(), StartTime_Dtp[page]->time());
    if (EndDate_Dtp[page])
        r.End = QDateTime(EndDate_Dtp[page]->date(), EndTime_Dtp[page]->time());
    r.ApplyLossReport = Override_CB[page]->isEnabled() && Override_CB[page]->isChecked();
    if (HasDailyWindow(r.Kind)) {
        const int w = windowIndex(r.Kind);
        r.WindowStart = WindowStart_Dtp[w]->time();
        r.WindowEnd = WindowEnd_Dtp[w]->time();
        r.Passage = Passage_CB[w]->isVisible() && Passage_CB[w]->isEnabled() && Passage_CB[w]->isChecked();
        r.Deadbolt = Deadbolt_CB[w]->isChecked();
    }
    for (int i = 0; i < ScopeSlots; ++i) {
        r.Districts << District_SE[i]->value();
        const int b = Building_CB[i]->currentIndex();
        // Index 0 is the leading 0 entry; e.g. index 2 gives the code of m_buildings[1], and an
        // index past the list gives 0.
        r.Buildings << (b >= 1 && b <= m_buildings.size() ? m_buildings.at(b - 1).first : 0);
        r.Floors << FloorCodeOfName(Floor_CB[i]->currentText());
    }
    const int fb = FloorBuilding_CB->currentIndex();
    // There is no leading entry here, so index 0 is the first building; -1 from an empty list
    // gives 0.
    r.FloorBuilding = fb >= 0 && fb < m_buildings.size() ? m_buildings.at(fb).first : 0;
    r.AutoCommonDoors =
        DefaultCommondoors_CB->isVisible() && DefaultCommondoors_CB->isEnabled() && DefaultCommondoors_CB->isChecked();
    r.CommonDoors = m_doors;
    r.Lift = m_lift;
    r.LossBy =
        LossBy_RG->itemIndex() == int(TLossReportBy::CardNumber) ? TLossReportBy::CardNumber : TLossReportBy::CardType;
    r.LostCardNumber = LostCardNumber_Edit->text();
    r.LostTypePosition = LossType_CB->currentIndex();
    r.VoidChoice = Void_RG->itemIndex() == LostNotVoided ? LostNotVoided : LostVoided;
    return r;
}

// Runs on every page change and from the constructor and PresetBackupVoiding. Only the shown page
// is enabled or disabled, from the connection and MayIssueFunctionCard; common doors are offered
// only for kinds from Master to LongOpen in enum order, and the lift for every kind except lost,
// check-out and data cards.
void TMakeCard_Form::PageControl1Change()
{
    const TFunctionCardKind kind = currentKind();
    const int page = int(kind);
    const bool allowed = dm().Connected() && MayIssueFunctionCard(kind);
    PageControl1->widget(page)->setEnabled(allowed);
    MakeCard_Bt->setEnabled(allowed && !m_busy);
    ReadChiefCard_Bt->setEnabled(dm().Connected() && MayReadAuthorisationCard() && !m_busy);
    const bool pageOffersDoors = kind >= TFunctionCardKind::Master && kind <= TFunctionCardKind::LongOpen;
    DefaultCommondoors_CB->setEnabled(allowed && pageOffersDoors);
    CommonDoor_Bt->setEnabled(allowed && pageOffersDoors && !DefaultCommondoors_CB->isChecked() &&
                              bool(commonDoorChooser()));
    Lift_Bt->setEnabled(bool(liftChooser()) && kind != TFunctionCardKind::Lost && kind != TFunctionCardKind::CheckOut &&
                        kind != TFunctionCardKind::Data);
    // The clock a time card sets starts five minutes ahead each time.
    if (kind == TFunctionCardKind::Time) {
        // E.g. with five minutes, 10:58:30 becomes 11:03:30 and 23:57:00 moves to 00:02:00 on the
        // next date; seconds are kept.
        const QDateTime t = Clock::now().addSecs(qint64(TimeCardDefaultMinutesAhead) * 60);
        StartDate_Dtp[page]->setDate(t.date());
        StartTime_Dtp[page]->setTime(t.time());
    }
}

// The button is off while IssueFunctionCard runs with this form as owner, and comes back only if
// the form is not busy and the kind is still permitted. A finished card shows its Rom in the
// status line.
void TMakeCard_Form::MakeCard_BtClick()
{
    if (m_busy)
        return;
    const TFunctionCardRequest r = request();
    // A by-number report whose number LostCardNumberWords rejects moves focus to the number edit.
    if (r.Kind == TFunctionCardKind::Lost && r.LossBy == TLossReportBy::CardNumber &&
        !LostCardNumberWords(r.LostCardNumber))
        LostCardNumber_Edit->setFocus();
    MakeCard_Bt->setEnabled(false);
    m_last = IssueFunctionCard(r, this);
    MakeCard_Bt->setEnabled(!m_busy && MayIssueFunctionCard(r.Kind));
    if (m_last.Status == KW_Done)
        pl2->setText(m_last.Rom);
}

// Closes the form with accept only when the read reports KW_Done, then runs the program-end hook
// if one is set.
void TMakeCard_Form::ReadChiefCard_BtClick()
{
    if (ReadAuthorisationCard().Status != KW_Done)
        return;
    accept();
    if (programEnd())
        programEnd()();
}

// The chooser edits a copy that starts from the current doors, and the copy replaces m_doors only
// when the chooser returns true.
void TMakeCard_Form::CommonDoor_BtClick()
{
    if (commonDoorChooser()) {
        TCommonDoorMask doors = m_doors;
        if (commonDoorChooser()(this, doors))
            m_doors = doors;
    }
}

// Unlike the doors, the lift chooser starts from empty entries each time, and its result replaces
// m_lift only when it returns true.
void TMakeCard_Form::Lift_BtClick()
{
    if (!liftChooser())
        return;
    TLiftEntries entries{};
    if (liftChooser()(this, entries))
        m_lift = entries;
}

// An empty result leaves the number edit unchanged.
void TMakeCard_Form::CardNumber_BtClick()
{
    if (!cardNumberPicker())
        return;
    const QString number = cardNumberPicker()(this);
    if (!number.isEmpty())
        LostCardNumber_Edit->setText(number);
}

void TMakeCard_Form::CheckCard_BtClick()
{
    if (cardWindowOpener())
        cardWindowOpener()(this);
}

// Esc and Close_Bt both reach this override.
void TMakeCard_Form::reject()
{
    // A device command still reports to this window.
    if (m_busy)
        return;
    QDialog::reject();
}

// Ties Close_Bt, CheckCard_Bt and MakeCard_Bt to the busy flag; leaving busy re-enables making
// only when the database is connected and the current kind is permitted.
void TMakeCard_Form::setBusy(bool busy)
{
    m_busy = busy;
    Close_Bt->setEnabled(!busy);
    CheckCard_Bt->setEnabled(!busy && bool(cardWindowOpener()));
    MakeCard_Bt->setEnabled(!busy && dm().Connected() && MayIssueFunctionCard(currentKind()));
}

// wParam carries the phase and lParam its detail. For card-user add and delete, the start phase
// sets busy and shows sending when lParam is 0, else loading or deleting. Failure shows the
// control message for lParam as a 16-bit code, e.g. 65535 reads as -1. Finish clears busy and, for
// adding only, shows finished. Clock setting only toggles the make button and the status text, and
// the end of a card-user list clears busy.
void TMakeCard_Form::deviceProgress(int number, int wParam, int lParam)
{
    enum { Started = 0, Succeeded = 1, Failed = 2, Finished = 3 };
    switch (number) {
    case WindowMessage::CardUserAdd:
    case WindowMessage::CardUserDelete: {
        const bool adding = number == WindowMessage::CardUserAdd;
        if (wParam == Started) {
            setBusy(true);
            pl2->setText(Language().GetValue(lParam == 0 ? MsgProgressSending
                                                         : (adding ? MsgProgressLoading : MsgProgressDeleting)));
        } else if (wParam == Succeeded) {
            pl2->setText(Language().GetValue(adding ? MsgProgressLoaded : MsgProgressDeleted));
        } else if (wParam == Failed) {
            pl2->setText(Language().ControlMsg(int16_t(lParam)));
            MakeCard_Bt->setEnabled(MayIssueFunctionCard(currentKind()));
        } else if (wParam == Finished) {
            setBusy(false);
            if (adding)
                pl2->setText(Language().GetValue(MsgProgressFinished));
        }
        break;
    }
    case WindowMessage::ClockSetting:
        if (wParam == Started) {
            MakeCard_Bt->setEnabled(false);
            pl2->setText(Language().GetValue(MsgProgressSending));
        } else if (wParam == Succeeded) {
            MakeCard_Bt->setEnabled(true);
            pl2->setText(Language().GetValue(MsgProgressSending));
        } else if (wParam == Failed) {
            MakeCard_Bt->setEnabled(true);
            pl2->setText(Language().ControlMsg(int16_t(lParam)));
        }
        break;
    case WindowMessage::CardUserListEnd:
        setBusy(false);
        break;
    default:
        break;
    }
}

// Window-message events are consumed here and never reach QDialog; their wParam and lParam
// variants are read as ints.
bool TMakeCard_Form::event(QEvent *e)
{
    if (e->type() == TWindowMessageEvent::eventType()) {
        const auto *m = static_cast<TWindowMessageEvent *>(e);
        deviceProgress(m->number(), m->wParam().toInt(), m->lParam().toInt());
        return true;
    }
    return QDialog::event(e);
}

// The selection is deferred to the event loop so that it runs after the spin box has handled the
// click or focus itself; the event is still passed on.
bool TMakeCard_Form::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::FocusIn)
        for (QSpinBox *s : District_SE)
            if (watched == s || watched == s->findChild<QLineEdit *>())
                QTimer::singleShot(0, s, [s] { s->selectAll(); });
    return QDialog::eventFilter(watched, e);
}
