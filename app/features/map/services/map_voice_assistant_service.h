// The driving assistant's voice: MapVoiceAssistantService listens for one short Russian phrase
// through the speech-recognition plug-in and speaks answers through the text-to-speech plug-in,
// with the application's fixed language, rate and listening limits; parseMapVoiceCommand turns
// a phrase into a command by keyword pieces. On Linux the recogniser answers "not available",
// so initialize() answers false and the assistant shows its "voice unavailable" line.
#pragma once

#include "core/channels/speech_recognizer.h"
#include "core/channels/text_to_speech.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/state/state.h"

#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace korvanta {

class AppPermissionsService;

enum class MapVoiceCommand { nearestStation, navigate, emergency, roadAssist, unknown };

// "MapVoiceCommand." followed by the value's name.
QString mapVoiceCommandText(MapVoiceCommand command);

// Lower-cases and trims; the first group with a piece anywhere in the text decides:
// emergency, navigate, nearest station, road assistance; else unknown. Pieces match inside
// longer words too ("Просто так" holds "сто" and is a road request).
MapVoiceCommand parseMapVoiceCommand(const QString& text);

class MapVoiceAssistantService : public QObject {
    Q_OBJECT
public:
    static constexpr char kSpeechLanguage[] = "ru-RU";
    static constexpr double kSpeechRate = 0.48;
    static constexpr std::chrono::milliseconds kResultWait{7000};

    // Null clients mean clients over the runtime's messenger.
    explicit MapVoiceAssistantService(std::shared_ptr<SpeechRecognizer> speech = nullptr,
                                      std::shared_ptr<TextToSpeech> tts = nullptr);
    ~MapVoiceAssistantService() override;

    bool isReady() const { return ready_; }

    // Whether the recogniser is available; sets up the speech engine either way.
    virtual Task<bool> initialize();
    // Speaks the text and completes when it has been spoken; a blank text does nothing.
    // Never fails outward.
    virtual Task<void> speak(QString text);
    // One final phrase (trimmed, may be empty), or none when recognition is unavailable or no
    // final result came within 7 s.
    virtual Task<std::optional<QString>> listenOnce();
    virtual Task<bool> ensureMicPermission(std::shared_ptr<AppPermissionsService> permissions);
    virtual Task<void> dispose();
    // Stops both engines without waiting (when the provider goes away).
    void disposeSoon();

signals:
    void listenFinished(std::optional<QString> text);

protected:
    struct ForTests {};
    explicit MapVoiceAssistantService(ForTests) {}

private:
    Task<void> runListen();

    std::shared_ptr<SpeechRecognizer> speech_;
    std::shared_ptr<TextToSpeech> tts_;
    bool ready_ = false;
    std::exception_ptr listenError_;
    std::optional<QString> listenResult_;
    bool listenDone_ = false;
    TaskScope listenScope_;  // last: destroyed first
};

// The one service of the run, created when first read and disposed with the provider.
extern const Provider<std::shared_ptr<MapVoiceAssistantService>> mapVoiceAssistantProvider;
// True while the driving assistant handles a voice command.
extern const StateProvider<bool> mapVoiceListeningProvider;

}  // namespace korvanta
