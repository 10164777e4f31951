/*
 * Shows the offline region list, rebuilt from scratch on each render from the state's visible
 * regions, the downloaded pack metadata and the active region id. The last two are watched through
 * consumer_, so a provider change triggers a render. Input flows to OfflineMapsScreenState: search
 * text sets the query, and a card click or row button calls download, useRegion or requestDelete.
 * The state answers through signals for notices, navigation, redraws and delete confirmation. The
 * delete question runs as a coroutine in questions_, and its answer goes back through
 * state_->confirmDelete. Cards carry regionId and downloaded properties and are watched by this
 * screen's event filter.
 */
#include "features/settings/presentation/screens/offline_maps_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_page_frame.h"
#include "shared/widgets/kit_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

namespace {

// Forwards to the platform translator; args defaults to empty.
QString trKey(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

// Labels are created without a parent; adding one to a layout reparents it to that layout's
// widget.
QLabel* plain(const QString& text, const TextStyle& style, TextGround ground = TextGround::none) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    kit::setTextStyle(label, style, ground);
    return label;
}

QToolButton* iconButton(const QString& glyph, const QString& tooltip, const QString& objectName) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(glyph);
    button->setToolTip(tooltip);
    // The tooltip doubles as the accessible name, because the button shows only a glyph.
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    kit::setLook(button, Look::GlyphToolButton);
    return button;
}

// The page's face of the delete question: a centred card with two text buttons.
ConfirmFace deleteFace(const QString& title, const QString& message) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("confirmCard"));
    kit::setLook(card, Look::ConfirmCard);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(12);
    column->addWidget(plain(title, TextStyle{18, 700, Qt::white}));
    column->addWidget(plain(message, TextStyle{14, 0, QColor::fromRgba(0xDDFFFFFF)}));
    auto* cancel = kit::makeTextButton(trKey(QStringLiteral("common.cancel")), card);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* confirm = kit::makeTextButton(trKey(QStringLiteral("common.delete")), card);
    confirm->setObjectName(QStringLiteral("deleteButton"));
    // The card and its column are handed to the face together with cancel and confirm; maxWidth
    // then limits the face to 360.
    ConfirmFace face = ConfirmFace::endingWith(card, column, cancel, confirm);
    face.maxWidth = 360;
    return face;
}

// A small spinning ring in place of the buttons while a row downloads.
class RowSpinner : public kit::ProgressRing {
public:
    // A 24 px ring in the primary colour, fixed at 24x24 so it takes a button's place without
    // changing the row height.
    RowSpinner() : kit::ProgressRing(24, QColor::fromRgba(palette::primary)) {
        setObjectName(QStringLiteral("downloadSpinner"));
        setFixedSize(24, 24);
    }
};

}  // namespace

// consumer_ calls render whenever a value it watched changes.
OfflineMapsScreen::OfflineMapsScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container),
      container_(container),
      consumer_(container, this, &OfflineMapsScreen::render) {
    setObjectName(QStringLiteral("OfflineMapsScreen"));
    // The page frame supplies the column that every section below is added to.
    const auto frame = kit::buildPageFrame(this, trKey(QString::fromLatin1(kTitleKey)));
    auto* subtitle = plain(trKey(QStringLiteral("settings.offline_maps_page_subtitle")), TextStyle{14, 0, QColor(palette::secondaryText)});
    frame.column->addWidget(subtitle);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("offlineSearchField"));
    search_->setPlaceholderText(trKey(QStringLiteral("settings.offline_maps_search_hint")));
    search_->setClearButtonEnabled(true);
    kit::setLook(search_, Look::SearchField);
    frame.column->addWidget(search_);
    // Empty until render writes the visible/total count into it.
    count_ = plain(QString(), TextStyle{12, 0, QColor(palette::secondaryText)});
    count_->setObjectName(QStringLiteral("offlineCountLabel"));
    frame.column->addWidget(count_);
    list_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(10);
    frame.column->addWidget(list_);
    frame.column->addStretch(1);

    // Each keystroke sets the query; the state then emits changed, which is wired below to render.
    connect(search_, &QLineEdit::textChanged, state_, &OfflineMapsScreenState::setQuery);
    connect(state_, &OfflineMapsScreenState::changed, this, &OfflineMapsScreen::render);
    connect(state_, &OfflineMapsScreenState::noticeRequested, this,
            [this](const QString& text) { kit::showNotice(this, text); });
    connect(state_, &OfflineMapsScreenState::navigateRequested, this, [this](const QString& location) {
        if (auto* router = platform::router::Navigator::routerOf(this)) router->go(location);
    });
    connect(state_, &OfflineMapsScreenState::deleteConfirmationRequested, this,
            &OfflineMapsScreen::showDeleteConfirmation);
    // The first render runs after every connection is made, so the first frame already reflects
    // the state and the watched providers.
    render();
}

OfflineMapsScreen::~OfflineMapsScreen() = default;

QWidget* OfflineMapsScreen::confirmation() const {
    // openIn takes a non-const pointer, hence the const_cast; the first open dialog, if any, is
    // the confirmation.
    const QList<ConfirmDialog*> open = ConfirmDialog::openIn(const_cast<OfflineMapsScreen*>(this));
    return open.isEmpty() ? nullptr : open.first();
}

QWidget* OfflineMapsScreen::cardFor(const QString& regionId) const {
    // Matching is by object name among direct children only. Cards that render has renamed to
    // empty, which are still waiting for deletion, are never returned.
    for (QWidget* card : list_->findChildren<QWidget*>(QStringLiteral("offlineRegionCard"), Qt::FindDirectChildrenOnly)) {
        if (card->property("regionId").toString() == regionId) return card;
    }
    return nullptr;
}

void OfflineMapsScreen::showDeleteConfirmation(const QString& regionId, const QString& cityName) {
    // At most one confirmation is shown; a second request while one is open is dropped.
    if (confirmation()) return;
    questions_.launch(confirmDelete(
        regionId, deleteFace(trKey(QStringLiteral("settings.offline_maps_delete_title")),
                             trKey(QStringLiteral("settings.offline_maps_delete_message"),
                                   {{QStringLiteral("name"), cityName}}))));
}

Task<void> OfflineMapsScreen::confirmDelete(QString regionId, ConfirmFace face) {
    // Suspends until the dialog answers. The state is told the answer either way, and yes is false
    // when the user declines.
    const bool yes = co_await ConfirmDialog::ask(this, face);
    state_->confirmDelete(regionId, yes);
}

bool OfflineMapsScreen::eventFilter(QObject* watched, QEvent* event) {
    // A release on a downloaded card makes that region active, with true as the second argument,
    // whereas the row's use button passes false. A release on a card that is not downloaded starts
    // the download unless that same region is already downloading.
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"offlineRegionCard") {
        const QString id = watched->property("regionId").toString();
        if (watched->property("downloaded").toBool()) {
            state_->useRegion(id, true);
        } else if (state_->downloadingId != id) {
            state_->download(id);
        }
        // Returning true consumes the release so it goes no further.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void OfflineMapsScreen::render() {
    // watch registers a dependency, so the next change to either provider calls render again.
    const QList<OfflineRegionPackMeta> downloaded = consumer_.watch(offlineDownloadedRegionsProvider);
    const std::optional<QString> activeId = consumer_.watch(activeOfflineRegionIdProvider);
    const QList<OfflineRegionDefinition> regions = state_->visibleRegions();
    // The text is visible count over catalogue size, so 3 matches in a catalogue of 12 reads "3 /
    // 12".
    count_->setText(QString::number(regions.size()) + QStringLiteral(" / ") +
                    QString::number(kOfflineRegionCatalog().size()));

    for (QWidget* card : list_->findChildren<QWidget*>(QStringLiteral("offlineRegionCard"), Qt::FindDirectChildrenOnly)) {
        // Deleted later: a button of this card may be the one whose click led here.
        card->setObjectName(QString());
        card->hide();
        card->deleteLater();
    }
    for (const OfflineRegionDefinition& region : regions) {
        const OfflineRegionPackMeta* meta = nullptr;
        // A linear search in which the last match wins if ids repeat. meta points into downloaded,
        // which lives until render returns.
        for (const auto& m : downloaded) {
            if (m.id == region.id) meta = &m;
        }
        const bool isDownloaded = meta != nullptr;
        // Comparing the optional with a QString gives false when no region is active.
        const bool active = activeId == region.id;
        const bool busy = state_->downloadingId == region.id;

        auto* card = new QFrame(list_);
        card->setProperty("regionId", region.id);
        card->setProperty("downloaded", isDownloaded);
        card->setProperty("active", active);
        card->setCursor(Qt::PointingHandCursor);
        const ThemeData theme = AppTheme::darkTheme();
        // The active region is outlined in the primary colour, a little heavier.
        kit::styleOutlinedFrame(card, QStringLiteral("offlineRegionCard"), theme.colors.surface,
                                active ? theme.colors.primary : theme.colors.outline, 14, active ? 1.4 : 1.0);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 8, 10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = plain(region.name, TextStyle{15, 700, active ? QColor(palette::primary) : QColor(Qt::white)},
                            TextGround::frameless);
        title->setObjectName(QStringLiteral("regionTitle"));
        // Downloaded packs show the region with their station and part counts; others show only
        // the region name.
        const QString subtitleText =
            meta != nullptr ? trKey(QStringLiteral("settings.offline_maps_pack_stats"),
                                    {{QStringLiteral("region"), region.region},
                                     {QStringLiteral("stations"), QString::number(meta->stationsCount)},
                                     {QStringLiteral("parts"), QString::number(meta->partsCount)}})
                            : region.region;
        auto* subtitle = plain(subtitleText, TextStyle{12, 0, QColor(palette::secondaryText)}, TextGround::frameless);
        subtitle->setObjectName(QStringLiteral("regionSubtitle"));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        // While a download runs, the spinner replaces every button in that row.
        if (busy) {
            row->addWidget(new RowSpinner);
        } else {
            // id and name are copied so the lambdas below capture their own values by copy.
            const QString id = region.id;
            const QString name = region.name;
            // The use button appears only on a downloaded pack that is not already active.
            if (isDownloaded && !active) {
                auto* use = iconButton(QStringLiteral("✔"), trKey(QStringLiteral("settings.offline_maps_use_region")),
                                       QStringLiteral("useRegionButton"));
                // state_ is the context, so the connection ends if the state goes away first.
                connect(use, &QToolButton::clicked, state_, [this, id] { state_->useRegion(id, false); });
                row->addWidget(use);
            }
            if (isDownloaded) {
                auto* del = iconButton(QStringLiteral("🗑"), trKey(QStringLiteral("common.delete")),
                                       QStringLiteral("deleteRegionButton"));
                connect(del, &QToolButton::clicked, state_, [this, id, name] { state_->requestDelete(id, name); });
                row->addWidget(del);
            } else {
                auto* down = iconButton(QStringLiteral("⤓"), trKey(QStringLiteral("settings.offline_maps_download")),
                                        QStringLiteral("downloadRegionButton"));
                connect(down, &QToolButton::clicked, state_, [this, id] { state_->download(id); });
                row->addWidget(down);
            }
        }
        // The filter on each card routes its mouse releases to eventFilter above.
        card->installEventFilter(this);
        listLayout_->addWidget(card);
        // Widgets added to a list that is already visible stay hidden until they are shown
        // explicitly.
        card->show();
    }
}

}  // namespace korvanta
