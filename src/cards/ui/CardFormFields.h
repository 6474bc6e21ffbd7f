#pragma once

#include "gui/FormHelpers.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimeEdit>

// The rows the card-changing windows (stay extension, card modification)
// share: read-only fields of the card read, and the leave date and time.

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
