/*
 * Shows a frameless welcome picture, picked by network mode, and closes itself by accepting after
 * ShowMs milliseconds through a single-shot timer. Escape accepts at once, and a mouse press does
 * too, but only in network mode.
 */
#include "shell/ui/WelcomeForm.h"

#include "core/Info_Unit.h"
#include "core/ProgramPaths.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

TWelcomeForm::TWelcomeForm(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("WelcomeForm"));
    setWindowTitle(QStringLiteral("欢迎使用．．．．．"));
    // Network mode holds when either the network lock flag or the network switch flag is 1.
    FNetworkMode = LockSystemInfo.NetWorkLock == 1 || LockSystemInfo.NetWorkSwitch == 1;
    resize(600, 360);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("WelcomeImage"));
    const QString file =
        ProgramPaths::path(FNetworkMode ? QStringLiteral("pic/NetWorkWelCome.bmp") : QStringLiteral("pic/welcome.bmp"));
    QPixmap pixmap;
    // If the file is missing or does not load, the label stays empty and the window keeps its 600
    // by 360 size.
    if (QFileInfo::exists(file) && pixmap.load(file)) {
        picture->setPixmap(pixmap);
        setFixedSize(pixmap.size());
    }
    layout->addWidget(picture);
    // A coarse timer may fire up to 5 % early; the picture stays its full time.
    QTimer::singleShot(ShowMs, Qt::PreciseTimer, this, &QDialog::accept);
}

void TWelcomeForm::keyPressEvent(QKeyEvent *event)
{
    // Escape accepts rather than rejects, and no other key is passed on to the dialog.
    if (event->key() == Qt::Key_Escape)
        accept();
}

void TWelcomeForm::mousePressEvent(QMouseEvent *)
{
    if (FNetworkMode)
        accept();
}
