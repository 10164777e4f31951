// AppPagesTest: the ground of a test that shows application pages: reduced motion, a box store
// over a temporary folder with its "settings" box open, and a translator over the test's texts
// that keeps the chosen locale to itself. `env` puts the process-wide state back when the test
// goes. closeStore() and openStore() again stand for a restart of the application.
#pragma once

#include "platform/async/wait_for.h"
#include "platform/boxes/box_store.h"
#include "platform/i18n/translation_loader.h"
#include "platform/i18n/translator.h"
#include "tests/support/test_environment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace korvanta::testing {

class AppPagesTest : public ::testing::Test {
protected:
    // The first step of a fixture's SetUp (under ASSERT_NO_FATAL_FAILURE); `texts` loads the
    // translator's texts.
    void setUpPages(std::shared_ptr<platform::i18n::TranslationLoader> texts) {
        ASSERT_TRUE(folder.isValid());
        env.useReducedMotion(true);
        openStore();
        platform::i18n::TranslatorConfig config;
        config.saveLocale = false;
        translator = std::make_unique<platform::i18n::Translator>(config, std::move(texts));
        translator->initialize();
        env.useTranslator(translator.get());
    }

    void openStore() {
        store = std::make_unique<platform::boxes::BoxStore>(folder.path());
        env.useBoxStore(store.get());
        platform::async::waitFor(store->open(QStringLiteral("settings")));
    }
    void closeStore() {
        env.useBoxStore(nullptr);
        store.reset();
    }

    QTemporaryDir folder;
    std::unique_ptr<platform::boxes::BoxStore> store;
    std::unique_ptr<platform::i18n::Translator> translator;
    TestEnvironment env;  // after what it installs: puts the process-wide state back first
};

}  // namespace korvanta::testing
