#pragma once

#include <QList>
#include <QString>

#include "platform/shown_text.hpp"
#include "platform/text.hpp"

namespace quorvane {

// Where the window meets the engine: the one conversion each way between
// Qt's text and the engine's code points. to_qstring gives the text as a
// person is shown it, with marks for what would hide (shown_text.hpp).
Text to_text(const QString& text);
QString to_qstring(TextView text);

// Shown text as Qt's: the text, and where each mark stands in it as a
// start and a length in UTF-16 units, one pair after the other, for a view
// that draws the marks apart.
struct QtShownText {
    QString text;
    QList<int> marks;
};
QtShownText to_qt(const ShownText& shown);

}  // namespace quorvane
