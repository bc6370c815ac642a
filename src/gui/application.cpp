#include "gui/application.hpp"

#include <exception>

#include "gui/app.hpp"
#include "platform/memory.hpp"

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

}  // namespace quorvane
