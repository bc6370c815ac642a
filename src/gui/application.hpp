#pragma once

// The program's QApplication: it delivers every event, and stops any
// exception that an operation lets out before it reaches the event loop,
// which Qt does not survive.

#include <QApplication>
#include <QWidget>

namespace quorvane {

class Application final : public QApplication {
public:
    Application(int& argc, char** argv);

    // Delivers the event; an exception from its handling ends that handling
    // only, with an error message to the user.
    bool notify(QObject* receiver, QEvent* event) override;
};

// Closes `window` as the window system's close would when the program is
// asked to end from outside: a terminate, hang-up or interrupt signal on
// Linux, or the end of the desktop session. Long work then stops after the
// step in progress, and a batch cut short keeps its record for the next
// start, instead of the program ending in the middle of a rename.
void close_when_asked_to_end(QWidget* window);

}  // namespace quorvane
