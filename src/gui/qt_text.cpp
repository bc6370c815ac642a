#include "gui/qt_text.hpp"

#include <QList>

namespace quorvane {

Text to_text(const QString& text)
{
    const QList<uint> code_points = text.toUcs4();
    return Text(code_points.begin(), code_points.end());
}

QString to_qstring(TextView text) { return QString::fromStdString(to_display_utf8(text)); }

}  // namespace quorvane
