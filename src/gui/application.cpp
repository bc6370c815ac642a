#include "gui/application.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

#ifndef _WIN32
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <exception>

#include "base/memory.hpp"
#include "gui/app.hpp"

namespace quorvane {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    keep_freed_memory_apart();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // The operations report their failures as values; what arrives here is
    // a fault (memory ran out, say). The user learns that the action
    // stopped; the program goes on.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        message_box(QMessageBox::Critical,
                    QString("The action was stopped by an unexpected error: ") + error.what(),
                    QMessageBox::Ok, nullptr)
            ->exec();
    }
    return false;
}

#ifndef _WIN32
namespace {

// The signal's handler writes a byte here; the event loop reads it. A
// handler may do little else (signal-safety(7)).
std::array<int, 2> ending_pipe{-1, -1};

extern "C" void on_ending_signal(int)
{
    const int saved = errno;
    const char byte = 1;
    static_cast<void>(::write(ending_pipe[1], &byte, 1));
    errno = saved;
}

// The pipe and the handlers, once for the program; false where they cannot
// be had, and the signals then end the program as they would anyway.
bool catch_ending_signals()
{
    static const bool caught = [] {
        if (::pipe2(ending_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            return false;
        }
        struct sigaction action = {};
        action.sa_handler = on_ending_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
            if (::sigaction(signal, &action, nullptr) != 0) {
                return false;
            }
        }
        return true;
    }();
    return caught;
}

}  // namespace
#endif

void close_when_asked_to_end(QWidget* window)
{
    const QPointer<QWidget> watched(window);
    const auto close = [watched] {
        if (watched) {
            watched->close();
        }
    };
    // The end of the desktop session: the window closes before the session
    // manager ends the program.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, window,
                     [close](QSessionManager&) { close(); });
#ifndef _WIN32
    if (!catch_ending_signals()) {
        return;
    }
    auto* notifier = new QSocketNotifier(ending_pipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [close] {
        char bytes[16];
        while (::read(ending_pipe[0], bytes, sizeof bytes) > 0) {
        }
        close();
    });
#endif
}

}  // namespace quorvane
