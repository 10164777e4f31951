/*
 * Builds the post form and keeps it in step with CreatePostScreenState (state_). The widgets only
 * forward user actions to state_ setters and commands. state_ emits changed, and render then
 * pushes its values back into every widget, so the state is the single source of what is shown.
 * StatusOption is a painted, tappable tile for one fuel status. The screen also shows notices, the
 * profile prompt and the location-settings dialog when state_ asks, and leaves for the map page on
 * close, Escape or a close request. state_->start() runs once, on the first show.
 */
#include "features/feed/presentation/screens/create_post_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "features/feed/presentation/utils/feed_format.h"
#include "features/feed/presentation/widgets/feed_icons.h"
#include "features/feed/presentation/widgets/feed_overlay.h"
#include "platform/router/navigator.h"
#include "shared/models/fuel_status_look.h"
#include "shared/navigation/app_routes.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvanta {

using feed_format::text;

namespace {

const QColor kSecondary(palette::secondaryText);
const QColor kPrimary(palette::primary);
const QColor kField(palette::input);

QLabel* sectionTitle(const QString& key, QWidget* parent) {
    // Section titles are 15 px bold white, with 12 px of space above and 4 px below.
    auto* label = makePlainLabel(text(key), 15, Qt::white, true, parent);
    label->setContentsMargins(0, 12, 0, 4);
    return label;
}

QPushButton* chipButton(const QString& label, QWidget* parent) {
    auto* chip = new QPushButton(label, parent);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    kit::setLook(chip, Look::FeedChoiceChip);
    // Chips share their row's width, so the form never grows wider than the window.
    chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Checkable so the chosen chip can show as checked. render sets the checked state, so clicks
    // only go through state_.
    chip->setMinimumHeight(34);
    return chip;
}

}  // namespace

// ---- StatusOption ------------------------------------------------------------------------

StatusOption::StatusOption(QString label, QColor color, Glyph glyph, bool selected, QWidget* parent)
    : TapTile(parent), label_(std::move(label)), color_(color), glyph_(glyph), selected_(selected) {
    // The label doubles as the accessible name, since the tile paints its text instead of holding
    // a label widget.
    setObjectName(QStringLiteral("statusOption"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label_);
}

// Repaints only when the selection actually changes.
void StatusOption::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

QSize StatusOption::sizeHint() const {
    // The height adds a 16 px top margin, the 28 px icon, a 6 px gap, two text lines and a 16 px
    // bottom margin. With a 15 px line that is 96 px. The width of 100 is only a starting point,
    // since the tile expands.
    return {100, 16 + 28 + 6 + fontMetrics().height() * 2 + 16};
}

void StatusOption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 px so the border is not clipped at the widget edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A selected tile fills with its status colour at 15% opacity and outlines in that colour;
    // otherwise it uses the neutral input fill and outline.
    QColor fill = selected_ ? color_ : QColor(palette::input);
    if (selected_) fill.setAlphaF(0.15f);
    p.setPen(QPen(selected_ ? color_ : QColor(palette::outline), borderWidth()));
    p.setBrush(fill);
    p.drawRoundedRect(box, 12, 12);
    // Focus shows as a dotted white ring 3 px inside the border.
    if (hasFocus()) {
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 10, 10);
    }
    const QColor iconColor = selected_ ? color_ : QColor(palette::mutedText);
    // Each glyph maps to a feed icon, and any value other than check or hourglass draws the cancel
    // circle.
    const FeedIcon icon = glyph_ == Glyph::check ? FeedIcon::checkCircle
                          : glyph_ == Glyph::hourglass ? FeedIcon::hourglass
                                                       : FeedIcon::cancelCircle;
    paintFeedIcon(p, icon, QRectF(width() / 2.0 - 14, 16, 28, 28), iconColor);
    QFont font = p.font();
    font.setPixelSize(12);
    font.setWeight(selected_ ? QFont::DemiBold : QFont::Normal);
    p.setFont(font);
    p.setPen(selected_ ? color_ : kSecondary);
    // The label sits below the icon, wrapped and centred in a rect 4 px in from each side. Its
    // height is the widget height minus 58, so at most the lines that fit are shown.
    p.drawText(QRectF(4, 16 + 28 + 6, width() - 8, height() - 50 - 8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               label_);
}

// ---- CreatePostScreen --------------------------------------------------------------------

CreatePostScreen::CreatePostScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container) {
    auto* column = kit::screenColumn(this, QStringLiteral("CreatePostScreen"));

    // App bar.
    auto* bar = kit::surfaceBar(this, QStringLiteral("createPostBar"));
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 12, 0);
    auto* closeButton = new QToolButton(bar);
    closeButton->setObjectName(QStringLiteral("createPostClose"));
    closeButton->setIcon(feedIcon(FeedIcon::close, Qt::white));
    closeButton->setIconSize(QSize(22, 22));
    closeButton->setAutoRaise(true);
    // The close button, Escape and closeRequested all end in close(), which leaves for the map
    // page.
    connect(closeButton, &QToolButton::clicked, this, &CreatePostScreen::close);
    barRow->addWidget(closeButton);
    auto* title = makePlainLabel(text(QString::fromLatin1(kTitleKey)), 18, Qt::white, true, bar);
    title->setObjectName(QStringLiteral("pageTitle"));
    barRow->addWidget(title, 1);
    submit_ = makeFilledButton(text(QStringLiteral("post.submit")), bar);
    submit_->setObjectName(QStringLiteral("createPostSubmit"));
    // Submitting is left entirely to state_. render disables the button and shows an ellipsis
    // while s.submitting is true.
    connect(submit_, &QPushButton::clicked, state_, &CreatePostScreenState::submit);
    barRow->addWidget(submit_);
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::setLook(scroll, Look::TransparentScrollAreaContent);
    // The body has no parent until setWidget hands it to the scroll area. widgetResizable makes it
    // follow the viewport's width.
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 16, 16, 32);
    layout->setSpacing(8);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // 1. Hint box.
    auto* hint = makePlainLabel(text(QStringLiteral("post.create_flow_hint")), 13, QColor(0xFFE0E0E0), false, body);
    hint->setObjectName(QStringLiteral("createPostHint"));
    hint->setWordWrap(true);
    kit::setLook(hint, Look::FeedFormHint);
    layout->addWidget(hint);

    // 2. Location card.
    auto* card = new QPushButton(body);
    card->setObjectName(QStringLiteral("createPostLocationCard"));
    card->setCursor(Qt::PointingHandCursor);
    kit::setLook(card, Look::FeedLocationCard);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(12, 12, 12, 12);
    cardRow->setSpacing(12);
    cardRow->addWidget(new FeedIconView(FeedIcon::pin, 24, kPrimary, card), 0, Qt::AlignTop);
    auto* cardTexts = new QVBoxLayout;
    cardTexts->setSpacing(2);
    auto* cardTitle = makePlainLabel(text(QStringLiteral("post.current_location")), 14, Qt::white, true, card);
    // The card's labels let mouse events through so a click anywhere on the card reaches the
    // button and refreshes the location.
    cardTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    cardTexts->addWidget(cardTitle);
    // Filled by render with the coordinates, or with a hint when there are none.
    coordinates_ = makePlainLabel(QString(), 13, QColor(0xFFE0E0E0), false, card);
    coordinates_->setObjectName(QStringLiteral("createPostCoordinates"));
    coordinates_->setWordWrap(true);
    coordinates_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cardTexts->addWidget(coordinates_);
    auto* cardHint = makePlainLabel(text(QStringLiteral("post.location_card_hint")), 11, kSecondary, false, card);
    cardHint->setWordWrap(true);
    cardHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    cardTexts->addWidget(cardHint);
    cardRow->addLayout(cardTexts, 1);
    cardRow->addWidget(new FeedIconView(FeedIcon::chevron, 18, QColor(palette::mutedText), card));
    card->setMinimumHeight(84);
    connect(card, &QPushButton::clicked, state_, &CreatePostScreenState::refreshLocationFromTap);
    layout->addWidget(card);

    // 3. Location buttons.
    auto* buttons = new QGridLayout;
    buttons->setSpacing(8);
    // The four location buttons share one look. The Ignored horizontal policy lets the two columns
    // split the width evenly, whatever the label lengths.
    const auto locationButton = [body](const QString& key, FeedIcon icon, const QString& name) {
        auto* button = makeOutlinedButton(text(key), body);
        button->setObjectName(name);
        button->setIcon(feedIcon(icon, kPrimary));
        button->setIconSize(QSize(16, 16));
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        return button;
    };
    auto* refresh = locationButton(QStringLiteral("post.location_refresh"), FeedIcon::refresh, QStringLiteral("createPostRefresh"));
    // Kept as a member so render can disable it while there are no coordinates to copy.
    copy_ = locationButton(QStringLiteral("post.location_copy_coords"), FeedIcon::copy, QStringLiteral("createPostCopy"));
    auto* openMap = locationButton(QStringLiteral("post.location_open_map"), FeedIcon::map, QStringLiteral("createPostOpenMap"));
    auto* permissions = locationButton(QStringLiteral("post.location_permissions"), FeedIcon::lock,
                                       QStringLiteral("createPostPermissions"));
    buttons->addWidget(refresh, 0, 0);
    buttons->addWidget(copy_, 0, 1);
    buttons->addWidget(openMap, 1, 0);
    buttons->addWidget(permissions, 1, 1);
    layout->addLayout(buttons);
    connect(refresh, &QPushButton::clicked, state_, &CreatePostScreenState::refreshLocationFromTap);
    connect(copy_, &QPushButton::clicked, state_, &CreatePostScreenState::copyCoordinates);
    connect(openMap, &QPushButton::clicked, this, [this] {
        // Opening the map does nothing when no router is found for this widget.
        if (auto* router = platform::router::Navigator::routerOf(this)) router->go(AppRoutes::map);
    });
    connect(permissions, &QPushButton::clicked, this, &CreatePostScreen::showLocationSettingsDialog);

    // 4. Status tiles.
    layout->addWidget(sectionTitle(QStringLiteral("post.fuel_status"), body));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // The order here (available, queue, empty) must match the statuses array in render, which
    // indexes statusOptions_ by the same position.
    const struct {
        StatusOption::Glyph glyph;
        FuelStatus status;
    } options[] = {
        {StatusOption::Glyph::check, FuelStatus::available},
        {StatusOption::Glyph::hourglass, FuelStatus::queue},
        {StatusOption::Glyph::cancel, FuelStatus::empty},
    };
    for (const auto& option : options) {
        auto* tile = new StatusOption(text(fuelStatusLabelKey(option.status, FuelStatusPlace::post)),
                                      fuelStatusPostColor(option.status), option.glyph, state_->status == option.status, body);
        const FuelStatus status = option.status;
        // The status is captured by value, so each tile always sets its own status.
        connect(tile, &StatusOption::tapped, state_, [this, status] { state_->setStatus(status); });
        tiles->addWidget(tile, 1);
        statusOptions_.append(tile);
    }
    layout->addLayout(tiles);

    // 5. Fuel kinds.
    layout->addWidget(sectionTitle(QStringLiteral("post.fuel_type"), body));
    auto* fuels = new QGridLayout;
    fuels->setSpacing(8);
    int index = 0;
    for (FuelType type : kFuelTypes) {
        auto* chip = chipButton(text(translationKey(type)), body);
        chip->setObjectName(QStringLiteral("fuelChip_") + wireName(type));
        connect(chip, &QPushButton::clicked, state_, [this, type] { state_->setFuelType(type); });
        // Three chips per row: index 4 lands at row 1, column 1. fuelChips_ follows kFuelTypes
        // order, which render relies on.
        fuels->addWidget(chip, index / 3, index % 3);
        fuelChips_.append(chip);
        ++index;
    }
    layout->addLayout(fuels);

    // 6. Wait.
    layout->addWidget(sectionTitle(QStringLiteral("post.wait_time"), body));
    auto* waitRow = new QHBoxLayout;
    slider_ = new QSlider(Qt::Horizontal, body);
    slider_->setObjectName(QStringLiteral("createPostWait"));
    // Each step is 5 minutes, so 0–60 covers 0–300 minutes. A page step of 1 makes Page Up and
    // Page Down move one step, like the arrows.
    slider_->setRange(0, 60);  // steps of 5 minutes
    slider_->setPageStep(1);
    kit::setLook(slider_, Look::FeedWaitSlider);
    // A step becomes minutes here (step 3 → 15.0). render turns minutes back into a step.
    connect(slider_, &QSlider::valueChanged, state_, [this](int step) { state_->setWaitMinutes(step * 5.0); });
    slider_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The wheel scrolls the form; the slider moves by dragging, clicking or the arrow keys.
    slider_->installEventFilter(this);
    slider_->setMinimumHeight(28);
    waitRow->addWidget(slider_, 1);
    waitBadge_ = makePlainLabel(QString(), 13, kPrimary, true, body);
    waitBadge_->setObjectName(QStringLiteral("createPostWaitBadge"));
    kit::setLook(waitBadge_, Look::FeedWaitBadge);
    waitRow->addWidget(waitBadge_);
    layout->addLayout(waitRow);

    // 7. Fuel limit.
    layout->addWidget(sectionTitle(QStringLiteral("post.fuel_limit"), body));
    auto* limits = new QGridLayout;
    limits->setSpacing(8);
    auto* none = chipButton(text(QStringLiteral("post.fuel_limit_none")), body);
    none->setObjectName(QStringLiteral("limitChip_none"));
    connect(none, &QPushButton::clicked, state_, [this] { state_->setFuelLimit(std::nullopt); });
    // The "none" chip spans the first two columns of row 0. The four litre chips fill row 1,
    // columns 0–3, since cell / 4 is always 0 for four chips.
    limits->addWidget(none, 0, 0, 1, 2);
    limitChips_.append(none);
    int cell = 0;
    // limitChips_ ends up in the order none, 10, 20, 30, 40, which render's limitValues array
    // mirrors.
    for (qint64 liters : {10, 20, 30, 40}) {
        auto* chip = chipButton(QString::number(liters) + QLatin1Char(' ') + text(QStringLiteral("post.liters_short")), body);
        chip->setObjectName(QStringLiteral("limitChip_") + QString::number(liters));
        connect(chip, &QPushButton::clicked, state_, [this, liters] { state_->setFuelLimit(liters); });
        limits->addWidget(chip, 1 + cell / 4, cell % 4);
        limitChips_.append(chip);
        ++cell;
    }
    layout->addLayout(limits);

    // 8. Description.
    layout->addWidget(sectionTitle(QStringLiteral("post.description"), body));
    description_ = new QPlainTextEdit(body);
    description_->setObjectName(QStringLiteral("createPostDescription"));
    description_->setPlaceholderText(text(QStringLiteral("post.add_description")));
    // Tab moves focus on instead of typing a tab into the description.
    description_->setTabChangesFocus(true);
    kit::setLook(description_, Look::FeedDescription);
    // About four lines tall, plus 28 px for the look's padding.
    description_->setFixedHeight(QFontMetrics(description_->font()).lineSpacing() * 4 + 28);
    connect(description_, &QPlainTextEdit::textChanged, this, [this] {
        QString value = description_->toPlainText();
        // Longer text, typed or pasted, is cut to kDescriptionMaxLength. The signal blocker stops
        // setPlainText from re-entering this handler. The cursor is moved to the end because
        // replacing the text would otherwise leave it at the start.
        if (value.size() > CreatePostScreenState::kDescriptionMaxLength) {
            value = value.left(CreatePostScreenState::kDescriptionMaxLength);
            const QSignalBlocker blocker(description_);
            description_->setPlainText(value);
            QTextCursor cursor = description_->textCursor();
            cursor.movePosition(QTextCursor::End);
            description_->setTextCursor(cursor);
        }
        state_->setDescription(value);
    });
    layout->addWidget(description_);
    auto* helperRow = new QHBoxLayout;
    auto* helper = makePlainLabel(text(QStringLiteral("post.description_helper")), 11, kSecondary, false, body);
    helper->setWordWrap(true);
    helperRow->addWidget(helper, 1);
    counter_ = makePlainLabel(QString(), 11, kSecondary, false, body);
    helperRow->addWidget(counter_, 0, Qt::AlignTop);
    layout->addLayout(helperRow);
    layout->addStretch();

    connect(state_, &CreatePostScreenState::changed, this, &CreatePostScreen::render);
    connect(state_, &CreatePostScreenState::noticeRequested, this, &CreatePostScreen::showNotice);
    connect(state_, &CreatePostScreenState::profileDialogRequested, this, &CreatePostScreen::showProfileDialog);
    connect(state_, &CreatePostScreenState::closeRequested, this, &CreatePostScreen::close);
    // The first render fills the labels and selections before state_ has started.
    render();
}

void CreatePostScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // started_ makes start() run on the first show only, not again when the screen is hidden and
    // shown.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

bool CreatePostScreen::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the slider from acting on the wheel. Because the event is left ignored,
    // Qt passes it on to the parent widgets, so the scroll area scrolls instead.
    if (watched == slider_ && event->type() == QEvent::Wheel) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CreatePostScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CreatePostScreen::render() {
    const CreatePostScreenState& s = *state_;
    submit_->setEnabled(!s.submitting);
    submit_->setText(s.submitting ? QStringLiteral("…") : text(QStringLiteral("post.submit")));
    // The copy button is enabled exactly when there is a coordinates line to show.
    coordinates_->setText(s.coordinatesLine().value_or(text(QStringLiteral("post.location_missing_hint"))));
    copy_->setEnabled(s.coordinatesLine().has_value());
    const FuelStatus statuses[] = {FuelStatus::available, FuelStatus::queue, FuelStatus::empty};
    // Assumes statusOptions_ holds the three tiles in the constructor's order.
    for (qsizetype i = 0; i < statusOptions_.size(); ++i) statusOptions_[i]->setSelected(statuses[i] == s.status);
    for (qsizetype i = 0; i < fuelChips_.size(); ++i) {
        // The chosen kind carries a check mark.
        const FuelType type = kFuelTypes[size_t(i)];
        fuelChips_[i]->setChecked(type == s.fuelType);
        // The check mark is added to the text as well as the checked state, so the choice shows
        // whatever the chip's look does with checking.
        fuelChips_[i]->setText((type == s.fuelType ? QStringLiteral("✓ ") : QString()) + text(translationKey(type)));
    }
    const std::optional<qint64> limitValues[] = {std::nullopt, 10, 20, 30, 40};
    for (qsizetype i = 0; i < limitChips_.size(); ++i) limitChips_[i]->setChecked(limitValues[i] == s.fuelLimitLiters);
    // Rounds the stored minutes to the nearest step: 12 minutes → 2.4 → step 2. The signal blocker
    // keeps this from calling setWaitMinutes(10), which would overwrite the stored 12 with the
    // rounded value.
    const int step = int(std::lround(s.waitMinutes / 5.0));
    if (slider_->value() != step) {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(step);
    }
    waitBadge_->setText(text(QStringLiteral("post.wait_minutes"), {{QStringLiteral("minutes"), QString::number(s.roundedWaitMinutes())}}));
    // The counter shows the stored description's length against the maximum, for example "37/500"
    // when the limit is 500.
    counter_->setText(QStringLiteral("%1/%2").arg(s.description.size()).arg(CreatePostScreenState::kDescriptionMaxLength));
}

void CreatePostScreen::showNotice(const QString& message, bool success, bool error) {
    QColor background;
    // With both flags set, the error colour wins. With neither, the background stays invalid.
    if (success) background = QColor(palette::success);
    if (error) background = QColor(palette::error);
    showFeedNotice(this, message, {}, {}, false, 4000, background);
}

void CreatePostScreen::showProfileDialog() {
    // The dialog runs as a coroutine launched through questions_, so this handler returns at once.
    questions_.launch(askToCompleteProfile(feedConfirmFace(
        text(QStringLiteral("profile.title")),
        QStringLiteral("Please complete your profile (name, photo and bio) before publishing. This helps other "
                       "drivers trust your report and supports Fuel Hero points for helpful updates."),
        text(QStringLiteral("common.cancel")), text(QStringLiteral("profile.edit_profile")))));
}

Task<void> CreatePostScreen::askToCompleteProfile(ConfirmFace face) {
    // A true answer is taken as the edit choice and opens the profile editor. Anything else, or no
    // router, ends here.
    const bool edit = co_await ConfirmDialog::ask(this, face);
    if (!edit) co_return;
    if (auto* router = platform::router::Navigator::routerOf(this)) router->push(AppRoutes::editProfile);
}

void CreatePostScreen::showLocationSettingsDialog() {
    // The panel is built without a parent and handed to OverlayLayer::show.
    auto* panel = new OverlayPanel;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    auto* title = makePlainLabel(text(QStringLiteral("post.location_settings_title")), 18, Qt::white, true, panel);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* body = makePlainLabel(text(QStringLiteral("map.location_denied_body")), 14, kSecondary, false, panel);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* close = makeFlatButton(text(QStringLiteral("common.close")), panel);
    close->setObjectName(QStringLiteral("locationSettingsClose"));
    column->addWidget(close, 0, Qt::AlignRight);
    OverlayLayer* layer = OverlayLayer::show(this, panel, OverlayLayer::Kind::Dialog);
    // If no layer comes back, the close button stays unconnected. Using the layer as the
    // connection context drops the connection once the layer is destroyed.
    if (layer) connect(close, &QPushButton::clicked, layer, [layer] { layer->close(); });
}

// The map route is passed to kit::leavePage as the page to go to.
void CreatePostScreen::close() { kit::leavePage(this, AppRoutes::map); }

}  // namespace korvanta
