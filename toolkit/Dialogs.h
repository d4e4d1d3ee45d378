#pragma once
// The colour chooser. It holds a colour and sixteen custom colours of its own, for the whole
// run and never saved anywhere. Execute() opens the desktop's chooser on them, modal for the
// whole application; the timers go on ticking meanwhile. Confirming takes the chosen colour and
// the custom colours; cancelling keeps both as they were, whatever was edited in the chooser.
// It raises no events.

#include "Classes.h"
#include "Graphics.h"

#include <QColor>
#include <QObject>
#include <array>

// Points Qt's own settings where nothing can be read or written, so that Qt's chooser neither
// loads nor saves custom colours. The application calls it once, as it starts.
void KeepQtSettingsAway();

class TColorDialog : public QObject, public TObject {
public:
    explicit TColorDialog(QObject* owner);

    TColor Color() const { return FColor; }
    void SetColor(TColor color) { FColor = color; }
    QRgb CustomColor(int index) const { return FCustomColors.at(std::size_t(index)); }

    // True when the user confirmed a colour.
    bool Execute();

private:
    void LoadCustomColors() const;
    TColor FColor = clBlack;
    std::array<QRgb, 16> FCustomColors{};
};
