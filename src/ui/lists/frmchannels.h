#pragma once

#include "ui/lists/channellistmodel.h"
#include "ui/lists/listsupport.h"
#include "ui/lists/userpagemodel.h"
#include "ui/mainwindow/childwindows.h"

#include <array>
#include <memory>
#include <QWidget>

class NorvoProfile;
class Platform;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;

// The channel list: the server's channels filtered by category, minimum users or a search text,
// the details of a channel, its users, a form to open a channel, and the favourites with their
// automatic-join marks. A floating tool window of the frame; closing only hides it.
class frmChannels : public QWidget, public ChannelListWindow {
    Q_OBJECT
public:
    explicit frmChannels(MainFrame* frame, QWidget* owner, Platform* platform = nullptr);
    ~frmChannels() override;

    // ToolWindow / ChannelListWindow
    QWidget* widget() override { return this; }
    void UpdateChannelList() override;
    void UpdateUserList(const QString& strChannel, const NorvoChatUsers& colUsers) override;
    void ChnInfo(const QString& strChannel) override;
    void NoSuchChannel(const QString& strChannel) override;
    void DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) override;
    void UpdateFavorites() override;

    // The selected channel of the channel list; empty when none (or the placeholder).
    QString selectedChannel() const;
    QString selectedFavorite() const;
    QString selectedUser() const;
    void selectChannel(const QString& name);
    void selectFavorite(const QString& name);
    const ChannelListModel& channels() const { return m_channels; }
    const ChannelFilterProxy& shownChannels() const { return m_proxy; }
    const UserPageModel& users() const { return m_users; }
    QString pendingInfoNick() const { return m_infoNick; }

    QListView* odcChannels;
    std::array<QPushButton*, 4> cmdChnAction{};
    QLineEdit* txtMinUsers;
    QScrollBar* vscMinUsers;
    QComboBox* cboCategory;
    QTabWidget* tabChannels;
    std::array<QLineEdit*, 3> txtChannel{}; // [1] page 1, [2] page 2
    QLineEdit* txtNumUsers;
    QLabel* lblUrl;
    std::array<QPlainTextEdit*, 4> txtTopic{}; // [1], [2], [3]
    std::array<QLineEdit*, 4> txtUrl{};        // [2], [3]
    QLineEdit* txtPassword;
    QCheckBox* chkHidden;
    QPushButton* cmdCreate;
    QListWidget* odcFavorites;
    QCheckBox* chkAutoJoin;
    std::array<QPushButton*, 4> cmdFavAction{};
    QLabel* lblChnName;
    QListView* odcUsers;
    std::array<QPushButton*, 4> cmdUserAction{};
    std::array<QLineEdit*, 3> txtInfo{};
    QCheckBox* chkAutoShow;
    QPushButton* cmdClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<NorvoProfile> profile() const;
    NorvoEngine* engine() const;
    void buildChannelPane();
    void buildTabs();
    void buildUserPanes();

    // The filter of the category box, the minimum users and the typed text, applied to the rows
    // in one pass of the proxy; the captions count again unless a text was typed.
    void applyFilter();
    void applyFilter(ChannelFilter filter);
    // The counts of the category box for the rows and minimum in force; a typed text keeps them.
    void countCategories();
    void categoryChosen(int index);
    void categoryTyped(const QString& text);
    void minUsersTyped(const QString& text);
    void minUsersScrolled(int value);
    void setCaptions(const std::array<int, ChannelCategories::EntryCount>& counts);

    void channelClicked(const QModelIndex& index);
    void showChannelInfo(const NorvoChannel& channel);
    void setUrlLabel(const QString& url);
    void chnAction(int index);
    void createChannel();
    void userAction(int index);
    void favoriteSelected();
    void favAction(int index);
    void favTextEdited();
    void autoJoinClicked(bool checked);
    // Joins unless ten channel windows are open; then the limit message.
    bool underLimit();

    MainFrame* m_frame;
    Platform* m_platform;
    ChannelListModel m_channels;
    ChannelFilterProxy m_proxy;
    UserPageModel m_users;
    RefreshThrottle m_reload;
    QString m_infoNick;
    QString m_shownChannel; // page 1
    bool m_syncingMinUsers = false;
    bool m_initCategory = false;
    bool m_fillingFavorite = false;
};
