#pragma once

// The look that every window of the application shares: Fusion, the
// palette, one style sheet, the colours and the fonts.

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace quorvane {

// The nine colours the program sets; everything else is the style's own.
namespace colours {
inline constexpr QLatin1StringView BASE{"#111318"};
inline constexpr QLatin1StringView LIST{"#191c22"};
inline constexpr QLatin1StringView TEXT{"#e8e8e8"};
inline constexpr QLatin1StringView ACCENT{"#f4c45b"};
inline constexpr QLatin1StringView SECONDARY{"#9da3ad"};
inline constexpr QLatin1StringView SELECTED{"#3b414d"};
inline constexpr QLatin1StringView BORDER{"#30343d"};
inline constexpr QLatin1StringView FOOTER_TEXT{"#747b88"};
// The marks that stand for hidden characters in names: apart from the text
// and the gold of the headings, on the list's and a selected row's ground.
inline constexpr QLatin1StringView MARK{"#6cc4ff"};
}  // namespace colours

// "Segoe UI" where it is installed, else a sans-serif face, as a style sheet
// font-family list.
inline constexpr QLatin1StringView UI_FAMILIES{R"("Segoe UI", "DejaVu Sans", sans-serif)"};

// The two label styles derived from the plain label: the gold heading and
// the grey secondary text. The style sheet picks them by the label's "look".
enum class LabelStyle { Header, Sub };
QLabel* styled_label(const QString& text, LabelStyle style, QWidget* parent);

// Sets the style, the palette and the style sheet of the whole application,
// so that every window, the preview's included, shares them.
void apply_application_style();

// The font of the rows of the list views: "Consolas", 10 points, or another
// monospaced face where it is missing.
QFont list_font();

}  // namespace quorvane
