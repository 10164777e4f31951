// The sound preview's play / pause / seek / fallback logic with a fake player.
#include "tests/app/features/profile/profile_pages_fixture.h"

namespace korvanta::testing {
namespace {

// ---- the preview's logic with a fake player ------------------------------------------------------

class SoundPreviewTest : public ::testing::Test {
protected:
    SoundPreviewTest() {
        log->duration = 10'000;
        log->position = 0;
        preview = std::make_unique<SoundPreview>(std::make_unique<FakePreviewPlayer>(log), cache.path() + "/previews");
        preview->clock = [this] { return clockMs; };
    }
    SoundPreviewPlayer* player() { return preview->player(); }

    PagesEnvironment env;
    QTemporaryDir cache;
    qint64 clockMs = 1'000;
    std::shared_ptr<FakePreviewPlayer::Log> log = std::make_shared<FakePreviewPlayer::Log>();
    std::unique_ptr<SoundPreview> preview;
};

TEST_F(SoundPreviewTest, PlaysPausesResumesSeeksAndCompletes) {
    log->stopFails = true;  // the first stop finds no source: the start goes on
    waitFor(preview->playSound("velmora_ghost_dance"));
    EXPECT_EQ(log->calls, (QStringList{"stop", "setSource :/assets/sounds/velmora/Tobrin_Ghost_Dance.mp3", "resume"}));
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_TRUE(preview->shownPlaying());
    EXPECT_EQ(preview->duration(), 10'000);
    EXPECT_TRUE(preview->isTicking());
    // Between reports the position follows the clock.
    clockMs += 2'000;
    waitFor(preview->refreshProgress());
    EXPECT_EQ(preview->position(), 2'000);
    // Seeking to the middle asks for 5 000 ms.
    waitFor(preview->seekTo(0.5));
    EXPECT_EQ(log->calls.last(), "seek 5000");
    EXPECT_EQ(preview->position(), 5'000);
    // Pause, then resume from there.
    waitFor(preview->playSound("velmora_ghost_dance"));
    EXPECT_EQ(log->calls.last(), "pause");
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_FALSE(preview->isTicking());
    waitFor(preview->playSound("velmora_ghost_dance"));
    EXPECT_EQ(log->calls.last(), "resume");
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_EQ(preview->position(), 5'000);
    // Completion: idle, the position at the end.
    emit player()->completed();
    EXPECT_FALSE(preview->soundId().has_value());
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_EQ(preview->shownPosition(), 10'000);
    // Seeking without a known length does nothing.
    SoundPreview fresh(std::make_unique<FakePreviewPlayer>(log));
    const qsizetype calls = log->calls.size();
    waitFor(fresh.seekTo(0.5));
    EXPECT_EQ(log->calls.size(), calls);
}

TEST_F(SoundPreviewTest, AnotherSoundStartsFromTheBeginningAndOnlyTheLastStartWins) {
    waitFor(preview->playSound("velmora_ghost_dance"));
    clockMs += 3'000;
    waitFor(preview->refreshProgress());
    // Two quick presses: the earlier start never marks its sound as playing.
    log->gate.close();
    preview->play("velmora_midnight_monkey");
    preview->play("velmora_glowloop");
    log->gate.open();
    EXPECT_TRUE(waitUntil([&] { return preview->isPlaying(); }));
    QTest::qWait(30);
    EXPECT_EQ(preview->soundId(), std::optional<QString>("velmora_glowloop"));
    EXPECT_TRUE(log->calls.contains("setSource :/assets/sounds/velmora/Tobrin_Glowloop.mp3"));
    EXPECT_FALSE(log->calls.contains("setSource :/assets/sounds/velmora/Midnight_Monkey.mp3"));
    EXPECT_EQ(preview->position(), 0);
}

TEST_F(SoundPreviewTest, UnplayableAssetFallsBackToOnePrivateCopy) {
    log->unplayable = {":/assets/"};
    waitFor(preview->playSound("velmora_midnight_monkey"));
    ASSERT_TRUE(preview->isPlaying());
    const QString copy = preview->cacheFolder() + "/sounds_velmora_Midnight_Monkey.mp3";
    EXPECT_TRUE(log->calls.contains("setSource " + copy));
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(QFileInfo(preview->cacheFolder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    const QDateTime written = QFileInfo(copy).lastModified();
    emit player()->completed();
    QTest::qWait(20);
    waitFor(preview->playSound("velmora_midnight_monkey"));
    EXPECT_EQ(QFileInfo(copy).lastModified(), written) << "the copy is reused, not written again";
    // Neither way playable: idle and a failure for the page.
    log->unplayable = {":/assets/", preview->cacheFolder()};
    bool failed = false;
    QObject::connect(preview.get(), &SoundPreview::failed, [&] { failed = true; });
    waitFor(preview->playSound("velmora_glowloop"));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(preview->soundId().has_value());
    EXPECT_FALSE(preview->isPlaying());
}

}  // namespace
}  // namespace korvanta::testing
