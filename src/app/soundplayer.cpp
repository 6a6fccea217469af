#include "app/soundplayer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibrary>
#include <QStringList>

CreateSoundPlayer LoadSoundModule() {
    // Beside the program (the build tree, a portable copy), then where an installation puts it
    // relative to the program's folder (so an installed tree may move); tests run from a folder
    // next to the programs' one.
    static const CreateSoundPlayer entry = []() -> CreateSoundPlayer {
        const QString here = QCoreApplication::applicationDirPath();
        const QStringList places = {here, here + QStringLiteral("/../" NORVO_MODULE_DIR),
                                    here + QStringLiteral("/../bin")};
        QString why;
        for (const QString& place : places) {
            QLibrary module(place + QStringLiteral("/norvo-sound"));
            if (!module.load()) {
                why += u'\n' + module.errorString();
                continue;
            }
            if (auto create = reinterpret_cast<CreateSoundPlayer>(module.resolve(NORVO_SOUND_ENTRY)))
                return create;
            why += u'\n' + module.errorString();
        }
        qDebug().noquote() << "no sound module, sounds stay silent:" << why;
        return nullptr;
    }();
    return entry;
}
