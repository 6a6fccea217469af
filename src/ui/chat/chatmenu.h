#pragma once

#include <functional>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>

class QMenu;
class QWidget;

// One entry of a popup menu as the window builds it.
struct MenuItem {
    QString key; // separators may carry a key too (the operator groups are removed by it)
    QString caption;
    int icon = -1; // index into the application's image list; -1 none
    bool isDefault = false;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    int data = 0; // view bit of the view items
    bool separatorLine = false;
    QList<MenuItem> children;

    bool isSeparator() const { return separatorLine; }
    static MenuItem separator(const QString& key = QString()) {
        MenuItem m;
        m.key = key;
        m.separatorLine = true;
        return m;
    }
};

// The item with this key, searched through the submenus; null when there is none.
const MenuItem* FindMenuItem(const QList<MenuItem>& items, const QString& key);

// Shows a popup menu at a global position without blocking: the menu belongs to no window, so
// the window that asked for it may close while it is open. `chosen` runs with the key of the
// item picked, and only while `guard` is alive; the menu deletes itself when it closes.
QMenu* PopupChatMenu(const QList<MenuItem>& items, const QPoint& globalPos, QObject* guard,
                     const std::function<QIcon(int)>& icon, std::function<void(const QString& key)> chosen);
