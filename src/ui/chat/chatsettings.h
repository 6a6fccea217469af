#pragma once

#include <array>
#include <QList>
#include <QString>

// Highlighting and colours as the line formatter takes them; the windows fill them from the
// current profile at the moment of use, so the formatter can be tested without one.

// A highlighted word or nick and the colour (0x00BBGGRR) of its lines.
struct HighlightEntry {
    QString pattern;
    quint32 color = 0;
};

struct HighlightSettings {
    bool usersEnabled = false;
    bool loginEnabled = true;
    bool wordsEnabled = false;
    bool caseSensitive = false;
    quint32 loginColor = 0x6F6F00; // RGB 006F6F
    QList<HighlightEntry> users;
    QList<HighlightEntry> words;
};

// The profile's colours by number (1-24); index 0 is unused.
using ChatPalette = std::array<quint32, 25>;

// The defaults of a new profile, as 0x00BBGGRR.
ChatPalette DefaultChatPalette();
