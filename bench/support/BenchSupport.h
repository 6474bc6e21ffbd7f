#pragma once

// What the card benchmarks share: a program folder with the simulated
// encoder, a prompt that answers everything, statements run unprepared, and
// the figures printed.

#include "cards/Encoder.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "database/dm_unit.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVector>
#include <algorithm>
#include <cstdio>

namespace bench {

// Answers every question with OK / Yes and shows nothing, as a hurried
// operator would; the last error or warning is kept.
class SilentPrompt : public Prompt
{
public:
    Button message(const QString &, const QString &text, Icon icon, Buttons buttons, Button) override
    {
        if (icon == Critical || icon == Warning)
            last = text;
        return (buttons & Ok) ? Ok : Yes;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(const QString &, const QString &) override { return {}; }
    QString text(const QString &, const QString &, bool, bool *ok) override
    {
        if (ok)
            *ok = false;
        return {};
    }
    QString last;
};

// Makes home the program folder: the built encoder library and language
// files of appDir.
inline void useProgramFolder(const QTemporaryDir &home, const QString &appDir)
{
    ProgramPaths::setProgramFolder(home.path());
    QFile::link(appDir + QStringLiteral("/libkeywright.so"), home.filePath(Encoder::libraryFileName()));
    QDir().mkpath(home.filePath(QStringLiteral("Language")));
    for (const QString &f : QDir(appDir + QStringLiteral("/Language")).entryList({QStringLiteral("*.ini")}))
        QFile::copy(appDir + QStringLiteral("/Language/") + f, home.filePath(QStringLiteral("Language/") + f));
}

// Runs one statement on the data module's connection; prints it with the
// error when it fails.
inline bool exec(const QString &sql)
{
    QSqlQuery q(dm().conn());
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

struct Figure
{
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

inline Figure figure(QVector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.at(ms.size() * 95 / 100), ms.last()};
}

}  // namespace bench
