// Times the task-card room chooser filled with 5,000 rooms: the look-up of
// the rooms not chosen and the list built from them, as "选择客房" opens.
#include "support/BenchSupport.h"

#include "cards/ui/MoreRoomCard_Unit.h"
#include "database/InitMDB_unit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char **argv)
{
    // An existing QT_QPA_PLATFORM is kept; only when it is unset does the widget run offscreen, so
    // no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    ProgramPaths::setProgramFolder(home.path());
    Prompt::install(std::make_shared<NonInteractivePrompt>());
    const QString engine = bench::engineOf(argc, argv);
    if (!bench::useEngine(engine))
        return 1;
    LockSystemInfo = ReadSystemInfo();
    if (!CheckDatabase() || !dm().ConnectDatabase()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(dm().LastError()));
        return 1;
    }
    const Dialect &d = dm().dialect();
    // 5,000 rooms numbered 10000 to 14999, with room_str holding the number as text.
    if (!bench::exec(QStringLiteral("insert into roominfo (room, building, floor, district, roomtype, room_str) "
                                    "select 10000 + i, 1 + i % 3, 1 + (i / 50) % 20, 1, 1, %1 from %2")
                         .arg(d.numberToText(QStringLiteral("10000 + i")), bench::numbers(d, 5000))))
        return 1;
    QVector<double> ms;
    // Each of the 10 samples times both the building of a fresh chooser and its LoadRooms.
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        Tfrm_MoreRoomItems chooser;
        QString error;
        // The left list must hold all 5,000 rooms, or the run stops with 1.
        if (!chooser.LoadRooms(&error) || chooser.lvLeft->topLevelItemCount() != 5000) {
            std::fprintf(stderr, "chooser not filled: %s\n", qPrintable(error));
            return 1;
        }
        ms.append(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // The median is element 5 of the 10 sorted times; the target is only printed.
    std::printf("%s: chooser with 5,000 rooms  median %7.1f ms  worst %7.1f ms  (target 200 ms)\n", qPrintable(engine),
                ms.at(ms.size() / 2), ms.last());
    return 0;
}
