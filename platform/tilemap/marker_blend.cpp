/*
 * Blends premultiplied marker pictures straight into the pixel buffer behind a raster QPainter,
 * using the painter's own source-over rounding so the result matches a painter draw bit for bit.
 * forPainter checks the painter's engine, image format, pixel ratio, transform, opacity,
 * composition mode and clips. Only if all pass does it return a MarkerBlend holding the image's
 * bits, stride, the writable device rectangle and the whole-pixel offset. drawRows blends the
 * picture rows selected by a bitmask through a scalar, SSE2 or run-time-chosen AVX2 span loop. The
 * read, equals, write and moved variants copy or compare the area against a buffer laid out row by
 * row, width times height.
 */
#include "platform/tilemap/marker_blend.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace korvanta::platform::tilemap {
namespace {

// x * a / 255 on each of the four bytes of x, rounded as the raster painter rounds it.
inline quint32 byteMul(quint32 x, quint32 a) noexcept {
    // Spreads the four bytes into four 16-bit lanes (bytes 0 and 2 stay low, bytes 1 and 3 move up
    // by 24 bits) so one 64-bit multiply scales all of them; with a at most 255 each product fits
    // its lane, e.g. 255 * 255 = 65025.
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    // Divides each lane by 255 with rounding as (t + t / 256 + 128) / 256: for a byte 200 and a =
    // 128, 25600 + 100 + 128 = 25828, and 25828 >> 8 = 100, the nearest whole number to 200 * 128
    // / 255.
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    // Folds lanes 2 and 3 back down by 24 bits into bytes 1 and 3.
    return quint32(t) | quint32(t >> 24);
}

// A premultiplied source over a premultiplied destination.
inline quint32 sourceOver(quint32 destination, quint32 source) noexcept {
    // The source is premultiplied, so it is added unscaled and only the destination is scaled by
    // 255 minus the source alpha; alpha 255 scales it to zero, and a zero source scales it by 255,
    // which leaves each byte as it is.
    return source + byteMul(destination, 255u - (source >> 24));
}

#if defined(__SSE2__)
// Four pixels at once, with the same arithmetic: per 16-bit lane (x * a + (x * a >> 8) + 0x80) >> 8.
inline __m128i sourceOver4(__m128i destination, __m128i source) noexcept {
    const __m128i colorMask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x0080);
    // Copies each pixel's source alpha into both 16-bit halves of its 32-bit lane, then turns it
    // into 255 - alpha, the factor for every channel.
    __m128i alpha = _mm_srli_epi32(source, 24);
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    alpha = _mm_sub_epi16(_mm_set1_epi16(0x00ff), alpha);
    // Shifting by 8 within each 16-bit lane moves green and alpha to the low bytes, and the mask
    // keeps blue and red, so each lane holds one channel.
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(destination, 8), alpha);
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(destination, colorMask), alpha);
    // Blue and red results end in the low byte of each lane; green and alpha results stay in the
    // high byte, where the andnot clears the low byte, so the two halves OR into one pixel.
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
    ag = _mm_andnot_si128(colorMask, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
    // A byte-wise add with no carry between channels is enough, since with premultiplied colors
    // each sum stays within 255.
    return _mm_add_epi8(source, _mm_or_si128(ag, rb));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__) && defined(__SSE2__)
// Marks the builds where blendSpanAvx2 and hasAvx2 exist; blendSpan and drawRows test it.
#define KORVANTA_MARKER_BLEND_AVX2 1
// Eight pixels at once where the processor can (chosen at run time), the same arithmetic.
__attribute__((target("avx2"))) void blendSpanAvx2(quint32* destination, const quint32* source, int n) noexcept {
    const __m256i colorMask = _mm256_set1_epi32(0x00ff00ff);
    const __m256i half = _mm256_set1_epi16(0x0080);
    const __m256i full = _mm256_set1_epi16(0x00ff);
    int i = 0;
    // Eight pixels per pass with unaligned loads and stores, so neither pointer needs any
    // particular alignment.
    for (; i + 8 <= n; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(destination + i);
        const __m256i d = _mm256_loadu_si256(at);
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        __m256i alpha = _mm256_srli_epi32(s, 24);
        // The same factor as sourceOver4: alpha in both halves of each 32-bit lane, subtracted
        // from 255.
        alpha = _mm256_sub_epi16(full, _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 16)));
        __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), alpha);
        __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(d, colorMask), alpha);
        rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
        ag = _mm256_andnot_si256(colorMask, _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half));
        _mm256_storeu_si256(at, _mm256_add_epi8(s, _mm256_or_si256(ag, rb)));
    }
    // The rest as on any processor: four at once, then one by one.
    for (; i + 4 <= n; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(destination + i);
        _mm_storeu_si128(at, sourceOver4(_mm_loadu_si128(at),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i))));
    }
    for (; i < n; ++i) {
        destination[i] = sourceOver(destination[i], source[i]);
    }
}

bool hasAvx2() {
    // Queried once, on the first call, and kept in a function-local static for every later call.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// n source pixels over n destination pixels. Fully transparent source pixels (all zero) leave
// the destination as it is, opaque ones replace it, as the painter's blending does.
inline void blendSpan(quint32* destination, const quint32* source, int n, bool wide) noexcept {
#if defined(KORVANTA_MARKER_BLEND_AVX2)
    // wide is decided by drawRows once per call, not once per span.
    if (wide) {
        blendSpanAvx2(destination, source, n);
        return;
    }
#else
    Q_UNUSED(wide);
#endif
    // The index carries over from the SSE2 loop, so the scalar loop only handles the 0 to 3
    // leftover pixels, or all n without SSE2.
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(destination + i);
        _mm_storeu_si128(at, sourceOver4(_mm_loadu_si128(at),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i))));
    }
#endif
    for (; i < n; ++i) {
        destination[i] = sourceOver(destination[i], source[i]);
    }
}

bool isWhole(qreal value) {
    // Requires a whole number below 1e9 in magnitude so the int conversion in forPainter is exact
    // and in range; 12.0 passes, while 12.5 and NaN do not.
    return value == std::round(value) && std::abs(value) < 1e9;
}

// A clip (device coordinates) that is exactly one rectangle: intersected into `area`; false otherwise.
bool intersectRectangular(const QRegion& clip, QRect& area) {
    // A region of several rectangles, such as an L-shaped update region, cannot be expressed by
    // the single rectangle a MarkerBlend writes within, so the caller gives up.
    if (clip.rectCount() != 1) {
        return false;
    }
    area &= clip.boundingRect();
    return true;
}

}  // namespace

std::optional<MarkerBlend> MarkerBlend::forPainter(QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    // Each check below returns nothing rather than let a direct write differ from what the painter
    // would produce.
    if (!painter.isActive() || !engine || engine->type() != QPaintEngine::Raster) {
        return std::nullopt;
    }
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) {
        return std::nullopt;
    }
    auto* image = static_cast<QImage*>(device);
    // Both formats store 32-bit pixels with alpha in the top byte, the layout the blend arithmetic
    // reads.
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) {
        return std::nullopt;
    }
    // A ratio other than 1 would make logical and device pixels differ in size.
    if (image->devicePixelRatio() != 1.0 || painter.device()->devicePixelRatio() != 1.0) {
        return std::nullopt;
    }
    const QTransform& transform = painter.deviceTransform();
    // Anything beyond a translation, a fractional translation, partial opacity or another
    // composition mode would change the pixels the painter blends, so the shortcut is refused.
    if (transform.type() > QTransform::TxTranslate || !isWhole(transform.dx()) || !isWhole(transform.dy()) ||
        painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return std::nullopt;
    }
    // Example: a device transform translating by (10, -4) gives offset (10, -4), and logical (0,
    // 0) lands on image pixel (10, -4).
    const QPoint offset(int(transform.dx()), int(transform.dy()));
    // Starts as the whole image and only shrinks as each clip is intersected in.
    QRect area = image->rect();
    // The system clip (a widget's update region) is in device pixels already.
    const QRegion system = engine->systemClip();
    if (!system.isEmpty() && !intersectRectangular(system, area)) {
        return std::nullopt;
    }
    if (painter.hasClipping()) {
        // Only a clip that is exactly a whole-pixel rectangle: anything else may cut pixels partly.
        const QRectF bounds = painter.clipBoundingRect();
        const QRegion clip = painter.clipRegion();
        // clipBoundingRect gives the exact, possibly fractional bounds; equality with the region's
        // integer bounds means a rectangle on whole logical pixels, so a clip at (0.5, 0, 10, 10)
        // fails.
        if (clip.rectCount() != 1 || QRectF(clip.boundingRect()) != bounds) {
            return std::nullopt;
        }
        // The clip is in logical coordinates, so it is moved by the offset into device pixels
        // before narrowing the area.
        area &= clip.boundingRect().translated(offset);
    }
    // The buffer the painter itself draws into (its engine detached the image when it began).
    auto* bits = const_cast<uchar*>(image->constBits());
    return MarkerBlend(bits, image->bytesPerLine(), area, offset);
}

void MarkerBlend::read(std::vector<quint32>& pixels) const {
    const std::size_t width = std::size_t(area_.width());
    // Resizes to exactly width * height of the area, with pixel (x, y) of the area at index y *
    // width + x, the layout every other method here expects; an empty area leaves the vector
    // empty.
    pixels.resize(width * std::size_t(area_.height()));
    for (int y = 0; y < area_.height(); ++y) {
        // Rows are addressed through bytesPerLine, which can exceed width * 4, so each row is
        // copied on its own.
        const auto* row = reinterpret_cast<const quint32*>(bits_ + qsizetype(area_.top() + y) * stride_);
        std::memcpy(pixels.data() + std::size_t(y) * width, row + area_.left(), width * sizeof(quint32));
    }
}

void MarkerBlend::readPart(QRect part, std::vector<quint32>& pixels) const {
    const std::size_t width = std::size_t(area_.width());
    part &= area_;
    // Fills only a buffer already shaped by read; any other size leaves it untouched.
    if (part.isEmpty() || pixels.size() != width * std::size_t(area_.height())) {
        return;
    }
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(bits_ + qsizetype(y) * stride_);
        // Places each row at its offset inside the area layout: for area left 100, top 50, width
        // 200 and part row 60 from column 130, the copy starts at index 10 * 200 + 30 = 2030.
        std::memcpy(pixels.data() + std::size_t(y - area_.top()) * width + std::size_t(part.left() - area_.left()),
                    row + part.left(), std::size_t(part.width()) * sizeof(quint32));
    }
}

bool MarkerBlend::equals(const std::vector<quint32>& pixels) const {
    const std::size_t width = std::size_t(area_.width());
    // A buffer of another size never equals the area.
    if (pixels.size() != width * std::size_t(area_.height())) {
        return false;
    }
    for (int y = 0; y < area_.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(bits_ + qsizetype(area_.top() + y) * stride_);
        if (std::memcmp(pixels.data() + std::size_t(y) * width, row + area_.left(), width * sizeof(quint32)) != 0) {
            return false;
        }
    }
    return true;
}

void MarkerBlend::write(const std::vector<quint32>& pixels) const {
    const std::size_t width = std::size_t(area_.width());
    // A buffer of another size is ignored rather than written.
    if (pixels.size() != width * std::size_t(area_.height())) {
        return;
    }
    for (int y = 0; y < area_.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(bits_ + qsizetype(area_.top() + y) * stride_);
        std::memcpy(row + area_.left(), pixels.data() + std::size_t(y) * width, width * sizeof(quint32));
    }
}

bool MarkerBlend::equalsMoved(const std::vector<quint32>& pixels, QRect overlap, QPoint delta) const {
    const std::size_t width = std::size_t(area_.width());
    if (pixels.size() != width * std::size_t(area_.height())) {
        return false;
    }
    // overlap, and overlap moved back by delta, must both lie within the area; only the buffer's
    // size is checked here.
    const std::size_t count = std::size_t(overlap.width());
    for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(bits_ + qsizetype(y) * stride_) + overlap.left();
        // A pixel saved at area position p now belongs at p + delta, so device column c reads
        // saved column c - delta.x; with delta (5, 0) and area left 0, device column 15 is
        // compared with saved column 10.
        const quint32* from = pixels.data() + std::size_t(y - delta.y() - area_.top()) * width +
                              std::size_t(overlap.left() - delta.x() - area_.left());
        if (std::memcmp(row, from, count * sizeof(quint32)) != 0) {
            return false;
        }
    }
    return true;
}

void MarkerBlend::writeMoved(const std::vector<quint32>& pixels, QRect overlap, QPoint delta) const {
    const std::size_t width = std::size_t(area_.width());
    if (pixels.size() != width * std::size_t(area_.height())) {
        return;
    }
    const std::size_t count = std::size_t(overlap.width());
    // Writes only the overlap; pixels of the area outside it keep what the image already holds.
    for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
        auto* row = reinterpret_cast<quint32*>(bits_ + qsizetype(y) * stride_) + overlap.left();
        const quint32* from = pixels.data() + std::size_t(y - delta.y() - area_.top()) * width +
                              std::size_t(overlap.left() - delta.x() - area_.left());
        std::memcpy(row, from, count * sizeof(quint32));
    }
}

void MarkerBlend::copyMoved(const std::vector<quint32>& pixels, QRect overlap, QPoint delta,
                            std::vector<quint32>& into) const {
    const std::size_t width = std::size_t(area_.width());
    // into must already be the area's size, as pixels is; otherwise nothing is copied.
    if (pixels.size() != width * std::size_t(area_.height()) || into.size() != pixels.size()) {
        return;
    }
    const std::size_t count = std::size_t(overlap.width());
    for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
        // Uses the same shift as writeMoved, but the target is into, in the area layout, instead
        // of the image.
        quint32* to = into.data() + std::size_t(y - area_.top()) * width + std::size_t(overlap.left() - area_.left());
        const quint32* from = pixels.data() + std::size_t(y - delta.y() - area_.top()) * width +
                              std::size_t(overlap.left() - delta.x() - area_.left());
        std::memcpy(to, from, count * sizeof(quint32));
    }
}

void MarkerBlend::drawRows(const MarkerContent::CoverageMasks& masks, QPoint at, const quint64* rows, int firstRow,
                           int lastRow) const {
    const uchar* pictureBits = masks.pixels.constBits();
    const qsizetype pictureStride = masks.pixels.bytesPerLine();
    const int left = area_.left();
    const int right = area_.right() + 1;
#if defined(KORVANTA_MARKER_BLEND_AVX2)
    // Checked once per call, so every span of this draw uses the same loop.
    const bool wide = hasAvx2();
#else
    const bool wide = false;
#endif
    // The row range is clamped to the picture, so a firstRow below 0 or a lastRow past
    // masks.height is cut back.
    for (int r = std::max(0, firstRow); r < std::min(lastRow, masks.height); ++r) {
        // Bit r of word r / 64 selects row r; rows without their bit, for instance rows reveal
        // found fully hidden, are skipped.
        if (!((rows[r >> 6] >> (r & 63)) & 1u)) {
            continue;
        }
        // The row's visible pixels within the area's columns.
        const int from = std::max(at.x() + masks.rowFirst[std::size_t(r)], left);
        const int to = std::min(at.x() + masks.rowEnd[std::size_t(r)], right);
        if (from >= to) {
            continue;
        }
        // Only columns are clipped here, so rows must select only rows whose device row at.y + r
        // lies within the area.
        auto* target = reinterpret_cast<quint32*>(bits_ + qsizetype(at.y() + r) * stride_);
        const auto* source = reinterpret_cast<const quint32*>(pictureBits + qsizetype(r) * pictureStride);
        // The source starts at from - at.x in the picture, 3 in the example above, so picture and
        // device columns stay aligned.
        blendSpan(target + from, source + (from - at.x()), to - from, wide);
    }
}

}  // namespace korvanta::platform::tilemap
