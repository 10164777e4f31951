// Frame times of the feed tab with 70 cards (photos as placeholders): the first layout with
// every card built, a still frame as the baseline, and a frame that scrolls the list by one
// screen before painting, as a fast fling does. Run a Release build; the frame budget is 16 ms.
#include "features/feed/presentation/providers/feed_providers.h"
#include "features/feed/presentation/screens/feed_screen.h"
#include "features/feed/presentation/widgets/fuel_post_card.h"
#include "core/theme/motion.h"
#include "shared/repositories/post_repository.h"
#include "bench/bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace korvanta {
namespace {

// The phone-sized window used for every screen and every target image in this file, so all frames
// are the same 420x860 pixels.
const QSize kViewport(420, 860);

// Serves a fixed feed with no network; the callback for new posts is ignored and no subscription
// is returned, so no posts arrive while frames are measured.
class BenchPostRepository : public PostRepository {
public:
    // Builds the same 70 posts on every call whatever the cursor; fields cycle by small moduli,
    // e.g. post 5 gets badge 5%4=1 "contributor", status 5%3=2 "empty" and a wait of (5*5)%60=25
    // minutes.
    Task<QList<FuelPost>> getFeedPosts(std::optional<QString>) override {
        QList<FuelPost> posts;
        for (int i = 0; i < 70; ++i) {
            FuelPost post;
            post.id = QStringLiteral("p%1").arg(i);
            post.userId = QStringLiteral("u%1").arg(i % 9);
            post.userDisplayName = QStringLiteral("Водитель %1").arg(i);
            post.userFuelHeroBadge = QStringList{"novice", "contributor", "expert", "legend"}[i % 4];
            post.stationName = QStringLiteral("АЗС №%1, Ленинградское шоссе").arg(100 + i);
            post.city = QStringLiteral("Москва");
            post.countryCode = QStringLiteral("RU");
            post.fuelType = i % 2 ? QStringLiteral("petrol_95") : QStringLiteral("diesel");
            post.fuelStatus = QStringList{"available", "queue", "empty"}[i % 3];
            post.waitTimeMinutes = (i * 5) % 60;
            post.description = QStringLiteral("Очередь из %1 машин, топливо есть на всех колонках, оплата картой работает.").arg(i % 12);
            post.photoUrls = {QStringLiteral("https://example.invalid/photo-%1.jpg").arg(i)};
            post.helpfulCount = i;
            post.commentsCount = i % 7;
            post.latitude = 55.75;
            post.longitude = 37.61;
            // Each post is two minutes older than the one before, so post 69 is 138 minutes old,
            // counted from the moment the feed is loaded.
            post.createdAt = DateTime::nowUtc().addSeconds(-120LL * i);
            posts.append(post);
        }
        co_return posts;
    }
    std::unique_ptr<PostSubscription> subscribeToNewPosts(NewRowCallback) override { return nullptr; }
};

// A loaded feed screen with every card built, shared by the frame benchmarks so that their timed
// loops hold no setup.
struct Fixture {
    Fixture()
        : container(std::vector<platform::state::Override>{postRepositoryProvider.overrideWithValue(
              std::static_pointer_cast<PostRepository>(std::make_shared<BenchPostRepository>()))}) {
        // Set before the screen is built, so the screen exists only with reduced motion.
        Motion::setReduced(true);
        screen = std::make_unique<FeedScreen>(container);
        screen->resize(kViewport);
        screen->show();
        QElapsedTimer timer;
        timer.start();
        // Waits at most 5 s for the list view, handling events in slices of up to 10 ms; if
        // loading stalls, the fixture goes on with whatever view is shown.
        while (screen->view() != FeedScreen::View::list && timer.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        screen->buildAllCards();
        QApplication::processEvents();
    }

    // Fills the target with black first, so no pixels from the previous frame survive into this
    // one.
    void frame(QImage& target) {
        target.fill(Qt::black);
        QPainter painter(&target);
        screen->QWidget::render(&painter);
    }

    ProviderContainer container;
    std::unique_ptr<FeedScreen> screen;
};

Fixture& fixture() {
    return bench::fixture<Fixture>();
}

// Times the whole start of the screen: container, load, building every card and one render; unlike
// the fixture, its wait for the list has no time limit.
void BM_FirstLayout(benchmark::State& state) {
    for (auto _ : state) {
        ProviderContainer container(std::vector<platform::state::Override>{postRepositoryProvider.overrideWithValue(
            std::static_pointer_cast<PostRepository>(std::make_shared<BenchPostRepository>()))});
        FeedScreen screen(container);
        screen.resize(kViewport);
        screen.show();
        while (screen.view() != FeedScreen::View::list) QApplication::processEvents();
        screen.buildAllCards();
        QApplication::processEvents();
        QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&target);
        screen.QWidget::render(&painter);
        // Touching the image's bits keeps the render from being optimized away.
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_StillFrame(benchmark::State& state) {
    Fixture& f = fixture();
    QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
    // One untimed frame first, so the loop measures only repeated frames.
    f.frame(target);
    for (auto _ : state) {
        f.frame(target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_ScrollOneScreenPerFrame(benchmark::State& state) {
    Fixture& f = fixture();
    QScrollBar* bar = f.screen->listArea()->verticalScrollBar();
    const int step = f.screen->listArea()->viewport()->height();
    QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
    f.frame(target);
    for (auto _ : state) {
        // Moves down one viewport height per frame and wraps to the top past the end: with a
        // maximum of 5000 and a step of 800, the values run 800 to 4800, then 5600 exceeds 5000
        // and the bar goes to 0.
        const int next = bar->value() + step;
        bar->setValue(next > bar->maximum() ? 0 : next);
        // Lets the scroll area handle the new position before the frame is rendered.
        QApplication::processEvents();
        f.frame(target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["cards"] = double(f.screen->cards().size());
}

// A fixed three iterations, since each one builds a whole screen.
BENCHMARK(BM_FirstLayout)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StillFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollOneScreenPerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvanta

int main(int argc, char** argv) {
    return korvanta::bench::run<QApplication, korvanta::Fixture>(argc, argv);
}
