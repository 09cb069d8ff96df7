// Answers the next modal window, for tests that drive a window's own modal loop: the answer
// runs as soon as a modal window is up. Bounded both ways, so that a test neither passes
// without its window nor hangs on it: a window that must open and has not been answered by
// the end of the object's life fails the test; a window that opens only after the limit, or
// that is still open at the limit after its answer, fails the test and is closed.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

class ModalAnswer {
public:
    enum class Window { MustOpen, MayOpen };

    explicit ModalAnswer(std::function<void(QWidget*)> answer, Window expect = Window::MustOpen,
                         int limitMs = 10000)
        : answer_(std::move(answer)), expect_(expect), limitMs_(limitMs) {
        clock_.start();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    ~ModalAnswer() {
        if (expect_ == Window::MustOpen && !answered_)
            ADD_FAILURE() << "no modal window opened for the answer";
    }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    bool Answered() const { return answered_; }

private:
    void Poll() {
        const bool late = clock_.elapsed() > limitMs_;
        if (!answered_) {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            if (late) {
                Close(w, "a modal window opened only after the limit");
                return;
            }
            answered_ = true;
            window_ = w;
            if (auto* d = qobject_cast<QDialog*>(w)) // its end, even if shown again later
                QObject::connect(d, &QDialog::finished, &timer_, &QTimer::stop);
            clock_.restart(); // from here the answer has the limit to close it
            answer_(w);
            return;
        }
        if (!window_ || !window_->isVisible())
            timer_.stop(); // answered and closed: done
        else if (late)
            Close(window_, "the answered modal window is still open at the limit");
    }
    void Close(QWidget* w, const char* what) {
        ADD_FAILURE() << what << " (" << limitMs_ << " ms); closed";
        if (auto* d = qobject_cast<QDialog*>(w))
            d->done(QDialog::Rejected);
        else
            w->hide();
        timer_.stop();
    }

    std::function<void(QWidget*)> answer_;
    Window expect_;
    int limitMs_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool answered_ = false;
    QPointer<QWidget> window_;
};
