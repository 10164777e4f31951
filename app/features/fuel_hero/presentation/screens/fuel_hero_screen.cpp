/*
 * Builds the Fuel Hero page and defines its four data providers. The constructor lays out
 * everything once: a static header, the rewards, the mission and the share-template list, four
 * section holders filled from the providers, and a proof form bound to FuelHeroScreenState. render
 * is the callback given to consumer_. It watches the four providers and refills each holder
 * through showSection, which empties the holder and then shows the data, a retry error or a
 * spinner. Data flows the other way in the form: user edits go into the state, and the state's
 * changed signal runs renderForm to mirror the state back. The state also asks the screen to show
 * notices and the share sheet.
 */
#include "features/fuel_hero/presentation/screens/fuel_hero_screen.h"

#include "core/service_providers.h"
#include "core/theme/app_theme.h"
#include "core/localization/i18n_text.h"
#include "core/theme/palette.h"
#include "shared/widgets/flow_layout.h"
#include "platform/router/navigator.h"
#include "platform/router/router.h"
#include "shared/navigation/app_routes.h"
#include "shared/providers/app_settings_providers.h"
#include "shared/services/public_site.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/kit_controls.h"
#include "shared/widgets/kit_overlay.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/line_icons.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/shell_tab_app_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWheelEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvanta {

using namespace kit;

// ---- providers -------------------------------------------------------------------------------

namespace {

// Each fetch takes the repository by value, so the coroutine frame keeps it alive until the
// awaited call returns.
Task<FuelHeroDashboard> fetchDashboard(std::shared_ptr<FuelHeroRepository> repository) {
    co_return co_await repository->getDashboard();
}
Task<QList<FuelHeroProof>> fetchHistory(std::shared_ptr<FuelHeroRepository> repository) {
    co_return co_await repository->getProofHistory();
}
Task<QList<FuelHeroMaterial>> fetchMaterials(std::shared_ptr<FuelHeroRepository> repository, QString locale) {
    co_return co_await repository->getMaterials(locale);
}
Task<QList<FuelHeroLeaderboardEntry>> fetchLeaderboard(std::shared_ptr<FuelHeroRepository> repository) {
    co_return co_await repository->getPublicLeaderboard();
}

}  // namespace

const FutureProvider<FuelHeroDashboard> fuelHeroDashboardProvider(
    [](Ref& ref) { return fetchDashboard(ref.read(fuelHeroRepositoryProvider)); });
const FutureProvider<QList<FuelHeroProof>> fuelHeroProofHistoryProvider(
    [](Ref& ref) { return fetchHistory(ref.read(fuelHeroRepositoryProvider)); });
// The repository is only read, but the selected locale is watched, since the materials are fetched
// for that locale.
const FutureProvider<QList<FuelHeroMaterial>> fuelHeroMaterialsProvider([](Ref& ref) {
    return fetchMaterials(ref.read(fuelHeroRepositoryProvider), ref.watch(selectedLocaleProvider));
});
const FutureProvider<QList<FuelHeroLeaderboardEntry>> fuelHeroLeaderboardProvider(
    [](Ref& ref) { return fetchLeaderboard(ref.read(fuelHeroRepositoryProvider)); });

// ---- page ------------------------------------------------------------------------------------

namespace {

constexpr QRgb kGreen = palette::success;

// The header card: a diagonal gradient from the primary orange to the available green.
class GradientCard : public QWidget {
public:
    // Translucent, so the rounded corners show what lies under the card.
    explicit GradientCard(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData theme = AppTheme::darkTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient runs from the top-left to the bottom-right corner, and the fill is clipped
        // to a rectangle with 18-pixel rounded corners.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, theme.colors.primary);
        gradient.setColorAt(1, theme.statusAvailable);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 18, 18);
        painter.fillPath(path, gradient);
    }
};

// Empties a section holder, which must have a layout, as every holder made by sectionHolder does.
void clearLayout(QWidget* holder) {
    QLayout* layout = holder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once so it leaves the page immediately, and deleted later from the event
            // loop so that a widget whose event is still being handled is not destroyed under it.
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout()) {
            delete inner;
        }
        delete item;
    }
}

// Holders are transparent, margin-free columns with 8 pixels between entries; showSection relies
// on the column being a QVBoxLayout.
QWidget* sectionHolder(const QString& name, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(name);
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return holder;
}

QLabel* heading(const QString& text, QWidget* parent) {
    // Headings keep a picture for the animated backdrop, the same as the see-through cards.
    QLabel* label = plainText(text, TextStyle{18, 700, Qt::white}, parent);
    AnimatedRuBackground::keepCardPicture(label);
    return label;
}

// A see-through card over the backdrop: drawn from a picture of itself while cars pass beneath.
Card* panel(QWidget* parent) {
    auto* card = new Card(QColor(255, 255, 255, 16), QColor(255, 255, 255, 26), 16, parent);
    AnimatedRuBackground::keepCardPicture(card);
    return card;
}

QWidget* spinner(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    // A 28-pixel ring in the primary colour, centred in the section while it loads.
    layout->addWidget(new kit::ProgressRing(28, AppTheme::darkTheme().colors.primary, holder), 0, Qt::AlignCenter);
    return holder;
}

QPushButton* flatButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    kit::setLook(button, Look::HeroFlatButton);
    return button;
}

QPushButton* filledButton(const QIcon& icon, const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(icon, text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    button->setIconSize(QSize(20, 20));
    kit::setLook(button, Look::HeroFilledButton);
    return button;
}

// The network error view: a cloud-off symbol, the text and a retry button.
QWidget* networkError(const std::function<void()>& onRetry, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("networkError"));
    auto* layout = new QVBoxLayout(holder);
    auto* icon = new QLabel(holder);
    icon->setPixmap(lineIconPixmap(LineIcon::cloudOff, QColor(palette::neutral), 36, holder->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    QLabel* text = plainText(i18n(QStringLiteral("common.network_error")), TextStyle{14, 400, QColor(palette::neutral)}, holder);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    QPushButton* retry = flatButton(i18n(QStringLiteral("common.retry")), QStringLiteral("networkRetry"), holder);
    // The holder is the connection's context, so the retry handler is dropped along with the error
    // view when the section is cleared.
    QObject::connect(retry, &QPushButton::clicked, holder, onRetry);
    layout->addWidget(retry, 0, Qt::AlignCenter);
    return holder;
}

// Refills a section of the page from `value`: `fill` lays out what loaded into the section's
// column; a failure shows the network error with `retry` (nothing without one); the spinner
// while it loads.
template <class T, class Fill>
void showSection(QWidget* section, const AsyncValue<T>& value, const std::function<void()>& retry, Fill fill) {
    // Every call starts from an empty section, so a refill never adds to what was already there.
    clearLayout(section);
    // The cast holds because every section passed here comes from sectionHolder, whose layout is a
    // QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(section->layout());
    value.when([&](const T& loaded) { fill(layout, loaded); },
               [&](const std::exception_ptr&) {
                   // An empty retry, as the leaderboard passes, leaves the section blank on
                   // failure.
                   if (retry) layout->addWidget(networkError(retry, section));
               },
               [&]() { layout->addWidget(spinner(section)); });
}

// A reward step: "<points> → <label>" in a small bordered box.
QWidget* rewardChip(const QString& points, const QString& label, QWidget* parent) {
    auto* chip = new Card(QColor(255, 255, 255, 10), QColor(255, 255, 255, 60), 10, parent);
    chip->setObjectName(QStringLiteral("rewardChip"));
    chip->column()->setContentsMargins(10, 6, 10, 6);
    // For example, "25" with its label reads "25 → " followed by the translated reward.
    chip->column()->addWidget(plainText(points + QStringLiteral(" → ") + label, TextStyle{13, 500, Qt::white}, chip, false));
    return chip;
}

// Read-only text that wraps at word boundaries or, for a long link, anywhere, and is as tall as
// its text (up to a limit, then it scrolls). Selecting and copying give the text unchanged.
class FittedTextView : public QTextEdit {
public:
    // The tallest the view grows; longer text scrolls inside it.
    static constexpr int kMaxHeight = 240;

    FittedTextView(const QString& text, QWidget* parent) : QTextEdit(parent) {
        setReadOnly(true);
        // Plain text only, so the shared text is shown and copied exactly as written.
        setAcceptRichText(false);
        setPlainText(text);
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A zero document margin makes the document's height equal the text's height, which fit
        // relies on.
        document()->setDocumentMargin(0);
        // Rewrapping at a new width changes the document's height, so fit runs on each such change
        // as well as on resize.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this](const QSizeF&) { fit(); });
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        fit();
    }

private:
    void fit() {
        // The height is the document's height rounded up, plus 2, capped at 240: a 57.3-pixel text
        // gives 60, and a 300-pixel text gives 240 and scrolls.
        const int wanted = std::min(kMaxHeight, static_cast<int>(std::ceil(document()->size().height())) + 2);
        // Setting the height only on a change avoids a resize loop, since setFixedHeight itself
        // triggers a resize and with it another fit.
        if (height() != wanted) setFixedHeight(wanted);
    }
};

// The proof-type box: its drop-down area is left transparent by the style sheet (so the rounded
// border stays whole), and the box draws its own small chevron there.
class ProofTypeBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(255, 255, 255, 170), 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // The chevron sits 20 pixels from the right edge at mid-height: a V 10 pixels wide and 5
        // tall, drawn over what QComboBox has painted.
        const QPointF centre(width() - 20.0, height() / 2.0);
        const QPointF chevron[3] = {centre + QPointF(-5, -2.5), centre + QPointF(0, 2.5), centre + QPointF(5, -2.5)};
        painter.drawPolyline(chevron, 3);
    }
};

// The material's picture, fitted into its box; the wheel zooms and a drag moves it. A picture
// that cannot be loaded shows "Error".
class ZoomablePicture : public QGraphicsView {
public:
    // 12 MiB; a larger download is aborted while it arrives.
    static constexpr qint64 kMaxBytes = 12 * 1024 * 1024;

    explicit ZoomablePicture(QWidget* parent) : QGraphicsView(parent) {
        setScene(new QGraphicsScene(this));
        // ScrollHandDrag lets a drag move the picture once it is larger than the view.
        setDragMode(QGraphicsView::ScrollHandDrag);
        setRenderHint(QPainter::SmoothPixmapTransform);
        setFrameShape(QFrame::NoFrame);
        kit::setLook(this, Look::Transparent);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    void load(const QString& link, QNetworkAccessManager* manager) {
        if (!manager || !isWebLink(link)) {
            showError();
            return;
        }
        QNetworkRequest request{QUrl(link)};
        // A transfer that receives nothing for 15 seconds is aborted and ends as an error.
        request.setTransferTimeout(15000);
        QNetworkReply* reply = manager->get(request);
        // Parented to the view, so destroying the preview also deletes a pending reply.
        reply->setParent(this);
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            // Aborting makes the reply finish with an error, which the finished handler turns into
            // the error text.
            if (received > kMaxBytes) {
                reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            QImage image;
            // Reads at most kMaxBytes; a network error, an abort or data that is not an image all
            // end in "Error".
            if (reply->error() != QNetworkReply::NoError || !image.loadFromData(reply->read(kMaxBytes))) {
                showError();
                return;
            }
            // The scene rect is the image's own rect, so fitInView scales the whole picture into
            // the view while keeping its proportions.
            scene()->clear();
            scene()->addPixmap(QPixmap::fromImage(image));
            scene()->setSceneRect(image.rect());
            fitInView(scene()->sceneRect(), Qt::KeepAspectRatio);
        });
    }
    bool failed() const { return failed_; }

protected:
    void wheelEvent(QWheelEvent* event) override {
        // Each notch up zooms in by 1.15 and any other step zooms out by the inverse, so one notch
        // up and one down return to the same scale.
        const double factor = event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
        scale(factor, factor);
    }
    void resizeEvent(QResizeEvent* event) override {
        QGraphicsView::resizeEvent(event);
        // A resize fits the picture again, which also undoes any wheel zoom; the error text and an
        // empty scene are left as they are.
        if (!scene()->items().isEmpty() && !failed_) {
            fitInView(scene()->sceneRect(), Qt::KeepAspectRatio);
        }
    }

private:
    void showError() {
        // failed_ is never cleared once set; the text replaces whatever the scene held.
        failed_ = true;
        scene()->clear();
        QGraphicsTextItem* text = scene()->addText(QStringLiteral("Error"));
        text->setDefaultTextColor(Qt::white);
    }
    bool failed_ = false;
};

}  // namespace

FuelHeroScreen::FuelHeroScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container), consumer_(container, this, &FuelHeroScreen::render) {
    setObjectName(QStringLiteral("FuelHeroScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    const ThemeData theme = AppTheme::darkTheme();
    auto* outer = bareColumn(this);
    auto* bar = new ShellTabAppBar(i18n(QString::fromLatin1(kTitleKey)));
    AnimatedRuBackground::keepCardPicture(bar);
    outer->addWidget(bar);

    QVBoxLayout* column = nullptr;
    scroll_ = scrollColumn(&column, 16, 14);
    scroll_->setObjectName(QStringLiteral("fuelHeroScroll"));
    QWidget* content = scroll_->widget();
    outer->addWidget(scroll_, 1);
    // Pulling the scroll area down asks the state to refresh.
    pull_ = new PullToRefresh(scroll_, [this] { state_->refresh(); });

    // 1. Header.
    auto* header = new GradientCard(content);
    header->setObjectName(QStringLiteral("fuelHeroHeader"));
    AnimatedRuBackground::keepCardPicture(header);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(18, 18, 18, 18);
    headerColumn->setSpacing(6);
    headerColumn->addWidget(plainText(i18n(QStringLiteral("fuel_hero.slogan")), TextStyle{22, 800, Qt::white}, header));
    headerColumn->addWidget(plainText(i18n(QStringLiteral("fuel_hero.short_pitch")), TextStyle{14, 400, Qt::white}, header));
    column->addWidget(header);

    // 2. Dashboard.
    dashboard_ = sectionHolder(QStringLiteral("fuelHeroDashboard"), content);
    column->addWidget(dashboard_);

    // 3. Rewards.
    column->addWidget(heading(i18n(QStringLiteral("fuel_hero.rewards_title")), content));
    {
        // One chip per step, in a row that wraps on a narrow window.
        auto* rewards = new QWidget(content);
        rewards->setObjectName(QStringLiteral("fuelHeroRewards"));
        AnimatedRuBackground::keepCardPicture(rewards);
        auto* flow = new FlowLayout(rewards, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        // Each step pairs the points shown with the translation key of its reward.
        const QList<std::pair<QString, QString>> steps{{QStringLiteral("10"), QStringLiteral("fuel_hero.reward_10")},
                                                       {QStringLiteral("25"), QStringLiteral("fuel_hero.reward_25")},
                                                       {QStringLiteral("50"), QStringLiteral("fuel_hero.reward_50")},
                                                       {QStringLiteral("100+"), QStringLiteral("fuel_hero.reward_100")}};
        for (const auto& [points, key] : steps) {
            flow->addWidget(rewardChip(points, i18n(key), rewards));
        }
        column->addWidget(rewards);
    }

    // 4. Weekly mission.
    {
        Card* mission = panel(content);
        mission->setObjectName(QStringLiteral("fuelHeroMission"));
        mission->column()->addWidget(plainText(i18n(QStringLiteral("fuel_hero.weekly_mission_title")), TextStyle{16, 700, Qt::white}, mission));
        mission->column()->addWidget(plainText(i18n(QStringLiteral("fuel_hero.weekly_mission_subtitle")),
                                               TextStyle{13, 400, theme.secondaryText}, mission));
        QPushButton* go = filledButton(lineIcon(LineIcon::addLocation, Qt::white), i18n(QStringLiteral("fuel_hero.weekly_mission_button")),
                                       QStringLiteral("fuelHeroMissionButton"), mission);
        // Pushes the create-post route when a router is found for this widget, and does nothing
        // otherwise.
        connect(go, &QPushButton::clicked, this, [this] {
            if (auto* router = platform::router::Navigator::routerOf(this)) {
                router->push(AppRoutes::createPost);
            }
        });
        mission->column()->addWidget(go);
        column->addWidget(mission);
    }

    // 5. Social templates.
    column->addWidget(heading(i18n(QStringLiteral("fuel_hero.social_templates_title")), content));
    QLabel* templatesHint = plainText(i18n(QStringLiteral("fuel_hero.social_templates_hint")), TextStyle{13, 400, theme.secondaryText}, content);
    AnimatedRuBackground::keepCardPicture(templatesHint);
    column->addWidget(templatesHint);
    {
        Card* list = panel(content);
        list->setObjectName(QStringLiteral("fuelHeroTemplates"));
        list->column()->setContentsMargins(0, 4, 0, 4);
        list->column()->setSpacing(0);
        int index = 0;
        for (const HeroSocialTemplate& item : FuelHeroScreenState::socialTemplates()) {
            // Telegram gets the send icon, TikTok the music note, and any other network the share
            // icon.
            const LineIcon icon = item.network == QLatin1String("telegram") ? LineIcon::send
                                  : item.network == QLatin1String("tiktok") ? LineIcon::musicNote
                                                                            : LineIcon::share;
            // At most three lines under the title (the whole text is what gets shared).
            auto* row = new TapRow(lineIcon(icon, theme.colors.primary), FuelHeroScreenState::networkLabel(item.network),
                                   item.text, list);
            row->setSubtitleMaxLines(3);
            // Rows are named template0, template1 and so on, in list order.
            row->setObjectName(QStringLiteral("template%1").arg(index++));
            QToolButton* share = iconButton(lineIcon(LineIcon::share, theme.secondaryText), 18, QStringLiteral("templateShare"));
            row->setTrailing(share);
            // Tapping the row and tapping its share button do the same thing; with the state as
            // the connection's context, the handlers last only as long as the state.
            connect(row, &TapRow::clicked, state_, [this, item] { state_->shareTemplate(item); });
            connect(share, &QToolButton::clicked, state_, [this, item] { state_->shareTemplate(item); });
            list->column()->addWidget(row);
        }
        column->addWidget(list);
    }

    // 6. Materials.
    column->addWidget(heading(i18n(QStringLiteral("fuel_hero.materials_title")), content));
    materials_ = sectionHolder(QStringLiteral("fuelHeroMaterials"), content);
    AnimatedRuBackground::keepCardPicture(materials_);  // rows only: no card inside keeps a picture
    column->addWidget(materials_);

    // 7. Proof form.
    column->addWidget(heading(i18n(QStringLiteral("fuel_hero.submit_title")), content));
    {
        Card* form = panel(content);
        form->setObjectName(QStringLiteral("fuelHeroForm"));
        form->setFocusPolicy(Qt::ClickFocus);
        form_ = form;
        proofType_ = new ProofTypeBox(form);
        proofType_->setObjectName(QStringLiteral("fuelHeroProofType"));
        proofType_->setMinimumHeight(44);
        // Scrolling the page over the box must not change the choice.
        proofType_->setFocusPolicy(Qt::StrongFocus);
        kit::guardWheel(proofType_);
        kit::setLook(proofType_, Look::HeroProofType);
        for (const QString& type : FuelHeroScreenState::proofTypes()) {
            // Each item shows the type's label and keeps the type value as its data, which
            // renderForm looks up with findData.
            proofType_->addItem(FuelHeroScreenState::proofTypeLabel(type), type);
        }
        // activated fires only on a user's choice, not on setCurrentIndex, so renderForm's updates
        // are not sent back to the state.
        connect(proofType_, &QComboBox::activated, this,
                [this](int index) { state_->selectProofType(proofType_->itemData(index).toString()); });
        form->column()->addWidget(proofType_);
        form->column()->addWidget(plainText(i18n(QStringLiteral("fuel_hero.proof_url")), TextStyle{13, 600, theme.secondaryText}, form));
        urlField_ = new QLineEdit(form);
        urlField_->setObjectName(QStringLiteral("fuelHeroProofUrl"));
        urlField_->setPlaceholderText(i18n(QStringLiteral("fuel_hero.proof_url_hint")));
        // Unlike textChanged, textEdited does not fire on setText, so mirroring the state's URL in
        // renderForm does not loop back into the state.
        connect(urlField_, &QLineEdit::textEdited, state_, &FuelHeroScreenState::setUrl);
        form->column()->addWidget(urlField_);
        form->column()->addWidget(plainText(i18n(QStringLiteral("fuel_hero.proof_note")), TextStyle{13, 600, theme.secondaryText}, form));
        noteField_ = new QPlainTextEdit(form);
        noteField_->setObjectName(QStringLiteral("fuelHeroProofNote"));
        noteField_->setTabChangesFocus(true);
        // Three lines of the field's font, plus 28 pixels.
        noteField_->setFixedHeight(noteField_->fontMetrics().lineSpacing() * 3 + 28);
        kit::setLook(noteField_, Look::MultilineField);
        // textChanged also fires on setPlainText, so renderForm blocks the field's signals while
        // it writes the state's note.
        connect(noteField_, &QPlainTextEdit::textChanged, this, [this] { state_->setNote(noteField_->toPlainText()); });
        form->column()->addWidget(noteField_);
        // Starts without text; renderForm sets the label according to the submitting state.
        submit_ = filledButton(lineIcon(LineIcon::send, Qt::white), QString(), QStringLiteral("fuelHeroSubmit"), form);
        connect(submit_, &QPushButton::clicked, state_, &FuelHeroScreenState::submitProof);
        form->column()->addWidget(submit_);
        column->addWidget(form);
    }

    // 8. History.
    column->addWidget(heading(i18n(QStringLiteral("fuel_hero.history_title")), content));
    history_ = sectionHolder(QStringLiteral("fuelHeroHistory"), content);
    column->addWidget(history_);

    // 9. Leaderboard.
    column->addWidget(heading(i18n(QStringLiteral("fuel_hero.leaderboard_title")), content));
    leaderboard_ = sectionHolder(QStringLiteral("fuelHeroLeaderboard"), content);
    column->addWidget(leaderboard_);
    column->addSpacing(24);

    // Every state change re-syncs the whole form.
    connect(state_, &FuelHeroScreenState::changed, this, &FuelHeroScreen::renderForm);
    connect(state_, &FuelHeroScreenState::noticeRequested, this, [this](const QString& text) { kit::showNotice(this, text); });
    connect(state_, &FuelHeroScreenState::shareRequested, this, &FuelHeroScreen::showShareSheet);
    // The form and the sections are drawn once from the starting state, before any change or
    // provider update arrives.
    renderForm();
    render();
}

void FuelHeroScreen::render() {
    // render is the callback handed to consumer_; each call refills all four sections from the
    // providers' current values.
    renderDashboard(consumer_.watch(fuelHeroDashboardProvider));
    renderMaterials(consumer_.watch(fuelHeroMaterialsProvider));
    renderHistory(consumer_.watch(fuelHeroProofHistoryProvider));
    renderLeaderboard(consumer_.watch(fuelHeroLeaderboardProvider));
}

void FuelHeroScreen::renderForm() {
    const FuelHeroScreenState& s = *state_;
    // An unknown type gives -1 and leaves the box on its current item.
    const int index = proofType_->findData(s.selectedProofType);
    if (index >= 0 && proofType_->currentIndex() != index) {
        proofType_->setCurrentIndex(index);
    }
    // Fields are written only when they differ, so the user's own typing, echoed back from the
    // state, does not reset the cursor.
    if (urlField_->text() != s.url) {
        urlField_->setText(s.url);
    }
    if (noteField_->toPlainText() != s.note) {
        const QSignalBlocker block(noteField_);
        noteField_->setPlainText(s.note);
    }
    // A disabled button hands its focus to the next control, and the page would scroll to it:
    // the form keeps the focus meanwhile and gives it back.
    if (s.submitting && submit_->hasFocus()) {
        form_->setFocus(Qt::OtherFocusReason);
    }
    submit_->setEnabled(!s.submitting);
    // Gives the focus back to the button only if the form still holds it, that is, if the user did
    // not move elsewhere during the submit.
    if (!s.submitting && form_->hasFocus()) {
        submit_->setFocus(Qt::OtherFocusReason);
    }
    // While submitting, the button shows the loading text and cannot be pressed again.
    submit_->setText(i18n(s.submitting ? QStringLiteral("common.loading") : QStringLiteral("fuel_hero.submit_button")));
}

void FuelHeroScreen::renderDashboard(const AsyncValue<FuelHeroDashboard>& value) {
    const ThemeData theme = AppTheme::darkTheme();
    showSection(dashboard_, value, [this] { state_->retryDashboard(); },
        [&](QVBoxLayout* layout, const FuelHeroDashboard& d) {
            Card* card = panel(dashboard_);
            card->setObjectName(QStringLiteral("dashboardCard"));
            QLabel* points = plainText(i18n(QStringLiteral("fuel_hero.points_label"), {{QStringLiteral("points"), QString::number(d.heroPoints)}}),
                                       TextStyle{18, 700, Qt::white}, card);
            points->setObjectName(QStringLiteral("dashboardPoints"));
            card->column()->addWidget(points);
            auto* bar = new QProgressBar(card);
            bar->setObjectName(QStringLiteral("dashboardProgress"));
            bar->setRange(0, 1000);
            // Progress is mapped to 0–1000 for finer steps: 0.4567 becomes 457.
            bar->setValue(qRound(d.progress() * 1000));
            bar->setTextVisible(false);
            bar->setFixedHeight(10);
            kit::setLook(bar, Look::HeroProgress);
            card->column()->addWidget(bar);
            QLabel* target = plainText(i18n(QStringLiteral("fuel_hero.next_target"),
                                            {{QStringLiteral("target"), QString::number(FuelHeroDashboard::nextTarget(d.heroPoints))}}),
                                       TextStyle{13, 400, theme.secondaryText}, card);
            target->setObjectName(QStringLiteral("dashboardTarget"));
            card->column()->addWidget(target);
            auto* tiles = new QHBoxLayout;
            tiles->setSpacing(10);
            const auto tile = [&](const QString& label, const QString& text, const QColor& tintColor, const QString& name) {
                QColor tint = tintColor;
                // Each tile's fill is its colour at 16 % opacity.
                tint.setAlphaF(0.16);
                auto* box = new Card(tint, QColor(), 12, card);
                box->setObjectName(name);
                box->column()->addWidget(plainText(label, TextStyle{12, 500, theme.secondaryText}, box));
                QLabel* shown = plainText(text, TextStyle{20, 700, Qt::white}, box);
                shown->setObjectName(QStringLiteral("tileValue"));
                box->column()->addWidget(shown);
                tiles->addWidget(box, 1);
            };
            tile(i18n(QStringLiteral("fuel_hero.streak_label")), QString::number(d.weeklyStreak) + QStringLiteral(" 🔥"),
                 theme.colors.primary, QStringLiteral("dashboardStreak"));
            // The weekly count is shown against 3, for example "2/3".
            tile(i18n(QStringLiteral("fuel_hero.weekly_reports_label")), QString::number(d.weeklyReportsCount) + QStringLiteral("/3"),
                 QColor(kGreen), QStringLiteral("dashboardWeekly"));
            card->column()->addLayout(tiles);
            layout->addWidget(card);
        });
}

void FuelHeroScreen::renderMaterials(const AsyncValue<QList<FuelHeroMaterial>>& value) {
    const ThemeData theme = AppTheme::darkTheme();
    showSection(materials_, value, [this] { state_->retryMaterials(); },
        [&](QVBoxLayout* layout, const QList<FuelHeroMaterial>& list) {
            for (const FuelHeroMaterial& material : list) {
                // A5 flyers are not listed.
                if (material.materialType == QLatin1String("flyer_a5")) {
                    continue;
                }
                // Social-post materials are shown as coming soon: a timer icon, the templates hint
                // after the description, and a tap or share that shares the first social template.
                const bool comingSoon = material.materialType == QLatin1String("social_post");
                auto* row = new TapRow(comingSoon ? lineIcon(LineIcon::timer, QColor(palette::neutral))
                                                  : lineIcon(LineIcon::download, theme.colors.primary),
                                       material.title,
                                       comingSoon ? material.description + QStringLiteral(" • ") +
                                                        i18n(QStringLiteral("fuel_hero.social_templates_hint"))
                                                  : material.description,
                                       materials_);
                row->setObjectName(QStringLiteral("materialRow"));
                if (comingSoon) {
                    QToolButton* share = iconButton(lineIcon(LineIcon::share, theme.secondaryText), 18, QStringLiteral("materialShare"));
                    row->setTrailing(share);
                    // The list of social templates must not be empty here, since first() is taken
                    // from it.
                    const auto shareFirst = [this] { state_->shareTemplate(FuelHeroScreenState::socialTemplates().first()); };
                    connect(row, &TapRow::clicked, state_, shareFirst);
                    connect(share, &QToolButton::clicked, state_, shareFirst);
                } else {
                    auto* buttons = new QWidget;
                    auto* buttonRow = bareRow(buttons);
                    QToolButton* save = iconButton(lineIcon(LineIcon::downloadOffline, theme.secondaryText), 18,
                                                   QStringLiteral("materialDownload"), buttons);
                    QToolButton* open = iconButton(lineIcon(LineIcon::openInNew, theme.secondaryText), 18,
                                                   QStringLiteral("materialOpen"), buttons);
                    buttonRow->addWidget(save);
                    buttonRow->addWidget(open);
                    row->setTrailing(buttons);
                    const QString link = material.fileUrl;
                    // Download and open both hand the link to openMaterialUrl.
                    connect(save, &QToolButton::clicked, state_, [this, link] { state_->openMaterialUrl(link); });
                    connect(open, &QToolButton::clicked, state_, [this, link] { state_->openMaterialUrl(link); });
                    // A tap previews links that isImageUrl accepts and opens any other link; the
                    // material is captured by value, so the handler does not depend on the list it
                    // came from.
                    connect(row, &TapRow::clicked, this, [this, material] {
                        if (FuelHeroScreenState::isImageUrl(material.fileUrl)) {
                            showMaterialPreview(material);
                        } else {
                            state_->openMaterialUrl(material.fileUrl);
                        }
                    });
                }
                layout->addWidget(row);
            }
        });
}

void FuelHeroScreen::renderHistory(const AsyncValue<QList<FuelHeroProof>>& value) {
    const ThemeData theme = AppTheme::darkTheme();
    showSection(history_, value, [this] { state_->retryHistory(); },
        [&](QVBoxLayout* layout, const QList<FuelHeroProof>& proofs) {
            // An empty history shows a hint line instead of an empty card.
            if (proofs.isEmpty()) {
                QLabel* empty = plainText(i18n(QStringLiteral("fuel_hero.history_empty")), TextStyle{13, 400, theme.secondaryText}, history_);
                empty->setObjectName(QStringLiteral("historyEmpty"));
                AnimatedRuBackground::keepCardPicture(empty);
                layout->addWidget(empty);
                return;
            }
            Card* card = panel(history_);
            for (const FuelHeroProof& proof : proofs) {
                auto* row = new QHBoxLayout;
                row->setSpacing(10);
                auto* dot = new QLabel(card);
                dot->setObjectName(QStringLiteral("historyDot"));
                dot->setFixedSize(10, 10);
                // The dot's colour comes from the proof's status.
                kit::setLook(dot, Look::StatusDotLarge, FuelHeroScreenState::statusColor(proof.status));
                row->addWidget(dot);
                // Each row reads the type label, " · ", the status label, then the awarded points
                // as "+N".
                QLabel* text = plainText(FuelHeroScreenState::proofTypeLabel(proof.proofType) + QStringLiteral(" · ") +
                                             FuelHeroScreenState::statusLabel(proof.status),
                                         TextStyle{14, 600, Qt::white}, card);
                text->setObjectName(QStringLiteral("historyText"));
                row->addWidget(text, 1);
                row->addWidget(plainText(QStringLiteral("+") + QString::number(proof.pointsAwarded), TextStyle{14, 700, QColor(kGreen)}, card, false));
                card->column()->addLayout(row);
            }
            layout->addWidget(card);
        });
}

void FuelHeroScreen::renderLeaderboard(const AsyncValue<QList<FuelHeroLeaderboardEntry>>& value) {
    // A failed leaderboard is left out: no retry.
    showSection(leaderboard_, value, nullptr,
        [&](QVBoxLayout* layout, const QList<FuelHeroLeaderboardEntry>& entries) {
            // An empty leaderboard also leaves the section blank.
            if (entries.isEmpty()) {
                return;
            }
            Card* card = panel(leaderboard_);
            card->setObjectName(QStringLiteral("leaderboardCard"));
            card->column()->setSpacing(0);
            // Gold, silver and bronze for the first three places; later places get an invalid
            // colour.
            const QList<QColor> medals{QColor(palette::gold), QColor(0xFFC0C0C0), QColor(0xFFCD7F32)};
            for (int i = 0; i < entries.size(); ++i) {
                // A separator goes between rows, so n entries get n − 1 lines.
                if (i > 0) {
                    auto* line = new QFrame(card);
                    line->setObjectName(QStringLiteral("leaderboardSeparator"));
                    line->setFixedHeight(1);
                    kit::setLook(line, Look::FaintDivider);
                    card->column()->addWidget(line);
                }
                auto* rowWidget = new QWidget(card);
                rowWidget->setObjectName(QStringLiteral("leaderboardRow"));
                auto* row = new QHBoxLayout(rowWidget);
                row->setContentsMargins(0, 8, 0, 8);
                row->setSpacing(10);
                // Places count from 1 in list order, so the list's own order decides the ranking.
                QLabel* place = plainText(QString::number(i + 1), TextStyle{13, 700, Qt::white}, rowWidget, false);
                place->setObjectName(QStringLiteral("leaderboardPlace"));
                place->setAlignment(Qt::AlignCenter);
                place->setFixedSize(28, 28);
                kit::setLook(place, Look::HeroLeaderboardPlace, i < 3 ? medals[i] : QColor());
                row->addWidget(place);
                QLabel* name = plainText(entries[i].displayName, TextStyle{14, 500, Qt::white}, rowWidget, false);
                name->setObjectName(QStringLiteral("leaderboardName"));
                // The ignored horizontal policy lets a long name be cut instead of widening the
                // card.
                name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                row->addWidget(name, 1);
                row->addWidget(plainText(QString::number(entries[i].heroPoints) + QLatin1Char(' ') + i18n(QStringLiteral("fuel_hero.points_short")),
                                         TextStyle{14, 700, AppTheme::darkTheme().colors.primary}, rowWidget, false));
                card->column()->addWidget(rowWidget);
            }
            layout->addWidget(card);
        });
}

void FuelHeroScreen::showShareSheet(const QString& text) {
    // The desktop has no share sheet: the text can be copied or sent by e-mail.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("shareSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 0, 12, 0);
    column->addWidget(plainText(i18n(QStringLiteral("common.share")), TextStyle{18, 700, Qt::white}, content));
    // A long link has no place to break: the text wraps anywhere rather than run off the edge.
    auto* body = new FittedTextView(text, content);
    body->setObjectName(QStringLiteral("shareText"));
    kit::setLook(body, Look::HeroShareText);
    column->addWidget(body);
    auto* row = new QHBoxLayout;
    QPushButton* copy = flatButton(i18n(QStringLiteral("fuel_hero.share_copy")), QStringLiteral("shareCopy"), content);
    QPushButton* mail = flatButton(i18n(QStringLiteral("fuel_hero.share_email")), QStringLiteral("shareMail"), content);
    row->addStretch(1);
    row->addWidget(copy);
    row->addWidget(mail);
    column->addLayout(row);
    // If no overlay opened, nothing is wired and no sheet shows.
    Overlay* sheet = Overlay::open(this, content, Overlay::Kind::sheet);
    if (!sheet) {
        return;
    }
    // The sheet may be dismissed in other ways before a button is pressed; the guard keeps dismiss
    // from being called on a deleted overlay.
    QPointer<Overlay> guard(sheet);
    connect(copy, &QPushButton::clicked, sheet, [this, guard, text] {
        // The whole text is copied, then the sheet closes and a notice confirms the copy on the
        // screen.
        QApplication::clipboard()->setText(text);
        if (guard) {
            guard->dismiss();
        }
        kit::showNotice(this, i18n(QStringLiteral("fuel_hero.share_copied")));
    });
    connect(mail, &QPushButton::clicked, sheet, [this, guard, text] {
        if (guard) {
            guard->dismiss();
        }
        // The sheet closes before the state handles the e-mail.
        state_->sendByEmail(text);
    });
}

void FuelHeroScreen::showMaterialPreview(const FuelHeroMaterial& material) {
    const ThemeData theme = AppTheme::darkTheme();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("materialPreview"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    QLabel* title = plainText(material.title, TextStyle{16, 700, Qt::white}, content, false);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(title, 1);
    QToolButton* close = iconButton(lineIcon(LineIcon::close, Qt::white), 18, QStringLiteral("previewClose"), content);
    top->addWidget(close);
    column->addLayout(top);
    auto* picture = new ZoomablePicture(content);
    picture->setObjectName(QStringLiteral("previewPicture"));
    picture->setMinimumHeight(260);
    column->addWidget(picture, 1);
    // The download starts as soon as the view exists, before the dialog opens; a null manager from
    // the provider makes the picture show the error at once.
    picture->load(material.fileUrl, consumer_.read(networkManagerProvider));
    auto* buttons = new QHBoxLayout;
    auto* open = new QPushButton(lineIcon(LineIcon::openInNew, theme.colors.primary), i18n(QStringLiteral("fuel_hero.open_link")), content);
    open->setObjectName(QStringLiteral("previewOpen"));
    kit::setLook(open, Look::HeroOutlinedButton);
    QPushButton* save = filledButton(lineIcon(LineIcon::download, Qt::white), i18n(QStringLiteral("fuel_hero.download")),
                                     QStringLiteral("previewDownload"), content);
    buttons->addWidget(open, 1);
    buttons->addWidget(save, 1);
    column->addLayout(buttons);
    Overlay* dialog = Overlay::open(this, content, Overlay::Kind::dialog);
    if (!dialog) {
        return;
    }
    // Keeps the dialog at least 380 pixels tall, room for the 260-pixel picture together with the
    // title and the buttons.
    content->setMinimumHeight(380);
    QPointer<Overlay> guard(dialog);
    const QString link = material.fileUrl;
    connect(close, &QToolButton::clicked, dialog, [guard] {
        if (guard) {
            guard->dismiss();
        }
    });
    // As in the list, open and download both hand the link to openMaterialUrl.
    connect(open, &QPushButton::clicked, state_, [this, link] { state_->openMaterialUrl(link); });
    connect(save, &QPushButton::clicked, state_, [this, link] { state_->openMaterialUrl(link); });
}

}  // namespace korvanta
