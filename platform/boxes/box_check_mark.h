// BoxCheckMark: what a box knew of its data file when it was last closed: that the file's first
// `covered` bytes are whole frames that all check and decode, leaving `entries` live keys, with
// the CRC-32C of each kPieceSize-byte piece of those bytes (the last piece may be shorter). It is
// kept in a small file beside the data file. An opening trusts the frames of a piece only once
// the piece's checksum, taken again over the bytes just read, still holds: a file changed or
// damaged after the mark was written fails there and is checked frame by frame from the first
// frame that does not lie wholly in the pieces that still hold, exactly as without a mark. One
// checksum over a piece costs far less than one per frame, and the frames' decode checks are
// spared. A mark that is missing, damaged or of another layout is ignored.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace korvanta::platform::boxes {

struct BoxCheckMark {
    static constexpr qsizetype kPieceSize = 64 * 1024;

    qint64 covered = 0;
    qint64 entries = 0;
    std::vector<quint32> pieces;

    // The number of pieces `covered` bytes make.
    static qsizetype pieceCount(qint64 covered) noexcept { return static_cast<qsizetype>((covered + kPieceSize - 1) / kPieceSize); }

    // The checksums of the pieces of size bytes at data, from piece `from` on, appended to out.
    static void checksumPieces(const char* data, qsizetype size, qsizetype from, std::vector<quint32>& out);

    QByteArray encode() const;
    // The mark in bytes, or nothing when they are not a whole, sound mark of this layout.
    static std::optional<BoxCheckMark> decode(QByteArrayView bytes);

    // The mark in the file at path, or nothing when there is none or it is unsound.
    static std::optional<BoxCheckMark> read(const QString& path);
    // Writes the mark over the file at path; false when that fails. The mark carries its own
    // checksum, so a write cut short leaves a mark that is ignored.
    bool write(const QString& path) const;
};

} // namespace korvanta::platform::boxes
