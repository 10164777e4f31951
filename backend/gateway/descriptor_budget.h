// How many connections the gateway can hold within the descriptors the process may open: the
// limit on open files is raised as far as it goes at start, and the connection places are what is
// left of it once the database connections, the threads, the listener and the files being
// written have theirs.
#pragma once

#include <QString>
#include <QtGlobal>

namespace korvanta::gateway {

struct OpenFilesLimit {
    qint64 before = -1;  // the soft limit found at start (-1: unknown)
    qint64 soft = -1;    // the soft limit now
    qint64 hard = -1;
};

// Raises the soft limit on open files to the hard one; answers the limits before and after.
OpenFilesLimit raiseOpenFilesLimit();
// The limits as they are.
OpenFilesLimit openFilesLimit();

// What the descriptors kept aside from connections are for.
struct DescriptorReserve {
    int databaseConnections = 0;
    int threads = 0;
    // Files written or read at once outside connections (uploads, the outbox).
    int files = 0;
    // Newcomers seated before the connections making room for them have gone.
    int credit = 0;
    int total() const;
};

// The connection places that fit within openFiles descriptors once the reserve has its own, at
// most `most` (and at least a few, whatever the limit).
int connectionPlacesWithin(qint64 openFiles, const DescriptorReserve& reserve, int most);

}  // namespace korvanta::gateway
