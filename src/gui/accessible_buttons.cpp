#include "gui/accessible_buttons.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QRadioButton>

namespace quorvane {
namespace {

// A check box or radio button as a screen reader sees it: its text as
// name, checkable and checked as it is, and actions that click it.
class ClickableButton final : public QAccessibleWidget {
public:
    ClickableButton(QAbstractButton* button, QAccessible::Role role)
        : QAccessibleWidget(button, role)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name) {
            return QAccessibleWidget::text(kind);
        }
        // The button's own text, not the caption of the frame around it
        // that the widget's default name falls back to.
        QString name = widget()->accessibleName();
        if (name.isEmpty()) {
            name = button()->text();
            name.remove(u'&');
        }
        return name;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled()) {
            names << pressAction() << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (!widget()->isEnabled()) {
            return;
        }
        if (action == pressAction() || action == toggleAction()) {
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* clickable_buttons(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String("QCheckBox")) {
        return new ClickableButton(static_cast<QCheckBox*>(object), QAccessible::CheckBox);
    }
    if (class_name == QLatin1String("QRadioButton")) {
        return new ClickableButton(static_cast<QRadioButton*>(object), QAccessible::RadioButton);
    }
    return nullptr;
}

}  // namespace

void make_button_actions_click() { QAccessible::installFactory(clickable_buttons); }

}  // namespace quorvane
