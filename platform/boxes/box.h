// Box: one open key-value box, kept whole in memory and backed by an append-only file of
// frames (see FrameCodec). Opening keeps every frame that checks: a damaged frame, or one that
// checks but cannot be decoded, costs that frame alone (a torn tail is cut off, damage inside
// the file is rewritten away once the rest is kept). An exclusive lock file keeps other
// processes out while the box is open, and the file is compacted once enough of it is dead.
// All calls are synchronous; BoxStore adds asynchronous, shared opening.
#pragma once

#include "platform/boxes/box_check_mark.h"
#include "platform/boxes/box_index.h"
#include "platform/boxes/box_value.h"
#include "platform/core/exception.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace korvanta::platform::boxes {

class BoxSavedIndexReader;

// Another process holds the box open (its lock file is taken); the box itself may be fine.
class BoxLockedError : public Exception {
public:
    using Exception::Exception;
};

class Box {
public:
    // The extensions of a box's three files; existing boxes are found by them, so they never
    // change.
    static constexpr const char* kDataExtension = ".box";
    static constexpr const char* kLockExtension = ".lock";
    static constexpr const char* kCompactionExtension = ".compact";
    // The check mark (see BoxCheckMark), written when the box closes.
    static constexpr const char* kCheckMarkExtension = ".checked";
    // Compaction runs when more than this many entries are dead and they exceed this share of
    // the live keys.
    static constexpr qsizetype kCompactionDeadMinimum = 60;
    static constexpr double kCompactionDeadRatio = 0.15;
    static constexpr qsizetype kCompactionBufferSize = 64000;
    // A data file of at least this many bytes has its frames checked and indexed on several
    // threads of the shared pool (at most kMaxCheckThreads, the opening thread among them) when
    // the box opens; the outcome is exactly that of loading them one by one.
    static constexpr qsizetype kParallelCheckMinimum = 1024 * 1024;
    static constexpr int kMaxCheckThreads = 4;
    // A data file of at least this many bytes has the index saved with its check mark read on
    // the shared pool while the opening thread reads and checks the data.
    static constexpr qsizetype kParallelIndexMinimum = 1024 * 1024;
    // The check mark carries the index (see BoxCheckMark) when its table has at most this many
    // slots (128 MiB). Taking the saved table is faster than building the index at every size
    // measured, up to a million keys (2^21 slots); beyond this the mark file would grow larger
    // than a box is ever meant to be.
    static constexpr qsizetype kSavedIndexMaximum = qsizetype{1} << 24;

    // How an opening goes through the file. Fast trusts the pieces a check mark vouches for
    // once their checksums hold, and checks a large file on several threads; OneByOne checks
    // every frame on the opening thread, one after another. Both keep exactly the same entries
    // and repair a damaged file the same way (OneByOne is the reference the tests hold Fast to).
    enum class Loading { Fast, OneByOne };

    // Opens the box name (lower-cased; letters, digits, '_', '-' and '.' only, not starting
    // with '.') in directory, creating the directory when missing. Throws
    // korvanta::Exception when the files cannot be used, BoxLockedError when another process
    // holds the box open. Damaged frames and frames that cannot be decoded are dropped with one warning;
    // every other entry is kept. Safe to call from a worker thread: the box holds no QObject.
    static std::unique_ptr<Box> open(const QString& directory, const QString& name,
                                     Loading loading = Loading::Fast);

    // The lower-cased name, refused with korvanta::Exception when it cannot name a file.
    static QString normalizedName(const QString& name);
    static QString dataFilePath(const QString& directory, const QString& name);
    static QString lockFilePath(const QString& directory, const QString& name);
    static QString compactionFilePath(const QString& directory, const QString& name);
    static QString checkMarkFilePath(const QString& directory, const QString& name);

    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    const QString& name() const noexcept { return name_; }
    const QString& directory() const noexcept { return directory_; }
    bool isOpen() const noexcept { return dataFd_ >= 0; }

    // Reads come from memory. A closed box reads as empty.
    bool contains(const BoxKey& key) const;
    std::optional<BoxValue> value(const BoxKey& key) const;
    BoxValue get(const BoxKey& key, const BoxValue& defaultValue = {}) const;
    // Keys in order: integer keys ascending, then text keys by UTF-16 code units.
    QList<BoxKey> keys() const;
    qsizetype size() const noexcept { return index_.size(); }

    // Writes are appended to the file in one write before they return; on failure the box is
    // as it was and the error (korvanta::Exception) reaches the caller. A closed box throws
    // korvanta::StateError.
    void put(const BoxKey& key, const BoxValue& value);
    void putAll(const QList<std::pair<BoxKey, BoxValue>>& entries);
    // Deleting an absent key writes nothing.
    void remove(const BoxKey& key);
    void removeAll(const QList<BoxKey>& keys);

    // Entries replaced or deleted since the last compaction.
    qsizetype deadEntries() const noexcept { return dead_; }
    // The data file's length as this box knows it.
    qint64 fileSize() const noexcept { return image_.size(); }
    // Rewrites the file with the live entries only. Throws when that fails; the data file is
    // then left as it was.
    void compact();

    // Writes the check mark when the box's bytes are known to check, closes the files and
    // deletes the lock file. Idempotent.
    void close() noexcept;

private:
    Box(QString directory, QString name);
    struct Recovery;
    void load(Loading loading);
    qsizetype loadMarked(BoxCheckMark& mark, BoxSavedIndexReader* savedIndex, qsizetype& fileSize, qsizetype& readEnd);
    qsizetype indexTrusted(qsizetype pos, qsizetype end);
    void writeCheckMark();
    void loadSequentially(qsizetype& fileSize, qsizetype& readEnd, qsizetype offset, Recovery& recovery);
    void repair(qsizetype fileSize, const Recovery& recovery);
    struct Change {
        const BoxKey* key;
        const BoxValue* value; // null: delete
    };
    void write(const Change* changes, qsizetype count);
    void putOne(const BoxKey& key, const BoxValue& value);
    void ensureOpen() const;
    // Throws korvanta::Exception when a frame at offset lies beyond what the index can hold.
    void refuseBeyondIndex(qint64 offset) const;
    const BoxIndex::Entry* find(const BoxKey& key) const;
    void compactIfNeeded() noexcept;
    bool shouldCompact() const noexcept;

    QString directory_;
    QString name_;
    QString dataPath_;
    QString lockPath_;
    QString compactionPath_;
    QString checkMarkPath_;
    int dataFd_ = -1;
    int lockFd_ = -1;
    // The data file's bytes, exactly; values are decoded from here on read.
    QByteArray image_;
    BoxIndex index_;
    qsizetype dead_ = 0;
    // Whether every byte of image_ belongs to a frame that checks (false while loading, and
    // after a repair that could not rewrite the damage away): only then is a check mark written.
    bool imageChecked_ = false;
    // The checksums of image_'s whole pieces, from the first on, as far as they are known.
    std::vector<quint32> pieceChecksums_;
    // How many bytes the check mark on disk vouches for (-1: none known).
    qint64 markCovered_ = -1;
    // Whether that mark carries the index of those bytes.
    bool markHasIndex_ = false;
};

} // namespace korvanta::platform::boxes
