#pragma once

#include "core/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A temporary program folder for one test: ProgramPaths points at it while
// the object lives. copyLanguageFiles() lays the built Language/ folder in
// (lang/<ABR>.ini merged with the form sections of lang/forms/).
class TestHome
{
public:
    TestHome()
    {
        QVERIFY2(m_dir.isValid(), "cannot create a temporary program folder");
        ProgramPaths::setProgramFolder(m_dir.path());
    }
    ~TestHome() { ProgramPaths::setProgramFolder(QString()); }

    QString path() const { return m_dir.path(); }
    QString file(const QString &rel) const { return m_dir.path() + QLatin1Char('/') + rel; }

    void writeFile(const QString &rel, const QByteArray &bytes) const
    {
        const QString p = file(rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readFile(const QString &rel) const
    {
        QFile f(file(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Copies the built language files (build/app/Language) into Language/.
    void copyLanguageFiles() const
    {
        const QString src = QString::fromLocal8Bit(qgetenv("LOCKDESK_APP_DIR")) + QStringLiteral("/Language");
        QDir().mkpath(file(QStringLiteral("Language")));
        for (const QString &name : QDir(src).entryList({QStringLiteral("*.ini")}, QDir::Files))
            QFile::copy(src + QLatin1Char('/') + name, file(QStringLiteral("Language/") + name));
    }

private:
    QTemporaryDir m_dir;
};
