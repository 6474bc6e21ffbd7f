/*
 * Keeps the process-wide prompt service behind one mutex and implements the two services that need
 * no window. instance() creates a NonInteractivePrompt on first use when nothing is installed, and
 * install() swaps the pointer and returns the old one, which ScopedPrompt uses to restore it.
 * NonInteractivePrompt prints each message to stderr and chooses from the offered buttons.
 * ScriptedPrompt records every message and takes its queued answers in order.
 */
#include "core/Prompt.h"

#include <QMutex>
#include <cstdio>

namespace {
QMutex g_mutex;
std::shared_ptr<Prompt> g_prompt;
}  // namespace

Prompt &Prompt::instance()
{
    QMutexLocker lock(&g_mutex);
    if (!g_prompt)
        g_prompt = std::make_shared<NonInteractivePrompt>();
    return *g_prompt;
}

std::shared_ptr<Prompt> Prompt::install(std::shared_ptr<Prompt> prompt)
{
    QMutexLocker lock(&g_mutex);
    std::shared_ptr<Prompt> previous = std::move(g_prompt);
    g_prompt = std::move(prompt);
    return previous;
}

Prompt::Button NonInteractivePrompt::message(const QString &caption, const QString &text, Icon, Buttons buttons,
                                             Button defaultButton)
{
    std::fprintf(stderr, "%s%s%s\n", qPrintable(caption), caption.isEmpty() ? "" : ": ", qPrintable(text));
    // With answerYes set, Yes is preferred over Ok: Yes|No gives Yes, and Ok|Cancel gives Ok.
    if (m_answerYes) {
        if (buttons & Yes)
            return Yes;
        if (buttons & Ok)
            return Ok;
    }
    // A question that nobody is there to answer is declined.
    if (buttons & No)
        return No;
    if (buttons & Cancel)
        return Cancel;
    return defaultButton;
}

Prompt::Button ScriptedPrompt::message(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                                       Button defaultButton)
{
    m_shown.append({caption, text, icon, buttons});
    // Once the queued answers run out, each further message takes its default button.
    return m_answers.isEmpty() ? defaultButton : m_answers.takeFirst();
}

QString ScriptedPrompt::text(const QString &caption, const QString &label, bool, bool *ok)
{
    m_shown.append({caption, label, Question, Ok | Cancel});
    if (m_texts.isEmpty()) {
        if (ok)
            *ok = false;
        return {};
    }
    const auto t = m_texts.takeFirst();
    if (ok)
        *ok = t.second;
    return t.first;
}

QStringList ScriptedPrompt::shownTexts() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out << s.text;
    return out;
}
