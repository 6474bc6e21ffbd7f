#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "shell/Info_Unit.h"
#include "shell/ui/Main.h"
#include "shell/ui/WidgetPrompt.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LockDesk"));
    QApplication::setApplicationVersion(QStringLiteral(LOCKDESK_VERSION));
    Prompt::install(std::make_shared<WidgetPrompt>());

    const QString notWritable = ProgramPaths::checkWritable();
    if (!notWritable.isEmpty())
        Prompt::instance().warn(QStringLiteral("LockDesk"), notWritable);

    if (!LoadConfiguration())
        return 0;
    TMainForm form;
    form.show();
    return app.exec();
}
