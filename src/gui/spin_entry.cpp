#include "gui/spin_entry.hpp"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/count_text.hpp"
#include "gui/qt_text.hpp"

namespace quorvane {

int stepped_value(QStringView text, int steps, int low, int high)
{
    const std::optional<LeadingNumber> number = read_leading_number(to_text(text.toString()));
    if (!number) {
        return low;
    }
    // A number beyond what any range can hold lies past the range end either
    // way; capping it first keeps the sum from overflowing.
    constexpr std::int64_t beyond_any_range = std::int64_t{1} << 40;
    const std::int64_t number_in_reach =
        std::clamp(number->whole, -beyond_any_range, beyond_any_range);
    return static_cast<int>(std::clamp<std::int64_t>(number_in_reach + steps, low, high));
}

SpinEntry::SpinEntry(int low, int high, int width_chars, QWidget* parent)
    : QAbstractSpinBox(parent), low_(low), high_(high), width_chars_(width_chars)
{
    // textEdited, unlike textChanged, leaves out the text that set_text and
    // stepBy put in, so each user edit is announced exactly once.
    connect(lineEdit(), &QLineEdit::textEdited, this, &SpinEntry::edited);
}

void SpinEntry::set_text(const QString& text) { lineEdit()->setText(text); }

void SpinEntry::stepBy(int steps)
{
    // Qt makes Page Up and Page Down, and the arrows and the wheel with
    // Ctrl, steps of ten, and a wheel event of several notches one call of
    // several steps; here every step the user makes moves the number by one.
    const int step = steps > 0 ? 1 : (steps < 0 ? -1 : 0);
    set_text(QString::number(stepped_value(text(), step, low_, high_)));
    selectAll();
    emit edited(text());
    emit stepped();
}

QValidator::State SpinEntry::validate(QString&, int&) const { return QValidator::Acceptable; }

// Both arrows always work: a step from text that is no number, or at a range
// end, still rewrites the text and is announced like any other step.
QAbstractSpinBox::StepEnabled SpinEntry::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

QSize SpinEntry::sizeHint() const
{
    ensurePolished();
    // As QAbstractSpinBox computes it, but for a text of width_chars_ average
    // characters (plus the cursor) instead of the range's longest number.
    const QSize text_area(fontMetrics().averageCharWidth() * width_chars_ + 2,
                          lineEdit()->sizeHint().height());
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, text_area, this);
}

QSize SpinEntry::minimumSizeHint() const { return sizeHint(); }

}  // namespace quorvane
