#pragma once

// Waiting in the GUI tests of several folders: the event loop keeps running,
// so queued presents, timers and signals arrive while the test waits.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace EventLoop {

// Runs the event loop until `done` or the time-out; true when done. The
// time-out only bounds a hang: the wait ends as soon as `done` holds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(2);
    }
    return true;
}

} // namespace EventLoop
