/*
 * Splits a command line into plain words and named options, checks the options against the names
 * the tool and every command family declare, and turns number words into ints or usage errors.
 * flags() and valued() build the known names once. parse() fills the word list and the option
 * hash, which words(), has(), value() and unexpected() then read. Commands call unexpected() after
 * parsing to refuse options they do not take. intWord() and intOption() throw UsageError so that
 * the caller can end with exit code 2.
 */
#include "Args.h"

#include "FunctionCardCommands.h"
#include "GroupCommands.h"
#include "GuestCommands.h"
#include "HandsetCommands.h"
#include "InstallCardCommands.h"
#include "LockAdminCommands.h"
#include "NetworkCommands.h"
#include "RecordCommands.h"
#include "ReportCommands.h"
#include "StaffCommands.h"
#include "TaskCommands.h"

const QSet<QString> &Args::flags()
{
    // These are the tool's own flags. The union with every family's flags is built once, on the
    // first call, and that same set is returned afterwards.
    static const QSet<QString> f = {QStringLiteral("json"), QStringLiteral("help"), QStringLiteral("all"),
                                    QStringLiteral("no-limit")};
    static const QSet<QString> all = f | GuestCommandFlags() | GroupCommandFlags() | FunctionCardCommandFlags() |
                                     HandsetCommandFlags() | NetworkCommandFlags() | ReportCommandFlags() |
                                     LockAdminCommandFlags() | StaffCommandFlags() | RecordCommandFlags() |
                                     InstallCardCommandFlags() | TaskCommandFlags();
    return all;
}

const QSet<QString> &Args::valued()
{
    // As with flags(), the families' valued names are merged in once, on the first call.
    static const QSet<QString> v = {QStringLiteral("home"),
                                    QStringLiteral("user"),
                                    QStringLiteral("password-file"),
                                    QStringLiteral("title"),
                                    QStringLiteral("code"),
                                    QStringLiteral("guests"),
                                    QStringLiteral("price"),
                                    QStringLiteral("cards"),
                                    QStringLiteral("name"),
                                    QStringLiteral("desc"),
                                    QStringLiteral("number"),
                                    QStringLiteral("building"),
                                    QStringLiteral("floor"),
                                    QStringLiteral("district"),
                                    QStringLiteral("type"),
                                    QStringLiteral("lock-type"),
                                    QStringLiteral("ip"),
                                    QStringLiteral("mask"),
                                    QStringLiteral("gateway"),
                                    QStringLiteral("mac"),
                                    QStringLiteral("door-delay"),
                                    QStringLiteral("save-mode"),
                                    QStringLiteral("invalid-cards"),
                                    QStringLiteral("switch"),
                                    QStringLiteral("count"),
                                    QStringLiteral("state")};
    static const QSet<QString> all = v | GuestCommandValued() | GroupCommandValued() | FunctionCardCommandValued() |
                                     HandsetCommandValued() | NetworkCommandValued() | ReportCommandValued() |
                                     LockAdminCommandValued() | StaffCommandValued() | RecordCommandValued() |
                                     InstallCardCommandValued() | TaskCommandValued();
    return all;
}

bool Args::parse(const QStringList &arguments, QString *error)
{
    // For "room add 101 --floor=3 --json" the words are room, add and 101, and the options are
    // floor = "3" and json = "". Parsing stops at the first error and keeps what was read before
    // it.
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString a = arguments[i];
        // Everything after "--", and every argument not starting with "--", is a word, so "--" is
        // the way to pass a word such as "--json".
        if (optionsEnded || !a.startsWith(QLatin1String("--")) || a == QLatin1String("-")) {
            m_words.append(a);
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = a.mid(2);
        QString value;
        bool inlineValue = false;
        // Only the first "=" splits: "--title=a=b" gives the name "title" and the value "a=b".
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            inlineValue = true;
        }
        // This is checked before the known names, so --password is refused in every spelling, with
        // or without a value.
        if (name == QLatin1String("password")) {
            *error = QStringLiteral("--password is not taken: the command line is visible to every user of the "
                                    "computer. Use --password-file, LOCKDESK_PASSWORD or the prompt.");
            return false;
        }
        // Flags are matched first, so a name found in both sets acts as a flag. A flag is stored
        // with an empty value, and only its presence counts, through has().
        if (flags().contains(name)) {
            if (inlineValue) {
                *error = QStringLiteral("--%1 takes no value").arg(name);
                return false;
            }
            m_values.insert(name, QString());
        } else if (valued().contains(name)) {
            if (!inlineValue) {
                if (i + 1 >= arguments.size()) {
                    *error = QStringLiteral("--%1 needs a value").arg(name);
                    return false;
                }
                // The next argument is taken as it stands, even when it starts with "--": "--user
                // --json" makes "--json" the user.
                value = arguments[++i];
            }
            // A repeated option overwrites the earlier one, so the last value wins.
            m_values.insert(name, value);
        } else {
            *error = QStringLiteral("unknown option --%1").arg(name);
            return false;
        }
    }
    return true;
}

QStringList Args::unexpected(const QSet<QString> &allowed) const
{
    QStringList out;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        if (!allowed.contains(it.key()))
            out << QStringLiteral("--") + it.key();
    // The list is sorted so that the message does not depend on the hash order. For example, with
    // --json and --floor given and only json allowed, the result is ["--floor"].
    out.sort();
    return out;
}

int intWord(const QString &word, const QString &what)
{
    bool ok = false;
    // Spaces around the word are dropped, so " 12 " gives 12. "12a", an empty word or a number
    // beyond int range is a usage error, and the word is quoted cut to 40 characters.
    const int v = word.trimmed().toInt(&ok);
    if (!ok)
        throw UsageError{QStringLiteral("%1 must be a whole number, not \"%2\"").arg(what, word.left(40))};
    return v;
}

int intOption(const Args &a, const QString &name)
{
    // An option that was not given has an empty value, so this throws a usage error instead of
    // returning 0.
    return intWord(a.value(name), QStringLiteral("--") + name);
}
