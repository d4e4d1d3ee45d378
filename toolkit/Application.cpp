#include "Application.h"

#include "Accessibility.h"
#include "Desktop.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Graphics.h"
#include "InputPolicy.h"
#include "Styles.h"
#include "TimeFormat.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

TApplication* Application = nullptr;

namespace {

// Qt's application, with every event delivered under the error catcher: an exception must
// never unwind through Qt's own frames. It also hears the user work, for the carets, and the
// desktop's change of regional settings, for the clock.
class GuardedQApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (IsInteraction(event))
            FCaretRest.Wake(TApplication::CaretRestMs);
        if (FScreenReaderKeys.Holds(receiver, event))
            return true;
        bool result = false;
        GuardEvent([&] {
            try {
                if (IsRightPress(receiver, event)) {
                    const KeepFocusOnRightPress keep(static_cast<QWidget*>(receiver));
                    result = QApplication::notify(receiver, event);
                } else {
                    result = QApplication::notify(receiver, event);
                }
            } catch (const std::bad_alloc&) {
                // Memory ran out inside Qt. Its libraries are built without exceptions, so the
                // unwinding left their locks held and their state half made: the next paint
                // waited for ever on the gradient cache. A handler's own failure to allocate
                // is caught where the handler runs and never comes here.
                EndOutOfMemory();
            }
        });
        return result;
    }

protected:
    bool event(QEvent* event) override
    {
        // The desktop announced new regional settings: the clock's format follows them.
        if (event->type() == QEvent::LocaleChange)
            RefreshLongTimeFormat();
        return QApplication::event(event);
    }

private:
    CaretRest FCaretRest;
    ScreenReaderKeys FScreenReaderKeys;
};

// Qt's own texts, the colour chooser's, the error box's button and the edit boxes' context
// menus, in the user's language from Qt's translations. A language Qt has no translation for,
// or translations that are not installed, leave them in English, without a word. The folder
// looked in is Qt's own, or the one KELVARO_QT_TRANSLATIONS names when it is set.
// The direction Qt's texts read in, which their dialogs are laid out in.
Qt::LayoutDirection qtTextsDirection = Qt::LeftToRight;

void LoadQtTranslations(QCoreApplication* qt)
{
    const QString folder = qEnvironmentVariableIsSet("KELVARO_QT_TRANSLATIONS")
                               ? qEnvironmentVariable("KELVARO_QT_TRANSLATIONS")
                               : QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(qt);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    // Until it is set, the application's direction is the one the translation gives.
    qtTextsDirection = QGuiApplication::layoutDirection();
    // The window's controls have fixed places drawn from left to right, in any language; Qt
    // would turn the whole program round for a right-to-left translation.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
{
    Application = this;
    FitMemoryLimit();
    WatchForFaults(argv);
    SetErrorSink([this](const QString& message) { ShowException(message); });
    ChooseDesktopPlatform(argc, argv);
    FSetUp = StartDesktopSetUp(argc, argv);
    InstallFontSubstitutes();
    {
        const QtStartMessages held(argc, argv);
        FQt = std::make_unique<GuardedQApplication>(argc, argv);
    }
    LoadQtTranslations(FQt.get());
    InstallAccessibility();
    KeepQtSettingsAway();
    UseApplicationStyle();
    // Menu bars stay in their windows, which lay out their client area below them. Said once
    // here, before any exists, Qt also skips asking the session bus for a global menu.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    UseOnePooledThread();
    // The main form decides when the program ends; hiding a window while its frame is
    // re-created must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    PresentProgram(argv[0]);
    WatchEndOfSession(FQt.get(), [this] { Terminate(); });
}

TApplication::~TApplication()
{
    // Before Qt goes: the set-up thread may still be calling into it.
    if (FSetUp.joinable())
        FSetUp.join();
    DestroyForms();
    FQt.reset();
    if (Application == this) {
        Application = nullptr;
        SetErrorSink(nullptr);
    }
}

void TApplication::SetTitle(const QString& title)
{
    if (title == FTitle)
        return;
    FTitle = title;
    // The title names the program on the desktop: its window class, its taskbar entry and its
    // windows' icon names. The window class is fixed when the first window is created.
    QCoreApplication::setApplicationName(title);
    for (const OwnedForm& owned : FForms)
        owned.form->setWindowIconText(title);
}

void TApplication::AddForm(TForm* form, std::function<void()> forget)
{
    FForms.push_back({form, std::move(forget)});
    if (!FMainForm)
        FMainForm = form;
}

void TApplication::DestroyForms()
{
    // The last made goes first, and each reference is cleared as its form goes.
    for (auto it = FForms.rbegin(); it != FForms.rend(); ++it) {
        delete it->form;
        it->forget();
    }
    FForms.clear();
    FMainForm = nullptr;
}

int TApplication::Run()
{
    if (FMainForm)
        FMainForm->Show();
    if (!FTerminated)
        QApplication::exec();
    DestroyForms();
    return 0;
}

void TApplication::Terminate()
{
    if (FTerminated)
        return;
    FTerminated = true;
    // Posted, so that events already queued are still delivered before the loop ends.
    QMetaObject::invokeMethod(
        FQt.get(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::ShowException(const QString& message)
{
    // One box at a time: errors raised while it is open (say, by a timer) are not queued up.
    if (FShowingError)
        return;
    FShowingError = true;
    QTimer::singleShot(0, FQt.get(), [this, message] {
        QMessageBox box(QMessageBox::Critical, FTitle, message, QMessageBox::Ok);
        box.setLayoutDirection(QtTextsDirection());
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        FShowingError = false;
    });
}

Qt::LayoutDirection TApplication::QtTextsDirection()
{
    return qtTextsDirection;
}

void TApplication::Beep()
{
    if (OnBeep)
        OnBeep();
    QApplication::beep();
}
