// Plug-in on the channel "korvanta/preferences".
#include "plugins/preferences/preferences_plugin.h"

#include "plugins/common/plugin_replies.h"

#include <QDir>
#include <QStandardPaths>

namespace korvanta::plugins {

// The plug-in is handed to the registrar through addOwnedObject and opens its store at
// defaultFilePath(), so the saved preferences are read from disk during registration.
void PreferencesPlugin::registerWith(runtime::PluginRegistrar* registrar) {
    registrar->addOwnedObject(new PreferencesPlugin(registrar->messenger(), defaultFilePath()));
}

// The folder comes from QStandardPaths' writable AppDataLocation; it is not created here, because
// the store's commit creates it before the first save.
QString PreferencesPlugin::defaultFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("preferences.json"));
}

// store_ is built in the initializer list, and the store's constructor loads the file at once, so
// a damaged file is moved aside before the first call arrives.
PreferencesPlugin::PreferencesPlugin(runtime::BinaryMessenger* messenger,
                                     const QString& filePath, QObject* parent)
    : ChannelPlugin(messenger, QString::fromLatin1(runtime::channels::kPreferences), parent), store_(filePath) {}

// Every changing method answers through here: true when the save worked, otherwise
// kWriteFailedCode with the store's lastError() appended to the message.
void PreferencesPlugin::answerWrite(bool saved, const runtime::MethodResult& result) const {
    if (saved) {
        result.success(true);
    } else {
        result.error(QString::fromLatin1(kWriteFailedCode),
                     QStringLiteral("The preferences could not be saved: ") + store_.lastError());
    }
}

void PreferencesPlugin::handleMethodCall(const runtime::MethodCall& call,
                                         const runtime::MethodResult& result) {
    const QString& method = call.method;
    if (method == QLatin1String("getAll")) {
        result.success(store_.getAll());
        return;
    }
    if (method == QLatin1String("clear")) {
        answerWrite(store_.clear(), result);
        return;
    }
    // Methods without a key are answered before the key check, so getAll, clear and recovered
    // succeed with empty or missing arguments.
    if (method == QLatin1String("recovered")) {
        result.success(store_.recovered());
        return;
    }
    const bool keyed = method == QLatin1String("getString") ||
                       method == QLatin1String("setString") ||
                       method == QLatin1String("getStringList") ||
                       method == QLatin1String("setStringList") ||
                       method == QLatin1String("remove");
    // An unknown method answers notImplemented before any argument is read, so it never gets
    // bad-args.
    if (!keyed) {
        result.notImplemented();
        return;
    }
    // An empty key is refused as well as a missing one, both as bad-args.
    const std::optional<QString> key = stringArgument(call.arguments, QStringLiteral("key"));
    if (!key || key->isEmpty()) {
        replyBadArguments(result, QStringLiteral("A non-empty text \"key\" is required"));
        return;
    }
    if (method == QLatin1String("getString")) {
        const auto value = store_.getString(*key);
        // An absent key, or an entry of another type (a number, or a list when a text is asked
        // for), answers a null QVariant; getStringList does the same for a list holding any
        // non-text.
        result.success(value ? QVariant(*value) : QVariant());
    } else if (method == QLatin1String("getStringList")) {
        const auto value = store_.getStringList(*key);
        result.success(value ? QVariant(*value) : QVariant());
    } else if (method == QLatin1String("setString")) {
        const auto value = stringArgument(call.arguments, QStringLiteral("value"));
        if (!value) {
            replyBadArguments(result, QStringLiteral("\"value\" must be a text"));
            return;
        }
        answerWrite(store_.setString(*key, *value), result);
    } else if (method == QLatin1String("setStringList")) {
        const auto value = stringListArgument(call.arguments, QStringLiteral("value"));
        if (!value) {
            replyBadArguments(result, QStringLiteral("\"value\" must be a list of texts"));
            return;
        }
        answerWrite(store_.setStringList(*key, *value), result);
    } else {
        // Only "remove" reaches this branch; removing an absent key answers true without writing
        // the file.
        answerWrite(store_.remove(*key), result);
    }
}

}  // namespace korvanta::plugins
