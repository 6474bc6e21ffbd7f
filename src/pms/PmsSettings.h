#pragma once

#include <QString>

// The link's settings: section [PmsLink] of Tamberlyn.ini. The operator's
// password is not a setting: it is read from PasswordFile (a file only the
// service's user can read) or from the environment, and never written out.

namespace Pms {

struct Settings
{
    enum class Mode { Listen, Connect };

    Mode LinkMode = Mode::Listen;
    QString Address = QStringLiteral("127.0.0.1");  // listened on, or the PMS's when connecting
    quint16 Port = 5120;
    QString PmsAddress = QStringLiteral("127.0.0.1");  // the only peer a listening link accepts
    QString Operator = QStringLiteral("SYSTEM");
    QString PasswordFile;
    int AliveSeconds = 30;
    int CardWaitSeconds = 60;
    int ReconnectSeconds = 5;

    // Reads the station's settings; missing keys keep the defaults above.
    static Settings read();
};

inline const QString SettingsSection = QStringLiteral("PmsLink");
inline const QString PasswordEnv = QStringLiteral("LOCKDESK_PMS_PASSWORD");

// Where a running service tells the station's program how the link stands
// (a small JSON file) and what it did (one line per event), both in the
// program folder.
QString StateFile();
QString EventFile();

}  // namespace Pms
