// The check mark file of a box:
//   "KBXM" | layout (u32, 2) | piece size (u32) | covered (u64) | entries (u64) |
//   piece count (u32) | one CRC-32C per piece (u32 each) |
//   index layout (u32) | index slot count (u64, 0: none) | dead entries (u64) |
//   CRC-32C of the index's bytes (u32) | CRC-32 of all the bytes before it |
//   the index's slots (8 bytes each), when it has any
// All numbers are little-endian.
#include "platform/boxes/box_check_mark.h"

#include "platform/boxes/box_file_io.h"
#include "platform/boxes/crc32.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace korvanta::platform::boxes {
namespace {

constexpr char kMagic[4] = {'K', 'B', 'X', 'M'};
constexpr quint32 kLayout = 2;
constexpr qsizetype kHeaderSize = 4 + 4 + 4 + 8 + 8 + 4;
constexpr qsizetype kIndexFieldsSize = 4 + 8 + 8 + 4;
// A mark of more pieces than this belongs to no file a box could hold in memory.
constexpr qsizetype kMaxPieces = 1 << 20;

template <typename T>
void put(QByteArray& out, T v) {
    char b[sizeof(T)];
    qToLittleEndian(v, b);
    out.append(b, sizeof(T));
}

// The bytes of a mark of count pieces, its checksum included (the saved index follows them).
constexpr qsizetype markSize(qsizetype count) noexcept {
    return kHeaderSize + 4 * count + kIndexFieldsSize + 4;
}

} // namespace

bool BoxCheckMark::indexFits(qint64 covered, qint64 entries, quint64 slotTotal) noexcept {
    // A power of two, at most half full, and no larger than the covered bytes' frames could
    // have needed (each slot a frame 8 bytes long, twice over, and a little to spare).
    return slotTotal >= 16 && (slotTotal & (slotTotal - 1)) == 0 && entries >= 0 &&
           static_cast<quint64>(entries) * 2 <= slotTotal && slotTotal <= static_cast<quint64>(covered) / 4 + 64;
}

void BoxCheckMark::checksumPieces(const char* data, qsizetype size, qsizetype from, std::vector<quint32>& out) {
    qsizetype start = from * kPieceSize;
    // Four whole pieces at a time, then one by one.
    for (; start + 4 * kPieceSize <= size; start += 4 * kPieceSize) {
        const char* const blocks[4] = {data + start, data + start + kPieceSize, data + start + 2 * kPieceSize,
                                       data + start + 3 * kPieceSize};
        quint32 sums[4];
        crc32cOfFour(blocks, kPieceSize, sums);
        out.insert(out.end(), sums, sums + 4);
    }
    for (; start < size; start += kPieceSize) {
        out.push_back(crc32c(data + start, qMin(kPieceSize, size - start)));
    }
}

QByteArray BoxCheckMark::encode() const {
    QByteArray out;
    out.reserve(markSize(static_cast<qsizetype>(pieces.size())));
    out.append(kMagic, 4);
    put<quint32>(out, kLayout);
    put<quint32>(out, static_cast<quint32>(kPieceSize));
    put<quint64>(out, static_cast<quint64>(covered));
    put<quint64>(out, static_cast<quint64>(entries));
    put<quint32>(out, static_cast<quint32>(pieces.size()));
    for (const quint32 crc : pieces) {
        put<quint32>(out, crc);
    }
    put<quint32>(out, indexSlots > 0 ? BoxIndex::kSavedLayout : 0);
    put<quint64>(out, indexSlots);
    put<quint64>(out, static_cast<quint64>(dead));
    put<quint32>(out, indexChecksum);
    put<quint32>(out, crc32(out.constData(), out.size()));
    return out;
}

std::optional<BoxCheckMark> BoxCheckMark::decode(QByteArrayView bytes) {
    const char* p = bytes.data();
    if (bytes.size() < kHeaderSize + 4 || std::memcmp(p, kMagic, 4) != 0 ||
        qFromLittleEndian<quint32>(p + 4) != kLayout || qFromLittleEndian<quint32>(p + 8) != kPieceSize) {
        return std::nullopt;
    }
    const quint64 covered = qFromLittleEndian<quint64>(p + 12);
    const quint64 entries = qFromLittleEndian<quint64>(p + 20);
    const quint32 count = qFromLittleEndian<quint32>(p + 28);
    if (count > kMaxPieces || covered > static_cast<quint64>(kMaxPieces) * kPieceSize ||
        static_cast<qsizetype>(count) != pieceCount(static_cast<qint64>(covered)) ||
        bytes.size() != markSize(static_cast<qsizetype>(count)) ||
        crc32(p, bytes.size() - 4) != qFromLittleEndian<quint32>(p + bytes.size() - 4)) {
        return std::nullopt;
    }
    BoxCheckMark mark;
    mark.covered = static_cast<qint64>(covered);
    mark.entries = static_cast<qint64>(entries);
    mark.pieces.resize(count);
    for (quint32 i = 0; i < count; ++i) {
        mark.pieces[i] = qFromLittleEndian<quint32>(p + kHeaderSize + 4 * static_cast<qsizetype>(i));
    }
    const char* index = p + kHeaderSize + 4 * static_cast<qsizetype>(count);
    const quint64 slotTotal = qFromLittleEndian<quint64>(index + 4);
    const quint64 dead = qFromLittleEndian<quint64>(index + 12);
    if (slotTotal > 0 && qFromLittleEndian<quint32>(index) == BoxIndex::kSavedLayout && BoxIndex::kCanSave &&
        dead <= covered && indexFits(mark.covered, mark.entries, slotTotal)) {
        mark.indexSlots = slotTotal;
        mark.dead = static_cast<qint64>(dead);
        mark.indexChecksum = qFromLittleEndian<quint32>(index + 20);
    }
    return mark;
}

std::optional<BoxCheckMark> BoxCheckMark::read(const QString& path, BoxIndex* index) {
    int fd = fileio::openPath(path, O_RDONLY);
    if (fd < 0) {
        return std::nullopt;
    }
    // The mark of any box up to some 250 MiB fits this buffer, so it is read in one call
    // without asking its size first; only a larger one is read again, as long as its piece
    // count says it is.
    constexpr qsizetype kSmall = 16 * 1024;
    std::optional<BoxCheckMark> mark;
    char small[kSmall];
    ssize_t n;
    do {
        n = ::pread(fd, small, kSmall, 0);
    } while (n < 0 && errno == EINTR);
    if (n >= kHeaderSize) {
        const quint32 count = qFromLittleEndian<quint32>(small + 28);
        const qsizetype size = markSize(static_cast<qsizetype>(qMin<quint32>(count, kMaxPieces + 1)));
        if (size <= n) {
            mark = decode(QByteArrayView(small, size));
        } else if (n == kSmall && count <= kMaxPieces) {
            QByteArray bytes(size, Qt::Uninitialized);
            if (fileio::readAt(fd, bytes.data(), size, 0) == size) {
                mark = decode(bytes);
            }
        }
        if (mark && index && mark->indexSlots > 0) {
            // A small box's index came with the first read already.
            const QByteArrayView head = size <= n ? QByteArrayView(small, n) : QByteArrayView();
            mark->indexLoaded = adoptSavedIndex(fd, head, *mark, *index);
        }
    }
    fileio::closeFd(fd);
    return mark;
}

bool BoxCheckMark::adoptSavedIndex(int fd, QByteArrayView head, const BoxCheckMark& mark, BoxIndex& index) {
    // Straight into the table's memory, in one call (or from the file's first bytes, read
    // already, when they hold it whole); the index's own checksum decides.
    const qint64 at = markSize(static_cast<qsizetype>(mark.pieces.size()));
    const quint32 expected = mark.indexChecksum;
    return index.adopt(static_cast<std::size_t>(mark.indexSlots), static_cast<qsizetype>(mark.entries),
                       [fd, head, at, expected](char* bytes, std::size_t byteCount) {
                           const auto want = static_cast<qint64>(byteCount);
                           if (head.size() >= at + want) {
                               std::memcpy(bytes, head.data() + at, byteCount);
                           } else if (fileio::readAt(fd, bytes, want, at) != want) {
                               return false;
                           }
                           return crc32c(bytes, static_cast<qsizetype>(want)) == expected;
                       });
}

bool BoxCheckMark::readSavedIndex(const QString& path, BoxIndex& index) const {
    if (indexSlots == 0) {
        return false;
    }
    int fd = fileio::openPath(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    bool taken = false;
    try {
        taken = adoptSavedIndex(fd, {}, *this, index);
    } catch (...) {
        fileio::closeFd(fd);
        throw;
    }
    fileio::closeFd(fd);
    return taken;
}

bool BoxCheckMark::write(const QString& path, const char* indexBytes) const {
    int fd = fileio::openPath(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
        return false;
    }
    const QByteArray bytes = encode();
    const bool written = fileio::writeAt(fd, bytes.constData(), bytes.size(), 0) &&
                         (indexSlots == 0 || fileio::writeAt(fd, indexBytes, static_cast<qint64>(indexSlots * sizeof(BoxIndex::Entry)), bytes.size()));
    fileio::closeFd(fd);
    return written;
}

} // namespace korvanta::platform::boxes
