// UiEnvironment: what a screen test runs in: the application's Russian texts read from its
// translation file in the source tree, the dark theme on the application, and reduced motion.
// Everything is put back when it goes.
#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/motion.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "tests/support/translation_loaders.h"

#include <QApplication>

#include <memory>

namespace korvanta::testing {

class UiEnvironment {
public:
    explicit UiEnvironment(const QString& translationsPath) {
        platform::router::Navigator::setReducedMotion(true);
        platform::i18n::TranslatorConfig config;
        config.saveLocale = false;
        translator = std::make_unique<platform::i18n::Translator>(
            config, std::make_shared<SourceTranslationsLoader>(translationsPath));
        translator->initialize();
        platform::i18n::Translator::setCurrent(translator.get());
        const ThemeData theme = AppTheme::darkTheme();
        qApp->setPalette(theme.palette());
        qApp->setFont(theme.baseFont());
        qApp->setStyleSheet(theme.styleSheet());
    }
    ~UiEnvironment() {
        platform::i18n::Translator::setCurrent(nullptr);
        qApp->setStyleSheet(QString());
        platform::router::Navigator::setReducedMotion(false);
    }
    UiEnvironment(const UiEnvironment&) = delete;
    UiEnvironment& operator=(const UiEnvironment&) = delete;

    QString t(const QString& key, const platform::i18n::TranslationArgs& args = {}) const {
        return translator->tr(key, args);
    }

    ReducedMotionOverride still{true};
    std::unique_ptr<platform::i18n::Translator> translator;
};

}  // namespace korvanta::testing
