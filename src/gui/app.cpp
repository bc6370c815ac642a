/*
 * Sets up the main window with its default dialogs, and turns the settings as typed into the rule
 * that names files. A preview or batch starts from _naming_input, which takes the rows first and
 * then the rule from _name_rule; under Prefix / Mid / Suffix that rule rests on _counts. Errors
 * travel up as Result values and become a message box only in _naming_input. _long_work then runs
 * the work and remembers whether the window closed meanwhile.
 */
#include "gui/app.hpp"

#include <QColor>
#include <QFileDialog>
#include <QMessageBox>
#include <QPalette>

#include <memory>

#include "base/threads.hpp"
#include "core/messages.hpp"
#include "gui/style.hpp"

namespace quorvane {

std::unique_ptr<QMessageBox> message_box(QMessageBox::Icon icon, const QString& text,
                                         QMessageBox::StandardButtons buttons, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(icon, APP_NAME, text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    return box;
}

App::App()
{
    setWindowTitle(QString(APP_NAME) + u' ' + VERSION);
    resize(1050, 700);
    setMinimumSize(850, 560);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(colours::BASE));
    setPalette(background);
    // The constructor fills these in, so a replacement has to be assigned after it has run.
    dialogs.choose_folder = [](QWidget* parent) {
        return QFileDialog::getExistingDirectory(parent, "Select folder");
    };
    // The temporary unique_ptr lives to the end of the full expression, so the box outlasts exec()
    // and is destroyed right after it.
    dialogs.message = [](QWidget* parent, MessageKind kind, const QString& text) {
        message_box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    text, QMessageBox::Ok, parent)
            ->exec();
    };
    dialogs.ask = [](QWidget* parent, const QString& text) {
        return message_box(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, parent)
                   ->exec() == QMessageBox::Yes;
    };
    dialogs.ask_or_cancel = [](QWidget* parent, const QString& text) {
        const int answer =
            message_box(QMessageBox::Question, text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent)
                ->exec();
        // Whatever is neither Yes nor No counts as Cancel, including Escape, which Qt maps to the
        // Cancel button.
        return answer == QMessageBox::Yes  ? Dialogs::Answer::Yes
               : answer == QMessageBox::No ? Dialogs::Answer::No
                                           : Dialogs::Answer::Cancel;
    };
    _build_style();
    _build_ui();
}

void App::_build_style() { apply_application_style(); }

Result<PartCounts> App::_counts() const
{
    // Ties each label to its value and its field, so that an error names the setting it came from.
    struct CountSetting {
        const char* label;
        const SettingsValue<QString>& value;
        std::int64_t PartCounts::*count;
    };
    const CountSetting settings[] = {
        {PREFIX_CHARS, prefix_count, &PartCounts::prefix_count},
        {MID_START, mid_start, &PartCounts::mid_start},
        {MID_CHARS, mid_count, &PartCounts::mid_count},
        {SUFFIX_CHARS, suffix_count, &PartCounts::suffix_count},
    };
    PartCounts counts;
    for (const CountSetting& setting : settings) {
        Result<std::int64_t> count =
            read_count_setting(setting.label, to_text(setting.value.get()));
        // The first unreadable count ends the loop: with both "Prefix chars" and "Mid chars" bad,
        // only "Prefix chars" is reported.
        if (!count) {
            return count.error();
        }
        counts.*setting.count = *count;
    }
    return counts;
}

Result<Parts> App::_parts(TextView stem) const
{
    const Result<PartCounts> counts = _counts();
    if (!counts) {
        return counts.error();
    }
    return cut_parts(stem, *counts);
}

Result<NameRule> App::_name_rule() const
{
    // This mode returns before the counts are read, so a bad count cannot block it.
    if (mode.get() == MODE_MATCH) {
        // The settings are read here, once; copies of the closure share the one const rule.
        return NameRule([rule = std::make_shared<const MatchRule>(
                             to_text(match.get()), to_text(match_replacement.get()))](
                            std::string_view name, std::uint64_t) -> Result<Text> {
            return rule->new_name(decode_name(name));
        });
    }
    const Result<PartCounts> counts = _counts();
    if (!counts) {
        return counts.error();
    }
    return NameRule([rule = std::make_shared<const PartsRule>(*counts, to_text(pattern.get()))](
                        std::string_view name, std::uint64_t sequence) -> Result<Text> {
        // The name is decoded into a buffer each thread keeps, as a name is
        // made for every file of a batch.
        struct DecodedName;
        // The next name on the same thread overwrites this buffer, so no reference to it may
        // outlive the call.
        Text& decoded = per_thread<DecodedName, Text>();
        decode_name(name, decoded);
        return rule->new_name(decoded, sequence);
    });
}

// Builds a whole rule for a single name, reading the settings again on each call.
Result<Text> App::_new_name(const FilePath& file, std::uint64_t sequence) const
{
    const Result<NameRule> rule = _name_rule();
    if (!rule) {
        return rule.error();
    }
    return (*rule)(file.name(), sequence);
}

std::optional<App::NamingInput> App::_naming_input()
{
    Result<std::vector<std::size_t>> selected = _selected_rows();
    if (!selected) {
        _tell(MessageKind::Error, selected.error().message);
        return std::nullopt;
    }
    // No selection already means every row, so an empty result means that the list itself is
    // empty.
    if (selected->empty()) {
        _tell(MessageKind::Information, messages::NO_FILES);
        return std::nullopt;
    }
    Result<NameRule> rule = _name_rule();
    if (!rule) {
        _tell(MessageKind::Error, rule.error().message);
        return std::nullopt;
    }
    return NamingInput{std::move(selected).value(), std::move(rule).value()};
}

// Made afresh for each run, so a runner put into run_work later takes effect from the next one.
WorkPlace App::_work_place() { return {this, APP_NAME, run_work}; }

WorkEnd App::_long_work(WorkProgress& progress, const DescribeProgress& describe,
                        const std::function<void()>& work)
{
    const WorkPlace place = _work_place();
    const WorkEnd end = place.run(place, progress, describe, work);
    // Nothing here clears the flag again, so _closing() stays true from then on.
    if (end == WorkEnd::Closed) {
        closed_during_work_ = true;
    }
    return end;
}

}  // namespace quorvane
