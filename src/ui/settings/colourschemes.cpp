/*
 * Copies the 24 option colours between a profile and a zero-based array, and overwrites the first
 * 23 with a scheme. The three Apply functions work on the caller's array only; nothing reaches a
 * profile until ToProfile writes it back.
 */
#include "ui/settings/colourschemes.h"

#include "app/norvoprofile.h"

namespace colourschemes {

namespace {

// Red-green-blue, as the scheme is written down.
constexpr std::array<quint32, SchemeCount> kRoyalRgb{
    0x6F6F6F, 0x000000, 0xEFEFEF, 0x2B879B, 0xDF0000, 0x000000, 0x404040, 0x737373,
    0xDF0000, 0x4500A0, 0x4500A0, 0x4500A0, 0x4500A0, 0x008B00, 0x008B00, 0xDF0000,
    0xEFEFEF, 0xE0E8F0, 0x5F5F5F, 0x000000, 0xE0E8F0, 0x000000, 0x909090,
};

// Swapping is its own inverse: 0x2B879B becomes 0x9B872B, with green left in place.
quint32 swapRedBlue(quint32 rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

} // namespace

Colours FromProfile(const NorvoProfile& profile) {
    Colours c{};
    for (int i = 0; i < Count; ++i)
        c[i] = profile.Color(i + 1);
    return c;
}

void ToProfile(const Colours& colours, NorvoProfile& profile) {
    for (int i = 0; i < Count; ++i)
        profile.SetColor(i + 1, colours[i]);
}

// Numbers outside 1-23 give 0, which is also the value of the black entries.
quint32 RoyalColour(int eCID) {
    return eCID >= 1 && eCID <= SchemeCount ? swapRedBlue(kRoyalRgb[eCID - 1]) : 0;
}

void ApplyNorvo(Colours& colours) {
    for (int i = 0; i < SchemeCount; ++i)
        colours[i] = NorvoProfile::DefaultColor(i + 1);
}

void ApplyRoyal(Colours& colours) {
    for (int i = 0; i < SchemeCount; ++i)
        colours[i] = RoyalColour(i + 1);
}

void ApplyProfile(Colours& colours, const NorvoProfile& profile) {
    for (int i = 0; i < SchemeCount; ++i)
        colours[i] = profile.Color(i + 1);
}

} // namespace colourschemes
