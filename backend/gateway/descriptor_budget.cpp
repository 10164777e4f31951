#include "backend/gateway/descriptor_budget.h"

#include <sys/resource.h>

namespace korvanta::gateway {

namespace {

// The standard streams, the log, the listener, wake-ups of the main thread and anything a
// library opens: a fixed allowance.
constexpr int kFixed = 32;
// Below this the gateway could not serve a handful of clients at once; it is used whatever the
// limit says (the accepts past the descriptors then wait and make room).
constexpr int kFewest = 16;

qint64 asLimit(rlim_t value) { return value == RLIM_INFINITY ? qint64(1) << 40 : qint64(value); }

}  // namespace

OpenFilesLimit openFilesLimit() {
    rlimit now{};
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return {};
    return {asLimit(now.rlim_cur), asLimit(now.rlim_cur), asLimit(now.rlim_max)};
}

OpenFilesLimit raiseOpenFilesLimit() {
    rlimit now{};
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return {};
    const qint64 before = asLimit(now.rlim_cur);
    if (now.rlim_cur != now.rlim_max) {
        rlimit raised = now;
        raised.rlim_cur = now.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) now = raised;
    }
    return {before, asLimit(now.rlim_cur), asLimit(now.rlim_max)};
}

int DescriptorReserve::total() const { return kFixed + databaseConnections + threads + files + credit; }

int connectionPlacesWithin(qint64 openFiles, const DescriptorReserve& reserve, int most) {
    const qint64 left = openFiles - reserve.total();
    return int(qBound(qint64(qMin(kFewest, most)), left, qint64(most)));
}

}  // namespace korvanta::gateway
