// Run-time options of the sanitizers, built into every program and test of the sanitizer
// build. Being part of the binaries, they hold however a program is started: by CTest, by the
// end-to-end scripts, or by hand. Settings in ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS
// still override them for one run.

#include "lsan_suppressions.h"

#define KELVARO_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

// Stop at the first error, so that no test passes with a report buried in its output; find
// leaks when a program ends.
KELVARO_SANITIZER_HOOK const char* __asan_default_options()
{
    return "halt_on_error=1:abort_on_error=0:detect_leaks=1:"
           "check_initialization_order=1:detect_stack_use_after_return=1:"
           "print_suppressions=0";
}

KELVARO_SANITIZER_HOOK const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:report_error_type=1";
}

KELVARO_SANITIZER_HOOK const char* __lsan_default_options()
{
    return "print_suppressions=0:report_objects=0";
}

// Libraries stay loaded until the program ends. A leak report can then name the library that
// made an allocation; once unloaded, it would be an unknown module, and no suppression could
// tell it from one of ours. (Mesa, for one, unloads its drivers when the display closes.)
KELVARO_SANITIZER_HOOK int dlclose(void*)
{
    return 0;
}

// The leaks of the libraries below us that we accept: tests/sanitizer/lsan.supp, where each
// entry says whose it is.
KELVARO_SANITIZER_HOOK const char* __lsan_default_suppressions()
{
    return kelvaroLsanSuppressions;
}
