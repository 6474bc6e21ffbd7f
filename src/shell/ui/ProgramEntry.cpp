/*
 * Supplies the program's startup steps as callbacks, and RunProgramStart decides their order and
 * outcome. The steps check the database, load the configuration and the station encoder, connect
 * to the database and settle unfinished card writes, choose network mode, prepare and start the
 * local server, connect to the remote server, and show the welcome and logon windows. A main
 * window is created, set up and given its room board only when startup ends in a logon.
 */
#include "shell/ui/ProgramEntry.h"

#include "cards/CardIntent.h"
#include "cards/Encoder.h"
#include "core/Info_Unit.h"
#include "core/ProgramPaths.h"
#include "core/Prompt.h"
#include "database/InitMDB_unit.h"
#include "database/dm_unit.h"
#include "network/dm_rmt.h"
#include "network/ui/unt_setportipadder.h"
#include "roomboard/ui/RoomBoard.h"
#include "shell/ui/Main.h"
#include "shell/ui/MainRoomBoard.h"
#include "shell/ui/WelcomeForm.h"
#include "shell/ui/syslogon_unit.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>

TStartupSteps ProgramStartupSteps()
{
    TStartupSteps s;
    s.CheckDatabase = [] { return CheckDatabase(); };
    s.LoadConfiguration = [] {
        if (!LoadConfiguration())
            return false;
        // The station encoder is set up only after the configuration has loaded.
        Encoder::InitStationEncoder();
        return true;
    };
    s.ConnectDatabase = [] {
        if (!dm().ConnectDatabase())
            return false;
        // Card writes a power cut or a killed process left unfinished: their
        // records stay in force and the operator is told which cards they were.
        SettleCardIntentsAtStart();
        return true;
    };
    // Network mode is on when either the network lock flag or the network switch flag equals 1.
    s.NetworkMode = [] { return LockSystemInfo.NetWorkLock == 1 || LockSystemInfo.NetWorkSwitch == 1; };
    s.PrepareLocalServer = [] { return PrepareLocalServer(); };
    s.StartLocalServer = [] { return StartLocalServer(); };
    // False only when the operator closed the address window (the program ends).
    s.ConnectRmtServer = [] {
        bool terminate = false;
        // The address window runs inside this callback, and terminate takes the window's answer
        // after it closes.
        ConnectRmtServer(Prompt::instance(), [&terminate] {
            Tfrm_setportipadder form;
            form.exec();
            terminate = form.Terminate();
        });
        return !terminate;
    };
    s.ShowWelcome = [] {
        TWelcomeForm welcome;
        welcome.exec();
    };
    s.ShowLogon = [] { return TMainForm::RunLogon(nullptr); };
    return s;
}

std::unique_ptr<TMainForm> StartProgram(TSingleInstance &instance, const TStartupSteps &steps, Prompt &prompt)
{
    // Any result other than a logon returns null, and no window is created.
    if (RunProgramStart(instance, steps, prompt) != TStartupResult::LoggedOn)
        return nullptr;
    auto form = std::make_unique<TMainForm>();
    form->InitializeItem();
    InstallRoomBoard(*form);
    return form;
}

void LoadApplicationIcon()
{
    const QString file = ProgramPaths::path(QStringLiteral("pic/ZUD.ICO"));
    // The icon is optional. A missing file, or one that cannot be read as an image, leaves the
    // default window icon in place.
    if (!QFileInfo::exists(file))
        return;
    QImageReader reader(file);
    const QImage image = reader.read();
    if (!image.isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}
