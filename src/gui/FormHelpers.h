#pragma once

#include <QKeyEvent>
#include <QLabel>
#include <QObject>
#include <QVariant>

// Small helpers shared by the shell's forms.

// Gives a widget or action its designed name and language tag.
template <typename T> T *named(T *object, const char *name, int tag = 0)
{
    object->setObjectName(QString::fromLatin1(name));
    if (tag)
        object->setProperty("tag", tag);
    return object;
}

// A label with a language tag and a fallback text (used until translated).
inline QLabel *taggedLabel(const char *name, int tag, const QString &text, QWidget *parent)
{
    auto *l = named(new QLabel(text, parent), name, tag);
    return l;
}
