#pragma once

// A spin box whose text is free: the user may type anything, and its range
// limits only the arrow steps. Qt's QSpinBox holds a number and rejects or
// corrects other text, which would lose what the user typed.

#include <QAbstractSpinBox>
#include <QStringView>

namespace quorvane {

// The text of a step of `steps` from `text`: the whole part of the number the
// text begins with (read_leading_number) moved by `steps` and kept within
// [low, high]. From text that does not begin with a number the step goes to
// `low`.
int stepped_value(QStringView text, int steps, int low, int high);

class SpinEntry : public QAbstractSpinBox {
    Q_OBJECT

public:
    SpinEntry(int low, int high, int width_chars, QWidget* parent = nullptr);

    // Shows `text` as it is, without telling anyone.
    void set_text(const QString& text);

    // One step up or down, whatever the number of steps Qt asks for.
    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Every change of the text by the user: a keystroke, a deletion, a paste
    // or an arrow step.
    void edited(const QString& text);
    // After each arrow step, once `edited` has announced the new text.
    void stepped();

protected:
    StepEnabled stepEnabled() const override;

private:
    int low_;
    int high_;
    int width_chars_;
};

}  // namespace quorvane
