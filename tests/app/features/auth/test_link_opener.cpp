// Stands in for the platform URL launcher in the sign-in tests: it opens nothing and says so.
// Tests that care set the state's linkOpener themselves.
#include "features/auth/presentation/auth_flow.h"

namespace korvanta::auth_flow {

namespace {

Task<bool> openNothing(QString) {
    co_return false;
}

}  // namespace

LinkOpener platformLinkOpener() {
    return &openNothing;
}

}  // namespace korvanta::auth_flow
