/*
 * Converts between Qt's UTF-16 strings and the engine's text, turning the byte offsets of marks
 * into UTF-16 positions.
 */
#include "gui/qt_text.hpp"

namespace quorvane {

Text to_text(const QString& text)
{
    const QList<uint> code_points = text.toUcs4();
    return Text(code_points.begin(), code_points.end());
}

QString to_qstring(TextView text) { return QString::fromStdString(to_display_utf8(text)); }

QtShownText to_qt(const ShownText& shown)
{
    QtShownText out;
    out.text.reserve(static_cast<qsizetype>(shown.utf8.size()));
    const auto append = [&](std::size_t begin, std::size_t end) {
        out.text +=
            QString::fromUtf8(shown.utf8.data() + begin, static_cast<qsizetype>(end - begin));
    };
    std::size_t at = 0;
    // Spans must ascend without overlap, as each gap is copied from the previous mark's end.
    for (const ShownText::Span& mark : shown.marks) {
        append(at, mark.begin);
        // The length so far is the mark's start: after "é", a mark over bytes 2 to 5 holding one
        // three-byte character gives the pair 1, 1.
        out.marks << static_cast<int>(out.text.size());
        append(mark.begin, mark.end);
        out.marks << static_cast<int>(out.text.size()) - out.marks.back();
        at = mark.end;
    }
    append(at, shown.utf8.size());
    return out;
}

}  // namespace quorvane
