// The parallel loading of large box files.
#include "platform/boxes/box_parallel_loader.h"

#include "platform/boxes/box.h"
#include "platform/boxes/box_file_io.h"
#include "platform/boxes/frame_codec.h"
#include "platform/core/exception.h"

#include <QThreadPool>
#include <QtEndian>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace korvanta::platform::boxes {
namespace {

constexpr qsizetype kChunk = 256 * 1024;

} // namespace

// What checking a block's frames found.
struct BoxParallelLoader::Checked {
    std::unique_ptr<quint64[]> hashes;
    std::unique_ptr<bool[]> hasValues;
    qsizetype bad = -1;       // the first bad frame, if any
    std::exception_ptr error; // anything else that went wrong
};

struct BoxParallelLoader::Block {
    std::vector<qint64> starts; // of each frame, then the end of the last one
    bool done = false;
    Checked checked; // by the thread that took it, once done
    qsizetype frames() const noexcept { return static_cast<qsizetype>(starts.size()) - 1; }
};

// Shared by the threads, under mutex; every change is announced on changed. The blocks are in a
// deque, so a block stays where it is while more are added.
struct BoxParallelLoader::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Block> blocks;
    std::size_t next = 0; // the next block to check from the front
    std::size_t last = 0; // one past the last block not taken
    bool walked = false;  // no more blocks come
    bool stop = false;
    int running = 0; // checkers and indexer at work
    int idle = 0;    // threads waiting for a block (only they need waking)
    // The index: whether a thread builds it, whether it is built, and what that met (the offset
    // of the first bad frame, if any).
    bool indexing = false;
    bool indexed = false;
    qint64 badAt = -1;
    std::exception_ptr indexError;
};

int BoxParallelLoader::checkThreads() noexcept {
    return static_cast<int>(qBound(1U, std::thread::hardware_concurrency(), static_cast<unsigned>(Box::kMaxCheckThreads)));
}

BoxParallelLoader::BoxParallelLoader(int fd, const QString& name, char* data, BoxIndex& index, qsizetype& dead)
    : fd_(fd), name_(name), data_(data), index_(index), dead_(dead), shared_(std::make_shared<Shared>()) {}

BoxParallelLoader::~BoxParallelLoader() {
    Shared& shared = *shared_;
    std::unique_lock lock(shared.mutex);
    shared.stop = true;
    shared.changed.notify_all();
    shared.changed.wait(lock, [&] { return shared.running == 0; });
}

void BoxParallelLoader::check(const char* data, const Block& block, Checked& out) noexcept {
    FrameCodec::Frame frame;
    const qsizetype n = block.frames();
    const qint64* at = block.starts.data();
    out.bad = -1;
    out.error = nullptr;
    for (qsizetype i = 0; i < n; ++i) {
        const char* f = data + at[i];
        const auto length = static_cast<quint32>(at[i + 1] - at[i]);
        if (!FrameCodec::checksumHolds(f, length)) {
            out.bad = i;
            return;
        }
        try {
            FrameCodec::checkFrame(f, length, frame);
        } catch (const FormatException&) {
            // Dropped by the one-by-one walk that takes over here.
            out.bad = i;
            return;
        } catch (...) {
            out.bad = i;
            out.error = std::current_exception();
            return;
        }
        out.hashes[i] = frame.textKey ? BoxIndex::textHash(f + frame.keyOffset, frame.keyLength)
                                      : BoxIndex::integerHash(frame.integerKey);
        out.hasValues[i] = frame.hasValue;
    }
}

void BoxParallelLoader::runChecker(const std::shared_ptr<Shared>& owner, const char* data) noexcept {
    Shared& shared = *owner;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.stop) {
            return;
        }
        ++shared.running;
    }
    for (;;) {
        Block* block;
        {
            std::unique_lock lock(shared.mutex);
            ++shared.idle;
            shared.changed.wait(lock, [&] { return shared.stop || shared.next < shared.last || shared.walked; });
            --shared.idle;
            if (shared.stop || shared.next == shared.last) {
                --shared.running;
                break;
            }
            block = &shared.blocks[shared.next++];
        }
        check(data, *block, block->checked);
        // Nobody waits for a block: the opening thread checks it itself if it is not done.
        std::lock_guard lock(shared.mutex);
        block->done = true;
    }
    // The loader may be waiting for the last helpers to leave.
    shared.changed.notify_all();
}

// The indexer: indexAll on the shared pool, unless the opening thread has taken that on.
void BoxParallelLoader::runIndexer(const std::shared_ptr<Shared>& owner, BoxParallelLoader* loader) noexcept {
    Shared& shared = *owner;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.stop || shared.indexing) {
            return;
        }
        shared.indexing = true;
        ++shared.running;
    }
    // The loader waits for running to come back to zero before it goes.
    loader->indexAll();
    {
        std::lock_guard lock(shared.mutex);
        --shared.running;
    }
    shared.changed.notify_all();
}

// It never waits for a checker (which may not be running at all on a busy machine): a block not
// checked yet when its turn comes is checked here, by taking it if no checker has, else into
// scratch while the checker is still at it.
void BoxParallelLoader::indexAll() noexcept {
    Shared& shared = *shared_;
    Checked scratch;
    std::size_t scratchSize = 0;
    bool reserved = false;
    qint64 badAt = -1;
    std::exception_ptr error;
    try {
        for (std::size_t b = 0;; ++b) {
            Block* block;
            bool done;
            bool take = false;
            {
                std::unique_lock lock(shared.mutex);
                ++shared.idle;
                shared.changed.wait(lock, [&] { return shared.stop || b < shared.blocks.size() || shared.walked; });
                --shared.idle;
                if (shared.stop || b == shared.blocks.size()) {
                    break;
                }
                block = &shared.blocks[b];
                done = block->done;
                if (!done && b == shared.next && shared.next < shared.last) {
                    ++shared.next;
                    take = true;
                }
            }
            const Checked* result = &block->checked;
            if (take) {
                check(data_, *block, block->checked);
                std::lock_guard lock(shared.mutex);
                block->done = true;
            } else if (!done) {
                if (scratchSize < block->starts.size()) {
                    scratchSize = block->starts.size();
                    scratch.hashes.reset(new quint64[scratchSize]);
                    scratch.hasValues.reset(new bool[scratchSize]);
                }
                check(data_, *block, scratch);
                result = &scratch;
            }
            const qint64* at = block->starts.data();
            const qsizetype end = result->bad >= 0 ? result->bad : block->frames();
            if (!reserved && end > 0) {
                // Sized once from the first frames' average size, as when loading one by one.
                reserved = true;
                const qsizetype average = qMax<qsizetype>(1, (at[end] - at[0]) / end);
                index_.reserve(data_, qMin(sizeAtStart_ / average, sizeAtStart_ / 32) + 16);
            }
            // Each key's slot is fetched into the cache a few frames before it is needed.
            constexpr qsizetype kAhead = 16;
            for (qsizetype i = 0; i < qMin(end, kAhead); ++i) {
                index_.prefetch(result->hashes[i]);
            }
            for (qsizetype i = 0; i < end; ++i) {
                if (i + kAhead < end) {
                    index_.prefetch(result->hashes[i + kAhead]);
                }
                if (result->hasValues[i]) {
                    dead_ += index_.insert(data_, at[i], result->hashes[i], nullptr) ? 1 : 0;
                } else {
                    dead_ += index_.remove(data_, at[i], result->hashes[i], nullptr) ? 1 : 0;
                }
            }
            if (result->bad >= 0) {
                badAt = at[result->bad];
                error = result->error;
                break;
            }
        }
    } catch (...) {
        error = std::current_exception(); // out of memory
    }
    {
        std::lock_guard lock(shared.mutex);
        shared.indexed = true;
        shared.badAt = badAt;
        shared.indexError = error;
    }
    shared.changed.notify_all();
}

qsizetype BoxParallelLoader::walk(qsizetype& fileSize, qsizetype& readEnd, bool& cut) {
    Shared& shared = *shared_;
    qsizetype pos = 0; // kept out of memory: each frame's length waits on it
    cut = false;
    while (!cut && pos < fileSize) {
        fileio::readNextPiece(fd_, name_, data_, kChunk, readEnd, fileSize);
        const bool all = readEnd == fileSize;
        Block block;
        // One frame per 64 bytes guessed; the list grows if it must.
        block.starts.reserve(static_cast<std::size_t>((readEnd - pos) / 64 + 16));
        while (pos < readEnd) {
            const qsizetype left = readEnd - pos;
            const quint32 length = left < 4 ? 0 : qFromLittleEndian<quint32>(data_ + pos);
            if (left < 4 || length > left) {
                // Cut short here, unless the rest is still to be read.
                cut = all;
                break;
            }
            if (length < FrameCodec::kMinFrameLength) {
                cut = true;
                break;
            }
            // The lines ahead are fetched before the walk reaches them, so each length is read
            // from the nearest cache.
            __builtin_prefetch(data_ + pos + 512);
            block.starts.push_back(pos);
            pos += length;
        }
        if (block.starts.empty()) {
            continue;
        }
        block.starts.push_back(pos);
        block.checked.hashes.reset(new quint64[block.starts.size()]);
        block.checked.hasValues.reset(new bool[block.starts.size()]);
        bool wake;
        {
            std::lock_guard lock(shared.mutex);
            shared.blocks.push_back(std::move(block));
            shared.last = shared.blocks.size();
            wake = shared.idle > 0;
        }
        if (wake) {
            shared.changed.notify_all();
        }
    }
    {
        std::lock_guard lock(shared.mutex);
        shared.walked = true;
    }
    shared.changed.notify_all();
    return pos;
}

// The opening thread takes the blocks left from the back while the checkers take them from the
// front.
void BoxParallelLoader::checkLeftBlocks() noexcept {
    Shared& shared = *shared_;
    for (;;) {
        Block* block;
        {
            std::lock_guard lock(shared.mutex);
            if (shared.next == shared.last) {
                break;
            }
            block = &shared.blocks[--shared.last];
        }
        check(data_, *block, block->checked);
        std::lock_guard lock(shared.mutex);
        block->done = true;
    }
}

qsizetype BoxParallelLoader::load(qsizetype& fileSize, qsizetype& readEnd) {
    Shared& shared = *shared_;
    sizeAtStart_ = fileSize;
    // The indexer and the checkers run on the shared pool. Nothing waits for one that has not
    // started: the opening thread then does its work itself.
    QThreadPool::globalInstance()->start([owner = shared_, this]() noexcept { runIndexer(owner, this); });
    for (int i = 2; i < checkThreads(); ++i) {
        QThreadPool::globalInstance()->start([owner = shared_, data = data_]() noexcept { runChecker(owner, data); });
    }

    bool cut = false;
    const qsizetype pos = walk(fileSize, readEnd, cut);
    checkLeftBlocks();

    // The index is built by the indexer if it has started by now, else by the opening thread.
    bool mine;
    {
        std::lock_guard lock(shared.mutex);
        mine = !shared.indexing;
        shared.indexing = true;
    }
    if (mine) {
        indexAll();
    } else {
        std::unique_lock lock(shared.mutex);
        shared.changed.wait(lock, [&] { return shared.indexed; });
    }
    if (shared.indexError) {
        std::rethrow_exception(shared.indexError);
    }
    // Where the walk stopped (the end, unless cut), or before that the first frame that failed
    // its checks: the one-by-one walk takes over there.
    return shared.badAt >= 0 ? static_cast<qsizetype>(shared.badAt) : (cut ? pos : fileSize);
}

} // namespace korvanta::platform::boxes
