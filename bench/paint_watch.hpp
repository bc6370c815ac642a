#pragma once

// Waiting in a benchmark until a widget has been painted after an action.

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QWidget>

#include <functional>

namespace quorvane {

// Counts the paint events a widget gets, so a measurement can end when the
// widget has been painted after the action.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintWatch() override { widget_->removeEventFilter(this); }

    // Runs `action`, then the event loop until the widget is painted again.
    void until_painted(const std::function<void()>& action)
    {
        const int before = paints_;
        action();
        widget_->update();
        while (paints_ == before) {
            QApplication::processEvents(QEventLoop::AllEvents);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            ++paints_;
        }
        return false;
    }

private:
    QWidget* widget_;
    int paints_ = 0;
};

}  // namespace quorvane
