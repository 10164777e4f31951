/*
 * Keeps the runtime context in one file-local pointer, with a messenger lookup that tolerates an
 * unset context.
 */
#include "core/runtime_context.h"

namespace korvanta {

namespace {
// Not owned here: set() replaces it without deleting the old context.
runtime::AppContext* gContext = nullptr;
}

void RuntimeContext::set(runtime::AppContext* context) { gContext = context; }

runtime::AppContext* RuntimeContext::get() { return gContext; }

runtime::BinaryMessenger* RuntimeContext::messenger() {
    return gContext ? gContext->messenger() : nullptr;
}

}  // namespace korvanta
