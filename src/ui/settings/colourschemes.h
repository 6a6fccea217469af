#pragma once

#include <array>
#include <QtGlobal>

class NorvoProfile;

// The colour entries of the options window (colour numbers 1-24 at positions 0-23, values
// 0x00BBGGRR) and the three schemes its buttons apply. A scheme sets colours 1-23; colour 24
// (" Freund: nicht auf Watchliste") keeps what it has.
namespace colourschemes {

constexpr int Count = 24;
constexpr int SchemeCount = 23;
using Colours = std::array<quint32, Count>;

Colours FromProfile(const NorvoProfile& profile);
void ToProfile(const Colours& colours, NorvoProfile& profile);

// "Norvo": the profile defaults.
void ApplyNorvo(Colours& colours);
// "Royal".
void ApplyRoyal(Colours& colours);
// "Zurück": the colours the edited profile holds.
void ApplyProfile(Colours& colours, const NorvoProfile& profile);

// The Royal scheme's value of colour number eCID (1-23), 0x00BBGGRR.
quint32 RoyalColour(int eCID);

} // namespace colourschemes
