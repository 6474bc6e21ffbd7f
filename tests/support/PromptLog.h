#pragma once

#include "core/Prompt.h"

#include <QByteArray>

// What a scripted prompt showed, for the message of a failed assertion:
// "2 shown: [Warning] text | [Critical] text".
inline QByteArray shownLog(const ScriptedPrompt &prompt)
{
    static const char *const icons[] = {"", "Information", "Warning", "Critical", "Question"};
    QStringList parts;
    for (const ScriptedPrompt::Shown &s : prompt.shown())
        parts << QStringLiteral("[%1] %2").arg(QLatin1String(icons[s.icon]), s.text);
    return (QString::number(parts.size()) + QStringLiteral(" shown: ") + parts.join(QStringLiteral(" | "))).toUtf8();
}
