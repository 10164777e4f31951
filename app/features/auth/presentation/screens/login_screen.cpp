#include "features/auth/presentation/screens/login_screen.h"

#include "core/theme/app_theme.h"
#include "features/auth/presentation/widgets/auth_widgets.h"
#include "platform/i18n/translator.h"
#include "platform/log/app_logger.h"
#include "platform/router/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace korvanta {

using namespace auth_ui;

namespace {

// The translation layer's lookup (QObject::tr would shadow a plain tr here).
QString trKey(const QString& key, const platform::i18n::TranslationArgs& args = {}) {
    return platform::i18n::tr(key, args);
}

}  // namespace

LoginScreen::LoginScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), state_(new LoginScreenState(container, this)) {
    const ThemeData t = AppTheme::darkTheme();
    setObjectName(QStringLiteral("loginScreen"));
    setAutoFillBackground(true);
    QPalette pagePalette = palette();
    pagePalette.setColor(QPalette::Window, QColor(0xFF0D0D0D));
    setPalette(pagePalette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 0);
    outer->setSpacing(0);

    // The transparent app bar with its back arrow.
    auto* bar = new QHBoxLayout();
    backButton_ = new BackButton(this);
    connect(backButton_, &QToolButton::clicked, this, &LoginScreen::goBack);
    bar->addWidget(backButton_);
    bar->addStretch();
    outer->addLayout(bar);

    auto* content = addCentredScrollColumn(outer, 480);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(0);

    auto* title = new QLabel(trKey(QStringLiteral("auth.continue_with_email")), content);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(t.text.displaySmall.css());
    layout->addWidget(title);
    layout->addSpacing(8);
    TextStyle subtitleStyle = t.text.bodyLarge;
    subtitleStyle.color = t.secondaryText;
    auto* subtitle = new QLabel(trKey(QStringLiteral("auth.email_verification_hint")), content);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(subtitleStyle.css());
    layout->addWidget(subtitle);
    layout->addSpacing(28);

    emailField_ = makeEmailField(content);
    emailField_->setObjectName(QStringLiteral("loginEmailField"));
    emailField_->setStyleSheet(QStringLiteral("font-size: 18px; color: #FFFFFFFF;"));
    connect(emailField_, &QLineEdit::textChanged, state_, &LoginScreenState::setEmail);
    connect(emailField_, &QLineEdit::returnPressed, state_, &LoginScreenState::submit);
    layout->addWidget(emailField_);

    fieldError_ = new QLabel(content);
    fieldError_->setTextFormat(Qt::PlainText);
    fieldError_->setWordWrap(true);
    fieldError_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; padding: 6px 16px 0 16px;")
                                   .arg(cssColor(t.colors.error)));
    fieldError_->hide();
    layout->addWidget(fieldError_);

    layout->addSpacing(16);
    errorBox_ = new ErrorBox(content);
    errorBox_->hide();
    layout->addWidget(errorBox_);
    layout->addSpacing(16);

    submitButton_ = new PrimaryButton(content);
    submitButton_->setObjectName(QStringLiteral("loginSubmit"));
    submitButton_->setLabel(trKey(QStringLiteral("auth.verify")));
    connect(submitButton_, &QPushButton::clicked, state_, &LoginScreenState::submit);
    layout->addWidget(submitButton_);

    connect(state_, &LoginScreenState::changed, this, &LoginScreen::render);
    connect(state_, &LoginScreenState::navigateRequested, this, &LoginScreen::navigate);
    render();
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emailField_->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::render() {
    const LoginScreenState& s = *state_;
    if (emailField_->text() != s.email) {
        emailField_->setText(s.email);
    }
    fieldError_->setVisible(s.fieldError.has_value());
    fieldError_->setText(s.fieldError.value_or(QString()));
    // The theme's error border.
    const bool invalid = s.fieldError.has_value();
    if (emailField_->property("error").toBool() != invalid) {
        emailField_->setProperty("error", invalid);
        emailField_->style()->unpolish(emailField_);
        emailField_->style()->polish(emailField_);
    }
    errorBox_->setVisible(s.error.has_value());
    errorBox_->setText(s.error.value_or(QString()));
    submitButton_->setBusy(s.loading);
}

void LoginScreen::navigate(const QString& location) {
    if (auto* router = platform::router::Navigator::routerOf(this)) {
        router->go(location);
    } else {
        AppLogger::warning(QStringLiteral("LoginScreen: no router to go to ") + location);
    }
}

void LoginScreen::goBack() {
    // Reached by replacing the code page, the form usually has nothing below it: then the
    // arrow does nothing.
    if (auto* router = platform::router::Navigator::routerOf(this); router && router->canPop()) {
        router->pop();
    }
}

}  // namespace korvanta
