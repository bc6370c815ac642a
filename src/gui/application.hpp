#pragma once

// The program's QApplication: it delivers every event, and stops any
// exception that an operation lets out before it reaches the event loop,
// which Qt does not survive.

#include <QApplication>

namespace quorvane {

class Application final : public QApplication {
public:
    Application(int& argc, char** argv);

    // Delivers the event; an exception from its handling ends that handling
    // only, with an error message to the user.
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quorvane
