# The sanitizer build: AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer in every
# library, program and test. Included from the top-level CMakeLists.txt when KELVARO_SANITIZE
# is on, before any target is defined.

add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=all -D_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=address,undefined)

# The run-time options and the leak suppressions go into the binaries themselves, so a
# program started outside CTest (the end-to-end cases run the real one) gets them too.
set(kelvaro_lsan_supp ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kelvaro_lsan_supp})
file(READ ${kelvaro_lsan_supp} kelvaro_lsan_text)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/sanitizer/lsan_suppressions.h
     CONTENT "// Generated from tests/sanitizer/lsan.supp.\nstatic const char kelvaroLsanSuppressions[] = R\"kelvaro(@kelvaro_lsan_text@)kelvaro\";\n"
     @ONLY)
add_library(kelvaro_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/defaults.cpp)
target_include_directories(kelvaro_sanitizer_defaults PRIVATE ${CMAKE_BINARY_DIR}/sanitizer)
# Every executable defined from here on links the options in.
link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:kelvaro_sanitizer_defaults>)
