/*
 * Chooses the application type, parses the arguments, handles help and runs the command, turning
 * the two exception types into exit statuses.
 */
#include "Args.h"
#include "Commands.h"
#include "Output.h"
#include "ReportCommands.h"

#include <QApplication>
#include <QCoreApplication>
#include <memory>

namespace {
// 0 means success, 1 that the core refused the command, 2 a usage error.
constexpr int ExitRefused = 1;
constexpr int ExitUsage = 2;
}  // namespace

int main(int argc, char *argv[])
{
    // A report written as PDF is painted (fonts, charts): such a run gets a
    // widget application on the offscreen platform, as the tool shows no window.
    std::unique_ptr<QCoreApplication> application;
    // The raw argv is inspected here because the application type must be chosen before any
    // application object exists.
    if (ReportNeedsPainting(argc, argv)) {
        // A platform that is already set in the environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("lockdeskctl"));
    Args args;
    QString error;
    if (!args.parse(app.arguments().mid(1), &error)) {
        err(QStringLiteral("lockdeskctl: ") + error);
        err(QStringLiteral("Try: lockdeskctl --help"));
        return ExitUsage;
    }
    if (args.has(QStringLiteral("help")) || args.words().isEmpty()) {
        // A bare "lockdeskctl" prints the usage to stderr and exits 2, while --help prints it to
        // stdout and exits 0.
        if (args.words().isEmpty() && !args.has(QStringLiteral("help"))) {
            err(usageText());
            return ExitUsage;
        }
        out(usageText() + QLatin1Char('\n'));
        return 0;
    }
    try {
        return runCommand(args);
    } catch (const UsageError &e) {
        err(QStringLiteral("lockdeskctl: ") + e.text);
        err(QStringLiteral("Try: lockdeskctl --help"));
        return ExitUsage;
    } catch (const Refusal &e) {
        err(e.text);
        return ExitRefused;
    }
}
