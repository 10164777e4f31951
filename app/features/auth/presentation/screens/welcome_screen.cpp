/*
 * Builds the signed-out welcome page as one centred column of at most 460 points inside a scroll
 * area that sits on the animated background. Every widget reads from and writes to
 * WelcomeScreenState. Typing, the done key, the main button, the checkbox and the links call into
 * the state. The state's changed signal, and the consumer scope watching the platform counts, both
 * lead to render(), which copies the state back into the widgets. resizeEvent sets the column's
 * top margin from the page height alone, so rows that show or hide never shift what lies above
 * them.
 */
#include "features/auth/presentation/screens/welcome_screen.h"

#include "core/theme/app_theme.h"
#include "core/theme/palette.h"
#include "features/auth/data/service_links.h"
#include "features/auth/presentation/widgets/auth_widgets.h"
#include "platform/i18n/translator.h"
#include "shared/repositories/user_repository.h"
#include "shared/widgets/animated_ru_background.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"
#include "shared/widgets/layout_child.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvanta {

using namespace auth_ui;

namespace {

// A resource path; picture() checks that it exists before any image reader is asked to load it.
constexpr const char* kLogoPath = ":/assets/images/korvanta_logo_2.jpg";
constexpr const char* kVersionText = "v0.11.6";

// The logo clipped to a 70-point circle with a thin ring in the primary colour. Without the
// picture asset a drawn emblem stands in.
class Logo : public QWidget {
public:
    // The picture is read once, at construction; painting only rescales the copy held in scaled_.
    explicit Logo(QWidget* parent) : QWidget(parent), picture_(picture()) {
        setFixedSize(70, 70);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData t = AppTheme::darkTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Inset by 1.5 on every side so the 1.5-wide ring drawn last stays inside the widget: on
        // 70×70 the circle is 67×67.
        const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QPainterPath clip;
        clip.addEllipse(circle);
        p.save();
        p.setClipPath(clip);
        if (!picture_.isNull()) {
            // Scaled once per size: the backdrop's moving parts pass under the logo many times a
            // second, and each pass repaints it.
            const QSize wanted = circle.size().toSize() * devicePixelRatioF();
            // For example, at a device pixel ratio of 2 the wanted size is 67×67 × 2 = 134×134;
            // the rescale runs again only when that size changes, such as after a move to a screen
            // with another ratio.
            if (scaled_.isNull() || scaledFor_ != wanted) {
                scaledFor_ = wanted;
                scaled_ = picture_.scaled(wanted, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            }
            p.drawImage(circle, scaled_, QRectF(QPointF(0, 0), QSizeF(scaled_.size())));
        } else {
            // The fallback emblem: a radial glow fills the circle, and the drop and its road are
            // drawn over it at fixed offsets from the centre.
            QRadialGradient glow(circle.center(), circle.width() / 2);
            glow.setColorAt(0, t.signIn.glowCenter);
            glow.setColorAt(1, t.signIn.glowEdge);
            p.fillRect(circle, glow);
            // A fuel drop with a road through it.
            const QPointF c = circle.center();
            // Four cubic segments trace the drop clockwise from its tip at 22 above the centre,
            // out to ±16 at the sides, and round to 22 below.
            QPainterPath drop;
            drop.moveTo(c.x(), c.y() - 22);
            drop.cubicTo(c.x() + 6, c.y() - 12, c.x() + 16, c.y() - 2, c.x() + 16, c.y() + 6);
            drop.cubicTo(c.x() + 16, c.y() + 16, c.x() + 8, c.y() + 22, c.x(), c.y() + 22);
            drop.cubicTo(c.x() - 8, c.y() + 22, c.x() - 16, c.y() + 16, c.x() - 16, c.y() + 6);
            drop.cubicTo(c.x() - 16, c.y() - 2, c.x() - 6, c.y() - 12, c.x(), c.y() - 22);
            QLinearGradient fill(c.x(), c.y() - 22, c.x(), c.y() + 22);
            fill.setColorAt(0, t.colors.primary.lighter(120));
            fill.setColorAt(1, t.colors.primaryContainer);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawPath(drop);
            p.setPen(QPen(t.signIn.strongLine, 2.2, Qt::DashLine, Qt::RoundCap));
            p.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 18));
        }
        // Restoring drops the circular clip, so the ring is stroked over the whole edge rather
        // than cut in half by the clip.
        p.restore();
        p.setPen(QPen(t.colors.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }

private:
    // A picture that is not there is not asked of the image readers: looking for it, they load
    // every image format plug-in.
    static QImage picture() {
        const QString path = QString::fromLatin1(kLogoPath);
        return QFile::exists(path) ? QImage(path) : QImage();
    }

    QImage picture_;
    QImage scaled_;
    QSize scaledFor_;
};

// A plain-text, word-wrapped label, so translated strings are shown literally and never parsed as
// markup.
QLabel* makeLabel(const QString& text, const TextStyle& style, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    kit::setTextStyle(label, style);
    return label;
}

// A round-cornered icon button of the social row.
QToolButton* makeSocialButton(Icon icon, const QString& tooltip, QWidget* parent) {
    const ThemeData t = AppTheme::darkTheme();
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(iconPixmap(icon, 22, Qt::white, 2.0)));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(48, 48);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    kit::setLook(button, Look::SignInGlassButton);
    return button;
}

}  // namespace

WelcomeScreen::WelcomeScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container), consumer_(container, this, &WelcomeScreen::render) {
    const ThemeData t = AppTheme::darkTheme();
    const ServiceLinks links = container.read(serviceLinksProvider);
    setObjectName(QStringLiteral("welcomeScreen"));
    // The palette colours come from the fixed dark theme, whatever theme the rest of the app uses.
    setPageBackground(this, t.signIn.pageBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The scrolling column over the animated background.
    scroll_ = new QScrollArea();
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::setLook(scroll_, Look::TransparentScrollArea);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget();
    column->setAttribute(Qt::WA_TranslucentBackground);
    kit::setLook(column, Look::Transparent);
    scroll_->setWidget(column);
    // The background wraps the scroll area and is the only widget added to the outer layout, so
    // the scrolling column is drawn over the backdrop.
    background_ = new AnimatedRuBackground(scroll_, true, true, kBackdropIntensity);
    outer->addWidget(background_);

    auto* centre = new QHBoxLayout(column);
    centre_ = centre;
    // The top margin set here is only the floor; resizeEvent replaces it as soon as the page gets
    // a size.
    centre->setContentsMargins(24, kMinimumTopMargin, 24, 20);
    auto* content = new QWidget(column);
    content->setMaximumWidth(460);
    // The stretches on both sides, against the content's factor of 100, keep the column centred
    // once it reaches its 460-point maximum width.
    centre->addStretch();
    centre->addWidget(content, 100);
    centre->addStretch();
    auto* layout = bareColumn(content);
    // The column hangs from a top margin set by the page's height alone (resizeEvent): a row
    // appearing (the counts, an error) never moves what is above it, so a click aimed at a link
    // lands where it was aimed.

    // 1-3. Logo, title, slogan.
    auto* logo = new Logo(content);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    TextStyle titleStyle = t.text.displayMedium;
    auto* title = makeLabel(trKey(QStringLiteral("app_name")), titleStyle, Qt::AlignHCenter, content);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    layout->addWidget(title);
    layout->addSpacing(6);
    TextStyle sloganStyle = t.text.bodyLarge;
    sloganStyle.color = t.secondaryText;
    auto* slogan = makeLabel(trKey(QStringLiteral("slogan")), sloganStyle, Qt::AlignHCenter, content);
    layout->addWidget(slogan);
    layout->addSpacing(18);

    // 4. The counts row: its place is kept, empty, until counts arrive.
    statsRow_ = new QWidget(content);
    statsRow_->setObjectName(QStringLiteral("welcomeStats"));
    // The layout must exist before buildStatsChip runs, because each chip is added through
    // parent->layout().
    auto* statsLayout = new QHBoxLayout(statsRow_);
    statsLayout->setContentsMargins(0, 0, 0, 18);
    statsLayout->setSpacing(10);
    statsLayout->addStretch();
    // The two chips are added between the stretches, so they sit centred as a pair.
    buildStatsChip(statsRow_, static_cast<int>(Icon::Group), totalUsersText_);
    buildStatsChip(statsRow_, static_cast<int>(Icon::Bolt), onlineUsersText_);
    statsLayout->addStretch();
    {
        // The row's height with its texts in place, so it is the same before and after.
        totalUsersText_->setText(QStringLiteral("<b>0</b>"));
        onlineUsersText_->setText(QStringLiteral("<b>0</b>"));
        // Measuring with sample bold numbers in place gives the height the row will have once real
        // counts arrive, so filling it later does not change its height.
        statsRow_->setMinimumHeight(statsRow_->sizeHint().height());
        totalUsersText_->clear();
        onlineUsersText_->clear();
    }
    QSizePolicy keepPlace = statsRow_->sizePolicy();
    // With the size kept while hidden, the layout reserves the row's space even before the first
    // counts load.
    keepPlace.setRetainSizeWhenHidden(true);
    statsRow_->setSizePolicy(keepPlace);
    statsRow_->hide();
    layout->addWidget(statsRow_);

    // 5. The subtitle box.
    QFrame* subtitleBox = kit::outlinedFrame(content, QStringLiteral("welcomeSubtitleBox"), QColor::fromRgba(0x14FFFFFF),
                                             QColor::fromRgba(0x33FFFFFF), 16);
    auto* subtitleLayout = new QVBoxLayout(subtitleBox);
    subtitleLayout->setContentsMargins(16, 14, 16, 14);
    TextStyle subtitleStyle = t.text.bodyMedium;
    subtitleStyle.color = t.signIn.softText;
    auto* subtitle = makeLabel(trKey(QStringLiteral("auth.welcome_subtitle")), subtitleStyle, Qt::AlignHCenter, subtitleBox);
    kit::setTextStyle(subtitle, subtitleStyle, TextGround::clearFrameless);
    subtitleLayout->addWidget(subtitle);
    layout->addWidget(subtitleBox);
    layout->addSpacing(16);

    // 6. The e-mail field; its done key submits.
    emailField_ = makeEmailField(content);
    emailField_->setObjectName(QStringLiteral("welcomeEmailField"));
    kit::setTextStyle(emailField_, TextStyle{16, 0, QColor()}, TextGround::none);
    // Each keystroke goes straight into the state; render() writes the text back only when it
    // differs.
    connect(emailField_, &QLineEdit::textChanged, state_, &WelcomeScreenState::setEmail);
    connect(emailField_, &QLineEdit::returnPressed, state_, &WelcomeScreenState::submitEmail);
    layout->addWidget(emailField_);

    // 7. The error and the way to the code page anyway.
    errorBox_ = new ErrorBox(content);
    errorBox_->hide();
    layout->addSpacing(10);
    layout->addWidget(errorBox_);
    enterCodeButton_ = makeTextButton(trKey(QStringLiteral("auth.enter_code_from_email")), content);
    enterCodeButton_->hide();
    // The way to the code page stays hidden until the state's showsEnterCodeButton() allows it;
    // render() decides this each time.
    connect(enterCodeButton_, &QPushButton::clicked, state_, &WelcomeScreenState::goToOtpWithEmailOnly);
    layout->addWidget(enterCodeButton_, 0, Qt::AlignHCenter);
    layout->addSpacing(6);

    // 8. The main button.
    submitButton_ = new PrimaryButton(content);
    submitButton_->setObjectName(QStringLiteral("welcomeSubmit"));
    submitButton_->setIcon(Icon::ShieldCheck);
    submitButton_->setLabel(trKey(QStringLiteral("auth.verify")));
    // The button and the field's done key both call submitEmail, so either way of submitting
    // follows the same path.
    connect(submitButton_, &QPushButton::clicked, state_, &WelcomeScreenState::submitEmail);
    layout->addWidget(submitButton_);
    layout->addSpacing(12);

    // 9. The terms checkbox; the sentence toggles it too.
    auto* termsRow = new QHBoxLayout();
    termsRow->setSpacing(10);
    termsCheckBox_ = new CheckBox(content);
    // The checkbox starts from the state's value; after this, render() keeps the two in step.
    termsCheckBox_->setChecked(state_->termsAccepted);
    connect(termsCheckBox_, &QAbstractButton::toggled, state_,
            [this](bool on) { state_->setTermsAccepted(on); });
    auto* termsLabel = new ClickableLabel(content);
    termsLabel->setText(trKey(QStringLiteral("auth.terms_checkbox")));
    TextStyle termsStyle = t.text.bodyMedium;
    termsStyle.color = t.signIn.softText;
    kit::setTextStyle(termsLabel, termsStyle);
    // Clicking the sentence toggles the checkbox, which then emits toggled and passes the new
    // value to the state like a direct click.
    connect(termsLabel, &ClickableLabel::clicked, termsCheckBox_, &QAbstractButton::toggle);
    termsRow->addWidget(termsCheckBox_, 0, Qt::AlignTop);
    termsRow->addWidget(termsLabel, 1);
    layout->addLayout(termsRow);
    layout->addSpacing(18);

    // 10. The support address as plain text.
    TextStyle supportStyle = t.text.bodyMedium;
    supportStyle.color = t.secondaryText;
    auto* support = makeLabel(links.supportEmail, supportStyle, Qt::AlignHCenter, content);
    support->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(support);
    layout->addSpacing(8);

    // 11. The legal line with its two links.
    auto* legal = new QLabel(content);
    legal->setObjectName(QStringLiteral("welcomeLegal"));
    legal->setTextFormat(Qt::RichText);
    legal->setWordWrap(true);
    legal->setAlignment(Qt::AlignHCenter);
    legal->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Qt does not open the hrefs itself; they are only tags, and the linkActivated handler below
    // maps them to real addresses.
    legal->setOpenExternalLinks(false);
    const QString linkStyle =
        QStringLiteral("color:%1; text-decoration: underline;").arg(htmlColor(t.colors.primary));
    // Each translated piece is HTML-escaped before being placed in the rich text, so a translation
    // holding '<' or '&' cannot break the markup.
    legal->setText(QStringLiteral("<span style=\"color:%1;\">%2 <a href=\"terms\" style=\"%3\">%4</a>%5 "
                                  "<a href=\"privacy\" style=\"%3\">%6</a></span>")
                       .arg(htmlColor(t.secondaryText), trKey(QStringLiteral("auth.terms_agree")).toHtmlEscaped(),
                            linkStyle, trKey(QStringLiteral("auth.terms")).toHtmlEscaped(),
                            trKey(QStringLiteral("auth.and")).toHtmlEscaped(),
                            trKey(QStringLiteral("auth.privacy")).toHtmlEscaped()));
    kit::setTextStyle(legal, TextStyle{13, 0, QColor()});
    // links is captured by value, so the lambda does not depend on the constructor's local. Any
    // href other than "privacy" opens the terms address.
    connect(legal, &QLabel::linkActivated, this, [this, links](const QString& which) {
        state_->openExternal(which == QLatin1String("privacy") ? links.privacyUrl : links.termsUrl);
    });
    layout->addWidget(legal);
    layout->addSpacing(16);

    // 12. The social channels.
    auto* socialRow = new QHBoxLayout();
    socialRow->setSpacing(14);
    socialRow->addStretch();
    auto* telegram = makeSocialButton(Icon::PaperPlane, trKey(QStringLiteral("settings.tg_channel")), content);
    connect(telegram, &QToolButton::clicked, this, [this, links] { state_->openExternal(links.telegramChannelUrl); });
    auto* youtube = makeSocialButton(Icon::Play, trKey(QStringLiteral("settings.youtube_channel")), content);
    connect(youtube, &QToolButton::clicked, this, [this, links] { state_->openExternal(links.youtubeChannelUrl); });
    socialRow->addWidget(telegram);
    socialRow->addWidget(youtube);
    socialRow->addStretch();
    layout->addLayout(socialRow);
    layout->addSpacing(14);

    // 13. The version.
    TextStyle versionStyle = t.text.labelSmall;
    versionStyle.color = t.signIn.faintText;
    layout->addWidget(makeLabel(QString::fromLatin1(kVersionText), versionStyle, Qt::AlignHCenter, content));
    // The final stretch takes up any height left over at the bottom, keeping the rows packed from
    // the top margin down.
    layout->addStretch(1);

    connect(state_, &WelcomeScreenState::changed, this, &WelcomeScreen::render);
    connect(state_, &WelcomeScreenState::navigateRequested, this, &WelcomeScreen::navigate);
    connect(state_, &WelcomeScreenState::noticeRequested, this, [this](const QString& text) { showNotice(this, text); });

    // The entrance: one part after another.
    fadeIn(logo, 380);
    fadeIn(title, 600, 0, 0.3);
    fadeIn(slogan, 600, 200);
    fadeIn(statsRow_, 450, 260);
    fadeIn(emailField_, 500, 350);
    fadeIn(submitButton_, 500, 430);

    // The first render fills the widgets from the state as it stands before any signal arrives.
    render();
}

// Builds one rounded chip with an icon and an empty rich-text label. The label is handed back
// through `text` so renderStats can fill it later. The chip is appended to parent's existing
// layout.
void WelcomeScreen::buildStatsChip(QWidget* parent, int iconKind, QLabel*& text) {
    const ThemeData t = AppTheme::darkTheme();
    QFrame* chip = kit::outlinedFrame(parent, QStringLiteral("statChip"), QColor::fromRgba(palette::withAlpha(palette::surface, 0xCC)),
                                      QColor::fromRgba(0x26FFFFFF), 18);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(12, 7, 14, 7);
    layout->setSpacing(7);
    auto* icon = new QLabel(chip);
    // iconKind comes in as an int and is cast back to Icon here; callers pass
    // static_cast<int>(Icon::…).
    icon->setPixmap(iconPixmap(static_cast<Icon>(iconKind), 16, t.colors.primary, 2.0));
    icon->setFixedSize(16, 16);
    kit::setLook(icon, Look::ClearFrameless);
    text = new QLabel(chip);
    text->setTextFormat(Qt::RichText);
    kit::setTextStyle(text, TextStyle{13, 0, QColor()}, TextGround::clearFrameless);
    layout->addWidget(icon);
    layout->addWidget(text);
    parent->layout()->addWidget(chip);
}

void WelcomeScreen::renderStats() {
    const AsyncValue<PlatformStats> stats = consumer_.watch(platformStatsProvider);
    // Shown with data, and while a refresh runs over earlier data; empty while the first load
    // runs and after a failed load.
    const bool show = stats.hasValue() && stats.kind() != AsyncValue<PlatformStats>::Kind::Error;
    // Hiding keeps the row's space, because its size policy retains the size when hidden, so
    // losing the counts after a failed refresh moves nothing below it.
    if (!show) {
        statsRow_->setVisible(false);
        return;
    }
    const ThemeData t = AppTheme::darkTheme();
    // Dereferencing is safe only because show requires hasValue(). A refresh over earlier data
    // shows the earlier counts.
    const PlatformStats& value = *stats.valueOrNull();
    const auto chipText = [&t](qint64 count, const QString& label) {
        // The number is formatted compactly by the state and, like the label, escaped before being
        // placed in the markup.
        return QStringLiteral("<b style=\"color:%1;\">%2 </b><span style=\"color:%3;\">%4</span>")
            .arg(htmlColor(QColor(palette::white)), WelcomeScreenState::formatCompactNumber(count).toHtmlEscaped(),
                 htmlColor(t.secondaryText), label.toHtmlEscaped());
    };
    totalUsersText_->setText(chipText(value.totalUsers, trKey(QStringLiteral("auth.live_users"))));
    onlineUsersText_->setText(chipText(value.onlineUsers, trKey(QStringLiteral("auth.live_online"))));
    statsRow_->setVisible(true);
}

void WelcomeScreen::render() {
    renderStats();
    const WelcomeScreenState& s = *state_;
    // Setting the text only when it differs keeps the cursor where the user left it, since
    // QLineEdit::setText moves it to the end. It also avoids a textChanged signal that would call
    // setEmail again.
    if (emailField_->text() != s.email) {
        emailField_->setText(s.email);
    }
    // The error text is set only while an error exists. A hidden box keeps its last text until the
    // next error replaces it.
    errorBox_->setVisible(s.error.has_value());
    if (s.error) {
        errorBox_->setText(*s.error);
    }
    enterCodeButton_->setVisible(s.showsEnterCodeButton());
    submitButton_->setBusy(s.loading, trKey(QStringLiteral("common.loading")));
    if (termsCheckBox_->isChecked() != s.termsAccepted) {
        // Blocking signals stops toggled from calling setTermsAccepted, which would push the same
        // value back into the state and start another render.
        const QSignalBlocker block(termsCheckBox_);
        termsCheckBox_->setChecked(s.termsAccepted);
    }
}

void WelcomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // For example, at a page height of 900 the top margin is (900 − 660) / 2 = 120. At 600 the
    // result is −30, so the 28-point floor is used instead.
    const int top = std::max(kMinimumTopMargin, (height() - kUsualColumnHeight) / 2);
    QMargins margins = centre_->contentsMargins();
    // The margin is written only when it changes, so a resize that keeps the value does not
    // trigger a new layout pass.
    if (margins.top() != top) {
        margins.setTop(top);
        centre_->setContentsMargins(margins);
    }
}

void WelcomeScreen::navigate(const QString& location) {
    goToLocation(this, location, QStringLiteral("WelcomeScreen"));
}

}  // namespace korvanta
