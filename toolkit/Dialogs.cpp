#include "Dialogs.h"

#include "Application.h"

#include <QApplication>
#include <QColorDialog>
#include <QScreen>
#include <QSettings>
#include <QWindow>

// Qt's chooser keeps custom colours in a process-wide table that it loads from, and saves
// to, the user's settings whenever a chooser is destroyed. The program keeps its own and
// stores nothing, so Qt's settings are pointed below a device file before the first chooser
// is made: nothing can be read there, and no folder can be created there, not even by root.
void KeepQtSettingsAway()
{
    const QString nowhere = QStringLiteral("/dev/null/kelvaro-settings");
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, nowhere);
}

TColorDialog::TColorDialog(QObject* owner) : QObject(owner)
{
    FCustomColors.fill(qRgb(255, 255, 255));
}

void TColorDialog::LoadCustomColors() const
{
    for (int i = 0; i < int(FCustomColors.size()); ++i)
        QColorDialog::setCustomColor(i, QColor::fromRgb(FCustomColors[std::size_t(i)]));
}

bool TColorDialog::Execute()
{
    LoadCustomColors();

    QWidget* owner = QApplication::activeWindow();
    QColorDialog dialog(FColor.ToQColor(), owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Laid out in the direction its texts read in, right to left for Arabic or Hebrew.
    dialog.setLayoutDirection(TApplication::QtTextsDirection());
    dialog.setWindowModality(Qt::ApplicationModal);

    // Centred across the monitor of the active window, a third of the way down it. The
    // chooser's own frame is not there before it is shown; the window's frame stands in for it.
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        dialog.adjustSize();
        const QMargins frame =
            owner && owner->windowHandle() ? owner->windowHandle()->frameMargins() : QMargins();
        const QRect area = screen->availableGeometry();
        const QSize size = dialog.size().grownBy(frame);
        dialog.move(area.x() + (area.width() - size.width()) / 2,
                    area.y() + (area.height() - size.height()) / 3);
    }

    const bool confirmed = dialog.exec() == QDialog::Accepted;
    if (confirmed) {
        FColor = TColor::FromQColor(dialog.selectedColor().rgb());
        for (int i = 0; i < int(FCustomColors.size()); ++i)
            FCustomColors[std::size_t(i)] = QColorDialog::customColor(i).rgb();
    } else {
        // Qt changed its table as soon as a custom colour was added; a cancel undoes that.
        LoadCustomColors();
    }
    return confirmed;
}
