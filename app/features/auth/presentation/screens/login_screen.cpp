/*
 * Builds the e-mail form inside the shared form frame and wires it to LoginScreenState. Typing
 * calls setEmail, and both Enter and the button call submit. The state's changed signal re-renders
 * the page, and navigateRequested moves to the given location. render() is the one path from the
 * state to the widgets: the field, the field error, the error box and the busy button are all set
 * there.
 */
#include "features/auth/presentation/screens/login_screen.h"

#include "core/theme/app_theme.h"
#include "features/auth/presentation/widgets/auth_widgets.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "shared/widgets/kit_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace korvanta {

using namespace auth_ui;

LoginScreen::LoginScreen(ProviderContainer& container, QWidget* parent)
    : StateScreen(parent, container) {
    const ThemeData t = AppTheme::darkTheme();
    setObjectName(QStringLiteral("loginScreen"));
    setPageBackground(this, t.signIn.pageBackground);

    const FormPageFrame frame = buildFormPageFrame(this);
    backButton_ = frame.backButton;
    connect(backButton_, &QToolButton::clicked, this, &LoginScreen::goBack);
    QWidget* content = frame.content;
    QVBoxLayout* layout = frame.layout;

    addFormHeading(layout, trKey(QStringLiteral("auth.continue_with_email")),
                   trKey(QStringLiteral("auth.email_verification_hint")));

    emailField_ = makeEmailField(content);
    emailField_->setObjectName(QStringLiteral("loginEmailField"));
    kit::setTextStyle(emailField_, TextStyle{18, 0, Qt::white}, TextGround::none);
    // Each edit goes to the state at once, so submit always works on what the field shows.
    connect(emailField_, &QLineEdit::textChanged, state_, &LoginScreenState::setEmail);
    connect(emailField_, &QLineEdit::returnPressed, state_, &LoginScreenState::submit);
    layout->addWidget(emailField_);

    fieldError_ = new QLabel(content);
    fieldError_->setTextFormat(Qt::PlainText);
    fieldError_->setWordWrap(true);
    kit::setLook(fieldError_, Look::FieldError);
    fieldError_->hide();
    layout->addWidget(fieldError_);

    const FormSubmit submit =
        addFormSubmit(layout, content, QStringLiteral("loginSubmit"), trKey(QStringLiteral("auth.verify")));
    errorBox_ = submit.errorBox;
    submitButton_ = submit.button;
    connect(submitButton_, &QPushButton::clicked, state_, &LoginScreenState::submit);

    connect(state_, &LoginScreenState::changed, this, &LoginScreen::render);
    connect(state_, &LoginScreenState::navigateRequested, this, &LoginScreen::navigate);
    render();
}

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emailField_->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::render() {
    const LoginScreenState& s = *state_;
    // Set only when different, so a render during typing does not reset the cursor or send the
    // same text back into setEmail.
    if (emailField_->text() != s.email) {
        emailField_->setText(s.email);
    }
    fieldError_->setVisible(s.fieldError.has_value());
    fieldError_->setText(s.fieldError.value_or(QString()));
    // The theme's error border.
    const bool invalid = s.fieldError.has_value();
    // A style sheet reads the dynamic "error" property only after unpolish and polish, so the
    // widget is re-polished, and only when the value flips.
    if (emailField_->property("error").toBool() != invalid) {
        emailField_->setProperty("error", invalid);
        emailField_->style()->unpolish(emailField_);
        emailField_->style()->polish(emailField_);
    }
    errorBox_->setVisible(s.error.has_value());
    errorBox_->setText(s.error.value_or(QString()));
    // The button shows its busy form while a request runs.
    submitButton_->setBusy(s.loading);
}

void LoginScreen::navigate(const QString& location) {
    goToLocation(this, location, QStringLiteral("LoginScreen"));
}

void LoginScreen::goBack() {
    // Reached by replacing the code page, the form usually has nothing below it: then the
    // arrow does nothing.
    if (auto* router = platform::router::Navigator::routerOf(this); router && router->canPop()) {
        router->pop();
    }
}

}  // namespace korvanta
