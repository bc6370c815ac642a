#pragma once

// Finding the main window's controls the way a screen reader does: entries
// and spin boxes by their accessible name, buttons by their text.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>

#include "core/selection.hpp"
#include "gui/app.hpp"

// Failure messages show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quorvane::testing {

// A path text with the platform's separator written as "/", and back.
inline QString with_slashes(QString text) { return text.replace(QChar(PATH_SEPARATOR), u'/'); }
inline QString with_separators(QString text) { return text.replace(u'/', QChar(PATH_SEPARATOR)); }

template <class Widget>
Widget* find_named(const App& app, const QString& accessible_name)
{
    for (Widget* widget : app.findChildren<Widget*>()) {
        if (widget->accessibleName() == accessible_name) {
            return widget;
        }
    }
    ADD_FAILURE() << "no control named " << accessible_name.toStdString();
    return nullptr;
}

template <class Button>
Button* find_button(const App& app, const QString& text)
{
    for (Button* button : app.findChildren<Button*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Turns the mouse wheel over `widget` by `notches` (negative: down), as the
// system delivers it: one event for all of them.
inline void turn_wheel(QWidget* widget, int notches,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at = widget->rect().center();
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(),
                      QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// The files an action of the window applies to: those of the selected rows
// in row order, or every file when no row is selected.
inline Result<std::vector<FilePath>> selected_files(const App& app)
{
    const Result<std::vector<std::size_t>> rows = app._selected_rows();
    if (!rows) {
        return rows.error();
    }
    return files_at(app.files, *rows);
}

// The main window and the moves the GUI tests make on it, kept in one place
// so that every test clicks, scans and reads the list the same way.
class WindowDriver {
public:
    WindowDriver() = default;
    ~WindowDriver() = default;
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    void click(const QString& text)
    {
        QTest::mouseClick(find_button<QAbstractButton>(app, text), Qt::LeftButton);
    }

    // Replaces the text of an entry or spin box the way a user does: select
    // it all, delete it, type the new text. Each key is one edit.
    void retype(const QString& control, const QString& text)
    {
        auto* widget = find_named<QWidget>(app, control);
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(widget, Qt::Key_Backspace);
        QTest::keyClicks(widget, text);
    }

    void scan_folder(const std::string& folder)
    {
        retype("Folder:", QString::fromStdString(folder));
        click("SCAN");
    }

    // Scrolls the row into view first, so that the click lands on it.
    void click_row(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QModelIndex index = app.listbox->model()->index(row, 0);
        app.listbox->scrollTo(index);
        QTest::mouseClick(app.listbox->viewport(), Qt::LeftButton, modifiers,
                          app.listbox->visualRect(index).center());
    }

    // The row texts, with the platform's separator written as "/" so that
    // one table of rows serves every system (the row texts themselves, with
    // backslashes on Windows, are checked where the file list is tested).
    QStringList rows() const
    {
        QStringList out;
        const QAbstractItemModel* model = app.listbox->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            out << with_slashes(model->index(row, 0).data().toString());
        }
        return out;
    }

    std::vector<int> selected_rows() const
    {
        std::vector<int> out;
        for (const QModelIndex& index : app.listbox->selectionModel()->selectedRows()) {
            out.push_back(index.row());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // What the status line shows.
    QString status_line() const { return app.findChild<QLabel*>("status")->text(); }

    App app;
};

}  // namespace quorvane::testing
