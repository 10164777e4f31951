// Runs blocking client code on a thread of its own while this thread serves the event loop (the
// server under test accepts and answers connections here).
#pragma once

#include <QEventLoop>
#include <QMetaObject>

#include <thread>

namespace korvanta::test {

template <class F>
auto offMainThread(F work) {
    QEventLoop loop;
    decltype(work()) result{};
    std::thread client([&] {
        result = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    return result;
}

}  // namespace korvanta::test
