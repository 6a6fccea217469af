#pragma once

#include "ui/lists/listsupport.h"
#include "ui/lists/userpagemodel.h"
#include "ui/mainwindow/childwindows.h"

#include <array>
#include <memory>
#include <QWidget>

class NorvoProfile;
class Platform;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QTabWidget;

// Five user lists on five pages: chat partners, a user search, the users of this client, the
// own ignore list and the reject list, each with dialog, info and profile actions. A floating
// tool window of the frame; closing only hides it.
class frmUsers : public QWidget, public UsersWindow {
    Q_OBJECT
public:
    static constexpr int Pages = 5;

    explicit frmUsers(MainFrame* frame, QWidget* owner, Platform* platform = nullptr);
    ~frmUsers() override;

    // ToolWindow / UsersWindow
    QWidget* widget() override { return this; }
    void UpdateUserList(qint32 eList, const NorvoChatUsers& colUsers) override;
    void UnIgnored(const QString& strNick) override;
    void DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) override;

    // Pages are numbered 1-5 like the lists.
    struct Page {
        QWidget* page = nullptr;
        QListView* odcUsers = nullptr;
        QLabel* lblNumUsers = nullptr;
        QPushButton* cmdRefresh = nullptr;
        QPushButton* cmdInfo = nullptr;
        QPushButton* cmdDialog = nullptr;  // pages 1-3
        QPushButton* cmdProfile = nullptr; // pages 1-3
        QFrame* fraInfo = nullptr;
        QLineEdit* txtNick = nullptr;
        QLineEdit* txtIP = nullptr;
        QLineEdit* txtIdle = nullptr;
        UserPageModel* model = nullptr;
        QString infoNick;
    };
    Page& page(int i) { return m_pages[i]; }
    QString selectedNick(int i) const;
    void selectNick(int i, const QString& nick);
    void showPage(int i);

    QTabWidget* tabUsers;
    QComboBox* cboSearch;
    std::array<QRadioButton*, 2> optSearch{};
    QPushButton* cmdUnIgnore;
    QPushButton* cmdRejectRemove;
    QPushButton* cmdEditStaticRejects;
    QPushButton* cmdClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<NorvoProfile> profile() const;
    NorvoEngine* engine() const;
    void buildPage(int i);
    void refresh(int i);
    void info(int i);
    void dialog(int i);
    void rejectSelected();
    void rejectRemove();

    MainFrame* m_frame;
    Platform* m_platform;
    RefreshThrottle m_refresh;
    std::array<Page, Pages + 1> m_pages;
};
