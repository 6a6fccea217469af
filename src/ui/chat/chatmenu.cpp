/*
 * Builds a popup menu from a tree of MenuItem values and reports the pick by key. Each action
 * carries its item's key as data, which the handler of the top menu reads back, so the item list
 * is not needed once the menu is filled.
 */
#include "ui/chat/chatmenu.h"

#include <QMenu>
#include <QPointer>

// Searches depth first and skips separators even when their key matches. The result points into
// the caller's list and is valid only while that list is unchanged.
const MenuItem* FindMenuItem(const QList<MenuItem>& items, const QString& key) {
    for (const MenuItem& m : items) {
        if (!m.isSeparator() && m.key == key)
            return &m;
        if (const MenuItem* found = FindMenuItem(m.children, key))
            return found;
    }
    return nullptr;
}

namespace {

void fill(QMenu* menu, const QList<MenuItem>& items, const std::function<QIcon(int)>& icon) {
    for (const MenuItem& item : items) {
        if (item.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (item.children.isEmpty()) {
            action = menu->addAction(item.caption);
        } else {
            QMenu* sub = menu->addMenu(item.caption);
            fill(sub, item.children, icon);
            action = sub->menuAction();
        }
        action->setData(item.key);
        action->setEnabled(item.enabled);
        action->setCheckable(item.checkable);
        // Set after setCheckable, since an action that is not checkable ignores being checked.
        action->setChecked(item.checkable && item.checked);
        if (item.icon > 0 && icon)
            action->setIcon(icon(item.icon));
        if (item.isDefault) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
    }
}

} // namespace

QMenu* PopupChatMenu(const QList<MenuItem>& items, const QPoint& globalPos, QObject* guard,
                     const std::function<QIcon(int)>& icon, std::function<void(const QString& key)> chosen) {
    auto* menu = new QMenu();
    // Deletion has to be deferred: the menu hides before it emits triggered, and the handler below
    // must still run.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    fill(menu, items, icon);
    QPointer<QObject> alive = guard;
    // Submenus pass their triggered actions up to the top menu.
    QObject::connect(menu, &QMenu::triggered, menu, [alive, chosen = std::move(chosen)](QAction* action) {
        const QString key = action->data().toString();
        if (alive && chosen && !key.isEmpty())
            chosen(key);
    });
    if (guard)
        QObject::connect(guard, &QObject::destroyed, menu, &QMenu::close);
    menu->popup(globalPos);
    return menu;
}
