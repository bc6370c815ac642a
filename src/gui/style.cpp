#include "gui/style.hpp"

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QStyle>

namespace quorvane {

QLabel* styled_label(const QString& text, LabelStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("look", style == LabelStyle::Header ? "Header" : "Sub");
    return label;
}

QFont list_font()
{
    QFont font;
    font.setFamilies({"Consolas", "DejaVu Sans Mono"});
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10);
    return font;
}

void apply_application_style()
{
    // Fusion draws every control the same way on every platform and takes
    // its colours from the palette, so the palette below reaches all windows.
    QApplication::setStyle("Fusion");
    const QPalette standard = QApplication::style()->standardPalette();
    QPalette theme = standard;
    theme.setColor(QPalette::Window, QColor(colours::BASE));
    theme.setColor(QPalette::WindowText, QColor(colours::TEXT));
    QApplication::setPalette(theme);
    // Fusion draws the arrows of spin boxes and scroll bars in the window
    // text colour, which would vanish on their light faces; they keep the
    // style's own palette.
    QApplication::setPalette(standard, "QAbstractSpinBox");
    QApplication::setPalette(standard, "QScrollBar");

    // Frames, labels, group boxes, the check box and the radio buttons take
    // the base background and the normal text from the palette; the rest of
    // the shared style is here.
    qApp->setStyleSheet(QStringLiteral(R"(
        QLabel[look="Header"] { color: %1; font: bold 22pt %3; }
        QLabel[look="Sub"] { color: %2; font: 10pt %3; }
        QPushButton { font: bold 10pt %3; padding: 7px; }
        QGroupBox::title { color: %1; }
        QLineEdit { padding: 5px; }
    )")
                            .arg(colours::ACCENT, colours::SECONDARY, UI_FAMILIES));
}

}  // namespace quorvane
