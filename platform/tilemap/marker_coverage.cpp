/*
 * Keeps one bit per device pixel marking pixels already hidden by the opaque pixels of pictures
 * passed earlier, plus, for each band of kBandRows rows, the AND of those rows. Each row holds
 * margin_ permanently set columns on both sides of the area, so a picture partly off the left or
 * right edge is shifted in without bounds checks. hides asks whether every visible pixel of a
 * picture at (x, y) is already hidden, and cover adds its opaque pixels. reveal does both at once
 * and fills the per-row mask that MarkerBlend::draw takes. Band summaries let all three skip whole
 * bands.
 */
#include "platform/tilemap/marker_coverage.h"

#include <algorithm>

namespace korvanta::platform::tilemap {

// Example: maxPictureWidth 100 gives margin 64 * (2 + 1) = 192, and width 1000 gives (1000 + 384)
// / 64 + 2 = 23 words per row; the margin is whole words wider than any picture of at most
// maxPictureWidth, and the extra words let bitsFrom read one word past a picture.
MarkerCoverage::MarkerCoverage(int width, int height, int maxPictureWidth)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      margin_(64 * ((std::max(0, maxPictureWidth) + 63) / 64 + 1)),
      words_((width_ + 2 * margin_) / 64 + 2),
      bits_(std::size_t(words_) * std::size_t(height_), 0) {
    // The margins count as hidden: nothing drawn there reaches the area. One row is built bit
    // by bit (the margin is whole words, the right edge need not be), then copied.
    if (height_ == 0) {
        // With no rows there are no bits or bands to set, and bands_ stays empty.
        return;
    }
    std::vector<quint64> pattern(std::size_t(words_), ~quint64(0));
    // Clears only the area's columns, so the margins and any unused bits past the right edge in
    // its last word stay set, that is, hidden.
    for (int column = margin_; column < margin_ + width_; ++column) {
        pattern[std::size_t(column / 64)] &= ~(quint64(1) << (column % 64));
    }
    for (int y = 0; y < height_; ++y) {
        std::copy(pattern.begin(), pattern.end(), bits_.begin() + std::ptrdiff_t(y) * words_);
    }
    // Rounded up, so the last band may hold fewer rows; each band starts equal to the pattern, the
    // AND of identical rows.
    const int bands = (height_ + kBandRows - 1) / kBandRows;
    bands_.resize(std::size_t(bands) * std::size_t(words_));
    for (int band = 0; band < bands; ++band) {
        std::copy(pattern.begin(), pattern.end(), bands_.begin() + std::ptrdiff_t(band) * words_);
    }
}

void MarkerCoverage::refreshBand(int band, int word) {
    quint64 all = ~quint64(0);
    // The last band stops at height_ when it is short.
    const int last = std::min(height_, (band + 1) * kBandRows);
    for (int y = band * kBandRows; y < last; ++y) {
        all &= bits_[std::size_t(y) * std::size_t(words_) + std::size_t(word)];
    }
    bands_[std::size_t(band) * std::size_t(words_) + std::size_t(word)] = all;
}

namespace {
inline quint64 bitsFrom(const quint64* row, int column) noexcept {
    const int word = column >> 6;
    const int bit = column & 63;
    const quint64 low = row[word] >> bit;
    // Joins 64 columns starting at column from two words; the bit == 0 case avoids a shift by 64,
    // which C++ leaves undefined. Column 130 takes row[2] >> 2 joined with row[3] << 62.
    return bit ? low | (row[word + 1] << (64 - bit)) : low;
}
}  // namespace

bool MarkerCoverage::offArea(const MarkerContent::CoverageMasks& masks, int x, int y) const noexcept {
    // True when the picture lies wholly outside the area: hides then reports hidden, cover does
    // nothing and reveal selects no row.
    return x >= width_ || y >= height_ || x + masks.width <= 0 || y + masks.height <= 0;
}

bool MarkerCoverage::hides(const MarkerContent::CoverageMasks& masks, int x, int y) const {
    if (offArea(masks, x, y)) {
        return true;
    }
    const int firstRow = std::max(0, -y);
    // Picture rows above or below the area are left out; e.g. y = -3 starts at picture row 3.
    const int lastRow = std::min(masks.height, height_ - y);
    // Band by band: where the band hides every visible column, its rows need no look.
    for (int r = firstRow; r < lastRow;) {
        const int band = (y + r) / kBandRows;
        const int bandEnd = std::min(lastRow, (band + 1) * kBandRows - y);
        const quint64* bandBits = bands_.data() + std::size_t(band) * std::size_t(words_);
        bool bandHides = true;
        for (int k = 0; k < masks.words && bandHides; ++k) {
            // Every row's visible bits lie within visibleColumns, so when the band's AND hides
            // those columns, every row of the band hides the picture too.
            bandHides = !(masks.visibleColumns[std::size_t(k)] & ~bitsFrom(bandBits, x + margin_ + 64 * k));
        }
        if (bandHides) {
            r = bandEnd;
            continue;
        }
        for (; r < bandEnd; ++r) {
            const quint64* row = bits_.data() + std::size_t(y + r) * std::size_t(words_);
            const quint64* visible = masks.visible.data() + std::size_t(r) * std::size_t(masks.words);
            for (int k = 0; k < masks.words; ++k) {
                // Any visible bit over a clear hidden bit shows, so the picture is not hidden.
                if (visible[k] & ~bitsFrom(row, x + margin_ + 64 * k)) {
                    return false;
                }
            }
        }
    }
    return true;
}

void MarkerCoverage::cover(const MarkerContent::CoverageMasks& masks, int x, int y) {
    if (offArea(masks, x, y)) {
        return;
    }
    const int firstRow = std::max(0, -y);
    const int lastRow = std::min(masks.height, height_ - y);
    for (int r = firstRow; r < lastRow; ++r) {
        quint64* row = bits_.data() + std::size_t(y + r) * std::size_t(words_);
        const quint64* opaque = masks.opaque.data() + std::size_t(r) * std::size_t(masks.words);
        for (int k = 0; k < masks.words; ++k) {
            const quint64 bits = opaque[k];
            if (!bits) {
                continue;
            }
            const int column = x + margin_ + 64 * k;
            const int word = column >> 6;
            const int bit = column & 63;
            // Shifted to its device column; bits that spill past the word go into the next one.
            row[word] |= bits << bit;
            if (bit) {
                row[word + 1] |= bits >> (64 - bit);
            }
        }
    }
    // The bands the picture touched, over the words it touched.
    if (firstRow >= lastRow) {
        return;
    }
    const int firstWord = (x + margin_) >> 6;
    const int lastWord = (x + margin_ + 64 * masks.words - 1) >> 6;
    for (int band = (y + firstRow) / kBandRows; band <= (y + lastRow - 1) / kBandRows; ++band) {
        // Bounded by words_ for a picture whose last word would reach past the row.
        for (int word = firstWord; word <= lastWord && word < words_; ++word) {
            refreshBand(band, word);
        }
    }
}

bool MarkerCoverage::reveal(const MarkerContent::CoverageMasks& masks, int x, int y, quint64* rows) {
    const int words = masks.words;
    // Clears one word per 64 picture rows before any early return, so a rejected picture selects
    // no rows.
    std::fill(rows, rows + (masks.height + 63) / 64, 0);
    if (offArea(masks, x, y)) {
        return false;
    }
    const int firstRow = std::max(0, -y);
    const int lastRow = std::min(masks.height, height_ - y);
    const int left = x + margin_;
    const int firstWord = left >> 6;
    const int lastWord = std::min(words_ - 1, (left + 64 * words - 1) >> 6);
    bool any = false;
    for (int r = firstRow; r < lastRow;) {
        const int band = (y + r) / kBandRows;
        const int bandEnd = std::min(lastRow, (band + 1) * kBandRows - y);
        const quint64* bandBits = bands_.data() + std::size_t(band) * std::size_t(words_);
        bool bandHides = true;
        for (int k = 0; k < words && bandHides; ++k) {
            bandHides = !(masks.visibleColumns[std::size_t(k)] & ~bitsFrom(bandBits, left + 64 * k));
        }
        if (bandHides) {
            r = bandEnd;
            continue;
        }
        bool changed = false;
        for (; r < bandEnd; ++r) {
            quint64* row = bits_.data() + std::size_t(y + r) * std::size_t(words_);
            const std::size_t at = std::size_t(r) * std::size_t(words);
            bool shows = false;
            for (int k = 0; k < words; ++k) {
                const int column = left + 64 * k;
                // Hidden bits are read before this picture's own are set: word k's bits land at
                // columns the next word's read does not include, so a picture never hides its own
                // pixels.
                const quint64 show = masks.visible[at + std::size_t(k)] & ~bitsFrom(row, column);
                // What shows and is opaque is newly hidden; nothing else changes.
                const quint64 hide = show & masks.opaque[at + std::size_t(k)];
                shows |= show != 0;
                if (!hide) {
                    continue;
                }
                changed = true;
                const int word = column >> 6;
                const int bit = column & 63;
                row[word] |= hide << bit;
                if (bit) {
                    row[word + 1] |= hide >> (64 - bit);
                }
            }
            if (shows) {
                rows[r >> 6] |= quint64(1) << (r & 63);
                any = true;
            }
        }
        // Bands change only when a hidden bit was set; otherwise their AND stays as it was.
        if (changed) {
            for (int word = firstWord; word <= lastWord; ++word) {
                refreshBand(band, word);
            }
        }
    }
    return any;
}

}  // namespace korvanta::platform::tilemap
