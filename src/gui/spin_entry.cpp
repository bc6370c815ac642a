#include "gui/spin_entry.hpp"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <optional>

namespace quorvane {

namespace {

// The whole part of the number at the start of `text`, or nothing when the
// text does not begin with one. Digits beyond what any range can hold are
// ignored: such a number lies past the range end either way.
std::optional<qint64> leading_number(QStringView text)
{
    constexpr qint64 beyond_any_range = qint64{1} << 40;
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace()) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
        negative = text[at] == u'-';
        ++at;
    }
    const qsizetype digits_start = at;
    qint64 number = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        number = std::min(number * 10 + (text[at].unicode() - u'0'), beyond_any_range);
        ++at;
    }
    if (at == digits_start) {
        return std::nullopt;
    }
    return negative ? -number : number;
}

}  // namespace

int stepped_value(QStringView text, int steps, int low, int high)
{
    const std::optional<qint64> number = leading_number(text);
    if (!number) {
        return low;
    }
    return static_cast<int>(std::clamp<qint64>(*number + steps, low, high));
}

SpinEntry::SpinEntry(int low, int high, int width_chars, QWidget* parent)
    : QAbstractSpinBox(parent), low_(low), high_(high), width_chars_(width_chars)
{
    // textEdited, unlike textChanged, leaves out the text that set_text and
    // stepBy put in, so each user edit is announced exactly once.
    connect(lineEdit(), &QLineEdit::textEdited, this, &SpinEntry::edited);
}

void SpinEntry::set_text(const QString& text)
{
    lineEdit()->setText(text);
}

void SpinEntry::stepBy(int steps)
{
    set_text(QString::number(stepped_value(text(), steps, low_, high_)));
    selectAll();
    emit edited(text());
    emit stepped();
}

QValidator::State SpinEntry::validate(QString&, int&) const
{
    return QValidator::Acceptable;
}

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

QSize SpinEntry::minimumSizeHint() const
{
    return sizeHint();
}

}  // namespace quorvane
