// Renders every shared view to PNG under the build folder (test-tmp/widgets) so they can be
// looked at, and checks the pictures carry the theme: a dark page with the orange accent.
#include "core/theme/motion.h"
#include "platform/i18n/translator.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/fade_slide_in.h"
#include "shared/widgets/glass_card.h"
#include "shared/widgets/phase11_feature_scaffold.h"
#include "shared/widgets/skeleton_loaders.h"
#include "shared/widgets/throb_badge.h"
#include "shared/widgets/user_identity_avatar.h"
#include "widget_test_support.h"

#include "tests/support/test_environment.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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
    for (const Case& c : cases) {
        AnimatedRuBackground background(nullptr, c.layers, c.layers, c.intensity);
        background.resize(420, 860);
        background.show();
        background.setAnimationTime(0.3);
        ASSERT_TRUE(saveRender(background, QString::fromLatin1(c.name)));
        const QImage image = background.grab().toImage();
        EXPECT_LT(meanLightness(image), 0.25) << c.name;  // a dark backdrop
        if (c.layers && c.intensity >= 0.35) {
            EXPECT_GT(orangeShare(image), 0.0) << c.name;
        }
    }
    ReducedMotionOverride still(true);
    AnimatedRuBackground background(nullptr, true, true, 0.36);
    background.resize(420, 860);
    background.show();
    ASSERT_TRUE(saveRender(background, QStringLiteral("background_reduced_motion")));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return throb->shimmerProgress() > 0.3; }, 3000));
    ASSERT_TRUE(saveRender(page, QStringLiteral("cards_and_badge_mid_animation")));
    for (FadeSlideIn* entering : content->findChildren<FadeSlideIn*>()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return entering->isSettled(); }, 3000));
    }
    ASSERT_TRUE(saveRender(page, QStringLiteral("cards_settled")));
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
    int row = 0;
    for (int size : {28, 56, 90}) {
        int column = 0;
        for (const Kind& k : kinds) {
            grid->addWidget(new UserIdentityAvatar(std::nullopt, QString::fromUtf8(k.name), QString::fromUtf8(k.badge),
                                                   k.business, k.verified, size),
                            row, column++, Qt::AlignCenter);
        }
        ++row;
    }
    sheet.resize(sheet.sizeHint());
    sheet.show();
    ASSERT_TRUE(saveRender(sheet, QStringLiteral("avatars")));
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
    page.resize(848, 1040);
    page.show();
    QTest::qWait(300);
    ASSERT_TRUE(saveRender(page, QStringLiteral("skeletons")));
}

// Page texts as the translation file gives them.
class PageTexts : public platform::i18n::TranslationLoader {
public:
    platform::i18n::TranslationTable load(const QString&, const QString&) override {
        return {{QStringLiteral("road.title"), QStringLiteral("В дороге")},
                {QStringLiteral("road.subtitle"),
                 QStringLiteral("Эвакуаторы, шиномонтаж и автосервисы рядом с вами")}};
    }
};

TEST(WidgetRendersTest, FeatureScaffoldPages) {
    platform::i18n::Translator translator({}, std::make_shared<PageTexts>());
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
    Phase11FeatureScaffold page(QStringLiteral("road.title"), QStringLiteral("road.subtitle"), Glyph::route, body,
                                {action}, fab);
    page.setBackButtonVisible(true);
    page.resize(420, 860);
    page.show();
    page.background()->setAnimationTime(0.2);
    for (FadeSlideIn* entering : page.findChildren<FadeSlideIn*>()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return entering->isSettled(); }, 3000));
    }
    ASSERT_TRUE(saveRender(page, QStringLiteral("feature_scaffold")));
    const QImage image = page.grab().toImage();
    EXPECT_LT(meanLightness(image), 0.3);
    EXPECT_GT(orangeShare(image), 0.0);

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
}
