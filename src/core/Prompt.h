#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

// The one way any code of LockDesk asks or tells the operator something.
// The program installs a service that shows message boxes and file choosers;
// lockdeskctl installs one that answers from its flags; tests install a
// ScriptedPrompt that hands out prepared answers and records every message.
class Prompt
{
public:
    enum Icon { NoIcon, Information, Warning, Critical, Question };
    enum Button {
        NoButton = 0,
        Ok = 0x1,
        Cancel = 0x2,
        Yes = 0x4,
        No = 0x8,
        Retry = 0x10,
        Abort = 0x20,
        Ignore = 0x40,
    };
    using Buttons = int;

    virtual ~Prompt() = default;

    // Shows text under caption with the given buttons; returns the button chosen.
    virtual Button message(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                           Button defaultButton) = 0;
    // A file to open or save, or a folder; empty when the operator cancels.
    virtual QString openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString existingDirectory(const QString &caption, const QString &dir) = 0;
    // A line of text (passwords are hidden when `password` is set); ok is false on cancel.
    virtual QString text(const QString &caption, const QString &label, bool password, bool *ok) = 0;

    // Short forms.
    void inform(const QString &caption, const QString &text) { message(caption, text, Information, Ok, Ok); }
    void warn(const QString &caption, const QString &text) { message(caption, text, Warning, Ok, Ok); }
    void error(const QString &caption, const QString &text) { message(caption, text, Critical, Ok, Ok); }
    bool askOkCancel(const QString &caption, const QString &text, Icon icon = Question)
    {
        return message(caption, text, icon, Ok | Cancel, Ok) == Ok;
    }
    bool askYesNo(const QString &caption, const QString &text, Icon icon = Question)
    {
        return message(caption, text, icon, Yes | No, Yes) == Yes;
    }

    // The process-wide service. Without one installed, a NonInteractivePrompt
    // is used: it writes messages to standard error and takes every default.
    static Prompt &instance();
    // Installs a service; returns the previous one so a scope can restore it.
    static std::shared_ptr<Prompt> install(std::shared_ptr<Prompt> prompt);
};

// Writes every message to standard error; questions take the default button
// (or the answer given in the constructor); file choosers return nothing.
class NonInteractivePrompt : public Prompt
{
public:
    explicit NonInteractivePrompt(bool answerYes = false)
        : m_answerYes(answerYes)
    {}
    Button message(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                   Button defaultButton) override;
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(const QString &, const QString &) override { return {}; }
    QString text(const QString &, const QString &, bool, bool *ok) override
    {
        if (ok)
            *ok = false;
        return {};
    }

private:
    bool m_answerYes;
};

// For tests: prepared answers are used in order; when none is left, the default
// button (or an empty file name) is taken. Every message is recorded.
class ScriptedPrompt : public Prompt
{
public:
    struct Shown
    {
        QString caption;
        QString text;
        Icon icon;
        Buttons buttons;
    };

    void setNextAnswer(Button b) { m_answers.append(b); }
    void setNextFileName(const QString &f) { m_files.append(f); }
    void setNextText(const QString &t, bool ok = true) { m_texts.append({t, ok}); }

    Button message(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                   Button defaultButton) override;
    QString openFileName(const QString &, const QString &, const QString &) override { return nextFile(); }
    QString saveFileName(const QString &, const QString &, const QString &) override { return nextFile(); }
    QString existingDirectory(const QString &, const QString &) override { return nextFile(); }
    QString text(const QString &caption, const QString &label, bool password, bool *ok) override;

    const QVector<Shown> &shown() const { return m_shown; }
    QStringList shownTexts() const;
    void clear() { m_shown.clear(); }

private:
    QString nextFile() { return m_files.isEmpty() ? QString() : m_files.takeFirst(); }

    QVector<Button> m_answers;
    QStringList m_files;
    QVector<QPair<QString, bool>> m_texts;
    QVector<Shown> m_shown;
};

// Installs a prompt service for one scope and puts the previous one back.
class ScopedPrompt
{
public:
    explicit ScopedPrompt(std::shared_ptr<Prompt> p)
        : m_previous(Prompt::install(std::move(p)))
    {}
    ~ScopedPrompt() { Prompt::install(m_previous); }
    ScopedPrompt(const ScopedPrompt &) = delete;
    ScopedPrompt &operator=(const ScopedPrompt &) = delete;

private:
    std::shared_ptr<Prompt> m_previous;
};
