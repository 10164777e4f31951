/*
 * Builds the terms-of-use page: a scrolling column with the shield, title, subtitle, rules card
 * and two link buttons, above a fixed footer with the failure box, checkbox and continue button.
 * User actions go to EulaScreenState: a toggle calls setRulesAccepted, continue calls confirm, and
 * a link calls openExternal. render() copies the state back into the widgets on each changed
 * signal. The link addresses are read once from serviceLinksProvider at construction. resizeEvent
 * switches the links row between side by side and stacked.
 */
#include "features/auth/presentation/screens/eula_screen.h"

#include "core/theme/app_theme.h"
#include "features/auth/data/service_links.h"
#include "features/auth/presentation/widgets/auth_widgets.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_child.h"
#include "shared/widgets/readable_width.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvanta {

using namespace auth_ui;

namespace {

// Plain text format keeps a translated string containing markup characters from being read as rich
// text; word wrap lets long sentences fit the narrow column.
QLabel* plainLabel(const QString& text, const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    kit::setTextStyle(label, style);
    return label;
}

}  // namespace

EulaScreen::EulaScreen(ProviderContainer& container, std::function<void()> onAccepted, QWidget* parent)
    : StateScreen(parent, container, std::move(onAccepted)) {
    const ThemeData t = AppTheme::darkTheme();
    // A copy, so the button lambdas below can capture the addresses by value.
    const ServiceLinks links = container.read(serviceLinksProvider);
    setObjectName(QStringLiteral("eulaScreen"));
    setPageBackground(this, t.signIn.termsBackground);

    auto* outer = bareColumn(this);

    // The scrolling part.
    auto* scroll = new QScrollArea(this);
    // Resizable makes the page widget follow the viewport's width, so labels wrap instead of the
    // column scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    kit::setLook(scroll, Look::TransparentScrollArea);
    // Created without a parent; setWidget gives the scroll area ownership of it.
    auto* page = new QWidget();
    kit::setLook(page, Look::Transparent);
    scroll->setWidget(page);
    // Stretch 1 gives the scroll area all the height the footer below leaves free.
    outer->addWidget(scroll, 1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(kPageMargin, 32, kPageMargin, 16);
    layout->setSpacing(0);

    auto* shield = new QLabel(page);
    shield->setPixmap(iconPixmap(Icon::Shield, 64, t.colors.primary, 2.0));
    shield->setFixedSize(64, 64);
    layout->addWidget(shield, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    auto* title = plainLabel(EulaScreenState::t(QStringLiteral("eula.title"), QStringLiteral("Terms of Use")),
                             t.text.displaySmall, page);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(10);
    TextStyle subtitleStyle = t.text.bodyLarge;
    subtitleStyle.color = t.secondaryText;
    auto* subtitle = plainLabel(
        EulaScreenState::t(QStringLiteral("eula.subtitle"),
                           QStringLiteral("Korvanta is a community-driven platform. Please review and accept our "
                                          "community guidelines before continuing.")),
        subtitleStyle, page);
    subtitle->setAlignment(Qt::AlignHCenter);
    layout->addWidget(subtitle);
    layout->addSpacing(24);

    QFrame* rulesCard = kit::outlinedFrame(page, QStringLiteral("eulaRules"), t.cardColor, t.dividerColor, 16);
    auto* rulesLayout = new QVBoxLayout(rulesCard);
    rulesLayout->setContentsMargins(16, 16, 16, 16);
    rulesLayout->setSpacing(12);
    // Each rule is a key with an English fallback, looked up the same way as the page's other
    // texts.
    for (const auto& [key, fallback] : EulaScreenState::rules()) {
        rulesLayout->addWidget(bulletPoint(EulaScreenState::t(key, fallback), t.colors.primary, rulesCard));
    }
    layout->addWidget(rulesCard);
    layout->addSpacing(16);

    auto* linksRow = new QHBoxLayout();
    // Kept so resizeEvent can change the row's direction later.
    linksRow_ = linksRow;
    linksRow->setSpacing(0);
    linksRow->addStretch();
    termsButton_ = makeTextButton(EulaScreenState::t(QStringLiteral("eula.read_eula"), QStringLiteral("Read Terms")), page);
    privacyButton_ =
        makeTextButton(EulaScreenState::t(QStringLiteral("eula.read_privacy"), QStringLiteral("Read Privacy")), page);
    connect(termsButton_, &QPushButton::clicked, this, [this, links] { state_->openExternal(links.termsUrl); });
    connect(privacyButton_, &QPushButton::clicked, this, [this, links] { state_->openExternal(links.privacyUrl); });
    // The same look and placement applies to both buttons, in this order, terms first.
    for (QPushButton* button : {termsButton_, privacyButton_}) {
        // Narrow sides so both fit beside each other on a phone-sized window.
        kit::setLook(button, Look::TextActionNarrow);
        linksRow->addWidget(button, 0, Qt::AlignHCenter);
    }
    linksRow->addStretch();
    layout->addLayout(linksRow);
    layout->addStretch(1);

    // Fixed below: the checkbox with its sentence, and the continue button.
    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("eulaFooter"));
    kit::setLook(footer, Look::SignInFooter);
    // The bar spans the window; its content keeps the reading column's width, centred.
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 14, 24, 20);
    auto* footerColumn = new QWidget(footer);
    footerColumn->setObjectName(QStringLiteral("eulaFooterColumn"));
    // The footer bar spans the window, but this column stops at the reading width and is centred
    // by the row around it.
    footerColumn->setMaximumWidth(ReadableWidth::kReadableWidth);
    footerRow->addWidget(footerColumn);
    auto* footerLayout = new QVBoxLayout(footerColumn);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(14);
    failureBox_ = new ErrorBox(footerColumn);
    failureBox_->hide();
    footerLayout->addWidget(failureBox_);
    auto* acceptRow = new QHBoxLayout();
    acceptRow->setSpacing(12);
    checkBox_ = new CheckBox(footerColumn);
    // The state learns of every toggle here. render() later writes the state back under a signal
    // blocker, so that write does not loop into setRulesAccepted.
    connect(checkBox_, &QAbstractButton::toggled, state_, [this](bool on) { state_->setRulesAccepted(on); });
    acceptLabel_ = new ClickableLabel(footerColumn);
    acceptLabel_->setText(EulaScreenState::t(QStringLiteral("eula.accept_checkbox"),
                                             QStringLiteral("I have read and accept the Terms and Privacy Policy")));
    kit::setTextStyle(acceptLabel_, t.text.bodyMedium, TextGround::clearFrameless);
    // Clicking the sentence toggles the checkbox, which emits toggled, so the state is updated
    // through the same path as a direct click.
    connect(acceptLabel_, &ClickableLabel::clicked, checkBox_, &QAbstractButton::toggle);
    acceptRow->addWidget(checkBox_, 0, Qt::AlignVCenter);
    acceptRow->addWidget(acceptLabel_, 1);
    footerLayout->addLayout(acceptRow);
    continueButton_ = new PrimaryButton(footerColumn);
    continueButton_->setObjectName(QStringLiteral("eulaContinue"));
    continueButton_->setLabel(EulaScreenState::t(QStringLiteral("eula.continue_button"), QStringLiteral("Continue")));
    connect(continueButton_, &QPushButton::clicked, state_, &EulaScreenState::confirm);
    footerLayout->addWidget(continueButton_);
    outer->addWidget(footer);

    connect(state_, &EulaScreenState::changed, this, &EulaScreen::render);
    connect(state_, &EulaScreenState::noticeRequested, this, [this](const QString& text) { showNotice(this, text); });
    // The first render applies the initial state before any changed signal arrives.
    render();
}

void EulaScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A row wider than the page would make the whole scrolling column wider than the window.
    const int needed = termsButton_->sizeHint().width() + privacyButton_->sizeHint().width();
    const int room = event->size().width() - 2 * kPageMargin;
    const auto direction = room >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Set only on a change, so an ordinary resize does not make the layout re-run.
    if (linksRow_->direction() != direction) linksRow_->setDirection(direction);
}

QWidget* EulaScreen::bulletPoint(const QString& text, const QColor& color, QWidget* parent) {
    const ThemeData t = AppTheme::darkTheme();
    auto* row = new QWidget(parent);
    kit::setLook(row, Look::ClearFrameless);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The bullet does not wrap, and AlignTop keeps it level with the first line of a wrapped rule.
    auto* bullet = plainLabel(QStringLiteral("• "), TextStyle{16, 700, color}, row);
    bullet->setWordWrap(false);
    layout->addWidget(bullet, 0, Qt::AlignTop);
    layout->addWidget(plainLabel(text, t.text.bodyLarge, row), 1);
    return row;
}

void EulaScreen::render() {
    const EulaScreenState& s = *state_;
    // Written only when it differs, and under a blocker so the write does not emit toggled back
    // into setRulesAccepted.
    if (checkBox_->isChecked() != s.rulesAccepted) {
        const QSignalBlocker block(checkBox_);
        checkBox_->setChecked(s.rulesAccepted);
    }
    // Continue works only after acceptance and not while a confirm is running, so a second click
    // cannot start another confirm.
    continueButton_->setEnabled(s.rulesAccepted && !s.confirming());
    failureBox_->setText(s.failureText);
    // The box shows only while the state carries a failure text.
    failureBox_->setVisible(!s.failureText.isEmpty());
}

}  // namespace korvanta
