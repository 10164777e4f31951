// The logger's entries: level, layout, any caught error, and the capture tests use to check
// what reached the log.
#include "platform/log/app_logger.h"
#include "platform/log/log_capture.h"
#include "platform/log/logger.h"

#include "platform/core/exception.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvanta::platform::log {
namespace {

TEST(LoggerTest, EntriesCarryLevelMessageAndAnyCaughtError) {
    // The capture collects messages for as long as it lives. When Logger::enabled() is false,
    // AppLogger writes nothing, so only emptiness is checked; otherwise all six calls arrive in
    // order.
    LogCapture capture;
    AppLogger::info(QStringLiteral("Station reported: 42"));
    AppLogger::warning(QStringLiteral("Orientation setup failed: "));
    try {
        throw StateError(QStringLiteral("SUPABASE_URL / SUPABASE_ANON_KEY are required in .env"));
    } catch (...) {
        AppLogger::error(QStringLiteral("Supabase init failed: "), std::current_exception());
    }
    try {
        throw 17; // not an exception class at all
    } catch (...) {
        AppLogger::error(QStringLiteral("odd failure"), std::current_exception());
    }
    AppLogger::error(QStringLiteral("plain"), std::runtime_error("disk full"));
    AppLogger::error(QStringLiteral("no error"));

    const auto messages = capture.messages();
    if (!Logger::enabled()) {
        EXPECT_TRUE(messages.isEmpty());
        return;
    }
    ASSERT_EQ(messages.size(), 6);
    EXPECT_EQ(messages[0].type, QtInfoMsg);
    EXPECT_EQ(messages[0].category, QStringLiteral("korvanta.app"));
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("[INFO] ")));
    // Two spaces separate the timestamp from the message.
    EXPECT_TRUE(messages[0].text.endsWith(QStringLiteral("  Station reported: 42")));
    EXPECT_EQ(messages[1].type, QtWarningMsg);
    EXPECT_EQ(messages[2].type, QtCriticalMsg);
    // The caught error goes on its own line, indented eight spaces, using errorText's form of the
    // error.
    EXPECT_TRUE(messages[2].text.contains(QStringLiteral(
        "Supabase init failed: \n        error: Bad state: SUPABASE_URL / SUPABASE_ANON_KEY")));
    EXPECT_TRUE(messages[3].text.contains(QStringLiteral("error: Unknown error")));
    EXPECT_TRUE(messages[4].text.contains(QStringLiteral("error: disk full")));
    // A call without an error adds no error line.
    EXPECT_FALSE(messages[5].text.contains(QStringLiteral("error:")));
}

TEST(LoggerTest, LayoutPutsErrorAndStackNoteOnTheirOwnLines) {
    // The arguments are level, time, message, error text, stack note and colour. The WARN label is
    // padded to the width of the others, and an empty error or note adds no line.
    EXPECT_EQ(Logger::format(Level::Error, QStringLiteral("10:20:30.123"), QStringLiteral("m"),
                             QStringLiteral("Exception: x"), QStringLiteral("main.cpp:10"), false),
              QStringLiteral("[ERROR] 10:20:30.123  m\n        error: Exception: x\n"
                             "        at: main.cpp:10"));
    EXPECT_EQ(Logger::format(Level::Warning, QStringLiteral("t"), QStringLiteral("w"), {}, {}, false),
              QStringLiteral("[WARN]  t  w"));
    const QString coloured =
        Logger::format(Level::Info, QStringLiteral("t"), QStringLiteral("i"), {}, {}, true);
    // Colour wraps only the label, in cyan, and is reset before the time.
    EXPECT_TRUE(coloured.startsWith(QStringLiteral("\x1b[36m[INFO] \x1b[0m")));
}

TEST(LoggerTest, OwnLoggerUsesItsCategoryAndCapturesNest) {
    const Logger logger("korvanta.test");
    LogCapture outer;
    {
        LogCapture inner;
        logger.error(QStringLiteral("inner"), QStringLiteral("why"), QStringLiteral("note"));
        qWarning("from Qt itself");
        // Captures nest without swallowing: the outer one also sees what the inner one saw. Qt's
        // own qWarning is counted even when the logger is disabled.
        EXPECT_EQ(inner.messages().size(), Logger::enabled() ? 2 : 1);
        EXPECT_TRUE(inner.contains(QStringLiteral("from Qt itself")));
    }
    logger.info(QStringLiteral("after"));
    EXPECT_EQ(outer.messages().size(), Logger::enabled() ? 3 : 1);
    if (Logger::enabled()) {
        EXPECT_EQ(outer.messages()[0].category, QStringLiteral("korvanta.test"));
        EXPECT_TRUE(outer.contains(QStringLiteral("at: note")));
    }
    // clear() drops everything collected so far.
    outer.clear();
    EXPECT_FALSE(outer.contains(QStringLiteral("after")));
}

TEST(LoggerTest, ADisabledCategoryWritesNothing) {
    const Logger logger("korvanta.muted");
    // The rule mutes only info for this category, so warnings still pass. The rules are reset
    // before asserting so later tests log normally.
    QLoggingCategory::setFilterRules(QStringLiteral("korvanta.muted.info=false"));
    LogCapture capture;
    logger.info(QStringLiteral("hidden"));
    logger.warning(QStringLiteral("shown"));
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(capture.contains(QStringLiteral("hidden")));
    EXPECT_EQ(capture.contains(QStringLiteral("shown")), Logger::enabled());
}

} // namespace
} // namespace korvanta::platform::log
