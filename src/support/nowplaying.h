#pragma once

#include <QString>

// What the running media player plays, for the "@NP@" placeholder: "Artist - Title" (or the
// title alone) from the first MPRIS player on the session bus that reports one; "..." when none.
QString NowPlaying();

// Title cleaning of the two classic player window kinds, kept as pure functions.
// Each returns "..." when nothing is left.
QString CleanWinampTitle(const QString& windowTitle);
QString CleanStudioTitle(const QString& windowTitle);
