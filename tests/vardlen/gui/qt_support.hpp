// Driving the real dialogs under Qt's offscreen platform.
//
// Modal windows (message boxes, file dialogs, dialogs run by DoModal) run
// their own event loop; a ModalHandler hands every modal window that opens
// while it lives to a test action, from inside that loop, so a test can fill
// in a dialog, read a message and close them.  (The test main closes a modal window
// left open for ten seconds, with a test failure.)
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QTimer;

namespace gui_test {

class ModalHandler {
public:
    explicit ModalHandler(std::function<void(QWidget*)> action);
    ~ModalHandler();
    ModalHandler(const ModalHandler&) = delete;
    ModalHandler& operator=(const ModalHandler&) = delete;

    int handled() const { return static_cast<int>(seen_.size()); }

private:
    void poll();

    std::function<void(QWidget*)> action_;
    std::vector<QPointer<QWidget>> seen_;

    QTimer* timer_;
};

// Records the text of every message box that opens while it lives and
// closes the box with its OK button; any other modal window goes to
// `other`, when given.
class MessageRecorder {
public:
    explicit MessageRecorder(std::function<void(QWidget*)> other = {});
    const QStringList& messages() const { return messages_; }

private:
    QStringList messages_;
    ModalHandler handler_;
};

// Lets queued events run (a few passes of the event loop).
void settle();

}  // namespace gui_test
