/*
 * Looks up the sound module's factory on the first call and keeps the result, even null.
 */
#include "app/soundplayer.h"

#include "platform/modules.h"

CreateSoundPlayer LoadSoundModule() {
    static const auto entry = reinterpret_cast<CreateSoundPlayer>(LoadOptionalModuleEntry(
        QStringLiteral("norvo-sound"), NORVO_SOUND_ENTRY, "no sound module, sounds stay silent:"));
    return entry;
}
