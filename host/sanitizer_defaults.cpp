// The sanitizer build's leak-checker options for the korvanta program: the same suppressions of
// system-library allocations the tests use (cmake/lsan.supp), so closing the window ends with
// status 0 while our own leaks still fail. Compiled only into the sanitizer build.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" KORVANTA_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
