#pragma once

#include <QString>

// Qt reads "[*]" in a window title as the place of the "modified" mark and shows "[*][*]" as a
// literal "[*]". Captions made of outside text (a channel name, a nick, user information) go
// through these, so such text shows as it is.

// The window title that shows `text` unchanged.
QString LiteralWindowTitle(const QString& text);
// The text a title made by LiteralWindowTitle() shows (for a tab or menu beside the window).
QString WindowTitleText(const QString& title);
