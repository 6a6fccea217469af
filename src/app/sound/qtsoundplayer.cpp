// The sound module: theme sounds through Qt Multimedia.
#include "app/soundplayer.h"

#include <memory>
#include <QAudioDevice>
#include <QHash>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace {

class QtSoundPlayer : public SoundPlayer {
public:
    ~QtSoundPlayer() override { qDeleteAll(m_effects); }

    bool hasOutput() override {
        // Without an audio output QSoundEffect claims to play and never stops.
        return !QMediaDevices::audioOutputs().isEmpty();
    }

    void play(int slot, const QString& file) override {
        QSoundEffect*& effect = m_effects[slot];
        if (!effect)
            effect = new QSoundEffect();
        const QUrl source = QUrl::fromLocalFile(file);
        if (effect->source() != source)
            effect->setSource(source);
        effect->play();
    }

private:
    QHash<int, QSoundEffect*> m_effects;
};

} // namespace

extern "C" Q_DECL_EXPORT SoundPlayer* norvoCreateSoundPlayer() {
    return new QtSoundPlayer();
}
