// The box engine: file settling, locking, loading with tail repair, appends and compaction.
// Files are used through POSIX descriptors so a box can be opened on a worker thread and
// then used on the UI thread (a box owns no QObject).
#include "platform/boxes/box.h"

#include "platform/boxes/box_file_io.h"
#include "platform/boxes/box_parallel_loader.h"
#include "platform/boxes/box_saved_index_reader.h"
#include "platform/boxes/crc32.h"
#include "platform/boxes/frame_codec.h"
#include "platform/core/exception.h"

#include <QDebug>
#include <QDir>
#include <QStringList>
#include <QFile>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvanta::platform::boxes {

using namespace fileio;

namespace {

bool validNameChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.';
}

// Whether length bytes at frame could be a frame: a known key type, a key that fits, and a value
// of a known type whose size agrees with its type (counts included where the size follows from
// them). A few loads; the scan for the next good frame after damage asks this before it takes a
// checksum.
bool couldBeFrame(const unsigned char* frame, quint32 length) noexcept {
    if (length == FrameCodec::kMinFrameLength) {
        return true; // nothing but the checksum to go by
    }
    qsizetype valueAt;
    if (frame[4] == 0) {
        valueAt = 4 + 1 + 4;
    } else if (frame[4] == 1 && length >= 4 + 2 + 4) {
        valueAt = 4 + 2 + frame[5];
    } else {
        return false;
    }
    const qsizetype rest = static_cast<qsizetype>(length) - 4 - valueAt; // the typed value's bytes
    if (rest <= 0) {
        return rest == 0; // a delete frame
    }
    const unsigned char* value = frame + valueAt;
    const quint64 count = rest >= 5 ? qFromLittleEndian<quint32>(value + 1) : 0;
    const auto payload = static_cast<quint64>(rest >= 5 ? rest - 5 : 0);
    switch (value[0]) {
    case FrameCodec::NullType:
        return rest == 1;
    case FrameCodec::IntegerType:
    case FrameCodec::DoubleType:
    case FrameCodec::DateTimeType:
        return rest == 9;
    case FrameCodec::BoolType:
        return rest == 2;
    case FrameCodec::DateTimeZonedType:
        return rest == 10;
    case FrameCodec::TextType:
    case FrameCodec::BytesType:
    case FrameCodec::BoolListType:
        return rest >= 5 && count == payload;
    case FrameCodec::IntegerListType:
    case FrameCodec::DoubleListType:
        return rest >= 5 && count * 8 == payload;
    case FrameCodec::TextListType:
    case FrameCodec::ListType:
    case FrameCodec::MapType:
        return rest >= 5;
    case FrameCodec::BigIntegerType:
        return rest >= 2 && value[1] == rest - 2;
    default:
        return false;
    }
}

} // namespace

// What an opening met besides good frames: the damaged stretches it skipped and the frames it
// dropped because they check but cannot be decoded. Frames are found again after damage by
// scanning for the next one that checks, so one damaged byte costs only its own frame.
struct Box::Recovery {
    // The end of the last frame that checks; anything after it is a damaged tail.
    qsizetype keptEnd = 0;
    // Damage or a dropped frame before keptEnd: the file is rewritten with the kept entries.
    bool rewrite = false;
    int places = 0;
    qint64 damagedBytes = 0;
    qint64 firstDamageAt = -1;
    int undecodable = 0;
    qint64 firstUndecodableAt = -1;
    QString firstReason;
    // Bytes the scan may still checksum. A hostile file could make every byte look like the
    // start of a long frame; past this the rest of the file counts as damaged, so opening stays
    // linear in the file's size.
    qint64 scanBudget = 0;
    bool scanGaveUp = false;

    explicit Recovery(qsizetype fileSize) : scanBudget(8 * static_cast<qint64>(fileSize) + 4 * 1024 * 1024) {}

    bool any() const noexcept { return places > 0 || undecodable > 0; }

    void dropUndecodable(qint64 at, const QString& reason) {
        if (undecodable++ == 0) {
            firstUndecodableAt = at;
            firstReason = reason;
        }
        rewrite = true;
    }

    // Whether a whole frame that checks starts at pos. The checksum is taken only where the
    // bytes could begin a frame (a known key type, a key that fits, a known value type), which
    // passes over nearly every position that is not one at the cost of a few loads.
    bool checksAt(const char* data, qsizetype size, qsizetype pos) noexcept {
        const qsizetype left = size - pos;
        if (left < FrameCodec::kMinFrameLength) {
            return false;
        }
        const quint32 length = qFromLittleEndian<quint32>(data + pos);
        if (length < FrameCodec::kMinFrameLength || length > left) {
            return false;
        }
        if (!couldBeFrame(reinterpret_cast<const unsigned char*>(data + pos), length)) {
            return false;
        }
        scanBudget -= length;
        return scanBudget >= 0 && FrameCodec::checksumHolds(data + pos, length);
    }

    // The frame at `at` is damaged (cut short, an impossible length or a checksum that does not
    // hold): answers where the next frame that checks starts, or size when none does. Its own
    // length is not trusted: a flipped bit in it may point past good frames, so the scan starts
    // at the next byte (and so meets the frame its length names when the length is sound).
    qsizetype resync(const char* data, qsizetype size, qsizetype at) noexcept {
        qsizetype next = at + 1;
        while (next < size && !checksAt(data, size, next)) {
            if (scanBudget < 0) {
                scanGaveUp = true;
                next = size;
                break;
            }
            ++next;
        }
        next = qMin(next, size);
        ++places;
        damagedBytes += next - at;
        if (firstDamageAt < 0) {
            firstDamageAt = at;
        }
        if (next < size) {
            rewrite = true;
        }
        return next;
    }
};

QString Box::normalizedName(const QString& name) {
    const QString lower = name.toLower();
    const bool ok = !lower.isEmpty() && lower.size() <= 200 && !lower.startsWith(u'.') &&
                    std::all_of(lower.begin(), lower.end(), validNameChar);
    if (!ok) {
        // The name becomes a file name: nothing in it may lead out of the box folder.
        throw Exception(QStringLiteral("Invalid box name \"%1\": use letters, digits, '_', '-' and '.'")
                            .arg(name));
    }
    return lower;
}

QString Box::dataFilePath(const QString& directory, const QString& name) {
    return QDir(directory).filePath(normalizedName(name) + QLatin1StringView(kDataExtension));
}

QString Box::lockFilePath(const QString& directory, const QString& name) {
    return QDir(directory).filePath(normalizedName(name) + QLatin1StringView(kLockExtension));
}

QString Box::compactionFilePath(const QString& directory, const QString& name) {
    return QDir(directory).filePath(normalizedName(name) + QLatin1StringView(kCompactionExtension));
}

QString Box::checkMarkFilePath(const QString& directory, const QString& name) {
    return QDir(directory).filePath(normalizedName(name) + QLatin1StringView(kCheckMarkExtension));
}

Box::Box(QString directory, QString name)
    : directory_(std::move(directory)),
      name_(std::move(name)),
      dataPath_(dataFilePath(directory_, name_)),
      lockPath_(lockFilePath(directory_, name_)),
      compactionPath_(compactionFilePath(directory_, name_)),
      checkMarkPath_(checkMarkFilePath(directory_, name_)) {}

Box::~Box() {
    close();
}

std::unique_ptr<Box> Box::open(const QString& directory, const QString& name, Loading loading) {
    std::unique_ptr<Box> box(new Box(directory, normalizedName(name)));
    box->load(loading);
    return box;
}

void Box::load(Loading loading) {
    // The lock comes first, before any file is touched, so a second process never settles
    // (deletes or renames) the files of a box that is open elsewhere. The folder is created
    // only when the lock file cannot be made for want of it (an opening of an existing box
    // asks nothing of the folder).
    bool madeFolder = false;
    for (int attempt = 0; lockFd_ < 0; ++attempt) {
        int fd = openPath(lockPath_, O_RDWR | O_CREAT);
        if (fd < 0 && errno == ENOENT && !madeFolder) {
            madeFolder = true;
            if (!QDir().mkpath(directory_)) {
                throw Exception(QStringLiteral("Box \"%1\": cannot create the folder %2").arg(name_, directory_));
            }
            fd = openPath(lockPath_, O_RDWR | O_CREAT);
        }
        if (fd < 0) {
            failIo(QStringLiteral("cannot open the lock file"), name_, errno);
        }
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            closeFd(fd);
            if (error == EWOULDBLOCK) {
                throw BoxLockedError(QStringLiteral("Box \"%1\" is already open in another process").arg(name_));
            }
            failIo(QStringLiteral("cannot lock the lock file"), name_, error);
        }
        // The holder before us may have deleted the file between our open and our lock; a lock
        // on a deleted file locks nothing, so try again on the current one. Lock files are only
        // ever created and deleted, never renamed, so a file still linked is the one at the path.
        struct stat held {};
        if (::fstat(fd, &held) == 0 && held.st_nlink > 0) {
            lockFd_ = fd;
        } else {
            closeFd(fd);
            if (attempt >= 10) {
                throw Exception(QStringLiteral("Box \"%1\": the lock file keeps changing").arg(name_));
            }
        }
    }

    // Settle the data file against a compaction that may have been cut short: a data file that
    // is there wins over a leftover compaction file; without one, the compaction file (when
    // there is one) becomes the data file.
    dataFd_ = openPath(dataPath_, O_RDWR);
    if (dataFd_ >= 0) {
        if (::unlink(QFile::encodeName(compactionPath_).constData()) != 0 && errno != ENOENT) {
            failIo(QStringLiteral("cannot delete the leftover compaction file"), name_, errno);
        }
    } else if (errno != ENOENT) {
        failIo(QStringLiteral("cannot open the data file"), name_, errno);
    } else {
        if (::rename(QFile::encodeName(compactionPath_).constData(), QFile::encodeName(dataPath_).constData()) == 0) {
            qInfo().noquote() << QStringLiteral("Box \"%1\": restored the file of an interrupted compaction").arg(name_);
        } else if (errno != ENOENT) {
            failIo(QStringLiteral("cannot restore the compacted file"), name_, errno);
        }
        dataFd_ = openPath(dataPath_, O_RDWR | O_CREAT);
        if (dataFd_ < 0) {
            failIo(QStringLiteral("cannot open the data file"), name_, errno);
        }
    }

    struct stat st {};
    if (::fstat(dataFd_, &st) != 0) {
        failIo(QStringLiteral("cannot read the data file's size"), name_, errno);
    }
    qsizetype fileSize = static_cast<qsizetype>(st.st_size);
    refuseBeyondIndex(fileSize);
    image_ = QByteArray(fileSize, Qt::Uninitialized);
    Recovery recovery(fileSize);
    qsizetype readEnd = 0;
    qsizetype offset = 0;
    // A large box's saved index is read on the shared pool while this thread reads the data.
    const bool indexBeside = fileSize >= kParallelIndexMinimum && BoxParallelLoader::checkThreads() > 1;
    std::optional<BoxCheckMark> mark;
    if (loading == Loading::Fast) {
        mark = BoxCheckMark::read(checkMarkPath_, indexBeside ? nullptr : &index_);
    }
    if (mark && mark->covered > fileSize) {
        // The file is no longer what the mark describes (nor its saved index).
        mark.reset();
        index_.clear();
    }
    if (mark) {
        std::optional<BoxSavedIndexReader> savedIndex;
        if (indexBeside && mark->indexSlots > 0) {
            savedIndex.emplace(checkMarkPath_, *mark);
        }
        // The frames of the pieces whose checksums still hold; from the first frame beyond
        // them on, the frames are taken one by one.
        offset = loadMarked(*mark, savedIndex ? &*savedIndex : nullptr, fileSize, readEnd);
        recovery.keptEnd = offset;
        markCovered_ = offset == mark->covered ? mark->covered : -1;
        markHasIndex_ = markCovered_ >= 0 && mark->indexLoaded;
    } else if (loading == Loading::Fast && fileSize >= kParallelCheckMinimum &&
               BoxParallelLoader::checkThreads() > 1) {
        // Up to the first bad frame, if any; from there on the frames are taken one by one.
        BoxParallelLoader loader(dataFd_, name_, image_.data(), index_, dead_);
        offset = loader.load(fileSize, readEnd);
        recovery.keptEnd = offset;
    }
    loadSequentially(fileSize, readEnd, offset, recovery);
    image_.truncate(fileSize);
    imageChecked_ = true;
    if (recovery.any()) {
        repair(fileSize, recovery);
    }
}

// Reads the pieces a check mark vouches for, each checked by its one checksum while it is still
// in the cache, and gives the frames that lie wholly in the pieces checked so far to the index
// without checking them one by one. Stops at the first piece whose checksum no longer holds (or
// that the file no longer reaches); answers the end of the last frame given to the index, from
// which the caller goes on one frame at a time, with readEnd bytes read. When the mark's saved
// index has been taken (or is being read by savedIndex), that index stands instead only if every
// piece holds and the index itself does; otherwise it is dropped and the frames of the pieces
// that hold are indexed as above.
qsizetype Box::loadMarked(BoxCheckMark& mark, BoxSavedIndexReader* savedIndex, qsizetype& fileSize,
                          qsizetype& readEnd) {
    char* const data = image_.data();
    // With the saved index taken, or on its way, the frames are indexed only should a piece
    // (or the index) fail.
    const bool saved = mark.indexLoaded || savedIndex;
    // Sized for the live keys the mark counts; never beyond what the covered bytes could hold.
    const qsizetype expected = qMin<qint64>(mark.entries, mark.covered / FrameCodec::kMinFrameLength) + 16;
    if (!saved) {
        index_.reserve(image_.constData(), expected);
    }
    constexpr qsizetype kPiece = BoxCheckMark::kPieceSize;
    qsizetype pos = 0;
    qsizetype heldUpTo = 0;
    const auto pieces = static_cast<qsizetype>(mark.pieces.size());
    std::vector<quint32> sums;
    // Up to a megabyte in one read, checked while it is still in the cache (each read is a
    // costly call); a larger file four pieces per read, checked side by side.
    constexpr qsizetype kOneReadPieces = 1024 * 1024 / kPiece;
    const qsizetype perRead = pieces <= kOneReadPieces ? qMax<qsizetype>(pieces, 1) : 4;
    sums.reserve(static_cast<std::size_t>(perRead));
    for (qsizetype k = 0; k < pieces; k += perRead) {
        const qsizetype start = k * kPiece;
        const qsizetype end = qMin<qsizetype>(start + perRead * kPiece, mark.covered);
        readNextPiece(dataFd_, name_, data, end - readEnd, readEnd, fileSize);
        if (readEnd < end) {
            break;
        }
        sums.clear();
        BoxCheckMark::checksumPieces(data + start, end - start, 0, sums);
        qsizetype held = 0;
        while (held < static_cast<qsizetype>(sums.size()) &&
               sums[static_cast<std::size_t>(held)] == mark.pieces[static_cast<std::size_t>(k + held)]) {
            ++held;
        }
        const qsizetype heldEnd = qMin(start + held * kPiece, end);
        for (qsizetype i = 0; i < held && start + (i + 1) * kPiece <= heldEnd; ++i) {
            pieceChecksums_.push_back(sums[static_cast<std::size_t>(i)]);
        }
        heldUpTo = heldEnd;
        if (!saved) {
            pos = indexTrusted(pos, heldEnd);
        }
        if (heldEnd < end) {
            break;
        }
    }
    if (saved) {
        if (savedIndex && heldUpTo == mark.covered) {
            mark.indexLoaded = savedIndex->takeInto(index_);
        }
        if (heldUpTo == mark.covered && mark.indexLoaded) {
            // Every piece holds: the saved table is the index of exactly these bytes.
            dead_ = mark.dead;
            return heldUpTo;
        }
        // As if there had been no saved index.
        index_.clear();
        index_.reserve(image_.constData(), expected);
        pos = indexTrusted(0, heldUpTo);
    }
    return pos;
}

// Gives the frames from pos on that lie wholly before end to the index, their checks spared (a
// check mark vouches for them); stops early at anything no checked frame could be, which the
// one-by-one walk then meets. Answers where it stopped. In batches, as when loading one by one:
// the keys' hashes first (prefetching their slots), then the inserts.
qsizetype Box::indexTrusted(qsizetype pos, qsizetype end) {
    const char* const data = image_.constData();
    constexpr int kBatch = 64;
    BoxIndex::Pending batch[kBatch];
    for (;;) {
        int n = 0;
        while (n < kBatch && end - pos >= FrameCodec::kMinFrameLength) {
            const auto* f = reinterpret_cast<const unsigned char*>(data + pos);
            const quint32 length = qFromLittleEndian<quint32>(f);
            if (length < FrameCodec::kMinFrameLength || length > end - pos) {
                break;
            }
            quint32 valueAt;
            if (f[4] == 1 && static_cast<quint32>(4 + 2 + f[5] + 4) <= length) {
                valueAt = 4 + 2 + f[5];
            } else if (f[4] == 0 && length >= 4 + 1 + 4 + 4) {
                valueAt = 4 + 1 + 4;
            } else {
                break;
            }
            const quint64 hash = BoxIndex::frameKeyHash(data + pos);
            index_.prefetch(hash);
            batch[n] = BoxIndex::Pending{pos, hash, valueAt + 4 < length};
            ++n;
            pos += length;
        }
        dead_ += index_.apply(data, batch, n);
        if (n < kBatch) {
            return pos;
        }
    }
}

// Records what the box's bytes are known to be, so the next opening can spare the checks of
// every frame and, with the index saved behind the mark, the indexing of them: the checksums of
// the pieces not known yet are taken here. Nothing is written when the mark on disk says so
// already (its saved index included), or while the bytes hold damage a repair could not rewrite
// away. A mark is only a hint: failing to write one changes nothing else.
void Box::writeCheckMark() {
    const qsizetype size = image_.size();
    // The index goes with the mark, so the next opening need not build it again.
    const std::size_t slotTotal = index_.slotCount();
    const bool saveIndex = BoxIndex::kCanSave && slotTotal <= static_cast<std::size_t>(kSavedIndexMaximum) &&
                           BoxCheckMark::indexFits(size, index_.size(), slotTotal);
    // A mark whose saved index could not be taken is written again with this one.
    if (!imageChecked_ || (markCovered_ == size && (markHasIndex_ || !saveIndex))) {
        return;
    }
    BoxCheckMark mark;
    mark.covered = size;
    mark.entries = index_.size();
    mark.pieces.reserve(static_cast<std::size_t>(BoxCheckMark::pieceCount(size)));
    // The whole pieces whose checksums are known are those of the bytes as they still are.
    const std::size_t known = qMin(pieceChecksums_.size(), static_cast<std::size_t>(size / BoxCheckMark::kPieceSize));
    mark.pieces.assign(pieceChecksums_.begin(), pieceChecksums_.begin() + static_cast<std::ptrdiff_t>(known));
    BoxCheckMark::checksumPieces(image_.constData(), size, static_cast<qsizetype>(known), mark.pieces);
    if (saveIndex) {
        mark.indexSlots = slotTotal;
        mark.indexChecksum = crc32c(index_.slotBytes(), static_cast<qsizetype>(slotTotal * sizeof(BoxIndex::Entry)));
        mark.dead = dead_;
    }
    if (mark.write(checkMarkPath_, index_.slotBytes())) {
        markCovered_ = size;
        markHasIndex_ = saveIndex;
    }
}

// Makes the file hold what the opening kept, with one warning: a damaged tail is cut off, and
// damage or a dropped frame before the last good frame is rewritten away by a compaction, which
// replaces the file only once the kept entries are safely on disk. A failed rewrite leaves the
// box open with what it kept; the next opening finds the same damage again.
void Box::repair(qsizetype fileSize, const Recovery& recovery) {
    QStringList what;
    if (recovery.places > 0) {
        what << QStringLiteral("%1 damaged bytes in %2 places were skipped (the first at byte %3)")
                    .arg(recovery.damagedBytes)
                    .arg(recovery.places)
                    .arg(recovery.firstDamageAt);
    }
    if (recovery.scanGaveUp) {
        what << QStringLiteral("the search for good entries after the damage was given up");
    }
    if (recovery.undecodable > 0) {
        what << QStringLiteral("%1 entries that cannot be decoded were dropped (the first at byte %2: %3)")
                    .arg(recovery.undecodable)
                    .arg(recovery.firstUndecodableAt)
                    .arg(recovery.firstReason);
    }
    if (recovery.keptEnd < fileSize) {
        int rc;
        do {
            rc = ::ftruncate(dataFd_, recovery.keptEnd);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            failIo(QStringLiteral("cannot shorten the damaged data file"), name_, errno);
        }
        image_.truncate(recovery.keptEnd);
        // Only the pieces still whole keep their checksums: bytes written after the cut change
        // the rest.
        pieceChecksums_.resize(qMin(pieceChecksums_.size(),
                                    static_cast<std::size_t>(recovery.keptEnd / BoxCheckMark::kPieceSize)));
        what << QStringLiteral("the file was shortened to its entries before byte %1").arg(recovery.keptEnd);
    }
    if (recovery.rewrite) {
        try {
            compact();
            what << QStringLiteral("the file was rewritten with the other entries");
        } catch (const Exception& e) {
            if (!isOpen()) {
                throw;
            }
            // The damage stays in the bytes: no check mark may vouch for them.
            imageChecked_ = false;
            what << QStringLiteral("the file could not be rewritten (%1)").arg(e.message());
        }
    }
    qWarning().noquote() << QStringLiteral("Box \"%1\" was damaged; every other entry is kept: %2")
                                .arg(name_, what.join(QStringLiteral("; ")));
}

// The file is read in chunks, each checked while it is still in the cache. Within a chunk,
// frames go in batches: each whole frame's length and checksum, then the decode check of each
// (noting its key's hash and prefetching the key's index slot), then the index inserts, in file
// order. Each step runs over independent frames, so the processor overlaps them. A frame that
// checks but cannot be decoded is dropped; at a frame that is not whole or fails its checksum
// the rest of the file is read and the walk goes on at the next frame that checks (see
// Recovery). Starts at offset with readEnd bytes already read (after the parallel load); on
// return fileSize is the length read.
void Box::loadSequentially(qsizetype& fileSize, qsizetype& readEnd, qsizetype offset, Recovery& recovery) {
    char* const data = image_.data();
    constexpr qsizetype kChunk = 128 * 1024;
    constexpr int kBatch = 64;
    qint64 offsets[kBatch];
    quint32 lengths[kBatch];
    quint64 hashes[kBatch];
    bool hasValues[kBatch];
    bool dropped[kBatch];
    // The parallel load has sized the index when it handed over.
    bool reserved = offset > 0;
    FrameCodec::Frame frame;
    while (offset < fileSize) {
        if (readEnd < fileSize) {
            readNextPiece(dataFd_, name_, data, kChunk, readEnd, fileSize);
        }
        bool needMore = false;
        while (!needMore && offset < readEnd) {
            const bool all = readEnd == fileSize;
            int whole = 0;
            qsizetype next = offset;
            bool bad = false;
            while (whole < kBatch && next < readEnd) {
                const qsizetype left = readEnd - next;
                const quint32 length = left < 4 ? 0 : qFromLittleEndian<quint32>(data + next);
                if (left < 4 || length > left) {
                    // Cut short here, unless the rest is still to be read.
                    bad = all;
                    needMore = !all;
                    break;
                }
                if (length < FrameCodec::kMinFrameLength || !FrameCodec::checksumHolds(data + next, length)) {
                    bad = true;
                    break;
                }
                offsets[whole] = next;
                lengths[whole] = length;
                ++whole;
                next += length;
            }
            if (!reserved && whole > 0) {
                // Sized once from the first frames' average size, which spares most of the
                // regrowth; never beyond what a file of small frames could need (the index
                // grows if it must).
                reserved = true;
                const qsizetype average = qMax<qsizetype>(1, (next - offsets[0]) / whole);
                index_.reserve(data, qMin(fileSize / average, fileSize / 32) + 16);
            }
            for (int i = 0; i < whole; ++i) {
                dropped[i] = false;
                try {
                    FrameCodec::checkFrame(data + offsets[i], lengths[i], frame);
                } catch (const FormatException& e) {
                    dropped[i] = true;
                    recovery.dropUndecodable(offsets[i], e.message());
                    continue;
                }
                hashes[i] = frame.textKey
                                ? BoxIndex::textHash(data + offsets[i] + frame.keyOffset, frame.keyLength)
                                : BoxIndex::integerHash(frame.integerKey);
                hasValues[i] = frame.hasValue;
                index_.prefetch(hashes[i]);
            }
            for (int i = 0; i < whole; ++i) {
                if (dropped[i]) {
                    continue;
                }
                if (hasValues[i]) {
                    dead_ += index_.insert(data, offsets[i], hashes[i], nullptr) ? 1 : 0;
                } else {
                    dead_ += index_.remove(data, offsets[i], hashes[i], nullptr) ? 1 : 0;
                }
            }
            if (whole > 0) {
                recovery.keptEnd = next;
            }
            offset = next;
            if (bad) {
                // The search for the next good frame looks ahead: the whole file is read first.
                while (readEnd < fileSize) {
                    readNextPiece(dataFd_, name_, data, kChunk, readEnd, fileSize);
                }
                offset = recovery.resync(data, fileSize, offset);
            }
        }
    }
}

void Box::refuseBeyondIndex(qint64 offset) const {
    if (offset > BoxIndex::kMaxOffset) {
        throw Exception(QStringLiteral("Box \"%1\" has grown too large").arg(name_));
    }
}

void Box::ensureOpen() const {
    if (!isOpen()) {
        throw StateError(QStringLiteral("Box \"%1\" is closed").arg(name_));
    }
}

const BoxIndex::Entry* Box::find(const BoxKey& key) const {
    if (key.isInteger()) {
        return index_.findInteger(image_.constData(), key.integer(), BoxIndex::integerHash(key.integer()));
    }
    const QByteArray utf8 = key.text().toUtf8();
    if (utf8.size() > FrameCodec::kMaxTextKeyBytes) {
        return nullptr;
    }
    return index_.findText(image_.constData(), utf8.constData(), utf8.size(),
                           BoxIndex::textHash(utf8.constData(), utf8.size()));
}

bool Box::contains(const BoxKey& key) const {
    return find(key) != nullptr;
}

std::optional<BoxValue> Box::value(const BoxKey& key) const {
    const BoxIndex::Entry* slot = find(key);
    if (!slot) {
        return std::nullopt;
    }
    FrameCodec::Frame frame;
    frame.length = slot->length(image_.constData());
    // Integer key: length, key type, u32. Text key: length, key type, n, n bytes.
    frame.valueOffset = key.isInteger() ? 4 + 1 + 4 : 4 + 1 + 1 + static_cast<quint8>(image_.constData()[slot->offset() + 5]);
    return FrameCodec::decodeValue(image_.constData() + slot->offset(), frame);
}

BoxValue Box::get(const BoxKey& key, const BoxValue& defaultValue) const {
    std::optional<BoxValue> v = value(key);
    return v ? std::move(*v) : defaultValue;
}

QList<BoxKey> Box::keys() const {
    QList<BoxKey> out;
    out.reserve(size());
    const char* image = image_.constData();
    index_.forEach([&](const BoxIndex::Entry& e) {
        const char* frame = image + e.offset();
        if (frame[4] == 0) {
            out.append(BoxKey(qFromLittleEndian<quint32>(frame + 5)));
        } else {
            out.append(BoxKey(QString::fromUtf8(frame + 6, static_cast<unsigned char>(frame[5]))));
        }
    });
    std::sort(out.begin(), out.end());
    return out;
}

void Box::put(const BoxKey& key, const BoxValue& value) {
    const Change change{&key, &value};
    write(&change, 1);
}

void Box::putAll(const QList<std::pair<BoxKey, BoxValue>>& entries) {
    std::vector<Change> changes;
    changes.reserve(static_cast<std::size_t>(entries.size()));
    for (const auto& [key, value] : entries) {
        changes.push_back({&key, &value});
    }
    write(changes.data(), entries.size());
}

void Box::remove(const BoxKey& key) {
    const Change change{&key, nullptr};
    write(&change, 1);
}

void Box::removeAll(const QList<BoxKey>& keys) {
    std::vector<Change> changes;
    changes.reserve(static_cast<std::size_t>(keys.size()));
    for (const BoxKey& key : keys) {
        changes.push_back({&key, nullptr});
    }
    write(changes.data(), keys.size());
}

void Box::write(const Change* changes, qsizetype count) {
    ensureOpen();
    if (count == 1 && changes[0].value) {
        putOne(*changes[0].key, *changes[0].value);
        return;
    }
    // Frames are appended to the memory image and applied to the index as they are built, so
    // later entries of one call see earlier ones; the undo log puts everything back if
    // encoding or the file write fails.
    struct Undo {
        qint64 offset;
        quint64 hash;
        std::optional<BoxIndex::Entry> previous;
    };
    QVarLengthArray<Undo, 4> undo;
    FrameCodec::KeyBytes utf8;
    const qsizetype deadBefore = dead_;
    const qint64 end = image_.size();

    auto rollback = [&]() noexcept {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            if (it->previous) {
                // Capacity never shrinks, so putting a key back cannot allocate.
                index_.insert(image_.constData(), it->previous->offset(), it->hash, nullptr);
            } else {
                index_.remove(image_.constData(), it->offset, it->hash, nullptr);
            }
        }
        image_.truncate(end);
        dead_ = deadBefore;
    };

    try {
        for (qsizetype c = 0; c < count; ++c) {
            const BoxKey& key = *changes[c].key;
            const BoxValue* value = changes[c].value;
            quint64 hash;
            if (key.isText()) {
                FrameCodec::textKeyBytes(key.text(), utf8);
                hash = BoxIndex::textHash(utf8.constData(), utf8.size());
            } else {
                utf8.clear();
                hash = BoxIndex::integerHash(key.integer());
            }
            // The key's slot is fetched into the cache while the frame is built.
            index_.prefetch(hash);
            // Deleting an absent key writes nothing; a put needs no look-up before the insert.
            if (!value && !(key.isText() ? index_.findText(image_.constData(), utf8.constData(), utf8.size(), hash)
                                         : index_.findInteger(image_.constData(), key.integer(), hash))) {
                continue;
            }
            const qint64 at = image_.size();
            refuseBeyondIndex(at);
            FrameCodec::appendFrame(image_, key, QByteArrayView(utf8.constData(), utf8.size()), value);
            BoxIndex::Entry previous{};
            bool replaced;
            if (value) {
                replaced = index_.insert(image_.constData(), at, hash, &previous);
            } else {
                replaced = index_.remove(image_.constData(), at, hash, &previous);
            }
            undo.append({at, hash, replaced ? std::optional(previous) : std::nullopt});
            dead_ += replaced ? 1 : 0;
        }
    } catch (...) {
        rollback();
        throw;
    }
    if (image_.size() == end) {
        return;
    }
    if (!writeAt(dataFd_, image_.constData() + end, image_.size() - end, end)) {
        const int error = errno;
        rollback();
        // Drop whatever part of the frames reached the file, so the next write starts at the
        // old end (if this fails too, the next opening cuts the torn tail off).
        (void)::ftruncate(dataFd_, end);
        failIo(QStringLiteral("cannot write"), name_, error);
    }
    compactIfNeeded();
}

// One put, the commonest write: the frame is built and written first and the index learns the
// key after the write, so a failed write has nothing to undo in the index and the key's slot,
// prefetched before the write, is in the cache by then. The index makes room beforehand, so
// the insert after the write cannot fail.
void Box::putOne(const BoxKey& key, const BoxValue& value) {
    FrameCodec::prefetchText(key, &value);
    FrameCodec::KeyBytes utf8;
    quint64 hash;
    if (key.isText()) {
        FrameCodec::textKeyBytes(key.text(), utf8);
        hash = BoxIndex::textHash(utf8.constData(), utf8.size());
    } else {
        hash = BoxIndex::integerHash(key.integer());
    }
    index_.reserve(image_.constData(), size() + 1);
    const qint64 end = image_.size();
    refuseBeyondIndex(end);
    FrameCodec::appendFrame(image_, key, QByteArrayView(utf8.constData(), utf8.size()), &value);
    index_.prefetch(hash);
    if (!writeAt(dataFd_, image_.constData() + end, image_.size() - end, end)) {
        const int error = errno;
        image_.truncate(end);
        // Drop whatever part of the frame reached the file, so the next write starts at the
        // old end (if this fails too, the next opening cuts the torn tail off).
        (void)::ftruncate(dataFd_, end);
        failIo(QStringLiteral("cannot write"), name_, error);
    }
    dead_ += index_.insert(image_.constData(), end, hash, nullptr) ? 1 : 0;
    compactIfNeeded();
}

bool Box::shouldCompact() const noexcept {
    const qsizetype live = size();
    if (dead_ <= kCompactionDeadMinimum) {
        return false;
    }
    return live == 0 || static_cast<double>(dead_) / static_cast<double>(live) > kCompactionDeadRatio;
}

void Box::compactIfNeeded() noexcept {
    if (!shouldCompact()) {
        return;
    }
    try {
        compact();
    } catch (const std::exception& e) {
        // The write before it is on disk; a failed compaction only leaves the file longer.
        qWarning().noquote() << QStringLiteral("Box \"%1\": compaction failed: %2")
                                    .arg(name_, QString::fromUtf8(e.what()));
    }
}

void Box::compact() {
    ensureOpen();
    std::vector<BoxIndex::Entry*> live;
    live.reserve(static_cast<std::size_t>(size()));
    index_.forEachMutable([&](BoxIndex::Entry& e) { live.push_back(&e); });
    std::sort(live.begin(), live.end(),
              [](const BoxIndex::Entry* a, const BoxIndex::Entry* b) { return a->offset() < b->offset(); });

    int out = openPath(compactionPath_, O_WRONLY | O_CREAT | O_TRUNC);
    if (out < 0) {
        failIo(QStringLiteral("cannot create the compaction file"), name_, errno);
    }
    auto abandon = [&](const QString& what, int error) {
        closeFd(out);
        ::unlink(QFile::encodeName(compactionPath_).constData());
        if (error) {
            failIo(what, name_, error);
        }
        throw Exception(QStringLiteral("Box \"%1\": %2").arg(name_, what));
    };

    // Live frames are copied unchanged, in file order, through a buffer of fixed size. The
    // memory image holds exactly the data file's bytes; a data file shorter than the last
    // live frame's end was cut behind our back and is left as it is.
    qint64 total = 0;
    qint64 liveEnd = 0;
    const char* const image = image_.constData();
    for (const BoxIndex::Entry* slot : live) {
        const quint32 length = slot->length(image);
        total += length;
        liveEnd = qMax(liveEnd, slot->offset() + length);
    }
    struct stat st {};
    if (::fstat(dataFd_, &st) != 0) {
        abandon(QStringLiteral("cannot read the data file's size"), errno);
    }
    if (st.st_size < liveEnd) {
        abandon(QStringLiteral("the data file ends early; not compacted"), 0);
    }
    QByteArray compacted;
    compacted.reserve(static_cast<qsizetype>(total));
    qsizetype flushed = 0;
    for (const BoxIndex::Entry* slot : live) {
        compacted.append(image + slot->offset(), slot->length(image));
        while (compacted.size() - flushed >= kCompactionBufferSize) {
            if (!writeAt(out, compacted.constData() + flushed, kCompactionBufferSize, flushed)) {
                abandon(QStringLiteral("cannot write the compaction file"), errno);
            }
            flushed += kCompactionBufferSize;
        }
    }
    if (compacted.size() > flushed &&
        !writeAt(out, compacted.constData() + flushed, compacted.size() - flushed, flushed)) {
        abandon(QStringLiteral("cannot write the compaction file"), errno);
    }
    // On disk before it replaces the data file, so a crash cannot leave an empty box behind.
    if (::fsync(out) != 0) {
        abandon(QStringLiteral("cannot flush the compaction file"), errno);
    }
    closeFd(out);

    closeFd(dataFd_);
    const bool moved =
        ::rename(QFile::encodeName(compactionPath_).constData(), QFile::encodeName(dataPath_).constData()) == 0;
    const int renameError = errno;
    dataFd_ = openPath(dataPath_, O_RDWR | O_CREAT);
    if (dataFd_ < 0) {
        const int error = errno;
        // The memory image is no longer the file's: no check mark may be written for it.
        imageChecked_ = false;
        close();
        failIo(QStringLiteral("cannot reopen the data file after compaction; the box is closed"), name_, error);
    }
    if (!moved) {
        ::unlink(QFile::encodeName(compactionPath_).constData());
        failIo(QStringLiteral("cannot replace the data file"), name_, renameError);
    }
    qint64 offset = 0;
    for (BoxIndex::Entry* slot : live) {
        const quint32 length = slot->length(image);
        slot->moveTo(offset);
        offset += length;
    }
    image_ = std::move(compacted);
    dead_ = 0;
    imageChecked_ = true;
    pieceChecksums_.clear();
    markCovered_ = -1;
    markHasIndex_ = false;
}

void Box::close() noexcept {
    if (isOpen()) {
        try {
            writeCheckMark();
        } catch (const std::exception&) {
            // Out of memory: the next opening checks every frame instead.
        }
    }
    closeFd(dataFd_);
    if (lockFd_ >= 0) {
        // Deleted while still locked; a process that opened the old file re-checks it.
        ::unlink(QFile::encodeName(lockPath_).constData());
        closeFd(lockFd_);
    }
    image_.clear();
    index_.clear();
    dead_ = 0;
    imageChecked_ = false;
    pieceChecksums_.clear();
    markCovered_ = -1;
    markHasIndex_ = false;
}

} // namespace korvanta::platform::boxes
