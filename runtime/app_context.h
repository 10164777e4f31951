// What the runtime hands the application library when it starts it.
//
// The library exports `extern "C" void korvanta_app_entry(korvanta::runtime::AppContext*)`;
// the view controller calls it once, on the main thread, after the plug-ins are registered.
// The context outlives every widget the application creates.
#pragma once

#include "runtime/binary_messenger.h"

#include <QWidget>

namespace korvanta::runtime {

inline constexpr char kAppEntrySymbol[] = "korvanta_app_entry";

class AppContext {
public:
    virtual ~AppContext() = default;
    virtual BinaryMessenger* messenger() = 0;
    // Shows `root` as the application's view; the runtime takes ownership and deletes an
    // earlier root.
    virtual void runApp(QWidget* root) = 0;
    // What the application keeps for the run (its services, its start-up) hangs from this
    // object: it goes when the view does, before the plug-ins and the messenger, and the
    // application lets go of the context when it is destroyed. Null: no such object (the run
    // then belongs to the application object).
    virtual QObject* runOwner() { return nullptr; }
    // The widget runApp() puts the root view into. A root built as its child from the start
    // is shown as it was built; one moved in later has its whole tree styled again (a style
    // sheet is re-applied to every widget under a widget that changes parents). Null: none.
    virtual QWidget* rootParent() { return nullptr; }
};

using AppEntryFunction = void (*)(AppContext*);

}  // namespace korvanta::runtime
