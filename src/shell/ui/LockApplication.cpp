/*
 * Wraps every event delivery in a try block. An exception thrown from a handler is written as an
 * error line and shown in a warning box instead of ending the program, and notify then reports the
 * event as unhandled.
 */
#include "shell/ui/LockApplication.h"

#include "core/Prompt.h"
#include "core/UDebug.h"

#include <exception>

TLockApplication::TLockApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

void TLockApplication::ApplicationEvents1Exception(const QString &message)
{
    DebugLog().SaveError(QStringLiteral("Tamberlyn Error:") + message);
    Prompt::instance().message(ProgramTitle, QStringLiteral("捕获到错误:") + message, Prompt::Warning, Prompt::Ok,
                               Prompt::Ok);
}

bool TLockApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ApplicationEvents1Exception(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ApplicationEvents1Exception(QStringLiteral("unknown error"));
    }
    return false;
}
