// The files of stored objects that downloads hold open. A download keeps its file open from the
// moment the object is looked up, so that it sends the bytes its length and ETag promised even if
// the object is replaced or deleted meanwhile; the disk such a file takes is freed only when the
// last download holding it ends. Those bytes count against the object's owner (the user whose
// storage it was): past heldBytesPerOwner, the downloads of the owner's longest-replaced files end
// (their files are closed, and the connections sending them with them), so what a user's
// replacements and deletions hold on disk is bounded whoever downloads them and however slowly.
// Thread-safe: downloads open files on the database threads, uploads and deletions replace them
// there, and the downloads end on their connections' threads.
#pragma once

#include <QString>

#include <memory>

#include "backend/gateway/http_types.h"

namespace korvanta::gateway {

class OpenObjectFiles {
public:
    explicit OpenObjectFiles(qint64 heldBytesPerOwner);
    ~OpenObjectFiles();
    OpenObjectFiles(const OpenObjectFiles&) = delete;
    OpenObjectFiles& operator=(const OpenObjectFiles&) = delete;

    // The file at path opened for a download of owner's object (null, with errno, as
    // FileBody::open); it is counted until the last copy of the pointer goes.
    std::shared_ptr<const FileBody> open(const QString& path, const QString& owner);
    // The object's file at path was replaced (another file now has its name) or removed: the
    // downloads holding the earlier file now count against its owner.
    void detached(const QString& path);

    // Bytes of owner's replaced or removed files that downloads hold open.
    qint64 heldOf(const QString& owner) const;
    // Downloads open, over all files.
    int openCount() const;

private:
    struct State;
    struct Counted;
    std::shared_ptr<State> state_;
};

}  // namespace korvanta::gateway
