#pragma once

#include "cards/GuestCheckIn.h"

class QCheckBox;
class QDateEdit;
class QPushButton;
class QTimeEdit;
class QWidget;

// The validity's four editors of both card windows, named StartDate_Dtp,
// StartTime_Dtp, EndDate_Dtp and EndTime_Dtp: dates with a calendar, times
// to the minute.
void NewValidityEditors(QWidget *owner, QDateEdit **startDate, QTimeEdit **startTime, QDateEdit **endDate,
                        QTimeEdit **endTime);

// The option controls the backup and packet card windows share: the boxes
// for passage mode and deadbolt override, "Auto common doors" with its door
// chooser, and the lift chooser, shown as the installation offers them.
// The choosers fill *doors and *lift, which must outlive owner; with "Auto
// common doors" ticked *doors holds the installation's default doors. Whether
// the lift button is enabled stays the window's to decide.
void SetUpCardOptionControls(QWidget *owner, QCheckBox *passage, QCheckBox *deadbolt, QCheckBox *autoDoors,
                             QPushButton *doorsButton, QPushButton *liftButton, TCommonDoorMask *doors,
                             TLiftEntries *lift);
