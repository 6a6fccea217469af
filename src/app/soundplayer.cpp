#include "app/soundplayer.h"

#include "platform/modules.h"

#include <QDebug>

CreateSoundPlayer LoadSoundModule() {
    static const CreateSoundPlayer entry = []() -> CreateSoundPlayer {
        QString why;
        auto create = reinterpret_cast<CreateSoundPlayer>(
            LoadModuleEntry(QStringLiteral("norvo-sound"), NORVO_SOUND_ENTRY, &why));
        if (!create)
            qDebug().noquote() << "no sound module, sounds stay silent:" << why;
        return create;
    }();
    return entry;
}
