// The runtime context the application was started with: the messenger that carries every
// platform channel, and the place to show the root view. Set once by the entry point; tests set
// their own (a test messenger) or leave it unset.
#pragma once

#include "runtime/app_context.h"

namespace korvanta {

class RuntimeContext {
public:
    static void set(runtime::AppContext* context);
    static runtime::AppContext* get();
    // The context's messenger, or null when the application runs without a runtime.
    static runtime::BinaryMessenger* messenger();
};

}  // namespace korvanta
