/*
 * Builds the sign-in pages' shared pieces from kit controls and the dark theme. buildFormPageFrame
 * sets up a page's layout and returns the column layout. addFormHeading, makeEmailField and
 * addFormSubmit then fill that column in the order the page calls them. goToLocation and trKey
 * send the pages' navigation and translation through the platform router and translator.
 */
#include "features/auth/presentation/widgets/auth_widgets.h"

#include "core/theme/app_theme.h"
#include "platform/log/app_logger.h"
#include "platform/router/navigator.h"
#include "shared/widgets/kit_style.h"

#include <QAction>
#include <QHBoxLayout>

namespace korvanta::auth_ui {

namespace {

// Built on first use and then shared by every piece in this file; the pieces always use the dark
// theme.
ThemeData& theme() {
    static ThemeData data = AppTheme::darkTheme();
    return data;
}

}  // namespace

FormPageFrame buildFormPageFrame(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    // With no bottom margin, the scrolling column runs down to the page's lower edge.
    outer->setContentsMargins(8, 8, 8, 0);
    outer->setSpacing(0);

    // The transparent app bar with its back arrow.
    auto* bar = new QHBoxLayout();
    auto* backButton = new BackButton(page);
    bar->addWidget(backButton);
    bar->addStretch();
    outer->addLayout(bar);

    auto* content = addCentredScrollColumn(outer, 480);

    auto* layout = new QVBoxLayout(content);
    // This layout is installed on content, which addFormHeading relies on when it parents its
    // labels.
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(0);
    return {backButton, content, layout};
}

QLabel* addFormHeading(QVBoxLayout* layout, const QString& title, const QString& subtitle) {
    const ThemeData& t = theme();
    // Labels are parented to the widget that owns the layout, so the layout must already be set on
    // a widget, as the one from buildFormPageFrame is.
    QWidget* content = layout->parentWidget();
    auto* titleLabel = new QLabel(title, content);
    // Plain text, so a title or subtitle containing markup is shown as typed and not rendered.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    kit::setTextStyle(titleLabel, t.text.displaySmall, TextGround::none);
    layout->addWidget(titleLabel);
    layout->addSpacing(8);
    TextStyle subtitleStyle = t.text.bodyLarge;
    subtitleStyle.color = t.secondaryText;
    auto* subtitleLabel = new QLabel(subtitle, content);
    subtitleLabel->setTextFormat(Qt::PlainText);
    subtitleLabel->setWordWrap(true);
    kit::setTextStyle(subtitleLabel, subtitleStyle, TextGround::none);
    layout->addWidget(subtitleLabel);
    // The 28 px gap separates the heading from whatever the caller adds next.
    layout->addSpacing(28);
    // The subtitle label is returned so the caller can change its text later.
    return subtitleLabel;
}

void goToLocation(QWidget* page, const QString& location, const QString& pageName) {
    // routerOf gives null for a page shown outside a router; the attempt is then only logged and
    // the page stays.
    if (auto* router = platform::router::Navigator::routerOf(page)) {
        router->go(location);
    } else {
        AppLogger::warning(pageName + QStringLiteral(": no router to go to ") + location);
    }
}

QString trKey(const QString& key, const platform::i18n::TranslationArgs& args) {
    return platform::i18n::tr(key, args);
}

QLineEdit* makeEmailField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(QStringLiteral("driver@example.ru"));
    // Asks on-screen keyboards for e-mail characters without automatic capitals; input is capped
    // at 320 characters.
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    field->setMaxLength(320);
    field->setMinimumHeight(52);
    field->addAction(QIcon(iconPixmap(Icon::Email, 20, theme().secondaryText, 2.0)),
                     QLineEdit::LeadingPosition);
    return field;
}

FormSubmit addFormSubmit(QVBoxLayout* layout, QWidget* parent, const QString& name, const QString& label) {
    layout->addSpacing(16);
    auto* errorBox = new ErrorBox(parent);
    // Hidden until the page shows a message, so it takes no room in the column; the 16 px spacings
    // around it stay.
    errorBox->hide();
    layout->addWidget(errorBox);
    layout->addSpacing(16);
    auto* button = new PrimaryButton(parent);
    button->setObjectName(name);
    button->setLabel(label);
    layout->addWidget(button);
    return {errorBox, button};
}

}  // namespace korvanta::auth_ui
