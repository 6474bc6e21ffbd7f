#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

// Driving a dialog through its widgets' object names, as the dialog tests do.
namespace formdriving {

// The named child of form; a missing one ends the test run, naming it.
template <typename T> T *child(QWidget *form, const char *name)
{
    T *w = form->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no %s", name);
    return w;
}

inline void click(QWidget *form, const char *name)
{
    child<QPushButton>(form, name)->click();
}

// Replaces the named field's text by typing, as an operator would.
inline void type(QWidget *form, const char *name, const QString &text)
{
    QLineEdit *e = child<QLineEdit>(form, name);
    e->selectAll();
    QTest::keyClicks(e, text);
}

}  // namespace formdriving
