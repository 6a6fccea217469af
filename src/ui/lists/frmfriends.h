#pragma once

#include "ui/lists/friendslistmodel.h"
#include "ui/mainwindow/childwindows.h"

#include <array>
#include <memory>
#include <QWidget>

class NorvoProfile;
class QFrame;
class QLineEdit;
class QListView;
class QToolBar;
class QToolButton;

// The friends list: who of the user's friends is online, with actions on the selected friend.
// A floating tool window that can be docked to the frame's top-right corner; closing only
// hides it.
class frmFriends : public QWidget, public FriendsWindow {
    Q_OBJECT
public:
    frmFriends(MainFrame* frame, QWidget* owner);
    ~frmFriends() override;

    // ToolWindow / FriendsWindow
    QWidget* widget() override { return this; }
    void UpdateFriendsList() override;
    void FriendOnOff(const QString& strNick, bool bOn) override;
    void DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) override;
    void UpdateSettings() override;

    // Runs a toolbar or menu command by its key ("dia", "mail", "info", "profile", "add",
    // "remove", "color", "ignore", "unignore", "list", "dock", "show").
    void Command(const QString& key);
    // The context menu's items as it would open now: key, enabled, checked (for tests).
    struct MenuState {
        QString key;
        bool enabled = true;
        bool checked = false;
    };
    QList<MenuState> menuState() const;

    QString selectedNick() const;
    void selectNick(const QString& nick);
    const FriendsListModel& friends() const { return m_model; }
    QString pendingInfoNick() const { return m_infoNick; }

    QListView* odcFriends;
    QToolBar* tbrOpts;
    QToolBar* tbrFriends;
    QFrame* fraInfo;
    std::array<QLineEdit*, 3> txtInfo{};
    QToolButton* btnCloseInfo;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<NorvoProfile> profile() const;
    NorvoEngine* engine() const;
    void buildToolbars();
    void showMenu(const QPoint& pos);
    void removeFriend(const QString& nick);
    void chooseColor(const QString& nick);
    void addFriend();

    MainFrame* m_frame;
    FriendsListModel m_model;
    QString m_infoNick;
    QString m_hoveredNick;
    bool m_loading = true;
};
