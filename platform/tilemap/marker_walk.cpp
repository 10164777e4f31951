#include "platform/tilemap/marker_walk.h"

#include "platform/tilemap/marker_coverage.h"

#include <QPainter>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace korvanta::platform::tilemap {
namespace {

// A picture the walk found showing: where its rows that show start in the walk's bits.
struct Shown {
    std::size_t placement;
    std::size_t bits;
};

std::size_t rowWords(const MarkerContent::CoverageMasks& masks) {
    return std::size_t(masks.height + 63) / 64;
}

// Walks `placements` from the top down over `strip` (device pixels): the cached pictures with a
// row that shows (and the rows, in `bits`) and all live content, top-most first.
std::vector<Shown> walk(const std::vector<MarkerPlacement>& placements, QRect strip, int widest,
                        std::vector<quint64>& bits) {
    std::vector<Shown> shown;
    MarkerCoverage coverage(strip.width(), strip.height(), widest);
    std::size_t used = 0;
    for (std::size_t k = placements.size(); k-- > 0;) {
        const MarkerPlacement& placement = placements[k];
        if (!placement.masks) {
            shown.push_back({k, 0});  // live content covers nothing it can promise
            continue;
        }
        const MarkerContent::CoverageMasks& masks = *placement.masks;
        const int y = placement.at.y() - strip.top();
        if (y >= strip.height() || y + masks.height <= 0) {
            continue;
        }
        const int x = placement.at.x() - strip.left();
        const std::size_t need = rowWords(masks);
        if (used + need > bits.size()) {
            bits.resize(std::max(2 * bits.size(), used + need));
        }
        // Most pictures of a crowd are wholly hidden: the quick test by bands of rows tells first.
        if (!coverage.hides(masks, x, y) && coverage.reveal(masks, x, y, bits.data() + used)) {
            shown.push_back({k, used});
            used += need;
        }
    }
    return shown;
}

// Walks and draws the cached pictures over one strip, band by band of rows, each band's
// pictures bottom to top: the band's pixels stay in the processor's nearest cache while every
// picture crossing it is drawn there.
void drawStrip(const MarkerBlend& blend, const std::vector<MarkerPlacement>& placements, QRect strip, int widest) {
    std::vector<quint64> bits;
    const std::vector<Shown> shown = walk(placements, strip, widest, bits);
    constexpr int kBandRows = 16;
    const int bandCount = (strip.height() + kBandRows - 1) / kBandRows;
    std::vector<int> bandStart(std::size_t(bandCount) + 1, 0);
    const auto bandsOf = [&](const Shown& s) {
        const MarkerPlacement& placement = placements[s.placement];
        const int top = placement.at.y() - strip.top();
        return std::pair(std::max(0, top) / kBandRows,
                         std::min(strip.height() - 1, top + placement.masks->height - 1) / kBandRows);
    };
    for (const Shown& s : shown) {
        const auto [first, last] = bandsOf(s);
        for (int band = first; band <= last; ++band) {
            ++bandStart[std::size_t(band) + 1];
        }
    }
    for (int band = 0; band < bandCount; ++band) {
        bandStart[std::size_t(band) + 1] += bandStart[std::size_t(band)];
    }
    std::vector<const Shown*> pieces(std::size_t(bandStart.back()));
    std::vector<int> next(bandStart.begin(), bandStart.end() - 1);
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const auto [first, last] = bandsOf(*it);
        for (int band = first; band <= last; ++band) {
            pieces[std::size_t(next[std::size_t(band)]++)] = &*it;
        }
    }
    for (int band = 0; band < bandCount; ++band) {
        const int bandTop = strip.top() + band * kBandRows;
        const int bandEnd = std::min(bandTop + kBandRows, strip.bottom() + 1);
        for (int p = bandStart[std::size_t(band)]; p < bandStart[std::size_t(band) + 1]; ++p) {
            const Shown& s = *pieces[std::size_t(p)];
            const MarkerPlacement& placement = placements[s.placement];
            blend.drawRows(*placement.masks, placement.at, bits.data() + s.bits, bandTop - placement.at.y(),
                           bandEnd - placement.at.y());
        }
    }
}

// Strips no lower than this, and no more than this many of them.
constexpr int kMinStripRows = 64;
constexpr int kMaxStrips = 4;
// Fewer pictures than this are not worth handing to other threads.
constexpr std::size_t kMinParallelPlacements = 256;

}  // namespace

void drawMarkerPlacements(QPainter& painter, const MarkerBlend& blend, const std::vector<MarkerPlacement>& placements,
                          int widest) {
    const QRect area = blend.area();
    if (area.isEmpty() || placements.empty()) {
        return;
    }
    const bool live = std::any_of(placements.begin(), placements.end(),
                                  [](const MarkerPlacement& placement) { return !placement.masks; });
    if (live) {
        std::vector<quint64> bits;
        const std::vector<Shown> shown = walk(placements, area, widest, bits);
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            const MarkerPlacement& placement = placements[it->placement];
            if (placement.masks) {
                blend.draw(*placement.masks, placement.at, bits.data() + it->bits);
            } else {
                placement.live->draw(painter, placement.topLeft);
            }
        }
        return;
    }
    int strips = 1;
    if (placements.size() >= kMinParallelPlacements) {
        strips = std::clamp(std::min(QThread::idealThreadCount(), area.height() / kMinStripRows), 1, kMaxStrips);
    }
    if (strips == 1) {
        drawStrip(blend, placements, area, widest);
        return;
    }
    std::vector<QRect> rects;
    for (int s = 0; s < strips; ++s) {
        const int top = area.top() + int(qint64(area.height()) * s / strips);
        const int bottom = area.top() + int(qint64(area.height()) * (s + 1) / strips);
        rects.emplace_back(area.left(), top, area.width(), bottom - top);
    }
    // Strips after the first go to the pool; the calling thread draws the first, then takes
    // back any the pool has not started (a busy pool never holds the frame up), then waits.
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore done;
    std::vector<std::unique_ptr<QRunnable>> tasks;
    for (int s = 1; s < strips; ++s) {
        const QRect rect = rects[std::size_t(s)];
        tasks.emplace_back(QRunnable::create([&blend, &placements, &done, rect, widest] {
            drawStrip(blend, placements, rect, widest);
            done.release();
        }));
        tasks.back()->setAutoDelete(false);
        pool->start(tasks.back().get());
    }
    drawStrip(blend, placements, rects.front(), widest);
    for (const std::unique_ptr<QRunnable>& task : tasks) {
        if (pool->tryTake(task.get())) {
            task->run();
        }
    }
    done.acquire(strips - 1);
}

}  // namespace korvanta::platform::tilemap
