#pragma once

// Rows whose text holds marks (shown_text.hpp): a model gives where they
// stand under MARKS_ROLE, and MarkDelegate draws them in a colour of their
// own, so that no mark can be taken for characters of the name. Rows
// without marks are drawn by the style as any row is.

#include <QStyledItemDelegate>

namespace quorvane {

// The role under which a model gives the marks of a row's display text, as
// QtShownText::marks holds them; a row without marks has no value there.
inline constexpr int MARKS_ROLE = Qt::UserRole + 1;

class MarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace quorvane
