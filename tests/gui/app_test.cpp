// The main window on the offscreen platform: its start-up state, the binding
// of its controls to the settings values, the spin boxes' steps and the name
// rules as App reads them from its values.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "gui/app.hpp"
#include "gui/spin_entry.hpp"
#include "gui/thread_owned.hpp"
#include "temp_dir.hpp"
#include "waiting.hpp"
#include "window_controls.hpp"

namespace quorvane {
namespace {

using testing::find_button;
using testing::find_named;
using testing::turn_wheel;

// Counts the notifications of a settings value from now on.
template <class T>
std::shared_ptr<int> count_writes(SettingsValue<T>& value)
{
    // The counter sits on the heap and the subscriber keeps a share of it, since the subscription
    // may outlast the caller's pointer. A local counter would dangle at the next write.
    auto writes = std::make_shared<int>(0);
    value.subscribe([writes] { ++*writes; });
    return writes;
}

// GoogleTest builds the fixture anew for each test, so no test sees texts or values another one
// left. The member `app` is built before the constructor body shows it.
class AppTest : public ::testing::Test {
protected:
    AppTest()
    {
        app.show();
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor. A window that never appears fails the test here, ahead of any key or click.
        EXPECT_TRUE(testing::wait_exposed(&app));
    }

    App app;
};

TEST_F(AppTest, StartsWithTitleSizesAndDefaults)
{
    EXPECT_EQ(app.windowTitle(), "Quorvane " QUORVANE_VERSION);
    EXPECT_EQ(app.size(), QSize(1050, 700));
    EXPECT_EQ(app.minimumSize(), QSize(850, 560));

    struct Entry {
        const char* control;
        // Held by reference, so the loop compares what the window holds at that moment, not a copy
        // taken when the table was built.
        const SettingsValue<QString>& value;
        const char* text;
    };
    const Entry entries[] = {
        {"Folder:", app.folder, ""},
        {"Filename contains:", app.match, ""},
        {"Replace with:", app.match_replacement, ""},
        {"New name format:", app.pattern, "{MID}"},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.control);
        // Value and control are checked apart: a control filled without its value, or a value
        // without its control, fails one of the two lines.
        EXPECT_EQ(entry.value.get(), entry.text);
        EXPECT_EQ(find_named<QLineEdit>(app, entry.control)->text(), entry.text);
    }
    // The same struct serves the spin boxes, whose values are texts too. Mid start begins at 1
    // while the three lengths begin at 0.
    const Entry counts[] = {
        {"Prefix chars", app.prefix_count, "0"},
        {"Mid start", app.mid_start, "1"},
        {"Mid chars", app.mid_count, "0"},
        {"Suffix chars", app.suffix_count, "0"},
    };
    for (const Entry& count : counts) {
        SCOPED_TRACE(count.control);
        EXPECT_EQ(count.value.get(), count.text);
        EXPECT_EQ(find_named<QAbstractSpinBox>(app, count.control)->text(), count.text);
    }

    EXPECT_EQ(app.mode.get(), "match");
    EXPECT_TRUE(find_button<QRadioButton>(app, "Specific Match")->isChecked());
    EXPECT_FALSE(find_button<QRadioButton>(app, "Prefix / Mid / Suffix")->isChecked());
    EXPECT_FALSE(app.include_subfolders.get());
    EXPECT_FALSE(find_button<QCheckBox>(app, "Include subfolders")->isChecked());
    EXPECT_EQ(app.status.get(), "Select a folder to begin");
    EXPECT_EQ(app.findChild<QLabel*>("status")->text(), "Select a folder to begin");
    EXPECT_TRUE(app.files.empty());
    // The pointer is followed on the next line, so a null one must end the test here.
    ASSERT_NE(app.listbox, nullptr);
    EXPECT_EQ(app.listbox->model()->rowCount(), 0);
}

TEST_F(AppTest, EachEditWritesItsValue)
{
    const std::shared_ptr<int> match_writes(count_writes(app.match));
    QTest::keyClicks(find_named<QLineEdit>(app, "Filename contains:"), "ab");
    EXPECT_EQ(app.match.get(), "ab");
    // Two keys, two writes: the value follows each key at once and does not wait for Enter or for
    // the focus to leave.
    EXPECT_EQ(*match_writes, 2);

    const std::shared_ptr<int> count_writes_seen(count_writes(app.mid_count));
    auto* mid_chars = find_named<QAbstractSpinBox>(app, "Mid chars");
    QTest::keyClick(mid_chars, Qt::Key_Backspace);
    EXPECT_EQ(app.mid_count.get(), "");
    QTest::keyClicks(mid_chars, "1x.");
    // What is typed is stored as it stands, even when it is no number. Nothing is corrected or
    // refused until the count is read or stepped.
    EXPECT_EQ(app.mid_count.get(), "1x.");
    EXPECT_EQ(mid_chars->text(), "1x.");
    // One write for the Backspace that empties the box, then one each for "1", "x" and ".".
    EXPECT_EQ(*count_writes_seen, 4);

    // A click on the radio button already chosen writes again.
    const std::shared_ptr<int> mode_writes(count_writes(app.mode));
    auto* parts = find_button<QRadioButton>(app, "Prefix / Mid / Suffix");
    QTest::mouseClick(parts, Qt::LeftButton);
    EXPECT_EQ(app.mode.get(), "parts");
    // Choosing this button also unchecks the other one, yet the mode is written once, not once per
    // button changed.
    EXPECT_EQ(*mode_writes, 1);
    QTest::mouseClick(parts, Qt::LeftButton);
    EXPECT_EQ(*mode_writes, 2);
    QTest::mouseClick(find_button<QRadioButton>(app, "Specific Match"), Qt::LeftButton);
    EXPECT_EQ(app.mode.get(), "match");

    QTest::mouseClick(find_button<QCheckBox>(app, "Include subfolders"), Qt::LeftButton);
    EXPECT_TRUE(app.include_subfolders.get());
}

TEST_F(AppTest, ArrowStepMovesTheLeadingNumberWithinTheRange)
{
    struct Case {
        const char* control;
        SettingsValue<QString>& value;
        const char* typed;
        Qt::Key key;
        const char* stepped;
    };
    // The text is read up to the end of its leading number, stepped, and kept in range: " 7.9x"
    // reads as 7 and goes up to 8. A number outside the range lands on its edge, so 12000 steps
    // down to 9999, not 11999, and -3 steps up to 0, not -2. Text without a number still gives
    // one, as "abc" in Mid start becomes 1.
    const Case cases[] = {
        {"Mid start", app.mid_start, "abc", Qt::Key_Up, "1"},
        {"Prefix chars", app.prefix_count, "", Qt::Key_Down, "0"},
        {"Prefix chars", app.prefix_count, "9999", Qt::Key_Up, "9999"},
        {"Mid chars", app.mid_count, "12000", Qt::Key_Down, "9999"},
        {"Suffix chars", app.suffix_count, "-3", Qt::Key_Up, "0"},
        {"Suffix chars", app.suffix_count, " 7.9x", Qt::Key_Up, "8"},
        {"Mid start", app.mid_start, "5", Qt::Key_Down, "4"},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(std::string(step.control) + " from \"" + step.typed + "\"");
        auto* spin = find_named<SpinEntry>(app, step.control);
        // The text goes in before the counter and the spy exist, so that they see the effects of
        // the key alone.
        spin->set_text(step.typed);
        const std::shared_ptr<int> writes(count_writes(step.value));
        QSignalSpy stepped(spin, &SpinEntry::stepped);
        QTest::keyClick(spin, step.key);
        EXPECT_EQ(spin->text(), step.stepped);
        EXPECT_EQ(step.value.get(), step.stepped);
        // This holds even where the step leaves the text as it was, as with 9999 and Up: the value
        // is still written once and the step still announced.
        EXPECT_EQ(*writes, 1);
        EXPECT_EQ(stepped.count(), 1);
    }
}

// Every step a user makes moves the number by one, whatever the key or the
// wheel's modifier, and is announced as one step.
TEST_F(AppTest, EveryKindOfStepIsAStepOfOne)
{
    auto* spin = find_named<SpinEntry>(app, "Mid chars");
    // QAbstractSpinBox by itself moves ten steps for Page Up, Page Down and a wheel turned with
    // Ctrl held. Those rows fail if the box falls back to that behaviour.
    const struct {
        const char* what;
        std::function<void()> step;
        const char* stepped;
    } cases[] = {
        {"Up", [&] { QTest::keyClick(spin, Qt::Key_Up); }, "6"},
        {"Down", [&] { QTest::keyClick(spin, Qt::Key_Down); }, "4"},
        {"Page Up", [&] { QTest::keyClick(spin, Qt::Key_PageUp); }, "6"},
        {"Page Down", [&] { QTest::keyClick(spin, Qt::Key_PageDown); }, "4"},
        {"Ctrl+Up", [&] { QTest::keyClick(spin, Qt::Key_Up, Qt::ControlModifier); }, "6"},
        {"Ctrl+Down", [&] { QTest::keyClick(spin, Qt::Key_Down, Qt::ControlModifier); }, "4"},
        {"wheel up", [&] { turn_wheel(spin, 1); }, "6"},
        {"wheel down", [&] { turn_wheel(spin, -1); }, "4"},
        {"Ctrl+wheel up", [&] { turn_wheel(spin, 1, Qt::ControlModifier); }, "6"},
        {"Ctrl+wheel down", [&] { turn_wheel(spin, -1, Qt::ControlModifier); }, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from 5, well inside the range, so a step of one ends at 6 or 4 and no
        // limit can hide a longer step.
        spin->set_text("5");
        // Each pass subscribes one more counter to the same value. Earlier counters go on counting
        // on their own and do not disturb this one.
        const std::shared_ptr<int> writes(count_writes(app.mid_count));
        QSignalSpy stepped(spin, &SpinEntry::stepped);
        c.step();
        EXPECT_EQ(spin->text(), QString(c.stepped));
        EXPECT_EQ(app.mid_count.get(), QString(c.stepped));
        EXPECT_EQ(*writes, 1);
        EXPECT_EQ(stepped.count(), 1);
    }
}

TEST_F(AppTest, CountsReadAsWholeNumbersBeyondTheRange)
{
    struct Case {
        const char* text;
        std::size_t prefix_length;
    };
    // Reading a count differs from stepping it: 12000 stays 12000 here, while an arrow key would
    // bring it to 9999. A fraction is cut off, so 7.9 gives 7, and a negative count gives 0.
    const Case cases[] = {{"7.9", 7}, {"-3", 0}, {"12000", 12000}};
    // Longer than the largest count, so that the prefix of 12000 characters is limited by the
    // count and not by the end of the stem.
    const Text stem(12345, U'a');
    for (const Case& read : cases) {
        SCOPED_TRACE(read.text);
        // Set on the value itself, without the spin box, because the reading of the text is what
        // is tested.
        app.prefix_count.set(read.text);
        const Result<Parts> parts = app._parts(stem);
        ASSERT_TRUE(parts.ok());
        EXPECT_EQ(parts->prefix.size(), read.prefix_length);
    }
}

TEST_F(AppTest, NewNameFollowsTheModeAndTheCurrentValues)
{
    struct Case {
        const char* mode;
        const char* match;
        const char* replacement;
        // In the order prefix length, mid start, mid length, suffix length, as the loop below
        // hands them out.
        const char* counts[4];
        const char* pattern;
        const char* file;
        std::uint64_t sequence;
        const char32_t* expected;
    };
    // In match mode "img" is found in "IMG_0042" whatever its case and replaced by "photo"; counts
    // and format play no part. In parts mode ABCDEFGH gives the first 3 characters ABC, 2 from the
    // 4th on DE, and the last 2 GH, and sequence 7 is written as 007. The last format lacks its
    // closing brace, and the file's own name comes out.
    const Case cases[] = {
        {"match",
         "img",
         "photo",
         {"3", "4", "2", "2"},
         "{PREFIX}",
         "/in/IMG_0042.JPG",
         1,
         U"photo_0042.JPG"},
        {"parts",
         "img",
         "photo",
         {"3", "4", "2", "2"},
         "{PREFIX}-{MID}-{SUFFIX}-{SEQUENCE}",
         "/in/ABCDEFGH.txt",
         7,
         U"ABC-DE-GH-007.txt"},
        {"parts", "", "", {"3", "4", "2", "2"}, "{MID", "/in/ABCDEFGH.txt", 1, U"ABCDEFGH.txt"},
    };
    for (const Case& rule : cases) {
        SCOPED_TRACE(std::string(rule.mode) + " " + rule.pattern);
        // Every value is set in each pass, as all cases share one window and a text left from the
        // case before would leak into the name.
        app.mode.set(rule.mode);
        app.match.set(rule.match);
        app.match_replacement.set(rule.replacement);
        app.prefix_count.set(rule.counts[0]);
        app.mid_start.set(rule.counts[1]);
        app.mid_count.set(rule.counts[2]);
        app.suffix_count.set(rule.counts[3]);
        app.pattern.set(rule.pattern);
        std::string file = rule.file;
        // The table writes paths with slashes; they are turned into the platform's separator
        // before a FilePath is made of them.
        std::replace(file.begin(), file.end(), '/', PATH_SEPARATOR);
        // The test creates no file at these paths: the name follows from the path's text, the
        // sequence number and the settings alone.
        const Result<Text> name = app._new_name(FilePath(file), rule.sequence);
        ASSERT_TRUE(name.ok()) << name.error().message;
        EXPECT_EQ(*name, rule.expected);
    }
}

TEST_F(AppTest, UnreadableCountStopsTheNameUnderItsLabel)
{
    app.mode.set("parts");
    app.mid_count.set("abc");
    const Result<Text> name = app._new_name(FilePath("/in/ABCDEFGH.txt"), 1);
    ASSERT_FALSE(name.ok());
    EXPECT_EQ(name.error().kind, COUNT_NOT_A_NUMBER);
    // The message names the count by its control's label and quotes the text as typed, so the user
    // can find the box to correct.
    EXPECT_EQ(name.error().message, R"(Mid chars is not a number: "abc")");

    // The unreadable count is still there, but match mode does not use the counts, so it must not
    // stop the name.
    app.mode.set("match");
    EXPECT_TRUE(app._new_name(FilePath("/in/ABCDEFGH.txt"), 1).ok());
}

TEST_F(AppTest, SelectButtonsActOnEveryRow)
{
    testing::TempDir dir;
    for (const char* name : {"a", "b", "c"}) {
        dir.file(name);
    }
    app.folder.set(QString::fromStdString(dir.path()));
    app.scan();
    // SELECT NONE goes first, so that SELECT ALL has a selection to build and cannot pass on one
    // that the scan left.
    QTest::mouseClick(find_button<QPushButton>(app, "SELECT NONE"), Qt::LeftButton);
    EXPECT_TRUE(app.listbox->selectionModel()->selectedRows().empty());
    QTest::mouseClick(find_button<QPushButton>(app, "SELECT ALL"), Qt::LeftButton);
    EXPECT_EQ(app.listbox->selectionModel()->selectedRows().size(), 3);
    QTest::mouseClick(find_button<QPushButton>(app, "SELECT NONE"), Qt::LeftButton);
    EXPECT_TRUE(app.listbox->selectionModel()->selectedRows().empty());
}

TEST_F(AppTest, TabFollowsTheVisualOrder)
{
    app.activateWindow();
    // Qt gives a widget the keyboard focus only in the active window; without the wait
    // focusWidget() could still be null.
    ASSERT_TRUE(testing::wait_active(&app));
    find_named<QLineEdit>(app, "Folder:")->setFocus();
    QStringList order;
    // Seventeen stops and one more, which must be Folder: again to show that the order closes into
    // a ring. The unchecked mode button is no stop, because Tab enters a group of radio buttons at
    // the checked one.
    for (int tab = 0; tab < 18; ++tab) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Buttons are told by the text they show, the other widgets by their accessible name, as
        // they have no caption of their own.
        if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
            order << button->text();
        } else {
            order << focus->accessibleName();
        }
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(order.join(", ").toStdString(),
              "Folder:, BROWSE, SCAN, Specific Match, Filename contains:, Replace with:, "
              "Include subfolders, Prefix chars, Mid start, Mid chars, Suffix chars, "
              "New name format:, Files, SELECT ALL, SELECT NONE, PREVIEW RENAMES, "
              "APPLY RENAMES, Folder:");
}

// Long work runs on a thread of its own and is handed values; the window's
// own refuse any other thread, so that work reaching into the window fails
// every test that runs it (APPLY, undo) instead of racing with the window.
TEST(WindowValues, RefuseEveryThreadButTheirOwn)
{
    // Both values are made on the test's thread, so the thread started below is a foreign one to
    // them.
    SettingsValue<QString> setting{"a"};
    ThreadOwned<std::vector<int>> remembered;
    remembered.set({1, 2});
    int refused = 0;
    std::thread([&] {
        for (const std::function<void()>& touch : std::vector<std::function<void()>>{
                 [&] { setting.get(); },
                 [&] { setting.set("b"); },
                 [&] { remembered.get(); },
                 [&] { remembered.take(); },
                 [&] { remembered.set({}); },
             }) {
            // Caught for each touch apart, so that one refusal does not skip the rest. An
            // exception that left the thread's function would end the whole process.
            try {
                touch();
            } catch (const std::logic_error&) {
                ++refused;
            }
        }
    }).join();
    // Read after join(), so the plain int needs no lock. All five touches must be refused, reads
    // as well as writes.
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(setting.get(), "a");
    // The refused calls changed nothing: the owner still takes out 1 and 2. Taking leaves the
    // value empty, as the next line shows.
    EXPECT_EQ(remembered.take(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(remembered.get().empty());
}

TEST(TextConversion, OneWayEachAndHiddenCharactersShowAsMarks)
{
    EXPECT_EQ(to_text(QString::fromUtf8("é🙂x")), U"é🙂x");
    EXPECT_EQ(to_qstring(U"é🙂x"), QString::fromUtf8("é🙂x"));
    // A byte that does not decode is shown by its hexadecimal value, and the lone surrogate in the
    // next line by its code point, so neither vanishes from the text.
    EXPECT_EQ(to_qstring(decode_name("a\xff")), "a<0xFF>");
    EXPECT_EQ(to_qstring(Text{U'b', char32_t{0xD800}}), "b<U+D800>");

    // Where the marks stand, counted in Qt's UTF-16 units: a character past
    // the first plane takes two.
    ShownText shown;
    append_shown(shown, Text{0x1F642, 0x202E, 0xE9, 0x200B});
    const QtShownText qt = to_qt(shown);
    EXPECT_EQ(qt.text, QString::fromUtf8("\U0001F642<U+202E>\u00E9<U+200B>"));
    // Pairs of start and length. The emoji fills units 0 and 1, the first mark of 8 units starts
    // at 2, é stands at 10, and the second mark starts at 11.
    EXPECT_EQ(qt.marks, (QList<int>{2, 8, 11, 8}));
}

}  // namespace
}  // namespace quorvane
