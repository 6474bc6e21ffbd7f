/*
 * Builds the validity editors and wires the option controls shared by the backup and packet card
 * windows. NewValidityEditors creates four editors owned by owner and passes them back through the
 * pointers. SetUpCardOptionControls first connects the choosers and the auto box to *doors and
 * *lift, then sets visibility and starting states from LockSystemInfo.
 */
#include "functioncards/ui/CardOptionControls.h"

#include "core/Info_Unit.h"
#include "functioncards/ui/MakeCard_Unit.h"
#include "gui/FormHelpers.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTimeEdit>

void NewValidityEditors(QWidget *owner, QDateEdit **startDate, QTimeEdit **startTime, QDateEdit **endDate,
                        QTimeEdit **endTime)
{
    *startDate = named(new QDateEdit(owner), "StartDate_Dtp");
    *startTime = named(new QTimeEdit(owner), "StartTime_Dtp");
    *endDate = named(new QDateEdit(owner), "EndDate_Dtp");
    *endTime = named(new QTimeEdit(owner), "EndTime_Dtp");
    for (QDateEdit *d : {*startDate, *endDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit *t : {*startTime, *endTime})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
}

void SetUpCardOptionControls(QWidget *owner, QCheckBox *passage, QCheckBox *deadbolt, QCheckBox *autoDoors,
                             QPushButton *doorsButton, QPushButton *liftButton, TCommonDoorMask *doors,
                             TLiftEntries *lift)
{
    // The chooser edits a copy, so cancelling leaves *doors as it was.
    QObject::connect(doorsButton, &QPushButton::clicked, owner, [owner, doors] {
        TCommonDoorMask chosen = *doors;
        if (TMakeCard_Form::ChooseCommonDoors(owner, chosen))
            *doors = chosen;
    });
    // Ticking refills *doors with the defaults; unticking enables the button only where a door
    // chooser exists.
    QObject::connect(autoDoors, &QCheckBox::toggled, owner, [doorsButton, doors](bool on) {
        doorsButton->setEnabled(!on && TMakeCard_Form::HasCommonDoorChooser());
        if (on)
            *doors = ReadDefaultCommonDoors();
    });
    QObject::connect(liftButton, &QPushButton::clicked, owner, [owner, lift] {
        TLiftEntries entries = *lift;
        if (TMakeCard_Form::ChooseLift(owner, entries))
            *lift = entries;
    });

    // What the installation offers.
    const bool offersDoors = LockSystemInfo.DataExtension == 1;
    autoDoors->setVisible(offersDoors);
    doorsButton->setVisible(offersDoors);
    // The box starts unchecked, so this fires the toggled handler above. That handler fills *doors
    // with the defaults and disables the button, even where doors are not offered.
    autoDoors->setChecked(true);
    doorsButton->setEnabled(false);
    if (offersDoors)
        *doors = ReadDefaultCommonDoors();
    liftButton->setVisible(LockSystemInfo.Lift == 1);
    passage->setVisible(LockSystemInfo.enNormalOPen == 1);
    // The deadbolt box is always shown; only its starting tick follows the installation.
    deadbolt->setChecked(LockSystemInfo.DeadboltOverride == 1);
}
