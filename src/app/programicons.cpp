#include "app/programicons.h"

#include "app/drawingiconengine.h"

#include <QGuiApplication>

#include <algorithm>
#include <utility>

static void initIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace {

void ensureResources() {
    static const bool done = (initIconResources(), true);
    Q_UNUSED(done);
}

} // namespace

const char* ProgramIcons::themeName(int eIcon) {
    // Only names whose meaning is the icon's: a theme's picture for a neighbouring meaning would
    // say something else. The channel and dialog states, the connection lights, the option list's
    // check marks and the window arrangements keep the program's own drawings, whose colours
    // tell those states apart.
    switch (eIcon) {
    case 1:
        return "norvo-client"; // the application icon, installed into the hicolor theme
    case 13:
        return "edit-copy";
    case 14:
        return "edit-clear";
    case 15:
        return "document-save-as";
    case 16:
        return "dialog-information";
    case 18:
        return "mail-message-new";
    case 20:
        return "contact-new";
    case 21:
        return "list-remove";
    case 24:
        return "dialog-warning";
    case 25:
        return "view-refresh";
    case 26:
        return "help-contents";
    case 29:
        return "window-restore";
    case 30:
        return "window-minimize";
    case 31:
        return "window-maximize";
    case 32:
        return "window-close";
    case 33:
        return "network-connect";
    case 34:
        return "network-disconnect";
    case 35:
        return "preferences-system";
    case 37:
        return "system-users";
    case 40:
        return "user-away";
    case 48:
        return "bookmark-new";
    case 50:
        return "internet-mail";
    case 51:
        return "system-search";
    case 55:
        return "applications-games";
    case 58:
        return "mail-send-receive";
    case 61:
        return "help-browser";
    case 62:
        return "phone";
    case 63:
        return "help-faq";
    case 64:
        return "help-hint";
    case 65:
        return "accessories-text-editor";
    case 80:
        return "image-x-generic";
    case 81:
        return "call-start";
    case 87:
        return "applications-internet";
    default:
        return nullptr;
    }
}

QString ProgramIcons::bundledPath(int eIcon, int size) {
    if (eIcon < 1 || eIcon > Count)
        return QString();
    if (std::find(std::begin(Sizes), std::end(Sizes), size) == std::end(Sizes))
        size = 16;
    return drawingPattern(eIcon).arg(size);
}

QString ProgramIcons::drawingPattern(int eIcon) {
    // The application icon's sizes lie together (the window system takes them all at once).
    if (eIcon == 1)
        return QStringLiteral(":/icons/app/%1.png");
    return QStringLiteral(":/icons/%1/") + QString::number(eIcon).rightJustified(2, u'0') +
           QStringLiteral(".png");
}

QIcon ProgramIcons::bundled(int eIcon) {
    if (eIcon < 1 || eIcon > Count)
        return QIcon();
    ensureResources();
    static const QList<int> sizes(std::begin(Sizes), std::end(Sizes));
    return QIcon(new DrawingIconEngine(drawingPattern(eIcon), sizes));
}

QIcon ProgramIcons::icon(int eIcon) const {
    if (eIcon < 1 || eIcon > Count)
        return QIcon();
    auto it = m_icons.find(eIcon);
    if (it == m_icons.end()) {
        const char* name = themeName(eIcon);
        it = m_icons.insert(eIcon,
                            name ? QIcon::fromTheme(QLatin1String(name), bundled(eIcon)) : bundled(eIcon));
    }
    return it.value();
}

QPixmap ProgramIcons::operatorBullet(int level) {
    static const char* const names[] = {nullptr, "operator-temporary", "operator-permanent"};
    const QSize size(9, 17);
    if (level < 1 || level > 2) {
        QPixmap none(size);
        none.fill(Qt::transparent);
        return none;
    }
    ensureResources();
    // The icon picks the "@2x" drawing on a double-density screen.
    const QString drawing = QStringLiteral(":/icons/bullets/") + QLatin1String(names[level]);
    QIcon icon;
    icon.addPixmap(DrawingIconEngine::readDrawing(drawing + QStringLiteral(".png")));
    if (qApp->devicePixelRatio() > 1.0)
        icon.addPixmap(DrawingIconEngine::readDrawing(drawing + QStringLiteral("@2x.png")));
    return icon.pixmap(size);
}
