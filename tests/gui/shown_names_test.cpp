// Names that hide what they are, through the real window on the offscreen
// platform: the file list, the preview, the messages and what a screen
// reader reads show each hidden character as a mark, drawn apart from the
// name, while the names on disk and what the rules make stay as they are.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QImage>
#include <QListView>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

#include "answered_window.hpp"
#include "gui/style.hpp"
#include "temp_dir.hpp"
#include "window_controls.hpp"

namespace quorvane {
namespace {

using testing::after_renames;
using testing::find_named;
using testing::make_entries;
using testing::on_disk;
using testing::preview_rows;
using testing::preview_windows;
using testing::TempDir;
using testing::Window;

const QString CONFLICT = "Rename cancelled: destination name conflict detected.\n";

// The path text of `shown` in `dir` as a message shows it.
QString shown_in(const TempDir& dir, const QString& shown)
{
    return QString::fromStdString(dir.path()) + QChar(PATH_SEPARATOR) + shown;
}

// Replaces the text of an entry by pasting `text`, as a user brings in a
// character that no key types.
void paste_into(Window& window, const QString& control, const QString& text)
{
    auto* widget = find_named<QWidget>(window.app, control);
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Backspace);
    QApplication::clipboard()->setText(text);
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}

// What a screen reader reads for each row of `list`. The offscreen platform
// has no accessibility bridge, so Qt never learns that a reader is there and
// keeps the cells it made for rows that a refresh has since replaced; the
// list's interface is made afresh for each reading, as a reader would find
// it kept in step.
QStringList read_aloud(QListView* list)
{
    QStringList out;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    if (view == nullptr) {
        ADD_FAILURE() << "the list has no accessible interface";
        return out;
    }
    for (int i = 0; i < view->childCount(); ++i) {
        out << view->child(i)->text(QAccessible::Name);
    }
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(view));
    return out;
}

// For each kind of hidden character a file, and beside it the same name
// after a "~", which a match of "~" replaced by nothing plans onto the
// first: the row, the preview row and the conflict each show the name
// with its marks, exactly.
TEST(ShownNames, EveryKindIsMarkedInTheRowThePreviewAndTheConflict)
{
    const struct {
        std::string name;
        QString shown;
    } cases[] = {
        {"invoice\u202Efdp.exe", "invoice<U+202E>fdp.exe"},
        {"rlo\u202Egnp.js", "rlo<U+202E>gnp.js"},
        {"zero\u200Bwidth.txt", "zero<U+200B>width.txt"},
        {"lri\u2066x\u2069.txt", "lri<U+2066>x<U+2069>.txt"},
        {"alm\u061C\u200E\u200F.txt", "alm<U+061C><U+200E><U+200F>.txt"},
        {"soft\u00ADhyphen\uFEFF\u2060.txt", "soft<U+00AD>hyphen<U+FEFF><U+2060>.txt"},
        {"tag\U000E0041 vs\uFE0F.txt", "tag<U+E0041> vs<U+FE0F>.txt"},
        {"para\u2028\u2029.txt", "para<U+2028><U+2029>.txt"},
        {"del\x7F c1\xC2\x85.txt", "del<U+007F> c1<U+0085>.txt"},
#ifndef _WIN32
        // Windows refuses C0 controls in names, and its names are UTF-16.
        {"line\nbreak.txt", "line<U+000A>break.txt"},
        {"tab\t esc\x1B.txt", "tab<U+0009> esc<U+001B>.txt"},
        {"byte\xE9.txt", "byte<0xE9>.txt"},
#endif
        // What is meant shows as it is.
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467.jpg",
         QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467.jpg")},
        {"1\uFE0F\u20E3 \u2764\uFE0F.txt", QString::fromUtf8("1\uFE0F\u20E3 \u2764\uFE0F.txt")},
        {"e\u0301 \u05E9\u05DC\u05D5\u05DD.txt",
         QString::fromUtf8("e\u0301 \u05E9\u05DC\u05D5\u05DD.txt")},
    };
    Window window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        TempDir dir;
        make_entries(dir, {c.name, "~" + c.name});
        window.scan_folder(dir.path());
        window.retype("Filename contains:", "~");
        EXPECT_EQ(window.rows(), QStringList{"~" + c.shown});
        EXPECT_EQ(read_aloud(window.app.listbox), QStringList{"~" + c.shown});

        window.click("PREVIEW RENAMES");
        const std::vector<QWidget*> previews = preview_windows();
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(preview_rows(previews[0]), QStringList{"~" + c.shown + "  ->  " + c.shown});
        previews[0]->close();

        window.shown.clear();
        window.click("APPLY RENAMES");
        ASSERT_EQ(window.shown.size(), 1u);
        EXPECT_EQ(window.shown[0].text, CONFLICT + "\n" + shown_in(dir, c.shown));
        EXPECT_EQ(on_disk(dir.path()), after_renames({c.name, "~" + c.name}, {}));
        window.retype("Filename contains:", "");
    }
}

TEST(ShownNames, NamesThatDifferByAZeroWidthSpaceLookDifferent)
{
    TempDir dir;
    const std::string hidden = "a\u200Bb.txt";
    make_entries(dir, {"ab.txt", hidden, "~ab.txt", "~" + hidden});
    Window window;
    window.scan_folder(dir.path());
    EXPECT_EQ(window.rows(),
              (QStringList{"ab.txt", "a<U+200B>b.txt", "~ab.txt", "~a<U+200B>b.txt"}));

    window.retype("Filename contains:", "~");
    window.click("APPLY RENAMES");
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].text,
              CONFLICT + "\n" + shown_in(dir, "ab.txt") + "\n" + shown_in(dir, "a<U+200B>b.txt"));
}

// The marks are only shown: a batch renames such files by their real
// names, and a pasted replacement text shows its own marks in the preview
// while the new name on disk holds the character itself.
TEST(ShownNames, NamesOnDiskKeepEveryCharacterThroughScanPreviewAndBatch)
{
    TempDir dir;
    std::vector<std::string> entries{"x\u202Efdp.exe", "x\u200B.txt", "keep\u2066.txt"};
#ifndef _WIN32
    entries.push_back("x\xE9\n.txt");
#endif
    make_entries(dir, entries);
    Window window;
    window.scan_folder(dir.path());
    window.retype("Filename contains:", "x");
    paste_into(window, "Replace with:", QString::fromUtf8("x\u2060"));
    EXPECT_EQ(window.app.match_replacement.get(), QString::fromUtf8("x\u2060"));

    window.click("PREVIEW RENAMES");
    const std::vector<QWidget*> previews = preview_windows();
    ASSERT_EQ(previews.size(), 1u);
    QStringList preview{"x<U+200B>.txt  ->  x<U+2060><U+200B>.txt",
                        "x<U+202E>fdp.exe  ->  x<U+2060><U+202E>fdp.exe"};
#ifndef _WIN32
    preview.push_back("x<0xE9><U+000A>.txt  ->  x<U+2060><0xE9><U+000A>.txt");
#endif
    EXPECT_EQ(preview_rows(previews[0]), preview);
    previews[0]->close();
    EXPECT_EQ(on_disk(dir.path()), after_renames(entries, {}));

    window.click("APPLY RENAMES");
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].text, QString("Renamed %1 file(s).").arg(entries.size() - 1));
    std::vector<std::pair<std::string, std::string>> renamed{
        {"x\u2060\u202Efdp.exe", "x\u202Efdp.exe"}, {"x\u2060\u200B.txt", "x\u200B.txt"}};
#ifndef _WIN32
    renamed.push_back({"x\u2060\xE9\n.txt", "x\xE9\n.txt"});
#endif
    EXPECT_EQ(on_disk(dir.path()), after_renames(entries, renamed));
}

TEST(ShownNames, TypedTextsShowTheirMarksInThePreview)
{
    TempDir dir;
    make_entries(dir, {"photo.jpg"});
    Window window;
    window.scan_folder(dir.path());
    window.click("Prefix / Mid / Suffix");
    paste_into(window, "New name format:", QString::fromUtf8("{PREFIX}\u200D{SEQUENCE}\u202E"));
    window.retype("Prefix chars", "5");
    window.click("PREVIEW RENAMES");
    const std::vector<QWidget*> previews = preview_windows();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(preview_rows(previews[0]),
              QStringList{"photo.jpg  ->  photo<U+200D>001<U+202E>.jpg"});
    previews[0]->close();
}

// The pixels of `area` in `image` whose colour leans to the mark's blue, and
// the brightest of the others: the text colour where a glyph covers a
// pixel whole.
struct RowColours {
    int mark_pixels = 0;
    QRgb brightest_text = 0;
};

RowColours row_colours(const QImage& image, const QRect& area)
{
    const QColor mark(colours::MARK);
    RowColours out;
    int brightest = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Blends of the mark with the ground keep its blue well above
            // its red; the text and the grounds are grey.
            if (pixel.blue() - pixel.red() > (mark.blue() - mark.red()) / 2) {
                ++out.mark_pixels;
            } else if (pixel.red() + pixel.green() + pixel.blue() > brightest) {
                brightest = pixel.red() + pixel.green() + pixel.blue();
                out.brightest_text = pixel.rgb();
            }
        }
    }
    return out;
}

// A mark is drawn in a colour of its own; the rest of its row in the text
// colour of a row without marks, selected or not.
TEST(ShownNames, MarksAreDrawnInAColourApartFromTheName)
{
    TempDir dir;
    make_entries(dir, {"a_plain.txt", "b_mark\u202E.txt"});
    Window window;
    window.scan_folder(dir.path());
    ASSERT_EQ(window.rows(), (QStringList{"a_plain.txt", "b_mark<U+202E>.txt"}));
    QListView* list = window.app.listbox;
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        if (!selected) {
            window.click("SELECT NONE");
        }
        ASSERT_EQ(window.selected_rows().empty(), !selected);
        const QImage image = list->viewport()->grab().toImage();
        const qreal scale = image.devicePixelRatio();
        const auto area = [&](int row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            return QRect(rect.topLeft() * scale, rect.size() * scale);
        };
        const RowColours plain = row_colours(image, area(0));
        const RowColours marked = row_colours(image, area(1));
        EXPECT_EQ(plain.mark_pixels, 0);
        EXPECT_GT(marked.mark_pixels, 0);
        EXPECT_EQ(QColor(marked.brightest_text).name(), QColor(plain.brightest_text).name());
    }
}

}  // namespace
}  // namespace quorvane
