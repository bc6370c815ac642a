// PREVIEW RENAMES and APPLY RENAMES on the offscreen platform, clicked on
// the main window over real temporary folders. The dialogs are answered
// through App's seam, which records every message and question.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "answered_window.hpp"
#include "core/messages.hpp"
#include "crashed_batch.hpp"
#ifndef _WIN32
#include "descriptor_limit.hpp"
#endif
#ifndef _WIN32
#include "fuse_volume.hpp"
#endif
#include "gui/app.hpp"
#include "platform/system_error.hpp"
#include "system_errors.hpp"
#include "system_forwarding.hpp"
#include "temp_dir.hpp"
#include "waiting.hpp"
#include "window_controls.hpp"

namespace quorvane {
namespace {

using testing::after_renames;
using testing::Disk;
using testing::find_button;
#ifndef _WIN32
using testing::FuseVolume;
#endif
using testing::find_named;
using testing::make_entries;
using testing::on_disk;
using testing::preview_rows;
using testing::preview_windows;
using testing::Shown;
using testing::TempDir;
using testing::Window;
#ifndef _WIN32
#endif

using Kind = App::MessageKind;

using testing::REFUSED;

// How the batch reports a refused access.
QString refused_text()
{
    return QString::fromStdString(testing::REFUSED_TEXT) + QString(" (error %1)").arg(REFUSED);
}

// This machine's file system, except that the k-th rename is refused.
class RefusingFileSystem final : public testing::SystemForwarding {
public:
    explicit RefusingFileSystem(int refuse_at) : refuse_at_(refuse_at) {}

    SystemError rename(const std::string& from, const std::string& to) override
    {
        return ++renames_ == refuse_at_ ? SystemError(REFUSED) : system_.rename(from, to);
    }
    SystemError change_spelling(const std::string& from, const std::string& to) override
    {
        return ++renames_ == refuse_at_ ? SystemError(REFUSED) : system_.change_spelling(from, to);
    }

private:
    int refuse_at_;
    int renames_ = 0;
};

QString conflict_message(const QStringList& names)
{
    QString text = "Rename cancelled: destination name conflict detected.\n";
    for (const QString& name : names) {
        text += "\n%1" + testing::with_separators("/" + name);
    }
    return text;
}

// A step before the press: retype a control, or click a button (no text).
struct Step {
    QString control;
    std::optional<QString> text = std::nullopt;
};

const QString PARTS = "Prefix / Mid / Suffix";

TEST(ApplyRenames, ChecksAsksRenamesAndReports)
{
    const QString long_stem(250, 'x');
    QStringList ten_taken;
    for (int i = 1; i <= 10; ++i) {
        ten_taken << QString("b%1.txt").arg(i, 2, 10, QChar('0'));
    }
    std::vector<std::string> twelve_each;
    for (int i = 1; i <= 12; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        twelve_each.push_back("a" + number + ".txt");
        twelve_each.push_back("b" + number + ".txt");
    }

    const struct Case {
        const char* what;
        std::vector<std::string> entries;
        std::vector<Step> steps;       // after the scan
        std::vector<int> select = {};  // rows selected last; none keeps the selection
        bool answer = true;
        QString question = {};  // none asked when empty
        Kind kind = Kind::Information;
        QString message = {};  // "%1" stands for the folder; none shown when empty
        std::vector<std::pair<std::string, std::string>> renamed = {};  // {new, old}
        // The rows after the rescan of a complete batch; without one the
        // rows, their selection and the status stay as they were.
        std::optional<QStringList> rows_after = std::nullopt;
    } cases[] = {
        {.what = "Specific Match; the rescan lists only stems that still hold the match text",
         .entries = {"aab.txt", "abc.TXT", "zz.txt"},
         .steps = {{"Filename contains:", "ab"}, {"Replace with:", "b"}},
         .question = "Rename 2 file(s)?",
         .message = "Renamed 2 file(s).",
         .renamed = {{"ab.txt", "aab.txt"}, {"bc.TXT", "abc.TXT"}},
         .rows_after = QStringList{"ab.txt"}},
        {.what = "Prefix / Mid / Suffix with no row selected acts on every row",
         .entries = {"abcdef.txt", "ghijkl.txt", "mno", "sub/"},
         .steps = {{PARTS},
                   {"New name format:", "{PREFIX}-{SEQUENCE}"},
                   {"Prefix chars", "3"},
                   {"SELECT NONE"}},
         .question = "Rename 3 file(s)?",
         .message = "Renamed 3 file(s).",
         .renamed = {{"abc-001.txt", "abcdef.txt"},
                     {"ghi-002.txt", "ghijkl.txt"},
                     {"mno-003", "mno"}},
         .rows_after = QStringList{"abc-001.txt", "ghi-002.txt", "mno-003"}},
        {.what = "sequence numbers are plan positions: rows 2 and 5 get 001 and 002",
         .entries = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"},
         .steps = {{PARTS}, {"New name format:", "{PREFIX}_{SEQUENCE}"}, {"Prefix chars", "1"}},
         .select = {1, 4},
         .question = "Rename 2 file(s)?",
         .message = "Renamed 2 file(s).",
         .renamed = {{"b_001.txt", "b.txt"}, {"e_002.txt", "e.txt"}},
         .rows_after = QStringList{"a.txt", "b_001.txt", "c.txt", "d.txt", "e_002.txt", "f.txt"}},
        {.what = "a change of case alone, in subfolders too",
         .entries = {"IMG_1.jpg", "sub/IMG_2.JPG"},
         .steps = {{"Include subfolders"}, {"Filename contains:", "IMG"}, {"Replace with:", "img"}},
         .question = "Rename 2 file(s)?",
         .message = "Renamed 2 file(s).",
         .renamed = {{"img_1.jpg", "IMG_1.jpg"}, {"sub/img_2.JPG", "sub/IMG_2.JPG"}},
         .rows_after = QStringList{"img_1.jpg", "sub/img_2.JPG"}},
#ifndef _WIN32
        // Windows keeps names in UTF-16: every name decodes there.
        {.what = "an undecodable name keeps its other bytes",
         .entries = {"caf\xE9_IMG.jpg"},
         .steps = {{"Filename contains:", "img"}, {"Replace with:", "Img"}},
         .question = "Rename 1 file(s)?",
         .message = "Renamed 1 file(s).",
         .renamed = {{"caf\xE9_Img.jpg", "caf\xE9_IMG.jpg"}},
         .rows_after = QStringList{"caf<0xE9>_Img.jpg"}},
#endif
        {.what = "an empty list", .entries = {}, .steps = {}, .message = "No files selected."},
        {.what = "two entries planned onto one name",
         .entries = {"a.txt", "b.txt"},
         .steps = {{PARTS}, {"New name format:", "file"}},
         .kind = Kind::Error,
         .message = conflict_message({"file.txt"})},
        {.what = "swap",
         .entries = {"ab.txt", "ba.txt"},
         .steps = {{PARTS},
                   {"New name format:", "{SUFFIX}{PREFIX}"},
                   {"Prefix chars", "1"},
                   {"Suffix chars", "1"}},
         .kind = Kind::Error,
         .message = conflict_message({"ba.txt", "ab.txt"})},
        {.what = "chain",
         .entries = {"ab.txt", "abc.txt"},
         .steps = {{"Filename contains:", "b"}, {"Replace with:", "bc"}},
         .kind = Kind::Error,
         .message = conflict_message({"abc.txt"})},
        {.what = "onto the name of a later entry that keeps it",
         .entries = {"a_xy.txt", "xy.txt"},
         .steps = {{PARTS}, {"New name format:", "{SUFFIX}"}, {"Suffix chars", "2"}},
         .kind = Kind::Error,
         .message = conflict_message({"xy.txt", "xy.txt"})},
        {.what = "onto the name of an earlier entry that keeps it",
         .entries = {"xy.txt", "z_xy.txt"},
         .steps = {{PARTS}, {"New name format:", "{SUFFIX}"}, {"Suffix chars", "2"}},
         .kind = Kind::Error,
         .message = conflict_message({"xy.txt"})},
        {.what = "onto a subfolder and onto an unlisted file",
         .entries = {"a", "a.txt", "b/", "b.txt"},
         .steps = {{"Filename contains:", "a"}, {"Replace with:", "b"}},
         .kind = Kind::Error,
         .message = conflict_message({"b", "b.txt"})},
        {.what = "two dots as new name",
         .entries = {"xx", "notes.txt"},
         .steps = {{"Filename contains:", "x"}, {"Replace with:", "."}},
         .kind = Kind::Error,
#ifdef _WIN32
         // Windows takes no name that ends in a dot.
         .message = "Rename cancelled: invalid new name.\n\nxx  ->  .."},
#else
         .message = conflict_message({".."})},
#endif
        {.what = "more than ten conflicts list the first ten",
         .entries = twelve_each,
         .steps = {{"Filename contains:", "a"}, {"Replace with:", "b"}},
         .kind = Kind::Error,
         .message = conflict_message(ten_taken)},
        {.what = "an empty new name, reported before the conflict of the other two",
         .entries = {"README", "a.txt", "b.txt"},
         .steps = {{PARTS}},
         .kind = Kind::Error,
         .message = "Rename cancelled: invalid new name.\n\nREADME  ->  "},
        {.what = "a slash in the replacement",
         .entries = {"a.txt", "ba.txt"},
         .steps = {{"Filename contains:", "a"}, {"Replace with:", "x/y"}},
         .kind = Kind::Error,
         .message = "Rename cancelled: invalid new name.\n\n"
                    "a.txt  ->  x/y.txt\nba.txt  ->  bx/y.txt"},
        {.what = "an empty match text changes nothing",
         .entries = {"a.txt"},
         .steps = {{"Replace with:", "x"}},
         .message = "No filename changes were generated."},
        {.what = "a width past any name's length makes a name too long, not a malformed template",
         .entries = {"ab.txt"},
         .steps = {{PARTS}, {"New name format:", "{MID:5000}"}},
         .kind = Kind::Error,
         .message = "Rename cancelled: invalid new name.\n\nab.txt  ->  " +
                    QString(PREVIEW_CUT, u' ') + QString::fromUcs4(TOO_LONG_MARKER)},
        {.what = "a malformed template keeps every stem",
         .entries = {"a.txt", "b"},
         .steps = {{PARTS}, {"New name format:", "{MID"}},
         .message = "No filename changes were generated."},
        {.what = "the question counts only the names that change",
         .entries = {"ab.txt", "cd.txt", "efg.txt", "hij.txt", "klm.txt"},
         .steps = {{PARTS}, {"New name format:", "{PREFIX}"}, {"Prefix chars", "2"}},
         .question = "Rename 3 file(s)?",
         .message = "Renamed 3 file(s).",
         .renamed = {{"ef.txt", "efg.txt"}, {"hi.txt", "hij.txt"}, {"kl.txt", "klm.txt"}},
         .rows_after = QStringList{"ab.txt", "cd.txt", "ef.txt", "hi.txt", "kl.txt"}},
        {.what = "answering No",
         .entries = {"ab.txt", "cd.txt", "efg.txt", "hij.txt", "klm.txt"},
         .steps = {{PARTS}, {"New name format:", "{PREFIX}"}, {"Prefix chars", "2"}},
         .select = {0, 2, 3},
         .answer = false,
         .question = "Rename 2 file(s)?"},
        {.what = "a count that is no number",
         .entries = {"abc.txt"},
         .steps = {{PARTS}, {"Mid chars", "abc"}},
         .kind = Kind::Error,
         .message = R"(Mid chars is not a number: "abc")"},
        {.what = "a new name longer than the folder takes cancels the batch before it starts",
         .entries = {"b.txt", "bb.txt", "bc.txt"},
         .steps = {{"Filename contains:", "b"}, {"Replace with:", long_stem}},
         .kind = Kind::Error,
         .message = "Rename cancelled: invalid new name.\n\n"
                    "bb.txt  ->  " +
                    long_stem + long_stem + ".txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        make_entries(dir, c.entries);
        Window window;
        window.answer = c.answer;
        Disk at_question;
        window.on_question = [&] { at_question = on_disk(dir.path()); };
        window.scan_folder(dir.path());
        for (const Step& step : c.steps) {
            if (step.text) {
                window.retype(step.control, *step.text);
            } else {
                window.click(step.control);
            }
        }
        if (!c.select.empty()) {
            window.select_rows(c.select);
        }
        const QStringList rows = window.rows();
        const std::vector<int> selected = window.selected_rows();
        const QString status = window.status_line();
        const std::vector<FilePath> files = window.app.files.to_vector();

        window.click("APPLY RENAMES");

        EXPECT_EQ(window.asked, c.question.isEmpty() ? QStringList() : QStringList{c.question});
        if (!c.question.isEmpty()) {
            EXPECT_EQ(at_question, after_renames(c.entries, {}));
        }
        if (c.message.isEmpty()) {
            EXPECT_TRUE(window.shown.empty());
        } else {
            ASSERT_EQ(window.shown.size(), 1u);
            EXPECT_EQ(window.shown[0].parent, &window.app);
            EXPECT_EQ(window.shown[0].kind, c.kind);
            EXPECT_EQ(window.shown[0].text,
                      QString(c.message).replace("%1", QString::fromStdString(dir.path())));
        }
        EXPECT_EQ(on_disk(dir.path()), after_renames(c.entries, c.renamed));
        EXPECT_TRUE(preview_windows().empty());
        if (c.rows_after) {
            const auto count = static_cast<std::size_t>(c.rows_after->size());
            EXPECT_EQ(window.rows(), *c.rows_after);
            EXPECT_EQ(window.selected_rows().size(), count);
            EXPECT_EQ(window.status_line(), QString("%1 matching file(s)").arg(count));
        } else {
            EXPECT_EQ(window.rows(), rows);
            EXPECT_EQ(window.selected_rows(), selected);
            EXPECT_EQ(window.status_line(), status);
            EXPECT_EQ(window.app.files.size(), files.size());
            for (std::size_t i = 0; i < files.size() && i < window.app.files.size(); ++i) {
                EXPECT_EQ(window.app.files[i].native(), files[i].native());
            }
        }
    }
}

class RenameActionsTest : public ::testing::Test {
protected:
    TempDir dir;
    Window window;
};

TEST_F(RenameActionsTest, RefusedRenameStopsThereAndTheNextApplyFindsTheRenamedOnes)
{
    const std::vector<std::string> entries{"a.txt", "b.txt", "c.txt", "d.txt"};
    make_entries(dir, entries);
    window.scan_folder(dir.path());
    window.click(PARTS);
    window.retype("New name format:", "{PREFIX}-{SEQUENCE}");
    window.retype("Prefix chars", "1");
    window.app.open_file_system = [] { return std::make_unique<RefusingFileSystem>(3); };

    window.click("APPLY RENAMES");
    EXPECT_EQ(window.asked, QStringList{"Rename 4 file(s)?"});
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].kind, Kind::Error);
    const QString folder = QString::fromStdString(dir.path());
    EXPECT_EQ(window.shown[0].text,
              QString("Rename stopped after 2 file(s).\n\n%2: '%1/c.txt' -> '%1/c-003.txt'")
                  .arg(folder, refused_text())
                  .replace(u'/', QChar(PATH_SEPARATOR)));
    const Disk stopped = after_renames(entries, {{"a-001.txt", "a.txt"}, {"b-002.txt", "b.txt"}});
    EXPECT_EQ(on_disk(dir.path()), stopped);
    // No rescan: the rows still show the names from before the batch.
    EXPECT_EQ(window.rows(), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt"}));
    EXPECT_EQ(window.status_line(), "4 matching file(s)");

    // The same press again: the files already renamed now hold their
    // destinations under names the list does not show.
    window.shown.clear();
    window.asked.clear();
    window.app.open_file_system = [] { return std::make_unique<SystemFileSystem>(); };
    window.click("APPLY RENAMES");
    EXPECT_TRUE(window.asked.isEmpty());
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].kind, Kind::Error);
    EXPECT_EQ(window.shown[0].text,
              conflict_message({"a-001.txt", "b-002.txt"}).replace("%1", folder));
    EXPECT_EQ(on_disk(dir.path()), stopped);
}

#ifndef _WIN32
// Descriptors run out through a resource limit that Windows does not have.
TEST_F(RenameActionsTest, FailedRescanAfterTheLastRenameStopsWithTheWholeCount)
{
    const std::vector<std::string> entries{"IMG_1.jpg", "IMG_2.jpg", "other.jpg"};
    make_entries(dir, entries);
    window.scan_folder(dir.path());
    window.retype("Filename contains:", "img");
    window.retype("Replace with:", "photo");

    // The batch's folder is open before the descriptors run out, as it
    // stays from the check to the last rename. The batch's record takes the
    // lowest free descriptor for as long as the renames run; once it is on
    // disk no descriptor below it is left, so the rescan, which needs a
    // new one to list the folder, finds none even after the record closes.
    auto opened = std::make_unique<SystemFileSystem>();
    ASSERT_TRUE(opened->exists(dir / "IMG_1.jpg").found());
    window.app.open_file_system = [&opened] { return std::move(opened); };
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    bool tightened = false;
    window.app.pace_work = [&](const WorkProgress&) {
        if (!tightened && !testing::names_in(window.state_home / "quorvane").empty()) {
            rlimit tight = saved;
            tight.rlim_cur = static_cast<rlim_t>(lowest_free);
            tightened = ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
        }
    };
    window.click("APPLY RENAMES");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(tightened);
    EXPECT_TRUE(testing::names_in(window.state_home / "quorvane").empty());
    EXPECT_EQ(window.asked, QStringList{"Rename 2 file(s)?"});
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].kind, Kind::Error);
    EXPECT_EQ(window.shown[0].text,
              "Rename stopped after 2 file(s).\n\nCannot read folder: Too many open files");
    EXPECT_EQ(on_disk(dir.path()),
              after_renames(entries, {{"photo_1.jpg", "IMG_1.jpg"}, {"photo_2.jpg", "IMG_2.jpg"}}));
    EXPECT_EQ(window.rows(), (QStringList{"IMG_1.jpg", "IMG_2.jpg"}));
}
#endif

#ifndef _WIN32
// FUSE volumes are Linux's.
// On a FAT volume, which finds a file under every spelling of its name, a
// change of case alone is carried out and shows on disk.
TEST(ApplyRenames, ChangesCaseOnAVolumeThatIgnoresCase)
{
    const FuseVolume fat{FuseVolume::FatImage{}};
    if (!fat.mounted()) {
        GTEST_SKIP() << "Skipped: " << fat.why_not();
    }
    for (const char* name : {"alpha.txt", "beta.txt", "gamma.txt"}) {
        std::ofstream(fat / name) << name;
    }
    Window window;
    window.scan_folder(fat.path());
    window.retype("Filename contains:", "a");
    window.retype("Replace with:", "A");
    window.click("APPLY RENAMES");
    EXPECT_EQ(window.asked, QStringList{"Rename 3 file(s)?"});
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].text, "Renamed 3 file(s).");
    EXPECT_EQ(
        on_disk(fat.path()),
        (Disk{{"AlphA.txt", "alpha.txt"}, {"betA.txt", "beta.txt"}, {"gAmmA.txt", "gamma.txt"}}));
    EXPECT_EQ(window.rows(), (QStringList{"AlphA.txt", "betA.txt", "gAmmA.txt"}));
}
#endif

#ifndef _WIN32
// FUSE volumes are Linux's.
// A new name that the volume will not look up may be taken: the batch is
// cancelled with the path and the system's reason before the question, and
// no file is renamed, not even one whose new name is free.
TEST(ApplyRenames, CancelsWhereANewNameCannotBeLookedUp)
{
    TempDir backing;
    const std::vector<std::string> entries{"a1.txt", "a9.txt"};
    make_entries(backing, entries);
    const FuseVolume volume{FuseVolume::FixedInodes{backing.path(), {}, {{"x9", EACCES}}}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    Window window;
    window.scan_folder(volume.path());
    window.retype("Filename contains:", "a");
    window.retype("Replace with:", "x");
    window.click("APPLY RENAMES");
    EXPECT_TRUE(window.asked.isEmpty());
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].kind, Kind::Error);
    EXPECT_EQ(window.shown[0].text, QString("Rename cancelled: cannot check the new name.\n\n"
                                            "%1/x9.txt: Permission denied")
                                        .arg(QString::fromStdString(volume.path())));
    EXPECT_EQ(on_disk(backing.path()), after_renames(entries, {}));
    EXPECT_EQ(window.rows(), (QStringList{"a1.txt", "a9.txt"}));
}
#endif

// Names far past what any volume takes are cut in the preview with a
// marker, and refused by the batch.
TEST(ApplyRenames, NamesPastTheBoundAreCutInThePreviewAndRefused)
{
    TempDir dir;
    make_entries(dir, {"aaaa.txt", "b.txt"});
    Window window;
    window.scan_folder(dir.path());
    window.retype("Filename contains:", "a");
    // Typed key by key this would take long; the setting takes it at once.
    window.app.match_replacement.set(QString(2000, QChar(0x00E9)));
    window.click("PREVIEW RENAMES");
    const std::vector<QWidget*> previews = preview_windows();
    ASSERT_EQ(previews.size(), 1u);
    const QString cut = QString(255, QChar(0x00E9)) + QString::fromUtf8("\u2026 [name too long]");
    EXPECT_EQ(preview_rows(previews[0]), QStringList{"aaaa.txt  ->  " + cut});
    previews[0]->close();

    window.click("APPLY RENAMES");
    EXPECT_TRUE(window.asked.isEmpty());
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].text, "Rename cancelled: invalid new name.\n\naaaa.txt  ->  " + cut);
    EXPECT_EQ(on_disk(dir.path()), after_renames({"aaaa.txt", "b.txt"}, {}));
}

TEST_F(RenameActionsTest, PreviewRowsAreSnapshotsOfTheirMoment)
{
    const std::vector<std::string> entries{"README", "abcd.txt", "sub/README", "sub/abcdef.txt"};
    make_entries(dir, entries);
    window.scan_folder(dir.path());
    window.click("Include subfolders");
    window.click(PARTS);

    window.click("PREVIEW RENAMES");
    const std::vector<QWidget*> first = preview_windows();
    ASSERT_EQ(first.size(), 1u);
    const QStringList first_rows{"abcd.txt  ->  .txt", "README  ->  ", "abcdef.txt  ->  .txt",
                                 "README  ->  "};
    EXPECT_EQ(preview_rows(first[0]), first_rows);

    // While it is open the main window takes input, and a second press
    // opens a second window with the rows of its own moment.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(first[0]->windowModality(), Qt::NonModal);
    window.retype("New name format:", "{PREFIX}");
    window.retype("Prefix chars", "4");
    EXPECT_EQ(window.app.pattern.get(), "{PREFIX}");
    window.click("PREVIEW RENAMES");
    const std::vector<QWidget*> both = preview_windows();
    ASSERT_EQ(both.size(), 2u);
    QWidget* second = both[0] == first[0] ? both[1] : both[0];
    EXPECT_EQ(preview_rows(second), (QStringList{"abcd.txt  ->  abcd.txt", "README  ->  READ",
                                                 "abcdef.txt  ->  abcd.txt", "README  ->  READ"}));
    EXPECT_EQ(preview_rows(first[0]), first_rows);

    // A batch applied afterwards changes neither.
    window.click("APPLY RENAMES");
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].text, "Renamed 3 file(s).");
    EXPECT_EQ(preview_rows(first[0]), first_rows);
    EXPECT_EQ(preview_rows(second).size(), 4);
}

TEST_F(RenameActionsTest, PreviewNumbersByPlanPositionAndTouchesNoFile)
{
    const std::vector<std::string> entries{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"};
    make_entries(dir, entries);
    window.scan_folder(dir.path());
    window.click(PARTS);
    window.retype("New name format:", "{PREFIX}_{SEQUENCE}");
    window.retype("Prefix chars", "1");
    window.select_rows({1, 4});

    window.click("PREVIEW RENAMES");
    const std::vector<QWidget*> previews = preview_windows();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(preview_rows(previews[0]),
              (QStringList{"b.txt  ->  b_001.txt", "e.txt  ->  e_002.txt"}));
    EXPECT_TRUE(window.shown.empty());
    EXPECT_TRUE(window.asked.isEmpty());
    EXPECT_EQ(on_disk(dir.path()), after_renames(entries, {}));
    EXPECT_EQ(window.selected_rows(), (std::vector<int>{1, 4}));
}

// A preview long enough to be made in two halves, on both cores, with the
// rows of each half in several blocks of text: every row is still the row
// of its file, numbered by its place in the whole list.
TEST_F(RenameActionsTest, ALongPreviewHasEveryRowInItsPlace)
{
    const std::string stems[] = {"\xCE\x91\xCE\xA3", "caf\xC3\xA9", "img"};
    for (int i = 0; i < 12'000; ++i) {
        const std::string long_part = i % 500 == 0 ? std::string(200, 'x') : "";
        dir.file(stems[i % 3] + long_part + "_" + std::to_string(i) + ".jpg");
    }
    window.scan_folder(dir.path());
    // The count in decimal digits alone, without separators.
    EXPECT_EQ(window.status_line(), "12000 matching file(s)");
    window.click(PARTS);
    window.retype("New name format:", "{PREFIX}{SEQUENCE}");
    window.retype("Prefix chars", "2");

    window.click("PREVIEW RENAMES");
    const std::vector<QWidget*> previews = preview_windows();
    ASSERT_EQ(previews.size(), 1u);
    const QStringList listed = window.rows();
    ASSERT_EQ(listed.size(), 12'000);
    QStringList expected;
    for (int row = 0; row < listed.size(); ++row) {
        expected << listed[row] + "  ->  " + listed[row].left(2) +
                        QString::number(row + 1).rightJustified(3, u'0') + ".jpg";
    }
    EXPECT_EQ(preview_rows(previews[0]), expected);
}

TEST_F(RenameActionsTest, PreviewWindowIsAnOwnedNonModalWindowThatCloseEnds)
{
    make_entries(dir, {"a.txt"});
    window.scan_folder(dir.path());
    window.click("PREVIEW RENAMES");
    const std::vector<QWidget*> previews = preview_windows();
    ASSERT_EQ(previews.size(), 1u);
    const QPointer<QWidget> preview = previews[0];
    EXPECT_TRUE(testing::wait_exposed(preview));
    EXPECT_EQ(preview->parentWidget(), &window.app);
    EXPECT_TRUE(preview->isWindow());
    EXPECT_EQ(preview->size(), QSize(900, 500));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The main window's controls still work while it is open.
    window.click("SELECT NONE");
    EXPECT_TRUE(window.selected_rows().empty());

    QTest::mouseClick(find_button<QAbstractButton>(window.app, "CLOSE"), Qt::LeftButton);
    QTRY_VERIFY(preview.isNull());
    EXPECT_TRUE(preview_windows().empty());
}

TEST_F(RenameActionsTest, PreviewOfNothingOrOfAnUnreadableCountOpensNoWindow)
{
    window.click("PREVIEW RENAMES");
    window.scan_folder(dir.path());
    window.click("PREVIEW RENAMES");
    make_entries(dir, {"abc.txt"});
    window.click("SCAN");
    window.click(PARTS);
    window.retype("Mid chars", "abc");
    window.click("PREVIEW RENAMES");

    EXPECT_TRUE(preview_windows().empty());
    ASSERT_EQ(window.shown.size(), 3u);
    const std::pair<Kind, QString> expected[] = {
        {Kind::Information, "No files selected."},
        {Kind::Information, "No files selected."},
        {Kind::Error, R"(Mid chars is not a number: "abc")"},
    };
    for (std::size_t i = 0; i < window.shown.size(); ++i) {
        EXPECT_EQ(window.shown[i].parent, &window.app);
        EXPECT_EQ(window.shown[i].kind, expected[i].first);
        EXPECT_EQ(window.shown[i].text, expected[i].second);
    }
}

TEST(PreviewWindow, EndsWithTheMainWindow)
{
    TempDir dir;
    make_entries(dir, {"a.txt"});
    auto window = std::make_unique<Window>();
    window->scan_folder(dir.path());
    window->click("PREVIEW RENAMES");
    window->click("PREVIEW RENAMES");
    std::vector<QPointer<QWidget>> previews;
    for (QWidget* preview : preview_windows()) {
        previews.emplace_back(preview);
    }
    ASSERT_EQ(previews.size(), 2u);

    // Closing the main window ends the event loop although the previews are
    // still open; the exit code tells that apart from the guard running out.
    QTimer::singleShot(0, &window->app, [&window] { window->app.close(); });
    EXPECT_EQ(testing::run_until_quit("the program to end with the main window"), 0);

    window.reset();
    for (const QPointer<QWidget>& preview : previews) {
        EXPECT_TRUE(preview.isNull());
    }
}

// Answers the message box that `open` shows with `button`, and gives its
// title, icon and text.
struct BoxSeen {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
};
BoxSeen answer_box(QMessageBox::StandardButton button, const std::function<void()>& open)
{
    BoxSeen seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        poll.stop();
        seen = {box->windowTitle(), box->icon(), box->text(), box->textFormat(),
                box->standardButtons()};
        box->button(button)->click();
    });
    poll.start();
    open();
    poll.stop();
    return seen;
}

TEST(MessageBoxes, CarryTheApplicationName)
{
    TempDir dir;
    make_entries(dir, {"a.txt"});
    App app;
    app.show();
    ASSERT_TRUE(testing::wait_exposed(&app));
    const auto click = [&app](const QString& text) {
        QTest::mouseClick(find_button<QAbstractButton>(app, text), Qt::LeftButton);
    };

    const BoxSeen nothing = answer_box(QMessageBox::Ok, [&] { click("APPLY RENAMES"); });
    EXPECT_EQ(nothing.title, "Quorvane");
    EXPECT_EQ(nothing.icon, QMessageBox::Information);
    EXPECT_EQ(nothing.text, "No files selected.");

    app.folder.set(QString::fromStdString(dir.path()));
    click("SCAN");
    click(PARTS);
    const BoxSeen question = answer_box(QMessageBox::No, [&] { click("APPLY RENAMES"); });
    EXPECT_EQ(question.title, "Quorvane");
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(question.text, "Rename 1 file(s)?");
    EXPECT_EQ(on_disk(dir.path()), after_renames({"a.txt"}, {}));

    bool yes = false;
    const BoxSeen asked = answer_box(QMessageBox::Yes, [&] { yes = app.dialogs.ask(&app, "Go?"); });
    EXPECT_EQ(asked.title, "Quorvane");
    EXPECT_TRUE(yes);

    // The question about an unfinished batch at start.
    using Answer = App::Dialogs::Answer;
    for (const auto& [button, expected] :
         {std::pair{QMessageBox::Yes, Answer::Yes}, std::pair{QMessageBox::No, Answer::No},
          std::pair{QMessageBox::Cancel, Answer::Cancel}}) {
        Answer answer{};
        const BoxSeen three = answer_box(
            button, [&] { answer = app.dialogs.ask_or_cancel(&app, "Rename them back now?"); });
        EXPECT_EQ(three.title, "Quorvane");
        EXPECT_EQ(three.icon, QMessageBox::Question);
        EXPECT_EQ(three.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(answer, expected);
    }

    app.mid_count.set("abc");
    const BoxSeen error = answer_box(QMessageBox::Ok, [&] { click("PREVIEW RENAMES"); });
    EXPECT_EQ(error.title, "Quorvane");
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.text, R"(Mid chars is not a number: "abc")");
}

// Nothing an action does lets an exception reach the event loop: a working
// list out of step with its rows is reported, and an exception that some
// handler still throws ends that handling with a message.
TEST(Exceptions, NeverReachTheEventLoop)
{
    TempDir dir;
    make_entries(dir, {"a.txt", "b.txt"});
    Window window;
    window.scan_folder(dir.path());
    window.app.files.pop_back();  // the second row no longer has a file
    window.click("APPLY RENAMES");
    window.click("PREVIEW RENAMES");
    ASSERT_EQ(window.shown.size(), 2u);
    for (const Shown& shown : window.shown) {
        EXPECT_EQ(shown.kind, Kind::Error);
        EXPECT_EQ(shown.text,
                  "The file list no longer matches the files found. Scan the folder again.");
    }
    EXPECT_TRUE(window.asked.isEmpty());
    EXPECT_TRUE(preview_windows().empty());
    EXPECT_EQ(on_disk(dir.path()), after_renames({"a.txt", "b.txt"}, {}));

    QPushButton faulty("FAULTY");
    QObject::connect(&faulty, &QPushButton::clicked, [] { throw std::bad_alloc(); });
    faulty.show();
    ASSERT_TRUE(testing::wait_exposed(&faulty));
    const BoxSeen stopped =
        answer_box(QMessageBox::Ok, [&] { QTest::mouseClick(&faulty, Qt::LeftButton); });
    EXPECT_EQ(stopped.icon, QMessageBox::Critical);
    EXPECT_EQ(stopped.text, "The action was stopped by an unexpected error: std::bad_alloc");
    EXPECT_EQ(stopped.format, Qt::PlainText);
}

// Typed settings and file names can look like markup; every box shows them
// as they are.
TEST(MessageBoxes, ShowTheirTextLiterally)
{
    // Windows refuses "<" and ">" in names; an entity is markup too.
#ifdef _WIN32
    const std::string bold = "&lt;b&gt;x", italic = "&lt;i&gt;";
#else
    const std::string bold = "<b>x", italic = "<i>";
#endif
    TempDir dir;
    make_entries(dir, {bold + ".txt", "y.txt"});
    App app;
    app.show();
    ASSERT_TRUE(testing::wait_exposed(&app));
    const auto click = [&app](const QString& text) {
        QTest::mouseClick(find_button<QAbstractButton>(app, text), Qt::LeftButton);
    };
    app.folder.set(QString::fromStdString(dir.path()));
    click("SCAN");
    click(PARTS);

    app.mid_count.set("<b>5</b><img src=x>");
    const BoxSeen error = answer_box(QMessageBox::Ok, [&] { click("APPLY RENAMES"); });
    EXPECT_EQ(error.text, R"(Mid chars is not a number: "<b>5</b><img src=x>")");
    EXPECT_EQ(error.format, Qt::PlainText);

    // Both files onto one name: the conflict lists a name with markup.
    app.mid_count.set("0");
    app.pattern.set(QString::fromStdString(bold));
    const BoxSeen conflict = answer_box(QMessageBox::Ok, [&] { click("APPLY RENAMES"); });
    EXPECT_EQ(conflict.text.toStdString(),
              messages::conflicts({decode_name(dir / (bold + ".txt"))}));
    EXPECT_EQ(conflict.format, Qt::PlainText);

    app.pattern.set(QString::fromStdString(italic + "{SEQUENCE}"));
    const BoxSeen question = answer_box(QMessageBox::No, [&] { click("APPLY RENAMES"); });
    EXPECT_EQ(question.text, "Rename 2 file(s)?");
    EXPECT_EQ(question.format, Qt::PlainText);
    EXPECT_EQ(on_disk(dir.path()), after_renames({bold + ".txt", "y.txt"}, {}));
}

}  // namespace
}  // namespace quorvane
