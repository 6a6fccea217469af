#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's icons 1-87, by the numbers the windows use. Where the desktop's icon theme has
// an icon of the same meaning (a freedesktop icon name), that one is shown, so that the program
// looks like the rest of the desktop under KDE or GNOME; the program's own drawings stand in
// where the theme has none and where no theme is installed. An icon is made when first asked
// for, and each of its images is read only when that size is painted.
class ProgramIcons {
public:
    static constexpr int Count = 87;
    // The sizes of the program's own drawings (pixels); other sizes are scaled from them.
    static constexpr int Sizes[] = {16, 24, 32, 48, 64};

    // Icon eIcon (the same object on every call); a null icon outside 1-87.
    QIcon icon(int eIcon) const;
    // The freedesktop name asked of the theme for eIcon; nullptr where none fits its meaning.
    static const char* themeName(int eIcon);
    // The program's own drawing alone.
    static QIcon bundled(int eIcon);
    // Resource path of the own drawing at one of Sizes (else 16); empty outside 1-87.
    static QString bundledPath(int eIcon, int size = 16);
    // The channel user list's bullet for operator level 1 (temporary) or 2 (permanent), 9 x 17
    // pixels at the screen's density; a transparent one for level 0 and any other number.
    static QPixmap operatorBullet(int level);

private:
    // The resource path of eIcon's drawings, "%1" for the size.
    static QString drawingPattern(int eIcon);

    mutable QHash<int, QIcon> m_icons;
};
