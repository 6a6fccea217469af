#pragma once

#include <QIcon>
#include <QProxyStyle>

// The application's style, with the icons that bars and sub-windows take as they are made but
// show only later, if at all, read when first painted: the arrows of the menu bar's and the tool
// bars' extension buttons and the title bar's buttons of the sub-windows' system menu. A
// sub-window's window menu that has no icon of its own shows the program's icon instead of Qt's
// logo. Qt's styles read all of these from image files as the widgets are made, and the first
// image file a program reads without naming its format asks every image plugin for it: a frame
// would load the GIF, ICO, JPEG and SVG plugins, Qt SVG and libjpeg at start.
class DeferredIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps the application's style in this one once; a later call only takes the icon.
    static void install(const QIcon& programIcon);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;

private:
    explicit DeferredIconStyle(QStyle* base);

    QIcon m_programIcon;
};
