// The plug-ins for services this desktop build cannot offer: each owns its channel and answers
// every method with one error, "unavailable" (Linux has no such service for this program yet) or
// "not-configured" (the service exists but carries no project here), so the application's
// fallbacks run. A named plug-in is one alias:
//     using SqlitePlugin = UnavailablePlugin<runtime::channels::kSqlite, "SQLite">;
#pragma once

#include "plugins/common/channel_plugin.h"
#include "runtime/plugin_registry.h"

#include <algorithm>
#include <cstddef>

namespace korvanta::plugins {

// A string literal usable as a template argument.
template <std::size_t N>
struct FixedText {
    // Implicit: built from the literal written as the template argument.
    constexpr FixedText(const char (&literal)[N]) { std::copy_n(literal, N, text); }  // NOLINT
    char text[N] = {};
};

class UnavailableServicePlugin : public ChannelPlugin {
    Q_OBJECT
public:
    enum class Answer {
        Unavailable,    // "unavailable", "<display name> is not available on this platform"
        NotConfigured,  // "not-configured", with the plug-in's own message
    };

    // `text` is the display name for Answer::Unavailable and the message for NotConfigured.
    UnavailableServicePlugin(runtime::BinaryMessenger* messenger, const QString& channelName,
                             Answer answer, const QString& text, QObject* parent = nullptr);

protected:
    void handleMethodCall(const runtime::MethodCall& call,
                          const runtime::MethodResult& result) override;

private:
    const Answer answer_;
    const QString text_;
};

// A plug-in on `Channel` that gives every call `answer`, with `Text` as its display name or message.
template <UnavailableServicePlugin::Answer answer, FixedText Channel, FixedText Text>
class UnavailableServiceOn : public UnavailableServicePlugin {
public:
    static constexpr const auto& kChannelName = Channel.text;
    // The display name (Answer::Unavailable) or the message (Answer::NotConfigured).
    static constexpr const auto& kText = Text.text;

    static void registerWith(runtime::PluginRegistrar* registrar) {
        registrar->addOwnedObject(new UnavailableServiceOn(registrar->messenger()));
    }
    explicit UnavailableServiceOn(runtime::BinaryMessenger* messenger, QObject* parent = nullptr)
        : UnavailableServicePlugin(messenger, QString::fromLatin1(kChannelName), answer,
                                   QString::fromLatin1(kText), parent) {}
};

// Answers "unavailable" for the service called `DisplayName`.
template <FixedText Channel, FixedText DisplayName>
using UnavailablePlugin =
    UnavailableServiceOn<UnavailableServicePlugin::Answer::Unavailable, Channel, DisplayName>;

// Answers "not-configured" with `Message`.
template <FixedText Channel, FixedText Message>
using NotConfiguredPlugin =
    UnavailableServiceOn<UnavailableServicePlugin::Answer::NotConfigured, Channel, Message>;

}  // namespace korvanta::plugins
