#pragma once

#include "masterdata/StaffAccess.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QTimeEdit;
class QTreeWidget;

// The room chooser of the staff access tab: the networked rooms the member
// does not have yet, with one validity and the deadbolt option for all
// rooms ticked.
class Tfrm_roomlist : public QDialog
{
    Q_OBJECT
public:
    Tfrm_roomlist(QWidget *parent, int stafferId);

    // Shows the chooser modally; true with the grants when OK was pressed.
    static bool Execute(QWidget *parent, int stafferId, QVector<TRoomGrant> *grants);

    // One grant per ticked room, in list order.
    QVector<TRoomGrant> FNetworkLockInfo() const;

private:
    int FStafferID;
    QTreeWidget *lvRoom;
    QCheckBox *cbAll;
    QDateEdit *dtpBegDate;
    QTimeEdit *dtpBegTime;
    QDateEdit *dtpEndDate;
    QTimeEdit *dtpEndTime;
    QCheckBox *CheckBox1;
};
