// A library that loads but lacks the application entry point.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int korvanta_not_an_app() {
    return 1;
}
