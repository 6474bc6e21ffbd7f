#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The command line: options ("--name value" or "--name=value"; flags take no
// value) and the words in between.
class Args
{
public:
    // Option names that take no value.
    static const QSet<QString> &flags();
    // Option names that take one.
    static const QSet<QString> &valued();

    // False with *error for an unknown option or a missing value.
    bool parse(const QStringList &arguments, QString *error);

    const QStringList &words() const { return m_words; }
    QString word(int i) const { return m_words.value(i); }
    bool has(const QString &name) const { return m_values.contains(name); }
    QString value(const QString &name) const { return m_values.value(name); }
    // Options given that `allowed` does not name (for a usage error).
    QStringList unexpected(const QSet<QString> &allowed) const;

private:
    QStringList m_words;
    QHash<QString, QString> m_values;
};

// Thrown for a usage error (exit code 2).
struct UsageError
{
    QString text;
};
// Thrown for a refusal (exit code 1); the text goes to standard error.
struct Refusal
{
    QString text;
};

// A whole number in int range, or a usage error naming the option.
int intOption(const Args &a, const QString &name);
int intWord(const QString &word, const QString &what);
