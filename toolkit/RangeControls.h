#pragma once
// Controls that show a position in a range: the scroll bar, the track bar and the progress bar.
//
// Events:
// - TScrollBar raises OnChange whenever its position really changes: arrow clicks and keys, a
//   click in the trough, every step of a drag, Home and End. An action that leaves the position
//   where it was (at either end) raises nothing. SetPosition changes it silently.
// - TTrackBar raises OnChange on every notification of the control, whether or not the position
//   moved: each step of a drag, each arrow key, Page Up or Page Down, click in the channel,
//   Home and End, and the end of each such action. SetPosition changes it silently.
// - TProgressBar raises no events.
// The track bar is drawn in the style of the controls around it, and follows when that style
// changes, with a thumb of the length it is given.

#include "Controls.h"

#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <memory>

class TScrollBar : public TWidget<QScrollBar> {
public:
    explicit TScrollBar(QWidget* parent);
    int Position() const { return value(); }
    void SetPosition(int position);
    void SetParams(int position, int min, int max);
    void SetSteps(int smallChange, int largeChange);
    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TTrackBar : public TWidget<QSlider> {
public:
    explicit TTrackBar(QWidget* parent);
    int Position() const { return value(); }
    void SetPosition(int position);
    void SetRange(int min, int max);
    void SetSteps(int lineSize, int pageSize);
    void SetThumbLength(int length);
    TNotifyEvent OnChange;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void sliderChange(SliderChange change) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Runs one input event and raises OnChange for an action that it took without moving.
    template <class Body> void Notifying(Body&& body);
    bool Notify();
    void UseThumbLength(int length);
    bool FSilent = false;
    bool FActed = false;
    bool FNotified = false;
    bool FActive = false;
    std::unique_ptr<QStyle> FStyle;
};

class TProgressBar : public TWidget<QProgressBar> {
public:
    explicit TProgressBar(QWidget* parent);
    int Position() const { return value(); }
    void SetPosition(int position);
    void SetRange(int min, int max);
    void SetSmooth(bool smooth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FSmooth = false;
};
