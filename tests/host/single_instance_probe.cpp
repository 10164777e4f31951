// Test helper: single_instance_probe <folder> <key> [wait ms] claims the single-instance guard and prints
// the answer ("first", "another", "busy" or "unguarded"). The first keeps its place, printing
// "activated" for each later start that reaches it, until its standard input closes.
#include "host/single_instance_guard.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fputs("usage: single_instance_probe <folder> <key> [wait ms]\n", stderr);
        return 1;
    }
    const std::chrono::milliseconds wait(argc == 4 ? std::atoi(argv[3]) : 5000);
    using korvanta::host::SingleInstanceGuard;
    SingleInstanceGuard guard(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    const auto say = [](const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };
    switch (guard.claim(wait)) {
    case SingleInstanceGuard::Claim::First:
        break;
    case SingleInstanceGuard::Claim::AnotherRuns:
        say("another");
        return 0;
    case SingleInstanceGuard::Claim::AnotherBusy:
        say("busy");
        return 3;
    case SingleInstanceGuard::Claim::Unguarded:
        say("unguarded");
        return 4;
    }
    QObject::connect(&guard, &SingleInstanceGuard::activationRequested, [&say] { say("activated"); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    say("first");
    return application.exec();
}
