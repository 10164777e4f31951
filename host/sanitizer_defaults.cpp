// The sanitizer build's options for the korvanta program: the same suppressions of system-library
// allocations the tests use (cmake/lsan.supp), so closing the window ends with status 0 while our
// own leaks still fail; and, as for the tests (cmake/KorvantaHelpers.cmake), no interception of
// dynamic thread-local storage, whose misreading by this compiler's sanitizer makes the leak check
// at exit crash now and then. Compiled only into the sanitizer build.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

extern "C" const char* __lsan_default_options() {
    return "suppressions=" KORVANTA_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
