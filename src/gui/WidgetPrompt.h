/*
 * Implements the Prompt interface with Qt widgets: modal message boxes, Qt's non-native file and
 * folder choosers, and text input, each parented to the active window.
 */
#pragma once

#include "core/Prompt.h"

// The program's prompt service: message boxes and file choosers.
class WidgetPrompt : public Prompt
{
public:
    Button message(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                   Button defaultButton) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString existingDirectory(const QString &caption, const QString &dir) override;
    QString text(const QString &caption, const QString &label, bool password, bool *ok) override;
};
