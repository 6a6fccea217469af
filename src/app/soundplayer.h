#pragma once

#include <QString>

// Plays the theme sounds. The player lives in a module of its own (norvo-sound) that is loaded
// at the first sound: the multimedia libraries and the sound server's client then stay out of a
// client that never plays one.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // False when the system has no audio output (nothing would be heard).
    virtual bool hasOutput() = 0;
    // Plays the file in the given slot; a slot plays one sound at a time and keeps its file
    // loaded for the next time.
    virtual void play(int slot, const QString& file) = 0;
};

// The module's one entry point.
#define NORVO_SOUND_ENTRY "norvoCreateSoundPlayer"
using CreateSoundPlayer = SoundPlayer* (*)();

// The module's entry, loaded once; null when the module is missing or broken (then no sound is
// played, and the first failure says why on the debug output). The module stays loaded.
CreateSoundPlayer LoadSoundModule();
