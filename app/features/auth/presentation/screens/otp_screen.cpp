/*
 * Builds the one-time-code page. OtpCodeRow paints kCodeLength cells from a code string, while a
 * nearly invisible 1 x 1 QLineEdit takes the real keyboard input. Typed text goes to
 * OtpScreenState::setCode, and the field is reset to the text that call keeps. render() pushes the
 * state's code to both the row and the field. An event filter copies the field's focus into the
 * row to outline the next cell, and a click on the row focuses the field and opens the input
 * method.
 */
#include "features/auth/presentation/screens/otp_screen.h"

#include "core/theme/app_theme.h"
#include "features/auth/presentation/auth_flow.h"
#include "features/auth/presentation/widgets/auth_widgets.h"
#include "platform/i18n/translator.h"
#include "shared/widgets/kit_page.h"
#include "shared/widgets/kit_style.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvanta {

using namespace auth_ui;

// ---- OtpCodeRow ----------------------------------------------------------------------------

OtpCodeRow::OtpCodeRow(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::IBeamCursor);
    // Maximum lets the row shrink below its size hint, down to minimumSizeHint, but not grow past
    // it; the height stays fixed.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(kCellHeight);
}

QSize OtpCodeRow::sizeHint() const {
    const int cells = OtpScreenState::kCodeLength;
    return {cells * kCellWidth + (cells - 1) * kSpacing, kCellHeight};
}

QSize OtpCodeRow::minimumSizeHint() const {
    // Rounded up so the minimum width is never smaller than the cells drawn at the smallest scale.
    return {static_cast<int>(std::ceil(sizeHint().width() * kMinimumScale)), kCellHeight};
}

QRectF OtpCodeRow::cellRect(int index) const {
    const double full = sizeHint().width();
    // The cells scale with the widget's width, bounded below by kMinimumScale and above by 1, and
    // are centred. If the full width were 300 and the widget 240 wide, the scale would be 0.8
    // (when kMinimumScale is not larger), and left would be (240 - 240) / 2 = 0. Height never
    // scales.
    const double scale = std::clamp(width() / full, kMinimumScale, 1.0);
    const double left = (width() - full * scale) / 2.0;
    return {left + index * (kCellWidth + kSpacing) * scale, 0, kCellWidth * scale, double(kCellHeight)};
}

void OtpCodeRow::setCode(const QString& code) {
    code_ = code;
    update();
}

void OtpCodeRow::setFocused(bool focused) {
    focused_ = focused;
    update();
}

int OtpCodeRow::markedCell() const {
    if (!focused_) {
        return -1;
    }
    // -1 without focus, so no cell is outlined. Otherwise this is the cell after the last digit,
    // capped at the last cell: 3 digits mark cell 3, and a full code marks the final cell.
    return std::min<int>(static_cast<int>(code_.size()), OtpScreenState::kCodeLength - 1);
}

void OtpCodeRow::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    // Base handling runs first, then the page is told so it can focus the hidden field.
    emit clicked();
}

void OtpCodeRow::paintEvent(QPaintEvent*) {
    const ThemeData t = AppTheme::darkTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont digitFont = t.text.headlineLarge.font();
    digitFont.setPixelSize(24);
    digitFont.setWeight(QFont::Bold);
    p.setFont(digitFont);
    const int marked = markedCell();
    for (int i = 0; i < OtpScreenState::kCodeLength; ++i) {
        const QRectF cell = cellRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(t.inputFill);
        p.drawRoundedRect(cell, 10, 10);
        if (i == marked) {
            p.setPen(QPen(t.colors.primary, 2));
            p.setBrush(Qt::NoBrush);
            // The outline is inset by one pixel so the 2-pixel pen stays inside the filled cell.
            p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 9, 9);
        }
        // Only positions already typed get a digit; the rest stay empty cells.
        if (i < code_.size()) {
            p.setPen(Qt::white);
            p.drawText(cell, Qt::AlignCenter, QString(code_.at(i)));
        }
    }
}

// ---- OtpScreen -----------------------------------------------------------------------------

OtpScreenArgs OtpScreen::argsFromQuery(const QHash<QString, QString>& query) {
    OtpScreenArgs args;
    args.phone = query.value(QStringLiteral("phone"));
    args.email = query.value(QStringLiteral("email"));
    args.maskedEmail = query.value(QStringLiteral("maskedEmail"));
    // Method and verification type fall back to "email" when the query lacks them; the other
    // values fall back to empty text.
    args.method = query.value(QStringLiteral("method"), QStringLiteral("email"));
    args.verificationType = query.value(QStringLiteral("verificationType"), QStringLiteral("email"));
    return args;
}

OtpScreen::OtpScreen(ProviderContainer& container, OtpScreenArgs args, QWidget* parent)
    : StateScreen(parent, container, std::move(args)) {
    setObjectName(QStringLiteral("otpScreen"));
    setPageBackground(this, AppTheme::darkTheme().signIn.pageBackground);

    const FormPageFrame frame = buildFormPageFrame(this);
    backButton_ = frame.backButton;
    connect(backButton_, &QToolButton::clicked, this, &OtpScreen::goBackToLogin);
    QWidget* content = frame.content;
    QVBoxLayout* layout = frame.layout;

    const QString target = state_->targetLabel();
    // The heading names a phone number or an e-mail address, depending on the state's isPhone,
    // with the target text filled in.
    const QString sentText = state_->isPhone()
                                 ? trKey(QStringLiteral("auth.otp_sent"), {{QStringLiteral("phone"), target}})
                                 : trKey(QStringLiteral("auth.otp_sent_email"), {{QStringLiteral("email"), target}});
    sentTo_ = addFormHeading(layout, trKey(QStringLiteral("auth.enter_otp")), sentText);

    codeRow_ = new OtpCodeRow(content);
    layout->addWidget(codeRow_, 0, Qt::AlignHCenter);

    // The hidden field that takes the keyboard: 1 x 1 point at 1 % opacity.
    codeField_ = new QLineEdit(content);
    codeField_->setObjectName(QStringLiteral("otpCodeField"));
    // The field is shrunk and made almost transparent rather than hidden, because a hidden widget
    // cannot take focus or keyboard input.
    codeField_->setFixedSize(1, 1);
    // Asks the input method for a digit keyboard without predictions.
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    codeField_->setContextMenuPolicy(Qt::NoContextMenu);
    kit::setLook(codeField_, Look::HiddenCodeField);
    auto* hidden = new QGraphicsOpacityEffect(codeField_);
    hidden->setOpacity(0.01);
    codeField_->setGraphicsEffect(hidden);
    // Lets eventFilter see this field's focus changes.
    codeField_->installEventFilter(this);
    connect(codeField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The state answers with the code it keeps. The field is rewritten to that text under a
        // blocker, so the rewrite does not call this handler again.
        const QString kept = state_->setCode(text);
        if (codeField_ && codeField_->text() != kept) {
            const QSignalBlocker block(codeField_);
            codeField_->setText(kept);
        }
    });
    connect(codeRow_, &OtpCodeRow::clicked, this, [this] {
        codeField_->setFocus(Qt::MouseFocusReason);
        // Focus alone may not raise the on-screen keyboard, so it is shown explicitly.
        QGuiApplication::inputMethod()->show();
    });
    layout->addWidget(codeField_, 0, Qt::AlignHCenter);

    const FormSubmit submit =
        addFormSubmit(layout, content, QStringLiteral("otpVerify"), trKey(QStringLiteral("auth.verify")));
    errorBox_ = submit.errorBox;
    verifyButton_ = submit.button;
    connect(verifyButton_, &QPushButton::clicked, state_, &OtpScreenState::verifyOtp);
    layout->addSpacing(8);

    resendButton_ = makeTextButton(trKey(QStringLiteral("auth.resend_code")), content);
    resendButton_->setObjectName(QStringLiteral("otpResend"));
    connect(resendButton_, &QPushButton::clicked, state_, &OtpScreenState::resendOtp);
    // The new code is typed next: the keys go to the code cells again, not to this button.
    connect(resendButton_, &QPushButton::clicked, this, [this] { codeField_->setFocus(Qt::OtherFocusReason); });
    layout->addWidget(resendButton_, 0, Qt::AlignHCenter);

    connect(state_, &OtpScreenState::changed, this, &OtpScreen::render);
    connect(state_, &OtpScreenState::navigateRequested, this, &OtpScreen::navigate);
    connect(state_, &OtpScreenState::noticeRequested, this, [this](const QString& text) { showNotice(this, text); });
    render();
}

void OtpScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the page appears, keys go straight to the code cells.
    codeField_->setFocus(Qt::OtherFocusReason);
}

bool OtpScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == codeField_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The row outlines a cell only while the hidden field has focus.
        codeRow_->setFocused(event->type() == QEvent::FocusIn);
    }
    // The event is only observed; it is passed on unchanged.
    return QWidget::eventFilter(watched, event);
}

void OtpScreen::render() {
    const OtpScreenState& s = *state_;
    codeRow_->setCode(s.code);
    // Kept in step under a blocker, so a render does not feed the same code back into setCode.
    if (codeField_->text() != s.code) {
        const QSignalBlocker block(codeField_);
        codeField_->setText(s.code);
    }
    errorBox_->setVisible(s.error.has_value());
    errorBox_->setText(s.error.value_or(QString()));
    verifyButton_->setBusy(s.loading);
}

void OtpScreen::navigate(const QString& location) {
    goToLocation(this, location, QStringLiteral("OtpScreen"));
}

// Leaves this page for the e-mail form.
void OtpScreen::goBackToLogin() { kit::leavePage(this, auth_flow::kLoginLocation); }

}  // namespace korvanta
