#pragma once

// Waiting in GUI tests: for a condition, with the event loop running, and
// never for long on a machine that works normally. The guard is long, so
// that a loaded machine does not fail a test that is only slow; when it
// runs out the test fails saying what it waited for, rather than hanging.

#include <gtest/gtest.h>

#include <string>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace quorvane::testing {

inline constexpr int GIVE_UP_AFTER_MS = 60'000;

// Runs the event loop until `condition` holds; false, with a failure that
// names `what`, when the guard runs out first.
template <class Condition>
bool wait_until(Condition condition, const std::string& what)
{
    if (QTest::qWaitFor(condition, GIVE_UP_AFTER_MS)) {
        return true;
    }
    ADD_FAILURE() << "Gave up after " << GIVE_UP_AFTER_MS / 1000 << " s waiting for " << what;
    return false;
}

inline bool wait_exposed(QWidget* window)
{
    return wait_until([window] { return QTest::qWaitForWindowExposed(window, 0); },
                      "the window " + window->windowTitle().toStdString() + " to show");
}

inline bool wait_active(QWidget* window)
{
    return wait_until([window] { return QTest::qWaitForWindowActive(window, 0); },
                      "the window " + window->windowTitle().toStdString() + " to be active");
}

// Runs the application's event loop until the program quits, and gives its
// exit code; the guard ends it with -1 and a failure that names `what`.
inline int run_until_quit(const std::string& what)
{
    bool gave_up = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&gave_up] {
        gave_up = true;
        QCoreApplication::exit(-1);
    });
    guard.start(GIVE_UP_AFTER_MS);
    const int code = QCoreApplication::exec();
    if (gave_up) {
        ADD_FAILURE() << "Gave up after " << GIVE_UP_AFTER_MS / 1000 << " s waiting for " << what;
    }
    return code;
}

}  // namespace quorvane::testing
