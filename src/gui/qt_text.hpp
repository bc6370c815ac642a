#pragma once

#include <QString>

#include "platform/text.hpp"

namespace quorvane {

// Where the window meets the engine: the one conversion each way between
// Qt's text and the engine's code points. to_qstring shows an escaped byte
// of an undecodable name, or any other lone surrogate, as U+FFFD.
Text to_text(const QString& text);
QString to_qstring(TextView text);

}  // namespace quorvane
