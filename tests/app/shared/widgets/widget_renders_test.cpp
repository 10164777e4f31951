// Renders every shared view to PNG under the build folder (test-tmp/widgets) so they can be
// looked at, and checks the pictures carry the theme: a dark page with the orange accent.
#include "core/theme/motion.h"
#include "platform/i18n/translator.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/fade_slide_in.h"
#include "shared/widgets/feature_scaffold.h"
#include "shared/widgets/glass_card.h"
#include "shared/widgets/skeleton_loaders.h"
#include "shared/widgets/throb_badge.h"
#include "shared/widgets/user_identity_avatar.h"
#include "tests/support/manual_animation_clock.h"
#include "widget_test_support.h"

#include "tests/support/test_environment.h"
#include "tests/support/translation_loaders.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

using namespace korvanta;
using korvanta::test::paintAsPage;
using korvanta::test::saveRender;

namespace {

QLabel* text(const QString& value, int size, int weight, QRgb color = 0xFFFFFFFF) {
    auto* label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(TextStyle{size, weight, QColor::fromRgba(color)}.font());
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(QColor::fromRgba(color))));
    return label;
}

// Share of pixels that are clearly orange (the primary colour's hue).
double orangeShare(const QImage& image) {
    int orange = 0;
    int total = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            ++total;
            if (c.red() > 120 && c.red() > c.green() * 1.5 && c.green() > c.blue()) ++orange;
        }
    }
    return total ? double(orange) / total : 0.0;
}

// Share of pixels tinted with the accent: the primary orange's hue (about 23 degrees), clearly
// saturated and not black, however dim (the backdrop draws its accent faintly).
double accentShare(const QImage& image, double minValue = 0.15) {
    int tinted = 0;
    int total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y).toHsv();
            ++total;
            const int hue = c.hsvHue();
            if (hue >= 10 && hue <= 36 && c.hsvSaturationF() >= 0.5 && c.valueF() >= minValue) ++tinted;
        }
    }
    return total ? double(tinted) / total : 0.0;
}

double meanLightness(const QImage& image) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            sum += image.pixelColor(x, y).lightnessF();
            ++n;
        }
    }
    return n ? sum / n : 0.0;
}

}  // namespace

TEST(WidgetRendersTest, BackgroundsAtEveryCallersSetting) {
    ReducedMotionOverride motion(false);
    struct Case {
        const char* name;
        bool layers;
        double intensity;
    };
    const Case cases[] = {
        {"background_welcome_035", true, 0.35},
        {"background_map_tab_018", false, 0.18},
        {"background_tabs_036", true, 0.36},
        {"background_feature_058", true, 0.58},
        {"background_full_100", true, 1.0},
    };
    // The route and the city lights are drawn in the accent: with the layers on, at least a thin
    // route's worth of the page (0.2 %) carries its hue, and a stronger setting carries more;
    // without them the backdrop has none.
    double previousAccent = 0.0;
    for (const Case& c : cases) {
        AnimatedRuBackground background(nullptr, c.layers, c.layers, c.intensity);
        background.resize(420, 860);
        background.show();
        background.setAnimationTime(0.3);
        ASSERT_TRUE(saveRender(background, QString::fromLatin1(c.name)));
        const QImage image = background.grab().toImage();
        EXPECT_LT(meanLightness(image), 0.25) << c.name;  // a dark backdrop
        const double accent = accentShare(image);
        if (c.layers) {
            EXPECT_GE(accent, 0.002) << c.name;
            // Settings a hundredth apart (0.35, 0.36) lay the routes out a pixel differently, so
            // their shares may differ by a hair either way; a real drop is far larger.
            EXPECT_GE(accent, previousAccent * 0.98) << c.name << ": a stronger setting shows less accent";
            previousAccent = accent;
        } else {
            EXPECT_LT(accent, 0.0001) << c.name;
        }
    }
    ReducedMotionOverride still(true);
    AnimatedRuBackground background(nullptr, true, true, 0.36);
    background.resize(420, 860);
    background.show();
    ASSERT_TRUE(saveRender(background, QStringLiteral("background_reduced_motion")));
    EXPECT_FALSE(background.isAnimating());
    const QImage reduced = background.grab().toImage();
    EXPECT_LT(meanLightness(reduced), 0.25);
    EXPECT_EQ(background.grab().toImage(), reduced) << "the held backdrop changed";
}

TEST(WidgetRendersTest, CardsAndMotionViewsOnTheBackground) {
    ReducedMotionOverride motion(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 24, 16, 16);
    column->setSpacing(16);

    auto* plain = new QWidget;
    auto* plainColumn = new QVBoxLayout(plain);
    plainColumn->setContentsMargins(0, 0, 0, 0);
    plainColumn->addWidget(text(QStringLiteral("GlassCard"), 16, 700));
    plainColumn->addWidget(text(QStringLiteral("Полупрозрачная карточка с тонкой рамкой"), 14, 400, 0xFFB0B0B0));
    column->addWidget(new GlassCard(plain, {16, 16, 16, 16}, 16));

    auto* second = new QWidget;
    auto* secondColumn = new QVBoxLayout(second);
    secondColumn->setContentsMargins(0, 0, 0, 0);
    secondColumn->addWidget(text(QStringLiteral("GlassCardV2"), 18, 800));
    secondColumn->addWidget(text(QStringLiteral("Диагональный блик, радиус 20"), 14, 400, 0xFFB0B0B0));
    column->addWidget(new GlassCardV2(second));

    auto* badgeRow = new QHBoxLayout;
    auto* pill = text(QStringLiteral("  +25 баллов  "), 14, 700, 0xFFFFFFFF);
    pill->setStyleSheet(QStringLiteral("color: white; background: #FFFF6200; border-radius: 12px; padding: 4px 10px;"));
    auto* throb = new ThrobBadge(pill);
    badgeRow->addWidget(throb);
    badgeRow->addStretch(1);
    column->addLayout(badgeRow);
    for (int i = 0; i < 3; ++i) {
        auto* item = new GlassCard(text(QStringLiteral("Элемент списка %1").arg(i + 1), 15, 600), {16, 14, 16, 14}, 14);
        column->addWidget(new FadeSlideIn(item, i * 60));
    }
    column->addStretch(1);

    AnimatedRuBackground page(content, true, true, 0.36);
    page.resize(420, 860);
    page.show();
    page.setAnimationTime(0.1);
    // Mid-swell of the badge, then every entrance finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return throb->shimmerProgress() > 0.3; }, 10000));
    ASSERT_TRUE(saveRender(page, QStringLiteral("cards_and_badge_mid_animation")));
    // The pill's fill is the accent; its white text and rounded ends take the rest.
    const QImage mid = page.grab().toImage();
    EXPECT_GE(orangeShare(mid.copy(QRect(throb->mapTo(&page, QPoint(0, 0)), throb->size()))), 0.6);
    for (FadeSlideIn* entering : content->findChildren<FadeSlideIn*>()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return entering->isSettled(); }, 10000));
    }
    ASSERT_TRUE(saveRender(page, QStringLiteral("cards_settled")));
    // Settled cards stand out from the backdrop: each is lighter than the page around it.
    const QImage settled = page.grab().toImage();
    const double backdrop = meanLightness(settled.copy(0, settled.height() - 60, settled.width(), 60));
    for (GlassCard* card : content->findChildren<GlassCard*>()) {
        const QRect r(card->mapTo(&page, QPoint(0, 0)), card->size());
        EXPECT_GT(meanLightness(settled.copy(r)), backdrop + 0.02) << "a card at y " << r.y() << " does not show";
    }
}

TEST(WidgetRendersTest, AvatarsOfEveryKind) {
    QWidget sheet;
    paintAsPage(sheet);
    auto* grid = new QGridLayout(&sheet);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    struct Kind {
        const char* name;
        const char* badge;
        bool business;
        bool verified;
    };
    const Kind kinds[] = {
        {"Лев", "legend", false, false},      {"Ирина", "expert", false, false},
        {"Павел", "contributor", false, false}, {"Ольга", "novice", false, false},
        {"АЗС Север", "novice", true, false}, {"Шиномонтаж", "novice", true, true},
        {"   ", "LEGEND", false, false},
    };
    // Each ring is drawn in its badge's colour: gold for legends and businesses, orange for
    // experts, blue for contributors, green for everyone else.
    const auto expectedRing = [](const QString& badge, bool business) -> QRgb {
        const QString b = badge.trimmed().toLower();
        if (business || b == QLatin1String("legend")) return 0xFFFFD700;
        if (b == QLatin1String("expert")) return 0xFFFF6200;
        if (b == QLatin1String("contributor")) return 0xFF03A9F4;
        return 0xFF8BC34A;
    };
    QList<std::pair<UserIdentityAvatar*, QRgb>> rings;
    int row = 0;
    for (int size : {28, 56, 90}) {
        int column = 0;
        for (const Kind& k : kinds) {
            auto* avatar = new UserIdentityAvatar(std::nullopt, QString::fromUtf8(k.name), QString::fromUtf8(k.badge),
                                                  k.business, k.verified, size);
            grid->addWidget(avatar, row, column++, Qt::AlignCenter);
            rings.append({avatar, expectedRing(QString::fromUtf8(k.badge), k.business)});
        }
        ++row;
    }
    sheet.resize(sheet.sizeHint());
    sheet.show();
    ASSERT_TRUE(saveRender(sheet, QStringLiteral("avatars")));

    const QImage image = sheet.grab().toImage();
    for (const auto& [avatar, ring] : rings) {
        const QRectF box = avatar->avatarRect();
        const QPoint top = avatar->mapTo(&sheet, QPoint(int(box.center().x()), int(box.top() + 1)));
        const QColor seen = image.pixelColor(top);
        const QColor wanted = QColor::fromRgba(ring);
        const int distance = std::max({std::abs(seen.red() - wanted.red()), std::abs(seen.green() - wanted.green()),
                                       std::abs(seen.blue() - wanted.blue())});
        EXPECT_LE(distance, 40) << "avatar of " << avatar->avatarSize() << " at " << top.x() << "," << top.y()
                                << ": ring " << seen.name().toStdString() << ", wanted " << wanted.name().toStdString();
    }
}

TEST(WidgetRendersTest, SkeletonLoaders) {
    ReducedMotionOverride motion(false);
    QWidget page;
    paintAsPage(page);
    auto* row = new QHBoxLayout(&page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* feed = new FeedSkeletonLoader;
    feed->setFixedWidth(420);
    auto* chats = new ChatListSkeletonLoader;
    chats->setFixedWidth(420);
    row->addWidget(feed, 0, Qt::AlignTop);
    row->addWidget(chats, 0, Qt::AlignTop);
    test::ManualAnimationClock clock;
    page.resize(848, 1040);
    page.show();
    clock.advanceBy(ShimmerBox::kPeriodMs / 2);  // the highlight crosses the middle of every box
    ASSERT_TRUE(saveRender(page, QStringLiteral("skeletons")));

    // Every placeholder shows on the page, brightest where the highlight passes.
    const QImage image = page.grab().toImage();
    const auto lightness = [&](const QPoint& p) { return image.pixelColor(p).lightnessF(); };
    const double pageLightness = lightness(QPoint(image.width() - 2, image.height() - 2));
    const auto boxes = page.findChildren<ShimmerBox*>();
    ASSERT_EQ(boxes.size(), FeedSkeletonLoader::kCount * 10 + ChatListSkeletonLoader::kCount * 4);
    for (ShimmerBox* box : boxes) {
        ASSERT_NEAR(box->sweep(), 0.5, 0.01);
        if (box->width() < 24 || box->height() < 8) continue;  // too small to tell middle from edge
        const QRect r(box->mapTo(&page, QPoint(0, 0)), box->size());
        const double middle = lightness(r.center());
        const double edge = lightness(QPoint(r.left() + int(box->radius()) + 1, r.center().y()));
        EXPECT_GT(edge, pageLightness) << "a placeholder at " << r.x() << "," << r.y() << " does not show";
        EXPECT_GT(middle, edge) << "no highlight across the placeholder at " << r.x() << "," << r.y();
    }
}

TEST(WidgetRendersTest, FeatureScaffoldPages) {
    // Page texts as the translation file gives them.
    const platform::i18n::TranslationTable texts{
        {QStringLiteral("road.title"), QStringLiteral("В дороге")},
        {QStringLiteral("road.subtitle"), QStringLiteral("Эвакуаторы, шиномонтаж и автосервисы рядом с вами")}};
    platform::i18n::Translator translator({}, std::make_shared<korvanta::testing::TableTranslationsLoader>(texts));
    translator.initialize();
    korvanta::testing::TestEnvironment env;
    env.useTranslator(&translator);
    ReducedMotionOverride motion(false);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const char* places[] = {"Эвакуатор «Автопомощь»", "Шиномонтаж 24", "Автосервис на трассе М-11"};
    for (const char* place : places) {
        auto* inner = new QWidget;
        auto* lines = new QVBoxLayout(inner);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        lines->addWidget(text(QString::fromUtf8(place), 16, 700));
        lines->addWidget(text(QStringLiteral("1,2 км · открыто круглосуточно"), 13, 400, 0xFFB0B0B0));
        column->addWidget(new GlassCard(inner, {16, 14, 16, 14}, 16));
    }
    auto* fab = new QPushButton(QStringLiteral("+"));
    fab->setFixedSize(56, 56);
    fab->setStyleSheet(QStringLiteral("QPushButton { background: #FFFF6200; color: white; border-radius: 28px;"
                                      " font-size: 26px; font-weight: 600; padding: 0; }"));
    auto* action = new QToolButton;
    action->setIcon(glyphIcon(Glyph::buildCircle, Qt::white));
    action->setIconSize(QSize(24, 24));
    action->setAutoRaise(true);
    action->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    FeatureScaffold page(QStringLiteral("road.title"), QStringLiteral("road.subtitle"), Glyph::route, body,
                         {action}, fab);
    page.setBackButtonVisible(true);
    page.resize(420, 860);
    page.show();
    page.background()->setAnimationTime(0.2);
    for (FadeSlideIn* entering : page.findChildren<FadeSlideIn*>()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return entering->isSettled(); }, 10000));
    }
    ASSERT_TRUE(saveRender(page, QStringLiteral("feature_scaffold")));
    const QImage image = page.grab().toImage();
    EXPECT_LT(meanLightness(image), 0.3);
    // The round action button is filled with the accent (a circle covers 78 % of its square, the
    // "+" takes a little of that); the page shows at least that much of it.
    const QRect fabRect(fab->mapTo(&page, QPoint(0, 0)), fab->size());
    EXPECT_GE(orangeShare(image.copy(fabRect)), 0.6);
    EXPECT_GE(orangeShare(image), 0.6 * fabRect.width() * fabRect.height() / double(image.width() * image.height()));

    // The glyphs the pages use, for a look at each.
    QWidget glyphs;
    paintAsPage(glyphs);
    auto* row = new QHBoxLayout(&glyphs);
    for (Glyph g : {Glyph::trophy, Glyph::bolt, Glyph::flame, Glyph::verified, Glyph::premium, Glyph::arrowBack,
                    Glyph::creditCard, Glyph::membershipCard, Glyph::speedometer, Glyph::garage,
                    Glyph::bluetoothConnected, Glyph::route, Glyph::buildCircle}) {
        auto* label = new QLabel;
        label->setPixmap(glyphIcon(g, QColor::fromRgba(0xFFFF6200)).pixmap(40, 40));
        row->addWidget(label);
    }
    glyphs.show();
    ASSERT_TRUE(saveRender(glyphs, QStringLiteral("glyphs")));
    // Each glyph is drawn in the colour asked for: its strokes cover a good part of the square.
    for (QLabel* label : glyphs.findChildren<QLabel*>()) {
        EXPECT_GE(orangeShare(label->pixmap().toImage()), 0.1);
    }
}
