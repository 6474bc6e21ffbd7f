#pragma once

#include "Args.h"
#include "core/Prompt.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <initializer_list>

// What the card commands (checkin, checkout, card, issue, auth-card) share.

// Answers the windows' questions from --yes: without it every question is
// refused and its text becomes the reason. Other messages are kept as the
// windows would show them.
class FlagPrompt : public Prompt
{
public:
    explicit FlagPrompt(bool yes)
        : m_yes(yes)
    {}

    Button message(const QString &caption, const QString &text, Icon icon, Buttons buttons,
                   Button defaultButton) override;
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(const QString &, const QString &) override { return {}; }
    QString text(const QString &caption, const QString &label, bool password, bool *ok) override;

    // Why the command did not do its work, from what was shown.
    QString reason() const;
    const QStringList &told() const { return m_told; }
    const QStringList &warnings() const { return m_errors; }

private:
    bool m_yes;
    QStringList m_refused;
    QStringList m_errors;
    QStringList m_told;
};

// Refuses options the command does not take (besides the tool's own);
// command names the command in the message.
void onlyOptions(const Args &a, std::initializer_list<const char *> names, const QString &command);

// A date-time option given as "YYYY-MM-DD HH:MM".
QDateTime dateOption(const Args &a, const QString &name);

// Hands the encoder the station's settings; a refusal with the encoder's text
// when it is not ready.
void startEncoder();

// Settles this computer's card writes that a stopped program left (or every
// desk's); what was settled goes to standard error and is returned.
QString settleCardJournal(bool everyDesk = false);

// The JSON with --json, the lines otherwise.
void print(const Args &a, const QJsonObject &json, const QStringList &lines);
