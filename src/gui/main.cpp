#include "gui/app.hpp"
#include "gui/application.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Under Wine, Qt's default DirectWrite font engine draws no text in entries
// and spin boxes, while labels and lists show theirs; its FreeType engine
// draws them all. Wine's ntdll tells it is Wine by exporting
// wine_get_version (Wine's "Developer FAQ"). A platform that the user has
// chosen stays; on Windows itself nothing changes.
void choose_font_engine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool on_wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    if (on_wine && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
    }
}
#else
void choose_font_engine() {}
#endif

}  // namespace

int main(int argc, char* argv[])
{
    choose_font_engine();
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
