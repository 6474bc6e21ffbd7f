/*
 * Loads the [PmsLink] settings from the program's ini file into a Settings value. It also names
 * the state file and event file that the service shares with the station's program, both kept in
 * the program folder.
 */
#include "PmsSettings.h"

#include "core/IniFile.h"
#include "core/ProgramPaths.h"

#include <QDir>

namespace Pms {

Settings Settings::read()
{
    Settings s;
    const IniFile ini(ProgramPaths::iniFile());
    const QString section = SettingsSection;
    // Only "connect" (in any case, blanks trimmed) selects Connect. Any other value, or none,
    // listens.
    s.LinkMode = ini.readString(section, QStringLiteral("Mode"), QStringLiteral("listen")).trimmed().toLower() ==
                         QLatin1String("connect")
                     ? Mode::Connect
                     : Mode::Listen;
    s.Address = ini.readString(section, QStringLiteral("Address"), s.Address).trimmed();
    const int port = ini.readInteger(section, QStringLiteral("Port"), s.Port);
    // A port outside 1..65535 keeps the default rather than being cut to fit.
    if (port > 0 && port <= 65535)
        s.Port = quint16(port);
    s.PmsAddress = ini.readString(section, QStringLiteral("PmsAddress"), s.PmsAddress).trimmed();
    s.Operator = ini.readString(section, QStringLiteral("Operator"), s.Operator).trimmed();
    s.PasswordFile = ini.readString(section, QStringLiteral("PasswordFile")).trimmed();
    // Out-of-range times are clamped, not refused: 0 becomes 1 and 5000 becomes 3600.
    s.AliveSeconds = qBound(1, ini.readInteger(section, QStringLiteral("AliveSeconds"), s.AliveSeconds), 3600);
    s.CardWaitSeconds = qBound(1, ini.readInteger(section, QStringLiteral("CardWaitSeconds"), s.CardWaitSeconds), 600);
    s.ReconnectSeconds =
        qBound(1, ini.readInteger(section, QStringLiteral("ReconnectSeconds"), s.ReconnectSeconds), 600);
    return s;
}

QString StateFile()
{
    return QDir(ProgramPaths::programFolder()).filePath(QStringLiteral("PmsLink.json"));
}

QString EventFile()
{
    return QDir(ProgramPaths::programFolder()).filePath(QStringLiteral("PmsLink.log"));
}

}  // namespace Pms
