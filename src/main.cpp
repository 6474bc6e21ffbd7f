#include "shell/ui/Main.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "database/ui/conndata_unit.h"
#include "gui/FormLanguage.h"
#include "gui/WidgetPrompt.h"
#include "shell/SystemStartup.h"
#include "shell/ui/LockApplication.h"
#include "shell/ui/ProgramEntry.h"

int main(int argc, char **argv)
{
    TLockApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LockDesk"));
    QApplication::setApplicationVersion(QStringLiteral(LOCKDESK_VERSION));
    // Lets the desktop match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("lockdesk"));
    // The program lives on in the tray when its window is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    Prompt::install(std::make_shared<WidgetPrompt>());
    app.installEventFilter(new TCaptureShortcut(&app));
    LoadApplicationIcon();
    TCdForm::InstallAsStartupDialog();

    // A folder or database it cannot write: one message, and the program ends with a failure.
    if (const int status = CheckStartupWritable(Prompt::instance(), ProgramTitle); status != 0)
        return status;

    TSingleInstance instance;
    std::unique_ptr<TMainForm> form = StartProgram(instance, ProgramStartupSteps(), Prompt::instance());
    if (!form)
        return 0;
    form->show();
    return app.exec();
}
