/*
 * Gives the card commands a Prompt that never waits for a person: its answers come from --yes. It
 * also holds the helpers those commands share for options, date-time values, readying the encoder,
 * settling the card journal and printing. A FlagPrompt records what the shared card code would
 * have shown, and after the work reason() turns that record into the refusal text.
 */
#include "CardCommandSupport.h"

#include "Output.h"
#include "cards/CardIntent.h"
#include "cards/Encoder.h"
#include "core/ProgramPaths.h"
#include "core/xLanguage.h"

#include <QJsonDocument>
#include <QSet>
#include <QVector>

namespace {
const QString DateTimeInput = QStringLiteral("yyyy-MM-dd HH:mm");
}  // namespace

Prompt::Button FlagPrompt::message(const QString &, const QString &text, Icon icon, Buttons buttons, Button)
{
    // A message counts as a question when it offers Cancel or No. Any other message is only
    // recorded, and it is answered with Ok, or with Yes when Ok is not offered.
    const bool question = buttons & (Cancel | No);
    if (!question) {
        if (icon == Critical || icon == Warning)
            m_errors << text;
        else
            m_told << text;
        return (buttons & Ok) ? Ok : Yes;
    }
    if (m_yes)
        return (buttons & Ok) ? Ok : Yes;
    m_refused << text;
    // Without --yes the question's text is kept for reason(), and the answer is Cancel when it is
    // offered, otherwise No.
    return (buttons & Cancel) ? Cancel : No;
}

QString FlagPrompt::text(const QString &, const QString &, bool, bool *ok)
{
    // No text is ever entered: every text request comes back as cancelled with an empty string.
    if (ok)
        *ok = false;
    return {};
}

QString FlagPrompt::reason() const
{
    // The order of precedence is the last refused question (with the --yes hint), then all
    // warnings and errors, then the plain messages.
    if (!m_refused.isEmpty())
        return m_refused.last() + QStringLiteral(" (answer with --yes)");
    if (!m_errors.isEmpty())
        return m_errors.join(QLatin1Char('\n'));
    return m_told.join(QLatin1Char('\n'));
}

void onlyOptions(const Args &a, std::initializer_list<const char *> names, const QString &command)
{
    QSet<QString> allowed = {QStringLiteral("home"), QStringLiteral("user"), QStringLiteral("password-file"),
                             QStringLiteral("json"), QStringLiteral("help")};
    for (const char *n : names)
        allowed.insert(QLatin1String(n));
    const QStringList extra = a.unexpected(allowed);
    if (!extra.isEmpty())
        throw UsageError{
            QStringLiteral("%1 is not an option of \"%2\"").arg(extra.join(QStringLiteral(", ")), command)};
}

QDateTime dateOption(const Args &a, const QString &name)
{
    // The format has no seconds, so a value such as "10:30:15" is refused, and so is a missing
    // option, whose value is empty.
    const QDateTime dt = QDateTime::fromString(a.value(name), DateTimeInput);
    if (!dt.isValid())
        throw UsageError{QStringLiteral("--%1 takes a date and time as \"YYYY-MM-DD HH:MM\"").arg(name)};
    return dt;
}

void startEncoder()
{
    const int16_t status = Encoder::EncodeInit(ProgramPaths::iniFile());
    if (status != KW_Done) {
        const QString text = Language().MakeCardText(status);
        // When the language has no text for the status, the refusal shows the status number
        // instead.
        throw Refusal{text.isEmpty() ? QStringLiteral("The card encoder is not ready (%1).").arg(status) : text};
    }
}

QString settleCardJournal(bool everyDesk)
{
    QVector<SettledCardIntent> settled;
    QString error;
    if (!SettleCardIntents(&settled, &error, everyDesk ? SettleScope::All : SettleScope::ThisStation))
        throw Refusal{QStringLiteral("The card journal could not be settled: %1").arg(error)};
    const QString text = SettledCardIntentsText(settled);
    if (!text.isEmpty())
        err(text);
    return text;
}

void print(const Args &a, const QJsonObject &json, const QStringList &lines)
{
    if (a.has(QStringLiteral("json")))
        out(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)));
    else
        out(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}
