/*
 * Turns chat commands into text lines instead of carrying them out, so that a test can compare
 * order and arguments with an expected list.
 */
#pragma once

#include "app/chatcommands.h"

#include <QStringList>

// Records every engine command as one line: "Name(arg|arg|...)".
class RecordingCommands : public ChatCommands {
public:
    // In call order; nothing here empties it between steps.
    QStringList calls;

    void ChnMsg(const QString& channel, const QString& msg, int type) override {
        // One arg() call fills the markers in a single pass, so a message that contains "%2" is
        // recorded as it stands.
        calls << QStringLiteral("ChnMsg(%1|%2|%3)").arg(channel, msg, QString::number(type));
    }
    void Op(const QString& channel, const QString& nick) override { record("Op", channel, nick); }
    void Warn(const QString& channel, const QString& nick, const QString& msg) override {
        calls << QStringLiteral("Warn(%1|%2|%3)").arg(channel, nick, msg);
    }
    void Kick(const QString& channel, const QString& nick) override { record("Kick", channel, nick); }
    void KickBan(const QString& channel, const QString& nick) override { record("KickBan", channel, nick); }
    void Mute(const QString& channel, const QString& nick) override { record("Mute", channel, nick); }

private:
    void record(const char* name, const QString& channel, const QString& nick) {
        calls << QStringLiteral("%1(%2|%3)").arg(QLatin1String(name), channel, nick);
    }
};
