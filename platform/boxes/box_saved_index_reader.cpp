// The saved index of a box, read beside its opening.
#include "platform/boxes/box_saved_index_reader.h"

#include <QThreadPool>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace korvanta::platform::boxes {

struct BoxSavedIndexReader::Shared {
    // Waiting until a pool thread or takeInto claims the read; Reading while a pool thread reads;
    // Done once it has; Claimed when takeInto or the destructor got there first, so run returns
    // without reading.
    enum class State { Waiting, Reading, Done, Claimed };

    Shared(const QString& p, const BoxCheckMark& m) : path(p), mark(m) {}

    // Reads the index into `index`; what failed to allocate is left in `error`.
    void read() noexcept {
        try {
            // taken is what readSavedIndex answers, and takeInto passes it back to its caller.
            taken = mark.readSavedIndex(path, index);
        } catch (...) {
            error = std::current_exception();
        }
    }

    const QString path;
    const BoxCheckMark mark;
    std::mutex mutex;
    std::condition_variable done;
    State state = State::Waiting;
    BoxIndex index;
    bool taken = false;
    std::exception_ptr error;
};

BoxSavedIndexReader::BoxSavedIndexReader(const QString& path, const BoxCheckMark& mark)
    : shared_(std::make_shared<Shared>(path, mark)) {
    // The task holds its own shared_ptr, so Shared outlives the reader if the task starts late; it
    // then finds the state Claimed and returns.
    QThreadPool::globalInstance()->start([shared = shared_]() noexcept { run(shared); });
}

BoxSavedIndexReader::~BoxSavedIndexReader() {
    Shared& shared = *shared_;
    std::unique_lock lock(shared.mutex);
    // A read not begun is called off without waiting; run later sees Claimed and skips it.
    if (shared.state == Shared::State::Waiting) {
        shared.state = Shared::State::Claimed;
        return;
    }
    // Returns at once in Done or Claimed; only a read in progress is waited for.
    shared.done.wait(lock, [&] { return shared.state != Shared::State::Reading; });
}

void BoxSavedIndexReader::run(const std::shared_ptr<Shared>& owner) noexcept {
    Shared& shared = *owner;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.state != Shared::State::Waiting) {
            return;
        }
        shared.state = Shared::State::Reading;
    }
    shared.read();
    {
        std::lock_guard lock(shared.mutex);
        shared.state = Shared::State::Done;
    }
    shared.done.notify_all();
}

bool BoxSavedIndexReader::takeInto(BoxIndex& index) {
    Shared& shared = *shared_;
    bool mine = false;
    {
        std::unique_lock lock(shared.mutex);
        if (shared.state == Shared::State::Waiting) {
            shared.state = Shared::State::Claimed;
            mine = true;
        } else {
            shared.done.wait(lock, [&] { return shared.state == Shared::State::Done; });
        }
    }
    if (mine) {
        // Read outside the lock: with the state Claimed, no pool thread touches index or error.
        shared.read();
    }
    if (shared.error) {
        std::rethrow_exception(shared.error);
    }
    index = std::move(shared.index);
    return shared.taken;
}

} // namespace korvanta::platform::boxes
