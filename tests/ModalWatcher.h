#pragma once
// A helper for tests that open modal dialogs.

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `act` on the first modal window to appear. Modal dialogs run their own loop inside the
// event that opens them, so the test arms this before the click that opens one.
class ModalWatcher : public QObject {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> act) : FAct(std::move(act))
    {
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            FTimer.stop();
            FSeen = true;
            FAct(modal);
        });
        FTimer.start();
    }
    bool Seen() const { return FSeen; }

private:
    std::function<void(QWidget*)> FAct;
    QTimer FTimer;
    bool FSeen = false;
};
