#include "gui/marked_rows.hpp"

#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

#include "gui/style.hpp"

namespace quorvane {
namespace {

// The text colour the style gives the row.
QColor text_colour(const QStyleOptionViewItem& item)
{
    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    return item.palette.color(
        group, item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
}

// The marks, pairs of start and length, as formats in the mark colour; a
// mark that the elision cut short is cut with it.
QList<QTextLayout::FormatRange> mark_formats(const QList<int>& marks, int shown_length)
{
    QTextCharFormat format;
    format.setForeground(QColor(colours::MARK));
    QList<QTextLayout::FormatRange> formats;
    for (qsizetype i = 0; i + 1 < marks.size(); i += 2) {
        const int start = marks[i];
        const int length = std::min(marks[i + 1], shown_length - start);
        if (length > 0) {
            formats.push_back({start, length, format});
        }
    }
    return formats;
}

}  // namespace

void MarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    const QList<int> marks = index.data(MARKS_ROLE).value<QList<int>>();
    if (marks.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = item.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The row's background, selection and focus as the style draws them,
    // and its text where the style would put it, with the style's margin.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
                           .adjusted(margin, 0, -margin, 0);
    QString text = item.text;
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    // Cut at the right as the style cuts a row too long for the view.
    const QFontMetrics metrics(item.font);
    int shown_length = static_cast<int>(text.size());
    if (metrics.horizontalAdvance(text) > area.width()) {
        text = metrics.elidedText(text, Qt::ElideRight, area.width());
        shown_length = std::max(0, static_cast<int>(text.size()) - 1);
    }
    QTextLayout layout(text, item.font);
    QTextOption options(item.displayAlignment);
    options.setWrapMode(QTextOption::NoWrap);
    options.setTextDirection(item.direction);
    layout.setTextOption(options);
    layout.setFormats(mark_formats(marks, shown_length));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(area.width());
    layout.endLayout();

    painter->save();
    painter->setClipRect(area);
    painter->setPen(text_colour(item));
    const qreal top = area.top() + (area.height() - line.height()) / 2;
    layout.draw(painter, QPointF(area.left(), top));
    painter->restore();
}

}  // namespace quorvane
