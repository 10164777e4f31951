// The check mark file of a box:
//   "KBXM" | layout (u32, 1) | piece size (u32) | covered (u64) | entries (u64) |
//   piece count (u32) | one CRC-32C per piece (u32 each) | CRC-32 of all the bytes before it
// All numbers are little-endian.
#include "platform/boxes/box_check_mark.h"

#include "platform/boxes/box_file_io.h"
#include "platform/boxes/crc32.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvanta::platform::boxes {
namespace {

constexpr char kMagic[4] = {'K', 'B', 'X', 'M'};
constexpr quint32 kLayout = 1;
constexpr qsizetype kHeaderSize = 4 + 4 + 4 + 8 + 8 + 4;
// A mark of more pieces than this belongs to no file a box could hold in memory.
constexpr qsizetype kMaxPieces = 1 << 20;

template <typename T>
void put(QByteArray& out, T v) {
    char b[sizeof(T)];
    qToLittleEndian(v, b);
    out.append(b, sizeof(T));
}

} // namespace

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
    out.reserve(kHeaderSize + 4 * static_cast<qsizetype>(pieces.size()) + 4);
    out.append(kMagic, 4);
    put<quint32>(out, kLayout);
    put<quint32>(out, static_cast<quint32>(kPieceSize));
    put<quint64>(out, static_cast<quint64>(covered));
    put<quint64>(out, static_cast<quint64>(entries));
    put<quint32>(out, static_cast<quint32>(pieces.size()));
    for (const quint32 crc : pieces) {
        put<quint32>(out, crc);
    }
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
        bytes.size() != kHeaderSize + 4 * static_cast<qsizetype>(count) + 4 ||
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
    return mark;
}

std::optional<BoxCheckMark> BoxCheckMark::read(const QString& path) {
    int fd = fileio::openPath(path, O_RDONLY);
    if (fd < 0) {
        return std::nullopt;
    }
    // A sound mark is never larger than this; reading one byte more tells a larger file apart.
    constexpr qsizetype kMaxSize = kHeaderSize + 4 * kMaxPieces + 4;
    // The mark of any box up to some 250 MiB fits this buffer, so it is read in one call
    // without asking its size first (a short read of a file is its end; were it not, the mark
    // would not decode and would merely be ignored); only a larger one is read again whole.
    constexpr qsizetype kSmall = 16 * 1024;
    std::optional<BoxCheckMark> mark;
    char small[kSmall];
    ssize_t n;
    do {
        n = ::pread(fd, small, kSmall, 0);
    } while (n < 0 && errno == EINTR);
    if (n >= 0 && n < kSmall) {
        mark = decode(QByteArrayView(small, n));
    } else if (n == kSmall) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size <= kMaxSize) {
            QByteArray bytes(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
            const qint64 whole = fileio::readAt(fd, bytes.data(), bytes.size(), 0);
            if (whole >= 0) {
                mark = decode(QByteArrayView(bytes.constData(), whole));
            }
        }
    }
    fileio::closeFd(fd);
    return mark;
}

bool BoxCheckMark::write(const QString& path) const {
    int fd = fileio::openPath(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
        return false;
    }
    const QByteArray bytes = encode();
    const bool written = fileio::writeAt(fd, bytes.constData(), bytes.size(), 0);
    fileio::closeFd(fd);
    return written;
}

} // namespace korvanta::platform::boxes
