#pragma once

#include "cards/Encoder.h"
#include "core/IniFile.h"
#include "support/TestHome.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

// The project's simulated encoder in a temporary program folder: the built
// libkeywright.so is linked into the folder and loaded through the program's
// own loader, and keycard (the card tool) puts cards on it.
//
//   TestHome home;
//   SimulatedEncoder enc(home);
//   enc.newCard("g1", "4D3C2B1A");   // blank card with that serial
//   enc.place("g1");
//   TLock_Make m = ...; Encoder::MakeGuestCard(m);
class SimulatedEncoder
{
public:
    static QString appDir() { return QString::fromLocal8Bit(qgetenv("LOCKDESK_APP_DIR")); }

    // withLibrary = false leaves the folder without an encoder library.
    explicit SimulatedEncoder(TestHome &home, bool withLibrary = true)
        : m_home(home)
    {
        if (withLibrary)
            QVERIFY(QFile::link(appDir() + QStringLiteral("/libkeywright.so"), home.file(Encoder::libraryFileName())));
        Encoder::unload();
        if (withLibrary)
            QCOMPARE(Encoder::EncodeInit(ProgramPaths::iniFile()), int16_t(KW_Done));
    }
    ~SimulatedEncoder() { Encoder::unload(); }

    // Runs keycard on this program folder; fails the test when it fails,
    // unless exitCode is given.
    QString keycard(const QStringList &args, int *exitCode = nullptr) const
    {
        QProcess p;
        p.start(appDir() + QStringLiteral("/keycard"), QStringList{QStringLiteral("--home"), m_home.path()} + args);
        if (!p.waitForFinished(30000))
            qWarning("keycard did not finish");
        const QString output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        if (exitCode)
            *exitCode = p.exitCode();
        else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            qWarning("keycard %s failed: %s", qPrintable(args.join(QLatin1Char(' '))), qPrintable(output));
        return output;
    }

    void newCard(const QString &name, const QString &serial = {}, bool s70 = false) const
    {
        QStringList args{QStringLiteral("new"), name};
        if (!serial.isEmpty())
            args << QStringLiteral("--serial") << serial;
        if (s70)
            args << QStringLiteral("--s70");
        keycard(args);
    }
    void place(const QString &name) const { keycard({QStringLiteral("place"), name}); }
    // A new blank card lying on the encoder.
    void newCardOnEncoder(const QString &name, const QString &serial = {}, bool s70 = false) const
    {
        newCard(name, serial, s70);
        place(name);
    }
    QString show(const QString &name = {}) const
    {
        return keycard(name.isEmpty() ? QStringList{QStringLiteral("show")}
                                      : QStringList{QStringLiteral("show"), name});
    }

    void setSetting(const QString &section, const QString &key, const QString &value) const
    {
        IniFile ini(ProgramPaths::iniFile(), true);
        QVERIFY(ini.writeString(section, key, value));
    }

    QString cardFile(const QString &name) const { return m_home.file(QStringLiteral("cards/%1.card").arg(name)); }

private:
    TestHome &m_home;
};

// A valid image: validity 2024-05-01 08:00 to 2024-05-03 13:00, no override.
inline TLock_Make ValidImage()
{
    TLock_Make m;
    m.StartTime = {2024, 5, 1, 8, 0, 0};
    m.EndTime = {2024, 5, 3, 13, 0, 0};
    m.enOverride = 1;
    return m;
}
