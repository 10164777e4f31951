#include "platform/tilemap/marker_walk.h"

#include "platform/tilemap/marker_coverage.h"

#include <QPainter>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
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
// `order` lists the placements to consider, bottom to top.
std::vector<Shown> walk(const std::vector<MarkerPlacement>& placements, const std::vector<quint32>& order,
                        QRect strip, int widest, std::vector<quint64>& bits) {
    std::vector<Shown> shown;
    MarkerCoverage coverage(strip.width(), strip.height(), widest);
    std::size_t used = 0;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const std::size_t k = *it;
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
void drawStrip(const MarkerBlend& blend, const std::vector<MarkerPlacement>& placements,
               const std::vector<quint32>& order, QRect strip, int widest) {
    std::vector<quint64> bits;
    const std::vector<Shown> shown = walk(placements, order, strip, widest, bits);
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

// Strips no lower than this; no more threads than this on one frame.
constexpr int kMinStripRows = 64;
constexpr int kMaxThreads = 4;
// Fewer pictures than this, or a smaller area, are not worth handing to other threads.
constexpr std::size_t kMinParallelPlacements = 256;
constexpr qint64 kMinParallelPixels = 256 * 256;

}  // namespace

void drawMarkerPlacements(QPainter& painter, const MarkerBlend& blend, const std::vector<MarkerPlacement>& placements,
                          int widest) {
    const QRect area = blend.area();
    if (area.isEmpty() || placements.empty()) {
        return;
    }
    const bool live = std::any_of(placements.begin(), placements.end(),
                                  [](const MarkerPlacement& placement) { return !placement.masks; });
    std::vector<quint32> all(placements.size());
    for (std::size_t k = 0; k < placements.size(); ++k) {
        all[k] = quint32(k);
    }
    if (live) {
        std::vector<quint64> bits;
        const std::vector<Shown> shown = walk(placements, all, area, widest, bits);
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
    // Helpers from the pool beside the calling thread, and twice as many strips as threads, so a
    // thread that starts late finds less to do.
    int helpers = 0;
    int strips = 1;
    if (placements.size() >= kMinParallelPlacements && qint64(area.width()) * area.height() >= kMinParallelPixels) {
        helpers = std::clamp(QThread::idealThreadCount(), 1, kMaxThreads) - 1;
        strips = std::clamp(area.height() / kMinStripRows, 1, 2 * (helpers + 1));
    }
    if (strips == 1 || helpers == 0) {
        drawStrip(blend, placements, all, area, widest);
        return;
    }
    std::vector<QRect> rects;
    for (int s = 0; s < strips; ++s) {
        const int top = area.top() + int(qint64(area.height()) * s / strips);
        const int bottom = area.top() + int(qint64(area.height()) * (s + 1) / strips);
        rects.emplace_back(area.left(), top, area.width(), bottom - top);
    }
    // Each strip's pictures, in their order: strips are of equal height give or take a row,
    // so a picture's first and last strip follow from its rows.
    std::vector<std::vector<quint32>> orders(static_cast<std::size_t>(strips));
    for (std::vector<quint32>& order : orders) {
        order.reserve(placements.size() / std::size_t(strips) + 16);
    }
    const auto stripOf = [&](int row) {
        int s = std::clamp(int(qint64(row - area.top()) * strips / area.height()), 0, strips - 1);
        while (s > 0 && row < rects[std::size_t(s)].top()) {
            --s;
        }
        while (s < strips - 1 && row > rects[std::size_t(s)].bottom()) {
            ++s;
        }
        return s;
    };
    for (std::size_t k = 0; k < placements.size(); ++k) {
        const MarkerPlacement& placement = placements[k];
        const int top = std::max(placement.at.y(), area.top());
        const int bottom = std::min(placement.at.y() + placement.masks->height - 1, area.bottom());
        if (top > bottom) {
            continue;
        }
        for (int s = stripOf(top), last = stripOf(bottom); s <= last; ++s) {
            orders[std::size_t(s)].push_back(quint32(k));
        }
    }
    // Every thread takes the next strip not taken until none is left. The calling thread works
    // too, then takes back the helpers the pool has not started (a busy pool never holds the
    // frame up) and waits for the others.
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int s = next.fetch_add(1); s < strips; s = next.fetch_add(1)) {
            drawStrip(blend, placements, orders[std::size_t(s)], rects[std::size_t(s)], widest);
        }
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore done;
    std::vector<std::unique_ptr<QRunnable>> tasks;
    for (int h = 0; h < helpers; ++h) {
        tasks.emplace_back(QRunnable::create([&work, &done] {
            work();
            done.release();
        }));
        tasks.back()->setAutoDelete(false);
        pool->start(tasks.back().get());
    }
    work();
    int started = 0;
    for (const std::unique_ptr<QRunnable>& task : tasks) {
        started += pool->tryTake(task.get()) ? 0 : 1;
    }
    done.acquire(started);
}

}  // namespace korvanta::platform::tilemap
