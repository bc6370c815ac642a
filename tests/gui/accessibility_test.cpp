// The main window's check box and radio buttons driven as a screen reader
// drives them: through Qt's accessibility interface and its actions.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QRadioButton>

#include "answered_window.hpp"
#include "temp_dir.hpp"
#include "waiting.hpp"
#include "window_controls.hpp"

namespace quorvane {
namespace {

using testing::find_button;
using testing::make_entries;
using testing::TempDir;

class AccessibilityTest : public ::testing::Test, public testing::WindowDriver {
protected:
    AccessibilityTest()
    {
        make_entries(dir, {"a.txt", "b.txt", "sub/c.txt"});
        app.show();
        EXPECT_TRUE(testing::wait_exposed(&app));
        scan_folder(dir.path());
    }

    // Runs a screen reader's action on `button`, found by its accessible
    // name.
    static void act(QAbstractButton* button, const QString& action, const QString& name)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(action));
        actions->doAction(action);
        EXPECT_EQ(accessible->state().checked, button->isChecked());
    }

    TempDir dir;
};

TEST_F(AccessibilityTest, ToggleOrPressOnIncludeSubfoldersRescansAsAClickDoes)
{
    auto* subfolders = find_button<QCheckBox>(app, "Include subfolders");
    ASSERT_EQ(rows(), (QStringList{"a.txt", "b.txt"}));
    const QStringList flat = rows();
    const QStringList tree{"a.txt", "b.txt", "sub/c.txt"};

    const struct Step {
        QString action;
        bool checked;
        QStringList rows;
    } steps[] = {
        {QAccessibleActionInterface::toggleAction(), true, tree},
        {QAccessibleActionInterface::toggleAction(), false, flat},
        {QAccessibleActionInterface::pressAction(), true, tree},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action.toStdString());
        act(subfolders, step.action, "Include subfolders");
        EXPECT_EQ(subfolders->isChecked(), step.checked);
        EXPECT_EQ(app.include_subfolders.get(), step.checked);
        EXPECT_EQ(rows(), step.rows);
    }

    // The program's own change of the box starts nothing.
    make_entries(dir, {"d.txt"});
    subfolders->setChecked(false);
    EXPECT_TRUE(app.include_subfolders.get());
    EXPECT_EQ(rows(), tree);
}

TEST_F(AccessibilityTest, ToggleOrPressOnAModeButtonWritesTheModeAndRefreshes)
{
    auto* match = find_button<QRadioButton>(app, "Specific Match");
    auto* parts = find_button<QRadioButton>(app, "Prefix / Mid / Suffix");

    // A refresh selects every row again, so a cleared selection tells
    // whether one ran; so does the list narrowed by the match text.
    const struct Step {
        QRadioButton* button;
        QString name;
        QString action;
        QString mode;
    } steps[] = {
        {parts, "Prefix / Mid / Suffix", QAccessibleActionInterface::toggleAction(), MODE_PARTS},
        {parts, "Prefix / Mid / Suffix", QAccessibleActionInterface::toggleAction(), MODE_PARTS},
        {match, "Specific Match", QAccessibleActionInterface::pressAction(), MODE_MATCH},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action.toStdString());
        click("SELECT NONE");
        ASSERT_TRUE(selected_rows().empty());
        act(step.button, step.action, step.name);
        EXPECT_TRUE(step.button->isChecked());
        EXPECT_EQ(app.mode.get(), step.mode);
        EXPECT_EQ(selected_rows(), (std::vector<int>{0, 1}));
    }

    // The program's own change of the buttons writes nothing and refreshes
    // nothing.
    click("SELECT NONE");
    parts->setChecked(true);
    EXPECT_EQ(app.mode.get(), MODE_MATCH);
    EXPECT_TRUE(selected_rows().empty());
}

}  // namespace
}  // namespace quorvane
