#include "gui/app.hpp"
#include "gui/application.hpp"

int main(int argc, char* argv[])
{
    quorvane::Application application(argc, argv);
    // Lets the desktop match the window to its menu entry and icon (the
    // Wayland app id; on X11 the entry names the window class instead).
    QGuiApplication::setDesktopFileName("org.quorvane.Quorvane");
    // Closing the main window destroys it, and with it every window it owns,
    // and ends the program at once, whatever other windows are open.
    auto* app = new quorvane::App;
    app->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(app, &QObject::destroyed, &application, &QApplication::quit);
    quorvane::close_when_asked_to_end(app);
    app->show();
    app->recover_unfinished();
    return application.exec();
}
