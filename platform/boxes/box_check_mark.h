// BoxCheckMark: what a box knew of its data file when it was last closed: that the file's first
// `covered` bytes are whole frames that all check and decode, leaving `entries` live keys, with
// the CRC-32C of each kPieceSize-byte piece of those bytes (the last piece may be shorter). It is
// kept in a small file beside the data file. An opening trusts the frames of a piece only once
// the piece's checksum, taken again over the bytes just read, still holds: a file changed or
// damaged after the mark was written fails there and is checked frame by frame from the first
// frame that does not lie wholly in the pieces that still hold, exactly as without a mark. One
// checksum over a piece costs far less than one per frame, and the frames' decode checks are
// spared. A mark that is missing, damaged or of another layout is ignored.
//
// The mark may also carry the box's index as it was at close (see BoxIndex::slotBytes), saved
// behind it in the same file: the table of those very bytes, with the number of entries the
// frames replaced or deleted. An opening takes it instead of indexing the covered frames only
// when every piece's checksum holds over the whole covered length, the table's own CRC-32C
// (kept in the mark, under the mark's checksum) holds over the bytes read, and its layout is
// the index's; otherwise it is as if the mark had none. Nothing else ties the table to the
// box: the mark's checksums already name those bytes exactly.
#pragma once

#include "platform/boxes/box_index.h"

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
    // The saved index: its slot count (0: none), the CRC-32C of its bytes, and the entries the
    // covered frames replaced or deleted.
    quint64 indexSlots = 0;
    quint32 indexChecksum = 0;
    qint64 dead = 0;
    // Set by read() when it took the saved index into the index it was given.
    bool indexLoaded = false;

    // The number of pieces `covered` bytes make.
    static qsizetype pieceCount(qint64 covered) noexcept { return static_cast<qsizetype>((covered + kPieceSize - 1) / kPieceSize); }

    // The checksums of the pieces of size bytes at data, from piece `from` on, appended to out.
    static void checksumPieces(const char* data, qsizetype size, qsizetype from, std::vector<quint32>& out);

    // Whether a table of slotTotal slots holding entries keys is one a box of covered bytes could
    // have (a larger one is neither saved nor taken).
    static bool indexFits(qint64 covered, qint64 entries, quint64 slotTotal) noexcept;

    // The mark's bytes (without the saved index's).
    QByteArray encode() const;
    // The mark in bytes, or nothing when they are not a whole, sound mark of this layout. A
    // saved index of another layout, or one no box of these bytes could have, is dropped.
    static std::optional<BoxCheckMark> decode(QByteArrayView bytes);

    // The mark in the file at path, or nothing when there is none or it is unsound. With an
    // index, a saved index that holds is read straight into its table (indexLoaded); one that
    // does not (cut short, damaged) leaves the index empty.
    static std::optional<BoxCheckMark> read(const QString& path, BoxIndex* index = nullptr);
    // The index saved behind this mark (read without one) in the file at path, read into index
    // when it holds; answers whether it did (the index is left empty otherwise). Throws only
    // what allocating the table throws.
    bool readSavedIndex(const QString& path, BoxIndex& index) const;
    // Writes the mark over the file at path, followed by the saved index's indexSlots slots at
    // indexBytes when there are any; false when that fails. The mark carries its own checksum
    // and the index's, so a write cut short leaves a mark, or an index, that is ignored.
    bool write(const QString& path, const char* indexBytes = nullptr) const;

private:
    // head: the file's first bytes when they have been read already (or none).
    static bool adoptSavedIndex(int fd, QByteArrayView head, const BoxCheckMark& mark, BoxIndex& index);
};

} // namespace korvanta::platform::boxes
