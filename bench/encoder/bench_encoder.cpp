// A guest card written and read back through the program's encoder loader and
// the simulated encoder, in a temporary program folder. Prints the time of one
// write + read-back (and of the clearing that has to come before a card is
// written again), as median, 99th percentile and worst of many rounds.

#include "cards/Encoder.h"
#include "core/ProgramPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 5000;
    const QString appDir = QStringLiteral(LOCKDESK_APP_DIR);

    QTemporaryDir home;
    ProgramPaths::setProgramFolder(home.path());
    QFile::link(appDir + QStringLiteral("/libkeywright.so"), home.path() + QStringLiteral("/libkeywright.so"));
    for (const QStringList &args : {QStringList{QStringLiteral("new"), QStringLiteral("bench")},
                                    QStringList{QStringLiteral("place"), QStringLiteral("bench")}}) {
        if (QProcess::execute(appDir + QStringLiteral("/keycard"),
                              QStringList{QStringLiteral("--home"), home.path()} + args) != 0)
            return 1;
    }
    if (Encoder::EncodeInit(ProgramPaths::iniFile()) != KW_Done || Encoder::kind() != Encoder::Kind::Simulated) {
        std::fprintf(stderr, "the simulated encoder is not there\n");
        return 1;
    }

    TLock_Make card;
    card.StartTime = {2024, 5, 1, 8, 0, 0};
    card.EndTime = {2024, 5, 3, 13, 0, 0};
    card.Room[0] = 101;
    card.Room[1] = 102;
    card.Room[8] = 0x03;
    card.enOverride = 1;

    std::vector<qint64> writeRead, clear;
    writeRead.reserve(size_t(rounds));
    clear.reserve(size_t(rounds));
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        TLock_Make m = card;
        TLock_Make read;
        t.start();
        if (Encoder::MakeGuestCard(m) != KW_Done || Encoder::ReadCard(read) != KW_Done || read.Room != card.Room) {
            std::fprintf(stderr, "round %d failed\n", i);
            return 1;
        }
        writeRead.push_back(t.nsecsElapsed());
        t.start();
        if (Encoder::ClearCardData(read) != KW_Done)
            return 1;
        clear.push_back(t.nsecsElapsed());
    }
    auto report = [](const char *what, std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        const auto at = [&](double q) { return double(v[size_t(q * double(v.size() - 1))]) / 1000.0; };
        std::printf("%-28s median %7.1f us   p90 %7.1f us   p99 %7.1f us   worst %7.1f us\n", what, at(0.5), at(0.9),
                    at(0.99), double(v.back()) / 1000.0);
    };
    std::printf("%d rounds\n", rounds);
    report("write + read back", writeRead);
    report("clear", clear);
    return 0;
}
