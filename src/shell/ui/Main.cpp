#include "shell/ui/Main.h"

#include "shell/Info_Unit.h"

#include <QLabel>
#include <QStatusBar>

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(LockSystemInfo.HotelName.isEmpty() ? QStringLiteral("LockDesk") : LockSystemInfo.HotelName);
    resize(1024, 720);
    auto *label = new QLabel(QStringLiteral("LockDesk"), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    statusBar();
}
