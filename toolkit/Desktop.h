#pragma once
// How the program starts on the desktop and how the desktop ends it: the check that there is a
// desktop at all, the choice of platform, the work begun on a thread while Qt connects, the
// program's name and icon, and the signals and session end that close it. Together with
// DesktopX11.h, the only part of the program that talks to the system's libraries (fontconfig,
// D-Bus, X11) under Qt.

#include <functional>
#include <memory>
#include <thread>

class QObject;

// Before anything else: the faults that end the program, each with one line on standard error
// that says what happened and exit code 1. The display going away under the window; a thread
// Qt needs that the system would not start, which Qt would wait for for ever; a crash, which
// then ends the process by its signal, as it would have done anyway.
void WatchForFaults(char** argv);

// Memory ran out where the program cannot carry on: ends the process with one line saying so
// and exit code 1.
[[noreturn]] void EndOutOfMemory();

// First of all: under a limit of the process's address space (ulimit -v), threads take less
// of it, leaving the rest to the window.
void FitMemoryLimit();

// Before Qt's application is made. Started where there is no desktop, ends the process with
// one line saying so and exit code 1; in a Wayland session that also offers XWayland, prefers
// X11, unless the user chose a platform.
void ChooseDesktopPlatform(int argc, char** argv);

// Before Qt's application is made: begins reading the desktop's font configuration and
// connecting to the session bus on a thread of its own, while Qt connects to the display. The
// thread must be joined before Qt's application goes. Where the system starts no thread, the
// font configuration is read at once and no thread is returned.
std::jthread StartDesktopSetUp(int argc, char** argv);

// Lives while Qt's application is made, which connects to the display. Qt's messages are held
// back meanwhile and passed on afterwards as they came. Should Qt give up, the program says in
// one line why it cannot show the window and ends with exit code 1.
class QtStartMessages {
public:
    QtStartMessages(int argc, char** argv);
    ~QtStartMessages();
    QtStartMessages(const QtStartMessages&) = delete;
    QtStartMessages& operator=(const QtStartMessages&) = delete;

private:
    class Holder;
    std::unique_ptr<Holder> FHeld;
};

// The program's desktop entry, named after the executable, and its icon.
void PresentProgram(const char* argv0);

// Qt's raster engine draws with one pooled thread, started here and kept for the whole run.
void UseOnePooledThread();

// Calls `end` on SIGTERM, SIGINT or SIGHUP, and when the desktop session ends, for as long as
// `owner` lives. A signal that the event loop has not taken within EndGraceSeconds, because
// the program is stuck, ends the process at once, with one line saying so and exit code 1; so
// does one taken, when the windows have not closed OrderlyEndSeconds later.
void WatchEndOfSession(QObject* owner, std::function<void()> end);
inline constexpr unsigned EndGraceSeconds = 5;
inline constexpr unsigned OrderlyEndSeconds = 30;
