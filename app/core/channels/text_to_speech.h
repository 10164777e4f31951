// TextToSpeech: speaks texts through the text-to-speech plug-in (channel
// "korvanta/text_to_speech"), with a language and a rate. Where the machine has no speech
// engine every call but isAvailable() throws PlatformException("unavailable").
#pragma once

#include "core/channels/platform_client.h"

namespace korvanta {

class TextToSpeech : public PlatformClientOn<runtime::channels::kTextToSpeech> {
public:
    using PlatformClientOn::PlatformClientOn;

    // Whether a speech engine is ready on this machine.
    Task<bool> isAvailable() const;
    // A language tag, "ru-RU"; answers whether the engine has a voice for it (the language is
    // set either way, and the engine falls back to its default voice).
    Task<bool> setLanguage(QString language) const;
    // Speech rate from 0 (slowest) to 1 (fastest); 0.5 is the engine's normal rate.
    Task<void> setRate(double rate) const;
    // Speaks the text and completes when it has been spoken: true when spoken to the end,
    // false when stop() or a later speak() cut it short. An utterance in progress is cut
    // short by this one.
    Task<bool> speak(QString text) const;
    // Stops the utterance in progress, if any.
    Task<void> stop() const;
};

}  // namespace korvanta
