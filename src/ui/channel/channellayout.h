#pragma once

#include <QRect>

// View flags of the channel window (also the profile's DefaultChnView).
namespace ChnView {
constexpr int Left = 1, UserButtons = 2, BanList = 4, InfoBox = 8, PermButtons = 16, TempButtons = 32,
              Emotes = 64;
}

// Where the panes of a channel window go. Sizes in pixels; the user column is 1950 twips wide
// and the emote bar 690 twips high, converted with `twipsPerPixel`.
struct ChannelLayoutInput {
    int width = 0;
    int height = 0;
    int inputHeight = 0;
    int flags = 0;
    int buttonRowHeight = 0; // each of the three button rows
    int infoHeight = 0;
    double twipsPerPixel = 15;
};

struct ChannelLayout {
    QRect chat, input, users, banList, userButtons, tempButtons, permButtons, info, emotes;
    QRect emoteClose;
    QRect emoteButtons[7];
};

ChannelLayout ComputeChannelLayout(const ChannelLayoutInput& in);
