// lockdesk-pms: the link between the hotel's property-management system and
// this station. The PMS asks for guest keys; the keys are written on this
// station's encoder and recorded as check-ins at the desk would be.
//
//   lockdesk-pms [--home DIR] [--listen ADDR] [--port N] [--connect]
//
// Settings come from [PmsLink] of Tamberlyn.ini in the program folder; the
// options override them. It runs as its own program (not inside lockdeskctl)
// because it is a long-running service with its own event loop, signal
// handling and systemd unit, like dorvask, while lockdeskctl runs one command
// and ends.

#include "PmsService.h"

#include "cards/CardIntent.h"
#include "cards/Encoder.h"
#include "core/Info_Unit.h"
#include "core/Permissions.h"
#include "core/ProgramPaths.h"
#include "core/xLanguage.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "network/CardCommands.h"
#include "network/unt_controls.h"
#include "shell/Logon.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSqlDatabase>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const QString CheckInAction = QStringLiteral("AQ_GuestIn");
const QString CheckOutAction = QStringLiteral("AQ_GuestLeave");

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &b, 1);
}

void quitOnSignals()
{
    if (::pipe(g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), &QCoreApplication::quit);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

int fail(const QString &text)
{
    std::fprintf(stderr, "lockdesk-pms: %s\n", qPrintable(text));
    return 1;
}

// The link operator's password: from the password file of the settings,
// from the credential systemd hands the service, or from the environment; it
// is never written anywhere.
bool readPassword(const Pms::Settings &s, QString *password, QString *error)
{
    QString file = s.PasswordFile;
    const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    if (file.isEmpty() && !credentials.isEmpty() && QFileInfo::exists(credentials + QStringLiteral("/pms-password")))
        file = credentials + QStringLiteral("/pms-password");
    if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("The password file %1 cannot be read: %2").arg(f.fileName(), f.errorString());
            return false;
        }
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        *password = QString::fromUtf8(line);
        return true;
    }
    *password = qEnvironmentVariable(qPrintable(Pms::PasswordEnv));
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lockdesk-pms"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The PMS link of this station."));
    parser.addHelpOption();
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("Program folder."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                          QStringLiteral("ADDR"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0: any free one)."),
                                        QStringLiteral("N"));
    const QCommandLineOption connectOption(QStringLiteral("connect"),
                                           QStringLiteral("Connect to the PMS instead of listening."));
    parser.addOptions({homeOption, listenOption, portOption, connectOption});
    parser.process(app);

    if (parser.isSet(homeOption)) {
        const QString home = parser.value(homeOption);
        if (!QFileInfo(home).isDir())
            return fail(QStringLiteral("The program folder %1 does not exist.").arg(home));
        ProgramPaths::setProgramFolder(QFileInfo(home).absoluteFilePath());
    }
    LockSystemInfo = ReadSystemInfo();
    Language().Reset();
    Language().SetLanguageID(LockSystemInfo.LanguageID);

    Pms::Settings settings = Pms::Settings::read();
    if (parser.isSet(listenOption))
        settings.Address = parser.value(listenOption);
    if (parser.isSet(portOption)) {
        bool ok = false;
        const uint port = parser.value(portOption).toUInt(&ok);
        if (!ok || port > 65535)
            return fail(QStringLiteral("--port takes a port number."));
        settings.Port = quint16(port);
    }
    if (parser.isSet(connectOption))
        settings.LinkMode = Pms::Settings::Mode::Connect;

    QSqlDatabase::connectionNames();
    struct CloseAtEnd
    {
        ~CloseAtEnd() { dm().CloseDatabase(); }
    } closeAtEnd;
    const TClientConfig cfg = ReadClientConfig();
    if (cfg.ConnType == Dialect::SQLite && !QFileInfo::exists(cfg.DbPath))
        return fail(QStringLiteral("There is no database at %1.").arg(cfg.DbPath));
    if (!dm().ConnectDatabase(cfg))
        return fail(QStringLiteral("The database cannot be opened: %1").arg(dm().LastError()));

    // The link acts as its operator: what that operator may not do at the
    // desk, the PMS may not ask for.
    QString password;
    QString error;
    if (!readPassword(settings, &password, &error))
        return fail(error);
    const std::optional<TLogonResult> logon = CheckLogon(dm().conn(), settings.Operator, password, &error);
    if (!logon)
        return fail(error.isEmpty()
                        ? QStringLiteral("Operator %1 cannot log on (check Operator and PasswordFile of [%2]).")
                              .arg(settings.Operator, Pms::SettingsSection)
                        : error);
    ApplyLogon(*logon);
    Permissions::TGroupRow row;
    if (!Permissions::ReadGroupRow(dm().conn(), logon->GroupID, &row, &error))
        return fail(error.isEmpty() ? QStringLiteral("The permission group %1 does not exist.").arg(logon->GroupID)
                                    : error);
    const QHash<QString, bool> enabled = Permissions::InitMenuRules(row, logon->GroupID, LockSystemInfo.LockType);
    if (!enabled.value(CheckInAction) && !enabled.value(CheckOutAction))
        return fail(QStringLiteral("Operator %1 may neither check guests in nor out.").arg(logon->ID));

    // Card writes a stopped program or service left unfinished are settled
    // before the first new one, as at the program's start.
    QVector<SettledCardIntent> settled;
    if (!SettleCardIntents(&settled, &error, SettleScope::ThisStation))
        return fail(QStringLiteral("The card journal could not be settled: %1").arg(error));
    const QString settledText = SettledCardIntentsText(settled);
    if (!settledText.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(settledText));

    const int16_t encoder = Encoder::EncodeInit(ProgramPaths::iniFile());
    if (encoder != KW_Done) {
        const QString text = Language().MakeCardText(encoder);
        return fail(text.isEmpty() ? QStringLiteral("The card encoder is not ready (%1).").arg(encoder) : text);
    }

    // Networked locks get the keys' commands through the device command
    // thread, as from the program.
    std::unique_ptr<TOperateControl> control;
    std::unique_ptr<ScopedCardCommandSink> sink;
    if (LockSystemInfo.NetWorkLock == 1) {
        control = std::make_unique<TOperateControl>(TOperateSettings::fromStation());
        control->start();
        sink = std::make_unique<ScopedCardCommandSink>(std::make_shared<OperateControlCardSink>(control.get()));
    }

    quitOnSignals();
    int code = 0;
    {
        PmsService service(settings, enabled);
        if (!service.start(&error))
            return fail(error);
        if (settings.LinkMode == Pms::Settings::Mode::Listen)
            std::fprintf(stdout, "lockdesk-pms listening on %s:%u as operator %s\n", qPrintable(settings.Address),
                         unsigned(service.port()), qPrintable(logon->ID));
        else
            std::fprintf(stdout, "lockdesk-pms connecting to %s:%u as operator %s\n", qPrintable(settings.Address),
                         unsigned(settings.Port), qPrintable(logon->ID));
        std::fflush(stdout);
        code = app.exec();
    }
    sink.reset();
    if (control)
        control->stop();
    Encoder::unload();
    return code;
}
