/*
 * Builds the data-clearing dialog from a date picker and three checkboxes. Pressing Clear passes
 * their values unchanged to DbMaintenance::ClearOldData. The dialog keeps no state beyond its
 * widgets, and Execute shows a new modal instance each time, so the picker always starts
 * DefaultAgeDays before Clock::now().
 */
#include "database/ui/OldDateClear_Unit.h"

#include "core/Clock.h"
#include "core/Prompt.h"
#include "database/DbMaintenance.h"
#include "gui/FormHelpers.h"
#include "gui/FormLanguage.h"
#include "gui/FormRegistry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

LOCKDESK_REGISTER_FORM(TOldDateClear_From)

namespace {
// The picker starts this many days before today.
constexpr int DefaultAgeDays = 7;
}  // namespace

TOldDateClear_From::TOldDateClear_From(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("OldDateClear_From"));
    setWindowTitle(QStringLiteral("数据清理"));

    // Seven days before today: if today is the 10th, the picker starts on the 3rd.
    LeaveTime = named(new QDateEdit(Clock::now().date().addDays(-DefaultAgeDays), this), "LeaveTime");
    LeaveTime->setCalendarPopup(true);
    // Uses the default locale's long format, so the chosen day is spelled out in full.
    LeaveTime->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    cb_GuestIn = named(new QCheckBox(QStringLiteral("入住记录"), this), "cb_GuestIn", 1002);
    cb_MakeCard = named(new QCheckBox(QStringLiteral("制卡记录"), this), "cb_MakeCard", 1003);
    cb_OpenDoor = named(new QCheckBox(QStringLiteral("开门记录"), this), "cb_OpenDoor", 1004);
    Clear_Bt = named(new QPushButton(QStringLiteral("清除(&R)"), this), "Clear_Bt", 1005);
    Close_Bt = named(new QPushButton(QStringLiteral("关闭(&C)"), this), "Close_Bt", 1006);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(taggedLabel("Label1", 1001, QStringLiteral("清除数据的有效时间："), this));
    layout->addWidget(LeaveTime);
    for (QCheckBox *c : {cb_GuestIn, cb_MakeCard, cb_OpenDoor})
        layout->addWidget(c);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Clear_Bt);
    buttons->addWidget(Close_Bt);
    layout->addLayout(buttons);

    connect(Clear_Bt, &QPushButton::clicked, this, &TOldDateClear_From::Clear_BtClick);
    // Close only rejects, and Execute ignores the dialog's result.
    connect(Close_Bt, &QPushButton::clicked, this, &QDialog::reject);
    // Runs after every widget has been created, so each tagged one exists when the form is
    // translated.
    TranslateForm(this);
}

void TOldDateClear_From::Execute(QWidget *parent)
{
    TOldDateClear_From form(parent);
    form.exec();
}

void TOldDateClear_From::Clear_BtClick()
{
    // The checkbox states pass through as they are. Nothing here requires a ticked box, and the
    // dialog stays open after clearing.
    DbMaintenance::ClearOldData(LeaveTime->date(), cb_GuestIn->isChecked(), cb_MakeCard->isChecked(),
                                cb_OpenDoor->isChecked(), Prompt::instance());
}
