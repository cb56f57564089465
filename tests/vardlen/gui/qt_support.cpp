/*
 * Polls for the active modal window and passes it to a test's action. The timer also ticks inside
 * the window's own event loop, so poll() meets a new visible window there, notes it in seen_ and
 * queues action_ for it.
 */
#include "qt_support.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

namespace gui_test {

ModalHandler::ModalHandler(std::function<void(QWidget*)> action)
    : action_(std::move(action)), timer_(new QTimer(qApp))
{
    QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
    timer_->start(5);
}

ModalHandler::~ModalHandler() { delete timer_; }

void ModalHandler::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // A QPointer turns null when its window is destroyed, so a later window at the same address
    // still counts as new.
    if (std::find(seen_.begin(), seen_.end(), QPointer<QWidget>(modal)) != seen_.end())
        return;
    seen_.emplace_back(modal);
    // The action runs from a timer of its own, so that this poll goes on and
    // finds the windows the action itself opens.
    QPointer<QWidget> target(modal);
    QTimer::singleShot(0, qApp, [this, target] {
        if (target)
            action_(target);
    });
}

MessageRecorder::MessageRecorder(std::function<void(QWidget*)> other)
    : handler_([this, other](QWidget* w) {
          if (auto* box = qobject_cast<QMessageBox*>(w)) {
              messages_ << box->text();
              box->button(QMessageBox::Ok)->click();
          } else if (other) {
              other(w);
          }
      })
{
}

void settle()
{
    // Events posted during one pass may only be delivered in the next.
    for (int k = 0; k < 5; ++k)
        QApplication::processEvents();
}

}  // namespace gui_test
