#include "features/settings/presentation/screens/offline_maps_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "features/offline_regions/presentation/providers/offline_region_providers.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_page_frame.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/modal_layer.h"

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

QString trKey(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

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
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    kit::setLook(button, Look::GlyphToolButton);
    return button;
}

// The in-window confirmation: a dimmed layer with a centred card; a tap outside answers no.
class ConfirmOverlay : public ModalLayer {
public:
    ConfirmOverlay(QWidget* host, const QString& title, const QString& message, std::function<void(bool)> answer)
        : ModalLayer(host->window(), darkScrim()), answer_(std::move(answer)) {
        setObjectName(QStringLiteral("confirmDialog"));
        setGeometry(parentWidget()->rect());
        card_ = new QFrame(this);
        setPanel(card_);
        card_->setObjectName(QStringLiteral("confirmCard"));
        kit::setLook(card_, Look::ConfirmCard);
        auto* column = new QVBoxLayout(card_);
        column->setContentsMargins(22, 20, 22, 14);
        column->setSpacing(12);
        column->addWidget(plain(title, TextStyle{18, 700, Qt::white}));
        column->addWidget(plain(message, TextStyle{14, 0, QColor::fromRgba(0xDDFFFFFF)}));
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        cancel_ = kit::makeTextButton(trKey(QStringLiteral("common.cancel")), card_);
        cancel_->setObjectName(QStringLiteral("cancelButton"));
        confirm_ = kit::makeTextButton(trKey(QStringLiteral("common.delete")), card_);
        confirm_->setObjectName(QStringLiteral("deleteButton"));
        row->addWidget(cancel_);
        row->addWidget(confirm_);
        column->addLayout(row);
        const int width = std::min(360, parentWidget()->width() - 48);
        card_->setFixedWidth(width);
        card_->adjustSize();
        card_->move((this->width() - width) / 2, (height() - card_->height()) / 2);
        connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
        registerInWindow();
        connect(confirm_, &QPushButton::clicked, this, [this] { finish(true); });
        show();
        raise();
        confirm_->setFocus();
    }

    void finish(bool yes) {
        if (!beginClose()) return;
        if (answer_) answer_(yes);
        deleteLater();
    }

protected:
    void dismissedByUser() override { finish(false); }

private:
    std::function<void(bool)> answer_;
    QFrame* card_;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

// A small spinning ring in place of the buttons while a row downloads.
class RowSpinner : public kit::ProgressRing {
public:
    RowSpinner() : kit::ProgressRing(24, QColor::fromRgba(palette::primary)) {
        setObjectName(QStringLiteral("downloadSpinner"));
        setFixedSize(24, 24);
    }
};

}  // namespace

OfflineMapsScreen::OfflineMapsScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container),
      container_(container),
      consumer_(container, this, &OfflineMapsScreen::render) {
    setObjectName(QStringLiteral("OfflineMapsScreen"));
    const auto frame = kit::buildPageFrame(this, trKey(QString::fromLatin1(kTitleKey)));
    auto* subtitle = plain(trKey(QStringLiteral("settings.offline_maps_page_subtitle")), TextStyle{14, 0, QColor(palette::secondaryText)});
    frame.column->addWidget(subtitle);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("offlineSearchField"));
    search_->setPlaceholderText(trKey(QStringLiteral("settings.offline_maps_search_hint")));
    search_->setClearButtonEnabled(true);
    kit::setLook(search_, Look::SearchField);
    frame.column->addWidget(search_);
    count_ = plain(QString(), TextStyle{12, 0, QColor(palette::secondaryText)});
    count_->setObjectName(QStringLiteral("offlineCountLabel"));
    frame.column->addWidget(count_);
    list_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(10);
    frame.column->addWidget(list_);
    frame.column->addStretch(1);

    connect(search_, &QLineEdit::textChanged, state_, &OfflineMapsScreenState::setQuery);
    connect(state_, &OfflineMapsScreenState::changed, this, &OfflineMapsScreen::render);
    connect(state_, &OfflineMapsScreenState::noticeRequested, this,
            [this](const QString& text) { kit::showNotice(this, text); });
    connect(state_, &OfflineMapsScreenState::navigateRequested, this, [this](const QString& location) {
        if (auto* router = platform::router::Navigator::routerOf(this)) router->go(location);
    });
    connect(state_, &OfflineMapsScreenState::deleteConfirmationRequested, this,
            &OfflineMapsScreen::showDeleteConfirmation);
    render();
}

OfflineMapsScreen::~OfflineMapsScreen() {
    if (confirmation_) delete confirmation_.data();
}

QWidget* OfflineMapsScreen::cardFor(const QString& regionId) const {
    for (QWidget* card : list_->findChildren<QWidget*>(QStringLiteral("offlineRegionCard"), Qt::FindDirectChildrenOnly)) {
        if (card->property("regionId").toString() == regionId) return card;
    }
    return nullptr;
}

void OfflineMapsScreen::showDeleteConfirmation(const QString& regionId, const QString& cityName) {
    if (confirmation_) return;
    QPointer<OfflineMapsScreenState> state = state_;
    confirmation_ = new ConfirmOverlay(
        this, trKey(QStringLiteral("settings.offline_maps_delete_title")),
        trKey(QStringLiteral("settings.offline_maps_delete_message"), {{QStringLiteral("name"), cityName}}),
        [state, regionId](bool yes) {
            if (state) state->confirmDelete(regionId, yes);
        });
}

bool OfflineMapsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"offlineRegionCard") {
        const QString id = watched->property("regionId").toString();
        if (watched->property("downloaded").toBool()) {
            state_->useRegion(id, true);
        } else if (state_->downloadingId != id) {
            state_->download(id);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void OfflineMapsScreen::render() {
    const QList<OfflineRegionPackMeta> downloaded = consumer_.watch(offlineDownloadedRegionsProvider);
    const std::optional<QString> activeId = consumer_.watch(activeOfflineRegionIdProvider);
    const QList<OfflineRegionDefinition> regions = state_->visibleRegions();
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
        for (const auto& m : downloaded) {
            if (m.id == region.id) meta = &m;
        }
        const bool isDownloaded = meta != nullptr;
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
        if (busy) {
            row->addWidget(new RowSpinner);
        } else {
            const QString id = region.id;
            const QString name = region.name;
            if (isDownloaded && !active) {
                auto* use = iconButton(QStringLiteral("✔"), trKey(QStringLiteral("settings.offline_maps_use_region")),
                                       QStringLiteral("useRegionButton"));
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
        card->installEventFilter(this);
        listLayout_->addWidget(card);
        card->show();
    }
}

}  // namespace korvanta
