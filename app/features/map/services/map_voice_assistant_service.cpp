/*
 * Runs the driving assistant's voice engines: initialize() readies the recogniser and sets the
 * speech engine's language and rate, speak() interrupts current speech before saying new text, and
 * listenOnce() launches runListen() in listenScope_ and waits on listenFinished with a time limit.
 * runListen() passes its outcome to the waiting listenOnce() through listenDone_, listenResult_
 * and listenError_. The provider makes one service and, on disposal, stops its engines in the
 * application's scope.
 */
#include "features/map/services/map_voice_assistant_service.h"

#include "platform/async/signal_awaiter.h"
#include "platform/async/task_scope.h"
#include "platform/log/app_logger.h"
#include "shared/services/app_permissions_service.h"

#include <QCoreApplication>

#include <utility>

namespace korvanta {

QString mapVoiceCommandText(MapVoiceCommand command) {
    switch (command) {
        case MapVoiceCommand::nearestStation: return QStringLiteral("MapVoiceCommand.nearestStation");
        case MapVoiceCommand::navigate: return QStringLiteral("MapVoiceCommand.navigate");
        case MapVoiceCommand::emergency: return QStringLiteral("MapVoiceCommand.emergency");
        case MapVoiceCommand::roadAssist: return QStringLiteral("MapVoiceCommand.roadAssist");
        case MapVoiceCommand::unknown: break;
    }
    return QStringLiteral("MapVoiceCommand.unknown");
}

MapVoiceCommand parseMapVoiceCommand(const QString& text) {
    const QString t = text.toLower().trimmed();
    if (t.isEmpty()) return MapVoiceCommand::unknown;
    // any() is true when at least one piece occurs as a substring of the lower-cased, trimmed
    // text.
    auto any = [&t](std::initializer_list<const char*> pieces) {
        for (const char* piece : pieces) {
            if (t.contains(QString::fromUtf8(piece))) return true;
        }
        return false;
    };
    // The checks run in this order, so a phrase holding both an emergency piece and a navigation
    // piece is an emergency.
    if (any({"112", "sos", "экстрен", "помощ", "полици", "скорую"})) return MapVoiceCommand::emergency;
    if (any({"маршрут", "навигац", "веди", "поехали"})) return MapVoiceCommand::navigate;
    if (any({"заправ", "азс", "ближайш", "топлив"})) return MapVoiceCommand::nearestStation;
    if (any({"дорог", "эвакуатор", "sto ", "сто"})) return MapVoiceCommand::roadAssist;
    return MapVoiceCommand::unknown;
}

// Null arguments are replaced by default-constructed engines, so speech_ and tts_ are never null
// after construction.
MapVoiceAssistantService::MapVoiceAssistantService(std::shared_ptr<SpeechRecognizer> speech,
                                                   std::shared_ptr<TextToSpeech> tts)
    : speech_(speech ? std::move(speech) : std::make_shared<SpeechRecognizer>()),
      tts_(tts ? std::move(tts) : std::make_shared<TextToSpeech>()) {}

MapVoiceAssistantService::~MapVoiceAssistantService() = default;

Task<bool> MapVoiceAssistantService::initialize() {
    // Only a true result is cached; after a false one, each call tries the engines again.
    if (ready_) co_return true;
    try {
        try {
            ready_ = co_await speech_->initialize();
        } catch (const PlatformException& error) {
            if (!SpeechRecognizer::isUnavailable(error)) throw;
            AppLogger::error(QStringLiteral("Speech recognition error"), error);
            ready_ = false;
        }
        co_await tts_->setLanguage(QString::fromLatin1(kSpeechLanguage));
        co_await tts_->setRate(kSpeechRate);
    } catch (...) {
        AppLogger::error(QStringLiteral("Voice assistant initialisation failed"), std::current_exception());
        ready_ = false;
    }
    co_return ready_;
}

Task<void> MapVoiceAssistantService::speak(QString text) {
    if (text.trimmed().isEmpty()) co_return;
    // The outcome is not checked, because ready_ tracks only recognition and speaking can still
    // work without it.
    if (!ready_) {
        co_await initialize();
    }
    try {
        co_await tts_->stop();
        co_await tts_->speak(text);
    } catch (...) {
        AppLogger::error(QStringLiteral("Speaking failed"), std::current_exception());
    }
}

Task<void> MapVoiceAssistantService::runListen() {
    std::optional<QString> text;
    // Clears the outcome before listening; a failure is stored in listenError_, not thrown, so
    // listenOnce() can stop the recogniser first and rethrow afterwards.
    listenError_ = nullptr;
    listenDone_ = false;
    try {
        SpeechListenOptions options;
        options.localeId = QStringLiteral("ru_RU");
        options.listenFor = std::chrono::milliseconds(6000);
        options.pauseFor = std::chrono::milliseconds(2000);
        options.confirmationMode = true;
        options.partialResults = false;
        const auto heard = co_await speech_->listenOnce(options);
        if (heard) text = heard->trimmed();
    } catch (...) {
        AppLogger::error(QStringLiteral("Listening failed"), std::current_exception());
        listenError_ = std::current_exception();
    }
    // The result is stored before the signal is emitted, so the waiter finds it whether it resumes
    // on the signal or checks listenDone_ right after launch.
    listenResult_ = text;
    listenDone_ = true;
    emit listenFinished(text);
}

Task<std::optional<QString>> MapVoiceAssistantService::listenOnce() {
    if (!ready_ && !co_await initialize()) {
        co_return std::nullopt;
    }
    listenDone_ = false;
    listenResult_.reset();
    listenScope_.launch(runListen());
    // If runListen() already finished during launch, no wait is needed; otherwise the wait ends on
    // listenFinished or after kResultWait (7 s).
    if (!listenDone_) {
        co_await platform::async::qSignal(this, &MapVoiceAssistantService::listenFinished, kResultWait);
    }
    // After a timeout listenDone_ is still false, so the answer is none even if a result would
    // have come later.
    const std::optional<QString> result = listenDone_ ? listenResult_ : std::nullopt;
    // No final result in time: the listening still running ends here.
    listenScope_.cancelAll();
    // The stored error is taken and cleared here but rethrown only after stop(), so a failed
    // listen still leaves the recogniser stopped.
    const std::exception_ptr error = std::exchange(listenError_, nullptr);
    try {
        co_await speech_->stop();
    } catch (...) {
        AppLogger::warning(QStringLiteral("Stopping the recogniser failed"), std::current_exception());
    }
    if (error) std::rethrow_exception(error);
    co_return result;
}

Task<bool> MapVoiceAssistantService::ensureMicPermission(std::shared_ptr<AppPermissionsService> permissions) {
    co_return co_await permissions->ensureGranted(AppPermissionKind::microphone);
}

Task<void> MapVoiceAssistantService::dispose() {
    try {
        co_await speech_->stop();
        co_await tts_->stop();
    } catch (...) {
        AppLogger::warning(QStringLiteral("Stopping the voice engines failed"), std::current_exception());
    }
}

namespace {

Task<void> stopEngines(std::shared_ptr<SpeechRecognizer> speech, std::shared_ptr<TextToSpeech> tts) {
    try {
        co_await speech->stop();
        co_await tts->stop();
    } catch (...) {
        AppLogger::warning(QStringLiteral("Stopping the voice engines failed"), std::current_exception());
    }
}

}  // namespace

// stopEngines gets its own copies of the shared pointers, so the engines stay alive for the stop
// even if the service is destroyed first.
void MapVoiceAssistantService::disposeSoon() {
    // The service goes with its provider; the engines are stopped in the application's scope.
    launchIn(QCoreApplication::instance(), stopEngines(speech_, tts_));
}

// The dispose callback holds only a weak pointer, so it does not keep the service alive; if the
// service is already gone, nothing is stopped.
const Provider<std::shared_ptr<MapVoiceAssistantService>> mapVoiceAssistantProvider([](Ref& ref) {
    auto service = std::make_shared<MapVoiceAssistantService>();
    std::weak_ptr<MapVoiceAssistantService> weak = service;
    ref.onDispose([weak] {
        if (auto alive = weak.lock()) alive->disposeSoon();
    });
    return service;
});

const StateProvider<bool> mapVoiceListeningProvider([](Ref&) { return false; });

}  // namespace korvanta
