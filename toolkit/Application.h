#pragma once
// The application object: one per process. It owns Qt's application, gives the program its
// title and icon, creates the windows, runs the event loop and shows every error that
// escapes an event handler.
//
// Errors. A handler that throws is abandoned (GuardEvent in Classes.h catches it); while the
// application lives, the error is shown in a message box with the error icon, an OK button and
// the application's title as caption, and the loop goes on.
//
// Carets. A caret blinks while the user works and comes to rest, shown, after CaretRestMs
// without a key, click, wheel turn or change of focus, as on GNOME; the next one sets it
// blinking again.
//
// Ways out. Closing the main window, SIGTERM, SIGINT, SIGHUP and the end of the desktop
// session all end the loop; Run() then destroys the windows and returns 0. Made where there
// is no desktop to show a window on, the application says so in one line and ends the
// process with exit code 1; so it does when the display goes away under the window, when the
// system will not start a thread Qt needs, and when an ending signal finds the program stuck.

#include "Classes.h"

#include <QString>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

class QApplication;
class TForm;

class TApplication : public TObject {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Nothing to initialise: the program registers no start-up hook.
    void Initialize() {}

    QString Title() const { return FTitle; }
    void SetTitle(const QString& title);

    // Allocates a form, stores it in `reference` at once, then builds it. The first form
    // created is the main form.
    template <class Form> void CreateForm(Form*& reference)
    {
        void* memory = ::operator new(sizeof(Form));
        reference = static_cast<Form*>(memory);
        try {
            new (memory) Form();
        } catch (...) {
            reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        AddForm(reference, [&reference] { reference = nullptr; });
    }

    TForm* MainForm() const { return FMainForm; }

    // Shows the main form, runs the event loop until termination, then destroys the forms.
    int Run();
    // Ends the event loop once the events already queued have been delivered.
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // Shows an error escaping a handler, once the current event is done.
    void ShowException(const QString& message);

    // How long carets blink with nothing done before they rest (ten seconds, GNOME's default).
    static inline int CaretRestMs = 10000;

    // The direction Qt's own texts read in, in the user's language: the direction for the
    // dialogs Qt draws, while the window itself is laid out left to right in every language.
    static Qt::LayoutDirection QtTextsDirection();

    // The system's default beep. Tests may observe it through OnBeep.
    static void Beep();
    static inline std::function<void()> OnBeep;

private:
    void AddForm(TForm* form, std::function<void()> forget);
    // Destroys the forms, the last made first.
    void DestroyForms();

    std::unique_ptr<QApplication> FQt;
    // Reads the desktop's font configuration and connects to the session bus while Qt starts.
    // Declared after Qt's application, so that even a construction failing halfway joins it
    // before Qt goes.
    std::jthread FSetUp;
    QString FTitle;
    TForm* FMainForm = nullptr;
    struct OwnedForm {
        TForm* form;
        std::function<void()> forget;
    };
    std::vector<OwnedForm> FForms;
    bool FTerminated = false;
    bool FShowingError = false;
};

extern TApplication* Application;
