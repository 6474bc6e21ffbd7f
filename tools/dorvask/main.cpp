// dorvask: the device server of the hotel's networked locks and room power
// switches, and the tool that plays what happens at the doors.
//
//   dorvask [--home DIR] [--listen ADDR] [--port N] [--status-port N]
//   dorvask inject swipe  --mac MAC --card N [--time "yyyy-MM-dd HH:mm:ss"]
//   dorvask inject key    --mac MAC [--time ...]
//   dorvask inject door   --mac MAC (--open | --closed)
//   dorvask inject switch --mac MAC (--card N --in | --out)
//   dorvask configure     --mac MAC --key KEY --value N
//   dorvask show          --mac MAC
//
// Without a subcommand it serves; settings come from [DeviceServer] of
// Tamberlyn.ini in the program folder, the options override them.

#include "Devices.h"
#include "Server.h"

#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "network/RmtClient.h"
#include "network/StatusDatagram.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// These file names are resolved inside the program folder: the saved device list, the demo hotel's
// list, and the devices' memory.
const QString DeviceListName = QStringLiteral("DeviceList.ini");
const QString DemoListName = QStringLiteral("demo-devices.ini");
const QString StateName = QStringLiteral("DeviceState.json");

// SIGTERM and SIGINT end the event loop through a pipe, so the devices'
// memory is written before dorvask goes.
int g_signalPipe[2] = {-1, -1};

// Only write(2), one of the few calls POSIX permits in a signal handler, runs here. The byte's
// value is never read; its arrival is what wakes the notifier.
void onSignal(int)
{
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &b, 1);
}

void quitOnSignals()
{
    // If the pipe cannot be made, no handler is installed and the signals keep their default
    // action, which ends dorvask without saving.
    if (::pipe(g_signalPipe) != 0)
        return;
    // The notifier watches the read end from the event loop and quits it, so serve's saveState
    // runs after exec returns.
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), &QCoreApplication::quit);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

int say(FILE *to, const QString &text, int code)
{
    // The output is flushed at once so a caller reading a pipe sees the listening line before
    // dorvask blocks in the event loop.
    std::fprintf(to, "%s\n", qPrintable(text));
    std::fflush(to);
    return code;
}

bool parsePort(const QString &text, quint16 *port)
{
    bool ok = false;
    // Only decimal input is accepted. 0 passes, which for the listening port lets the system
    // choose. "65536" or "x" fail and leave *port untouched.
    const uint v = text.toUInt(&ok);
    if (!ok || v > 65535)
        return false;
    *port = quint16(v);
    return true;
}

// The saved device list, else the demo hotel's, from the program folder or
// from beside the executable (a test's program folder has none of its own).
QString deviceListToLoad()
{
    // The candidates are checked in this order and the first that exists wins, so a saved list
    // always beats the demo. If none exists, an empty path is returned and the server starts with
    // no devices, logged as "nowhere".
    const QStringList candidates{ProgramPaths::path(DeviceListName), ProgramPaths::path(DemoListName),
                                 QCoreApplication::applicationDirPath() + QLatin1Char('/') + DemoListName};
    for (const QString &f : candidates) {
        if (QFile::exists(f))
            return f;
    }
    return {};
}

int serve(const QCommandLineParser &p, const IniFile &ini)
{
    Dorvask::ServerOptions opt;
    // Each setting is taken from the command-line option first, then from the ini file's key, then
    // from the built-in default.
    const QString listen =
        p.isSet(QStringLiteral("listen"))
            ? p.value(QStringLiteral("listen"))
            : ini.readString(Rmt::Setting::Section, Rmt::Setting::ListenAddress, QStringLiteral("127.0.0.1"));
    // Only a literal IP address is accepted, not a host name.
    if (!opt.listenAddress.setAddress(listen))
        return say(stderr, QStringLiteral("dorvask: \"%1\" is not an IP address to listen on").arg(listen), 2);
    const QString port = p.isSet(QStringLiteral("port")) ? p.value(QStringLiteral("port"))
                                                         : ini.readString(Rmt::Setting::Section, Rmt::Setting::Port,
                                                                          QString::number(Rmt::DefaultPort));
    const QString statusPort =
        p.isSet(QStringLiteral("status-port"))
            ? p.value(QStringLiteral("status-port"))
            : ini.readString(Rmt::Setting::Section, Rmt::Setting::StatusPort, QString::number(Rmt::DefaultStatusPort));
    // Both ports are checked before anything is loaded. Every setting error exits with 2.
    if (!parsePort(port, &opt.port) || !parsePort(statusPort, &opt.statusPort))
        return say(stderr, QStringLiteral("dorvask: bad port number"), 2);
    // The Server refuses every token when its own is empty, so without one no client could
    // authenticate and serving stops here.
    opt.token = Rmt::deviceServerToken();
    if (opt.token.isEmpty())
        return say(stderr,
                   QStringLiteral("dorvask: cannot read or create the access token in %1").arg(ProgramPaths::iniFile()),
                   2);
    opt.deviceListFile = ProgramPaths::path(DeviceListName);
    opt.stateFile = ProgramPaths::path(StateName);

    Dorvask::DeviceStore store;
    const QString listFile = deviceListToLoad();
    // The list is loaded first, then the state file. Either failing stops with 2 before any socket
    // is opened.
    if (!listFile.isEmpty()) {
        QString error;
        if (!store.load(listFile, &error))
            return say(stderr, QStringLiteral("dorvask: %1").arg(error), 2);
    }
    QFile state(opt.stateFile);
    if (state.exists()) {
        QString error;
        // A state file that exists but cannot be opened or parsed is fatal rather than silently
        // replaced.
        if (!state.open(QIODevice::ReadOnly) || !store.loadState(state.readAll(), &error))
            return say(stderr, QStringLiteral("dorvask: %1 cannot be read: %2").arg(opt.stateFile, error), 2);
    }
    // The server is declared after the store, so it is destroyed first and its destructor detaches
    // the sink while the store still exists.
    Dorvask::Server server(store, opt);
    QString error;
    // Exit code 3 marks a listen failure, such as the port already in use.
    if (!server.listen(&error))
        return say(stderr, QStringLiteral("dorvask: %1").arg(error), 3);
    // port() gives the bound port, which differs from opt.port when 0 was asked for.
    say(stdout,
        QStringLiteral("dorvask: listening on %1:%2, status datagrams to port %3, %4 devices from %5")
            .arg(opt.listenAddress.toString())
            .arg(server.port())
            .arg(opt.statusPort)
            .arg(store.listedCount())
            .arg(listFile.isEmpty() ? QStringLiteral("nowhere") : listFile),
        0);
    // The handlers are installed only once listening, so a signal before this point ends the
    // process with the default action.
    quitOnSignals();
    // exec returns when a signal arrives or stopsHere quits, and the state is written after
    // either.
    const int code = QCoreApplication::exec();
    // A failed final save turns the exit code into 1 whatever the loop returned.
    if (!server.saveState(&error))
        return say(stderr, QStringLiteral("dorvask: %1").arg(error), 1);
    return code;
}

int client(const QCommandLineParser &p, const IniFile &ini, const QStringList &args)
{
    const QString host = p.value(QStringLiteral("server"));
    quint16 port = 0;
    const QString portText = p.isSet(QStringLiteral("port")) ? p.value(QStringLiteral("port"))
                                                             : ini.readString(Rmt::Setting::Section, Rmt::Setting::Port,
                                                                              QString::number(Rmt::DefaultPort));
    if (!parsePort(portText, &port))
        return say(stderr, QStringLiteral("dorvask: bad port number"), 2);
    // The MAC is trimmed and upper-cased, so " 0a1b2c3d" is sent as "0A1B2C3D".
    const QString mac = p.value(QStringLiteral("mac")).trimmed().toUpper();
    if (mac.isEmpty())
        return say(stderr, QStringLiteral("dorvask: --mac is required"), 2);
    // Without --time the value stays a null QDateTime and is sent as such.
    QDateTime when;
    if (p.isSet(QStringLiteral("time"))) {
        when = QDateTime::fromString(p.value(QStringLiteral("time")), TimeFormat);
        if (!when.isValid())
            return say(stderr, QStringLiteral("dorvask: --time must be \"yyyy-MM-dd HH:mm:ss\""), 2);
    }
    bool cardOk = !p.isSet(QStringLiteral("card"));
    // The card is parsed as decimal. cardOk ends up false when --card is missing or not a number.
    const int32_t card = p.value(QStringLiteral("card")).toInt(&cardOk);
    // This is the subcommand of inject. value() gives an empty string when it is absent, which
    // leads to the unknown-command branch.
    const QString what = args.value(1);

    RmtClient rmt(host, port);
    try {
        int32_t r = Rmt::InvalidArgument;
        if (args[0] == QLatin1String("inject") && what == QLatin1String("swipe")) {
            if (!cardOk || !p.isSet(QStringLiteral("card")))
                return say(stderr, QStringLiteral("dorvask: --card N (decimal card number) is required"), 2);
            int32_t event = 0;
            r = rmt.InjectSwipe(mac, card, when, event);
            if (r == Rmt::Done) {
                // The event is printed in upper-case hex and reported as opened only when it
                // equals EventCardOpened.
                const bool opened = event == StatusDatagram::EventCardOpened;
                return say(stdout,
                           QStringLiteral("%1: event %2 (%3)")
                               .arg(mac, QString::number(event, 16).toUpper(),
                                    opened ? QStringLiteral("door opened") : QStringLiteral("refused")),
                           0);
            }
        } else if (args[0] == QLatin1String("inject") && what == QLatin1String("key")) {
            r = rmt.InjectKeyOpen(mac, when);
        } else if (args[0] == QLatin1String("inject") && what == QLatin1String("door")) {
            // Exactly one of --open and --closed is required; both or neither are refused.
            if (p.isSet(QStringLiteral("open")) == p.isSet(QStringLiteral("closed")))
                return say(stderr, QStringLiteral("dorvask: give --open or --closed"), 2);
            r = rmt.InjectDoor(mac, p.isSet(QStringLiteral("open")));
        } else if (args[0] == QLatin1String("inject") && what == QLatin1String("switch")) {
            const bool in = p.isSet(QStringLiteral("in"));
            // Exactly one of --in and --out is required. --in also needs a valid card, while --out
            // sends card 0.
            if (in == p.isSet(QStringLiteral("out")) || (in && (!cardOk || !p.isSet(QStringLiteral("card")))))
                return say(stderr, QStringLiteral("dorvask: give --card N --in, or --out"), 2);
            r = rmt.InjectSwitchCard(mac, in ? card : 0, in);
        } else if (args[0] == QLatin1String("configure")) {
            bool ok = false;
            // --value must be a decimal integer. --key is passed as given and judged by the
            // server.
            const int32_t value = p.value(QStringLiteral("value")).toInt(&ok);
            if (!ok || !p.isSet(QStringLiteral("key")))
                return say(stderr, QStringLiteral("dorvask: give --key KEY --value N"), 2);
            r = rmt.ConfigureDevice(mac, p.value(QStringLiteral("key")), value);
        } else if (args[0] == QLatin1String("show")) {
            QString status;
            r = rmt.DeviceStatus(mac, status);
            // Only a successful show prints the status text. A failure falls through to the common
            // result line.
            if (r == Rmt::Done)
                return say(stdout, status, 0);
        } else {
            return say(stderr, QStringLiteral("dorvask: unknown command \"%1\"").arg(args.join(QLatin1Char(' '))), 2);
        }
        // The common result line is the MAC, the result text and the numeric code in parentheses:
        // on stdout with exit 0 for Done, otherwise on stderr with exit 1.
        return say(r == Rmt::Done ? stdout : stderr,
                   QStringLiteral("%1: %2").arg(mac, QStringLiteral("%1 (%2)").arg(Rmt::resultText(r)).arg(r)),
                   r == Rmt::Done ? 0 : 1);
    } catch (const RmtError &e) {
        // Failures raised by RmtClient end with exit code 1.
        return say(stderr, QStringLiteral("dorvask: %1").arg(QString::fromStdString(e.what())), 1);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dorvask"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Device server of the networked locks and room power switches."));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("home"), QStringLiteral("Program folder (default: LOCKDESK_HOME or the executable's)."),
         QStringLiteral("dir")},
        {QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("addr")},
        {QStringLiteral("port"), QStringLiteral("Device server TCP port (default 2008; 0 = any free port)."),
         QStringLiteral("n")},
        {QStringLiteral("status-port"), QStringLiteral("UDP port of the workstations' status listener (default 7800)."),
         QStringLiteral("n")},
        {QStringLiteral("server"), QStringLiteral("Device server to send a command to."), QStringLiteral("host"),
         QStringLiteral("127.0.0.1")},
        {QStringLiteral("mac"), QStringLiteral("Device MAC, 8 hex digits."), QStringLiteral("mac")},
        {QStringLiteral("card"), QStringLiteral("Card number (decimal)."), QStringLiteral("n")},
        {QStringLiteral("time"), QStringLiteral("When it happens, \"yyyy-MM-dd HH:mm:ss\" (default: now)."),
         QStringLiteral("time")},
        {QStringLiteral("open"), QStringLiteral("The door opens.")},
        {QStringLiteral("closed"), QStringLiteral("The door closes.")},
        {QStringLiteral("in"), QStringLiteral("The card is put into the power switch.")},
        {QStringLiteral("out"), QStringLiteral("The card is taken out of the power switch.")},
        {QStringLiteral("key"),
         QStringLiteral("Simulation setting: Online, LateConfirm, Deadbolt, CardCapacity, ClockSkew, StopOnCardUser."),
         QStringLiteral("key")},
        {QStringLiteral("value"), QStringLiteral("Value of the simulation setting."), QStringLiteral("n")},
    });
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("inject swipe|key|door|switch, configure, show"));
    p.process(app);

    // --home is applied before the ini file is opened, so the ini and every ProgramPaths file come
    // from that folder.
    if (p.isSet(QStringLiteral("home")))
        ProgramPaths::setProgramFolder(QDir(p.value(QStringLiteral("home"))).absolutePath());
    const IniFile ini(ProgramPaths::iniFile(), true);
    const QStringList args = p.positionalArguments();
    // No positional argument means serve. Otherwise client runs, and args[0] is guaranteed to
    // exist.
    if (args.isEmpty())
        return serve(p, ini);
    return client(p, ini, args);
}
