// TempBoxes: a box store in a temporary folder, installed for BoxHelper while it lives and put
// back as it was afterwards.
#pragma once

#include "platform/async/wait_for.h"
#include "platform/boxes/box_helper.h"
#include "platform/boxes/box_store.h"
#include "tests/support/test_environment.h"

#include <QTemporaryDir>

#include <memory>

namespace korvanta::testing {

class TempBoxes {
public:
    TempBoxes() : store(dir.path()) { env.useBoxStore(&store); }
    ~TempBoxes() { store.closeAll(); }
    std::shared_ptr<platform::boxes::Box> open(const QString& name) {
        return platform::async::waitFor(store.open(name));
    }

    QTemporaryDir dir;
    platform::boxes::BoxStore store;
    TestEnvironment env;  // after the store: uninstalls it before it goes
};

}  // namespace korvanta::testing
