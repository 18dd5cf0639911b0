#pragma once

// Waiting in the GUI tests of several folders: the event loop keeps running,
// so queued presents, timers and signals arrive while the test waits.

#include "WaitPatience.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace EventLoop {

// Runs the event loop until `done`, however long that takes: a busy machine
// may take many times what a quiet one does, and a hang is the ctest
// TIMEOUT's to end. After `patienceMs` one line on stderr names the waiting
// call site. Always true, so that callers may assert on it.
inline bool WaitFor(const std::function<bool()>& done, int patienceMs = 60000, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE())
{
    TestWait::Patience patience(patienceMs, file, line);
    while (!done()) {
        patience.Check();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(2);
    }
    return true;
}

// QTest::qWaitFor's turn of the loop, which also deletes the objects whose
// deleteLater() has come due, without its deadline: it ends when `done`
// holds. `patienceMs` as for WaitFor.
inline bool QWaitFor(const std::function<bool()>& done, int patienceMs = 60000, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE())
{
    TestWait::Patience patience(patienceMs, file, line);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qSleep(10);
        if (done())
            return true;
        patience.Check();
    }
}

// QSignalSpy::wait() without its deadline: runs the spy's event loop until
// the signal comes again, however long that takes. `patienceMs` as for
// WaitFor. Always true, so that callers may assert on it.
inline bool WaitForSignal(QSignalSpy& spy, int patienceMs = 60000, const char* file = __builtin_FILE(),
                          int line = __builtin_LINE())
{
    TestWait::Patience patience(patienceMs, file, line);
    const int before = spy.count();
    while (spy.count() == before) {
        patience.Check();
        spy.wait(50);
    }
    return true;
}

// For a wait that runs in someone else's loop (a modal dialog's exec(), a
// call that returns when its work is done): after `patienceMs` it writes the
// same one line as the waits above, naming what is awaited, and leaves the
// wait alone. Live for the length of the wait.
class Watch
{
public:
    Watch(const char* what, int patienceMs = 60000, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        : m_patience(patienceMs, file, line)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, what] { m_patience.Tell(what); });
        m_timer.start(patienceMs);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    TestWait::Patience m_patience;
    QTimer m_timer;
};

// Runs the event loop for `ms` whatever happens: a pause that lets queued
// presents and timers run, or the spell in which a test watches that
// something does not happen. It decides nothing by itself.
inline void RunFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(2);
    }
}

} // namespace EventLoop
