// BoxParallelLoader: reads a large box file and checks and indexes its frames on several threads
// at once, up to its first bad frame (one that is cut short, fails its checksum or cannot be
// decoded), with exactly the outcome of checking those frames one by one (Box's one-by-one load,
// which then takes over at that frame, is the reference the tests compare it against):
// - the opening thread reads the file in chunks and follows the frame lengths through each
//   chunk while it is still in its cache (one load per frame), handing the whole frames found
//   on as one block, until the file ends or a frame is cut short or has an impossible length;
// - checker threads on the shared pool check blocks as they come, from the front: checksum,
//   decode check and key hash, each block stopping at its own first bad frame;
// - an indexer on the shared pool takes the blocks in file order as they are checked and gives
//   their frames to the index, up to the earliest bad frame of all;
// - the opening thread, once the file is read, checks the blocks no checker has taken, from the
//   back, then waits for the indexer, or builds the index itself if no indexer has started.
// No thread waits for a checker: a block not checked when the index needs it is checked there,
// so the loading finishes on a pool too busy to start any of its helpers.
#pragma once

#include "platform/boxes/box_index.h"

#include <QString>

#include <memory>

namespace korvanta::platform::boxes {

class BoxParallelLoader {
public:
    // Reads the data file fd of the box name into data (room for fileSize bytes) and gives its
    // frames to index, counting in dead the keys replaced or deleted; all of them must outlive
    // the loader.
    BoxParallelLoader(int fd, const QString& name, char* data, BoxIndex& index, qsizetype& dead);
    // Stops the helpers and waits for those at work, however the loading ended.
    ~BoxParallelLoader();
    BoxParallelLoader(const BoxParallelLoader&) = delete;
    BoxParallelLoader& operator=(const BoxParallelLoader&) = delete;

    // Loads from the start of the file. Answers the offset of the first bad frame (fileSize when
    // there is none), from which the caller goes on one frame at a time, and leaves in readEnd
    // how much of the file was read; a file found shorter than fileSize leaves its length there.
    // Throws korvanta::Exception when the file cannot be read, and what the index throws.
    qsizetype load(qsizetype& fileSize, qsizetype& readEnd);

    // How many threads check frames (the opening thread among them) on this machine.
    static int checkThreads() noexcept;

private:
    struct Checked;
    struct Block;
    struct Shared;

    static void check(const char* data, const Block& block, Checked& out) noexcept;
    static void runChecker(const std::shared_ptr<Shared>& owner, const char* data) noexcept;
    static void runIndexer(const std::shared_ptr<Shared>& owner, BoxParallelLoader* loader) noexcept;
    // Reads the file and hands its whole frames on in blocks; answers where the walk stopped
    // and whether a frame was cut short or had an impossible length there.
    qsizetype walk(qsizetype& fileSize, qsizetype& readEnd, bool& cut);
    // The opening thread's share once the file is read: the blocks no checker has taken.
    void checkLeftBlocks() noexcept;
    // Gives the frames of the blocks to the index in file order, up to the earliest bad frame of
    // all, as blocks come; what it met is left in the shared state.
    void indexAll() noexcept;

    int fd_;
    QString name_;
    char* data_;
    BoxIndex& index_;
    qsizetype& dead_;
    qsizetype sizeAtStart_ = 0;
    // Owned with the helpers, as a helper may start after the loading is over (and then finds
    // it stopped).
    std::shared_ptr<Shared> shared_;
};

} // namespace korvanta::platform::boxes
