#pragma once

#include <QApplication>

// The program's application object: an exception that reaches the event loop
// is written to the debug log and shown, and the program keeps running.
// The application title: caption of the exception box, the tray tip.
inline const QString ProgramTitle = QStringLiteral("Hotel lock system");

class TLockApplication : public QApplication
{
    Q_OBJECT
public:
    TLockApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // What ApplicationEvents1Exception does with an exception's message.
    static void ApplicationEvents1Exception(const QString &message);
};
