#include "backend/gateway/open_object_files.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace korvanta::gateway {

namespace {

using FileId = std::pair<quint64, quint64>;

}  // namespace

struct OpenObjectFiles::State {
    // One file as opened (a replaced object's earlier file is another), while downloads hold it.
    struct File {
        QString owner;
        QString path;
        qint64 size = 0;
        // 0 while the file is its object's; else when it was replaced or removed (in order).
        quint64 detachedAt = 0;
        // Its downloads were ended (its bytes no longer count).
        bool ended = false;
        QSet<quint64> downloads;
    };
    struct Download {
        FileId file;
        std::weak_ptr<const FileBody> body;
    };

    explicit State(qint64 bound) : heldBytesPerOwner(bound) {}

    void closed(quint64 id) {
        std::lock_guard lock(mutex);
        const auto d = downloads.find(id);
        if (d == downloads.end()) return;
        const FileId fileId = d->file;
        downloads.erase(d);
        const auto f = files.find(fileId);
        f->downloads.remove(id);
        if (!f->downloads.isEmpty()) return;
        if (f->detachedAt != 0 && !f->ended) giveBack(f->owner, f->size);
        const auto onPath = byPath.find(f->path);
        onPath->remove(fileId);
        if (onPath->isEmpty()) byPath.erase(onPath);
        files.erase(f);
    }

    void giveBack(const QString& owner, qint64 size) {
        const auto h = held.find(owner);
        h.value() -= size;
        if (h.value() <= 0) held.erase(h);
    }

    // The owner's files to close so that what it holds fits its bound: the downloads of its
    // longest-replaced files, until it does.
    void overBound(const QString& owner, std::vector<std::shared_ptr<const FileBody>>* toClose) {
        while (held.value(owner) > heldBytesPerOwner) {
            File* oldest = nullptr;
            for (File& f : files) {
                if (f.owner == owner && f.detachedAt != 0 && !f.ended && (!oldest || f.detachedAt < oldest->detachedAt)) {
                    oldest = &f;
                }
            }
            if (!oldest) return;
            oldest->ended = true;
            giveBack(owner, oldest->size);
            for (const quint64 id : std::as_const(oldest->downloads)) {
                if (std::shared_ptr<const FileBody> body = downloads.value(id).body.lock()) toClose->push_back(std::move(body));
            }
        }
    }

    const qint64 heldBytesPerOwner;
    mutable std::mutex mutex;
    QHash<FileId, File> files;
    QHash<QString, QSet<FileId>> byPath;
    QHash<quint64, Download> downloads;
    // Bytes of replaced or removed files held open, by owner.
    QHash<QString, qint64> held;
    quint64 lastDownload = 0;
    quint64 lastDetach = 0;
};

// A download's file, counted until the last copy of its pointer goes.
struct OpenObjectFiles::Counted {
    Counted(std::shared_ptr<const FileBody> b, std::weak_ptr<State> s, quint64 i)
        : body(std::move(b)), state(std::move(s)), id(i) {}
    ~Counted() {
        if (const auto s = state.lock()) s->closed(id);
    }
    std::shared_ptr<const FileBody> body;
    std::weak_ptr<State> state;
    quint64 id;
};

OpenObjectFiles::OpenObjectFiles(qint64 heldBytesPerOwner) : state_(std::make_shared<State>(heldBytesPerOwner)) {}

OpenObjectFiles::~OpenObjectFiles() = default;

std::shared_ptr<const FileBody> OpenObjectFiles::open(const QString& path, const QString& owner) {
    std::shared_ptr<const FileBody> body = FileBody::open(path);
    if (!body) return nullptr;
    quint64 id = 0;
    {
        std::lock_guard lock(state_->mutex);
        id = ++state_->lastDownload;
        const FileId fileId = body->identity();
        State::File& f = state_->files[fileId];
        if (f.downloads.isEmpty()) {
            f.owner = owner;
            f.path = path;
            f.size = body->size();
            state_->byPath[path].insert(fileId);
        }
        f.downloads.insert(id);
        state_->downloads.insert(id, {fileId, body});
    }
    auto counted = std::make_shared<Counted>(std::move(body), state_, id);
    return std::shared_ptr<const FileBody>(counted, counted->body.get());
}

void OpenObjectFiles::detached(const QString& path) {
    // The file that has the name now (none after a removal): every other one held is detached.
    struct stat info {};
    const bool named = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    const FileId current{quint64(info.st_dev), quint64(info.st_ino)};
    std::vector<std::shared_ptr<const FileBody>> toClose;
    {
        std::lock_guard lock(state_->mutex);
        const auto onPath = state_->byPath.constFind(path);
        if (onPath == state_->byPath.cend()) return;
        QSet<QString> owners;
        for (const FileId& fileId : *onPath) {
            State::File& f = state_->files[fileId];
            if ((named && fileId == current) || f.detachedAt != 0) continue;
            f.detachedAt = ++state_->lastDetach;
            state_->held[f.owner] += f.size;
            owners.insert(f.owner);
        }
        for (const QString& owner : std::as_const(owners)) state_->overBound(owner, &toClose);
    }
    // Outside the lock: closing runs what the senders asked for, and the last pointer to a body
    // may go here (its count is then given back under the lock).
    for (const auto& body : toClose) body->close();
}

qint64 OpenObjectFiles::heldOf(const QString& owner) const {
    std::lock_guard lock(state_->mutex);
    return state_->held.value(owner);
}

int OpenObjectFiles::openCount() const {
    std::lock_guard lock(state_->mutex);
    return int(state_->downloads.size());
}

}  // namespace korvanta::gateway
