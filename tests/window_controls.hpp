#pragma once

// Finding the main window's controls the way a screen reader does: entries
// and spin boxes by their accessible name, buttons by their text.

#include <gtest/gtest.h>

#include <ostream>

#include <QString>

#include "app.hpp"

// Failure messages show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quorvane::testing {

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

}  // namespace quorvane::testing
