// The Windows program's window under Wine on a volume that waits (the
// tests' FUSE pass-through, reached through Wine's drive letter for "/"),
// driven by bench/wine_latency.sh, which mounts the volume, runs this
// program and sets each time against the sum of the volume's waits:
//
//   wine_latency_bench scan FOLDER RUNS    SCAN with subfolders, from the
//                                          click until the list is painted
//   wine_latency_bench check FOLDER RUNS   APPLY RENAMES ("_" to "-") of the
//                                          folder's files, from the click
//                                          until the window asks "Rename N
//                                          file(s)?" (answered No)
//   wine_latency_bench lookups FOLDER RUNS the check's lookups of those new
//                                          names alone (exist_each)
//
// Each run prints one line: "scan_ms T rows N", "check_ms T renamed N" or
// "lookups_ms T names N".
// Google Benchmark has no MinGW build here, so the script does the rest.

#include <QAbstractButton>
#include <QEventLoop>
#include <QListView>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gui/app.hpp"
#include "gui/application.hpp"
#include "paint_watch.hpp"
#include "platform/file_system.hpp"
#include "platform/listing.hpp"

namespace quorvane {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "wine_latency_bench: %s\n", why);
    std::exit(1);
}

QWidget* control(App& app, const QString& accessible_name)
{
    for (QWidget* widget : app.findChildren<QWidget*>()) {
        if (widget->accessibleName() == accessible_name) {
            return widget;
        }
    }
    fail("a control is missing");
}

QAbstractButton* button(App& app, const QString& text)
{
    for (QAbstractButton* found : app.findChildren<QAbstractButton*>()) {
        if (found->text() == text) {
            return found;
        }
    }
    fail("a button is missing");
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The check's lookups alone: SystemFileSystem::exist_each of the folder's
// files with "_" made "-", as APPLY RENAMES looks them up.
int look_up(const std::string& folder, int runs)
{
    const Result<PathList> files = list_files(folder, Walk::Flat);
    if (!files.ok()) {
        fail("the folder cannot be listed");
    }
    std::vector<std::string> new_names;
    for (const FilePath& file : files->to_vector()) {
        std::string name(file_name(file.native()));
        std::replace(name.begin(), name.end(), '_', '-');
        new_names.push_back(join_path(folder, name));
    }
    std::vector<const std::string*> paths;
    for (const std::string& path : new_names) {
        paths.push_back(&path);
    }
    for (int i = 0; i < runs; ++i) {
        SystemFileSystem fs;
        const Clock::time_point start = Clock::now();
        const std::vector<Lookup> found = fs.exist_each(paths, nullptr);
        const double ms = ms_since(start);
        if (std::any_of(found.begin(), found.end(),
                        [](const Lookup& lookup) { return lookup != Lookup::absent(); })) {
            fail("a new name is taken, or its lookup failed");
        }
        std::printf("lookups_ms %.1f names %zu\n", ms, paths.size());
        std::fflush(stdout);
    }
    return 0;
}

int run(const std::string& mode, const QString& folder, int runs)
{
    if (mode == "lookups") {
        return look_up(folder.toStdString(), runs);
    }
    App app;
    app.show();
    QApplication::processEvents();
    PaintWatch paints(app.listbox->viewport());
    QTest::keyClicks(control(app, "Folder:"), folder);
    button(app, "Include subfolders")->setChecked(mode == "scan");
    app.include_subfolders.set(mode == "scan");
    if (mode == "scan") {
        for (int i = 0; i < runs; ++i) {
            const Clock::time_point clicked = Clock::now();
            paints.until_painted([&] { QTest::mouseClick(button(app, "SCAN"), Qt::LeftButton); });
            std::printf("scan_ms %.1f rows %d\n", ms_since(clicked),
                        app.listbox->model()->rowCount());
            std::fflush(stdout);
        }
        return 0;
    }
    if (mode != "check") {
        fail("the mode is scan or check");
    }
    paints.until_painted([&] { QTest::mouseClick(button(app, "SCAN"), Qt::LeftButton); });
    QTest::keyClicks(control(app, "Filename contains:"), "_");
    QTest::keyClicks(control(app, "Replace with:"), "-");
    Clock::time_point asked;
    QString question;
    app.dialogs.ask = [&](QWidget*, const QString& text) {
        asked = Clock::now();
        question = text;
        return false;
    };
    app.dialogs.message = [](QWidget*, App::MessageKind, const QString& text) {
        std::fprintf(stderr, "%s\n", text.toStdString().c_str());
        fail("APPLY RENAMES reported a message instead of asking");
    };
    for (int i = 0; i < runs; ++i) {
        question.clear();
        const Clock::time_point clicked = Clock::now();
        QTest::mouseClick(button(app, "APPLY RENAMES"), Qt::LeftButton);
        if (!question.startsWith("Rename ")) {
            fail("APPLY RENAMES did not ask");
        }
        std::printf("check_ms %.1f renamed %s\n",
                    std::chrono::duration<double, std::milli>(asked - clicked).count(),
                    question.section(' ', 1, 1).toStdString().c_str());
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s scan|check FOLDER RUNS\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string folder = argv[2];
    const int runs = std::atoi(argv[3]);
    quorvane::Application application(argc, argv);
    return quorvane::run(mode, QString::fromStdString(folder), runs);
}
