// TestEnvironment: the process-wide state an application test installs, in one place: the
// current translator, the box store the box facade reads, reduced motion (the app's own and the
// navigator's transitions), and the container the backend-session facade reads. Each use sets
// the value for the fixture's life; the destructor puts every value back as it found it, in
// reverse order, so tests neither leak state into each other nor repeat teardown code.
#pragma once

#include "core/theme/motion.h"
#include "platform/boxes/box_helper.h"
#include "platform/boxes/box_store.h"
#include "platform/i18n/translator.h"
#include "platform/router/navigator.h"
#include "platform/state/provider_container.h"
#include "shared/services/supabase_service.h"

#include <functional>
#include <memory>
#include <vector>

namespace korvanta::testing {

class TestEnvironment {
public:
    TestEnvironment() = default;
    ~TestEnvironment() {
        for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) {
            (*it)();
        }
    }
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    TestEnvironment& useTranslator(platform::i18n::Translator* translator) {
        platform::i18n::Translator* previous = platform::i18n::Translator::current();
        platform::i18n::Translator::setCurrent(translator);
        restore_.push_back([previous] { platform::i18n::Translator::setCurrent(previous); });
        return *this;
    }

    TestEnvironment& useBoxStore(platform::boxes::BoxStore* store) {
        platform::boxes::BoxStore* previous = platform::boxes::BoxHelper::store();
        platform::boxes::BoxHelper::setStore(store);
        restore_.push_back([previous] { platform::boxes::BoxHelper::setStore(previous); });
        return *this;
    }

    TestEnvironment& useReducedMotion(bool reduced) {
        const bool previous = platform::router::Navigator::reducedMotion();
        platform::router::Navigator::setReducedMotion(reduced);
        auto motion = std::make_shared<ReducedMotionOverride>(reduced);
        restore_.push_back([previous, motion]() mutable {
            motion.reset();
            platform::router::Navigator::setReducedMotion(previous);
        });
        return *this;
    }

    TestEnvironment& useBackendContainer(platform::state::ProviderContainer* container) {
        platform::state::ProviderContainer* previous = SupabaseService::container();
        SupabaseService::setContainer(container);
        restore_.push_back([previous] { SupabaseService::setContainer(previous); });
        return *this;
    }

private:
    std::vector<std::function<void()>> restore_;
};

}  // namespace korvanta::testing
