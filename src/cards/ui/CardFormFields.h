#pragma once

#include "gui/FormHelpers.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimeEdit>

// The rows the card-changing windows (stay extension, card modification)
// share: read-only fields of the card read, and the leave date and time; and
// the stay's start and end of the check-in windows.

// A read-only field with its tagged label, added as a row of form.
inline QLineEdit *AddCardField(QWidget *owner, QFormLayout *form, const char *name, const char *labelName, int tag,
                               const QString &label)
{
    auto *edit = named(new QLineEdit(owner), name);
    edit->setReadOnly(true);
    form->addRow(taggedLabel(labelName, tag, label, owner), edit);
    return edit;
}

// The leave date and time side by side (dtpLeaveDate, dtpLeaveTime), added
// as a row of form with its tagged label.
inline void AddLeaveRow(QWidget *owner, QFormLayout *form, const char *labelName, int tag, const QString &label,
                        QDateEdit *&date, QTimeEdit *&time)
{
    auto *row = new QHBoxLayout;
    date = named(new QDateEdit(owner), "dtpLeaveDate");
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    time = named(new QTimeEdit(owner), "dtpLeaveTime");
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    row->addWidget(date);
    row->addWidget(time);
    row->addStretch();
    form->addRow(taggedLabel(labelName, tag, label, owner), row);
}

// The stay's start and end, a date and a time edit each (StartDate_Dtp,
// StartTime_Dtp, EndDate_Dtp, EndTime_Dtp), with the two rows that show each
// pair side by side for the caller to lay out.
struct StayPeriodFields
{
    QDateEdit *startDate;
    QTimeEdit *startTime;
    QDateEdit *endDate;
    QTimeEdit *endTime;
    QHBoxLayout *startRow;
    QHBoxLayout *endRow;
};

inline StayPeriodFields AddStayPeriodFields(QWidget *owner)
{
    StayPeriodFields f{named(new QDateEdit(owner), "StartDate_Dtp"),
                       named(new QTimeEdit(owner), "StartTime_Dtp"),
                       named(new QDateEdit(owner), "EndDate_Dtp"),
                       named(new QTimeEdit(owner), "EndTime_Dtp"),
                       new QHBoxLayout,
                       new QHBoxLayout};
    for (QDateEdit *d : {f.startDate, f.endDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setMinimumWidth(120);
    }
    for (QTimeEdit *t : {f.startTime, f.endTime})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    f.startRow->addWidget(f.startDate);
    f.startRow->addWidget(f.startTime);
    f.startRow->addStretch();
    f.endRow->addWidget(f.endDate);
    f.endRow->addWidget(f.endTime);
    f.endRow->addStretch();
    return f;
}

// The moment a date and a time edit show, to the minute.
inline QDateTime ShownMinute(const QDateEdit *date, const QTimeEdit *time)
{
    return QDateTime(date->date(), QTime(time->time().hour(), time->time().minute()));
}
