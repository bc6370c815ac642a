// The controls of the main window, built and wired: folder row, mode, the
// two rule frames, the file list, the buttons and the footer.

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include "gui/accessible_buttons.hpp"
#include "gui/app.hpp"
#include "gui/file_list_model.hpp"
#include "gui/marked_rows.hpp"
#include "gui/spin_entry.hpp"
#include "gui/style.hpp"

namespace quorvane {

namespace {

constexpr int COUNT_MAX = 9999;
constexpr int COUNT_WIDTH_CHARS = 8;

// A label that names `control`; the control takes the label's text as its
// accessible name, so screen readers and tests find it by what it shows.
QLabel* label_for(QWidget* control, const QString& text, QWidget* parent)
{
    control->setAccessibleName(text);
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    return label;
}

// An entry that shows `value` and writes it on every edit by the user, so
// the value's subscriber runs once per keystroke. textEdited leaves out
// changes made by code.
QLineEdit* bound_entry(SettingsValue<QString>& value, QWidget* parent)
{
    auto* entry = new QLineEdit(value.get(), parent);
    QObject::connect(entry, &QLineEdit::textEdited, entry,
                     [&value](const QString& text) { value.set(text); });
    return entry;
}

// A spin box bound to `value`; after each arrow step, which has written the
// value (and so run its subscriber), it refreshes the list once more as its
// own command.
SpinEntry* bound_spin_entry(App& app, SettingsValue<QString>& value, int low, QWidget* parent)
{
    auto* spin = new SpinEntry(low, COUNT_MAX, COUNT_WIDTH_CHARS, parent);
    spin->set_text(value.get());
    QObject::connect(spin, &SpinEntry::edited, spin,
                     [&value](const QString& text) { value.set(text); });
    QObject::connect(spin, &SpinEntry::stepped, spin, [&app] { app.refresh(); });
    return spin;
}

// A radio button for one value of `mode`. It writes on every click, also on
// the button already chosen: clicked, unlike toggled, fires then too.
QRadioButton* mode_button(App& app, const QString& text, const char* mode, QWidget* parent)
{
    auto* button = new QRadioButton(text, parent);
    button->setChecked(app.mode.get() == mode);
    QObject::connect(button, &QRadioButton::clicked, button, [&app, mode] {
        app.mode.set(mode);
        app.refresh();
    });
    return button;
}

// Makes `entry` as wide as the style draws an entry around `chars` average
// characters of its font.
void set_width_chars(QLineEdit* entry, int chars)
{
    entry->ensurePolished();
    QStyleOptionFrame option;
    option.initFrom(entry);
    option.lineWidth = entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry);
    const QFontMetrics metrics = entry->fontMetrics();
    const QSize text(metrics.averageCharWidth() * chars, metrics.height());
    entry->setFixedWidth(
        entry->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, entry).width());
}

QHBoxLayout* row_layout(QWidget* container, int padding)
{
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    return layout;
}

struct GridCell {
    int row;
    int column;
    int span = 1;
};

// Puts `child` on the grid with outer gaps around it. A Qt grid has one
// spacing for all its cells, so each child gets a box whose margins are its
// gaps. Qt::AlignLeft pins it to the left, Qt::AlignHCenter centres it at its
// natural width, and no alignment stretches it across the cell.
void place(QGridLayout* grid, QWidget* child, GridCell at, QMargins gaps, Qt::Alignment alignment)
{
    auto* cell = new QHBoxLayout;
    cell->setContentsMargins(gaps);
    cell->setSpacing(0);
    cell->addWidget(child, 0, alignment);
    grid->addLayout(cell, at.row, at.column, 1, at.span);
}

QWidget* build_folder_row(App& app, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = row_layout(row, 0);
    auto* entry = bound_entry(app.folder, row);
    layout->addWidget(label_for(entry, "Folder:", row));
    layout->addSpacing(8);
    layout->addWidget(entry, 1);
    layout->addSpacing(8);
    auto* browse = new QPushButton("BROWSE", row);
    QObject::connect(browse, &QPushButton::clicked, row, [&app] { app.choose_folder(); });
    layout->addWidget(browse);
    layout->addSpacing(8);
    auto* scan = new QPushButton("SCAN", row);
    QObject::connect(scan, &QPushButton::clicked, row, [&app] { app.scan(); });
    layout->addWidget(scan);
    // choose_folder writes the folder too; the entry shows every such write.
    // The comparison keeps the cursor where it is while the user types.
    app.folder.subscribe([entry, &app] {
        if (entry->text() != app.folder.get()) {
            entry->setText(app.folder.get());
        }
    });
    return row;
}

QWidget* build_mode_frame(App& app, QWidget* parent)
{
    auto* frame = new QGroupBox("Rename Mode", parent);
    auto* layout = row_layout(frame, 10);
    layout->addWidget(mode_button(app, "Specific Match", MODE_MATCH, frame));
    layout->addSpacing(18);
    layout->addWidget(mode_button(app, "Prefix / Mid / Suffix", MODE_PARTS, frame));
    layout->addSpacing(18);
    layout->addStretch(1);
    return frame;
}

QWidget* build_match_frame(App& app, QWidget* parent)
{
    auto* frame = new QGroupBox("Specific Match", parent);
    auto* layout = row_layout(frame, 10);
    auto* match = bound_entry(app.match, frame);
    set_width_chars(match, 24);
    layout->addWidget(label_for(match, "Filename contains:", frame));
    layout->addSpacing(8);
    layout->addWidget(match);
    layout->addSpacing(14);
    auto* replacement = bound_entry(app.match_replacement, frame);
    layout->addWidget(label_for(replacement, "Replace with:", frame));
    layout->addSpacing(8);
    layout->addWidget(replacement, 1);
    layout->addSpacing(8);
    auto* subfolders = new QCheckBox("Include subfolders", frame);
    subfolders->setChecked(app.include_subfolders.get());
    QObject::connect(subfolders, &QCheckBox::clicked, subfolders, [&app](bool checked) {
        app.include_subfolders.set(checked);
        app.scan();
    });
    layout->addWidget(subfolders);
    layout->addSpacing(10);
    layout->addWidget(
        styled_label("Blank replacement removes the matched string.", LabelStyle::Sub, frame));
    return frame;
}

QWidget* build_parts_frame(App& app, QWidget* parent)
{
    auto* frame = new QGroupBox("Prefix / Mid / Suffix", parent);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(0);

    struct Count {
        const char* label;
        SettingsValue<QString>& value;
        int low;
        int right_gap;
    };
    const Count counts[] = {
        {PREFIX_CHARS, app.prefix_count, 0, 18},
        {MID_START, app.mid_start, 1, 18},
        {MID_CHARS, app.mid_count, 0, 18},
        {SUFFIX_CHARS, app.suffix_count, 0, 0},
    };
    int column = 0;
    for (const Count& count : counts) {
        auto* spin = bound_spin_entry(app, count.value, count.low, frame);
        place(grid, label_for(spin, count.label, frame), {0, column}, {}, Qt::AlignLeft);
        place(grid, spin, {0, column + 1}, {5, 0, count.right_gap, 0}, Qt::AlignHCenter);
        column += 2;
    }

    auto* format = bound_entry(app.pattern, frame);
    place(grid, label_for(format, "New name format:", frame), {1, 0}, {0, 10, 0, 0}, Qt::AlignLeft);
    place(grid, format, {1, 1, 7}, {5, 10, 0, 0}, {});
    place(grid, styled_label("Tokens: {PREFIX} {MID} {SUFFIX} {SEQUENCE}", LabelStyle::Sub, frame),
          {2, 1, 7}, {5, 4, 0, 0}, Qt::AlignLeft);
    grid->setColumnStretch(7, 1);
    return frame;
}

// The list area: the file list view with its vertical scroll bar.
QWidget* build_list_area(App& app, QAbstractItemModel* rows, QWidget* parent)
{
    auto* list_frame = new QWidget(parent);
    auto* layout = row_layout(list_frame, 0);
    auto* listbox = new QListView(list_frame);
    listbox->setAccessibleName("Files");
    rows->setParent(listbox);
    listbox->setModel(rows);
    listbox->setItemDelegate(new MarkDelegate(listbox));
    listbox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listbox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listbox->setUniformItemSizes(true);
    // A million rows are laid out a batch at a time between events, so that
    // a refresh does not hold the window while the view places them all.
    listbox->setLayoutMode(QListView::Batched);
    listbox->setBatchSize(LAYOUT_BATCH_ROWS);
    listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list takes the window's spare height and, in a small window, gives
    // up its own first, so the controls around it keep their size.
    listbox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    listbox->setFont(list_font());
    // The border follows the keyboard focus: its own colour without the
    // focus, the style's focus colour with it.
    listbox->setStyleSheet(
        QStringLiteral("QListView { background-color: %1; color: %2;"
                       " selection-color: %2; border: 1px solid %3; }"
                       "QListView:focus { border-color: palette(highlight); }"
                       "QListView::item:selected { background-color: %4;"
                       " color: %2; }")
            .arg(colours::LIST, colours::TEXT, colours::BORDER, colours::SELECTED));
    layout->addWidget(listbox);
    app.listbox = listbox;
    app.list_frame = list_frame;
    return list_frame;
}

QWidget* build_control_row(App& app, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = row_layout(row, 0);
    auto* select_all = new QPushButton("SELECT ALL", row);
    QObject::connect(select_all, &QPushButton::clicked, app.listbox, &QListView::selectAll);
    layout->addWidget(select_all);
    layout->addSpacing(8);
    auto* select_none = new QPushButton("SELECT NONE", row);
    QObject::connect(select_none, &QPushButton::clicked, app.listbox, &QListView::clearSelection);
    layout->addWidget(select_none);
    layout->addSpacing(8);
    auto* preview = new QPushButton("PREVIEW RENAMES", row);
    QObject::connect(preview, &QPushButton::clicked, row, [&app] { app.show_preview(); });
    layout->addWidget(preview);
    auto* apply = new QPushButton("APPLY RENAMES", row);
    QObject::connect(apply, &QPushButton::clicked, row, [&app] { app.apply_renames(); });

    // scan and refresh write the status; the line shows every write.
    auto* status_line = styled_label(app.status.get(), LabelStyle::Sub, row);
    status_line->setObjectName("status");
    app.status.subscribe([status_line, &app] { status_line->setText(app.status.get()); });
    layout->addSpacing(15);
    layout->addWidget(status_line);
    layout->addSpacing(15);
    layout->addStretch(1);
    layout->addWidget(apply);
    return row;
}

// A strip with its own colours, outside the shared style; it keeps its
// height whatever its label asks for.
QWidget* build_footer(QWidget* parent)
{
    auto* footer = new QFrame(parent);
    footer->setObjectName("footer");
    footer->setFixedHeight(38);
    footer->setStyleSheet(
        QStringLiteral("#footer { background-color: %1; border: 1px solid %2; }"
                       "#footer > QLabel { background-color: %1; color: %3;"
                       " font: 9pt %4; }")
            .arg(colours::LIST, colours::BORDER, colours::FOOTER_TEXT, UI_FAMILIES));
    auto* layout = row_layout(footer, 0);
    layout->addWidget(new QLabel("FREE EDITION • AD SPACE", footer), 0, Qt::AlignCenter);
    return footer;
}

}  // namespace

void App::_build_ui()
{
    make_button_actions_click();
    auto* window_layout = new QVBoxLayout(this);
    window_layout->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QWidget(this);
    window_layout->addWidget(outer);
    auto* rows = new QVBoxLayout(outer);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(0);

    rows->addWidget(styled_label(APP_NAME, LabelStyle::Header, outer), 0, Qt::AlignLeft);
    rows->addWidget(styled_label("Batch filename restructuring • Preview before rename",
                                 LabelStyle::Sub, outer),
                    0, Qt::AlignLeft);
    rows->addSpacing(14);
    rows->addWidget(build_folder_row(*this, outer));
    rows->addSpacing(10);
    rows->addWidget(build_mode_frame(*this, outer));
    rows->addSpacing(10);
    rows->addWidget(build_match_frame(*this, outer));
    rows->addSpacing(10);
    rows->addWidget(build_parts_frame(*this, outer));
    rows->addSpacing(10);
    // The list area is the one row that grows with the window.
    rows_ = new FileListModel;
    rows->addWidget(build_list_area(*this, rows_, outer), 1);
    rows->addSpacing(10);
    rows->addWidget(build_control_row(*this, outer));
    rows->addSpacing(12);
    rows->addWidget(build_footer(outer));
    _build_undo_action();

    // Last, so that nothing built above starts a refresh: every write of
    // these values, each keystroke in their controls, refreshes the list.
    for (SettingsValue<QString>* value : {&match, &match_replacement, &pattern, &mid_start,
                                          &mid_count, &prefix_count, &suffix_count}) {
        value->subscribe([this] { refresh(); });
    }
}

}  // namespace quorvane
