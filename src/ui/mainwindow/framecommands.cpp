// The frame's commands: main menu, toolbar and its drop-down menus, each surface with its own
// dispatcher over the shared command keys.
#include "app/norvoprofile.h"
#include "support/deployment.h"
#include "support/norvoerror.h"
#include "support/serveraddress.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/settings/frmlogin.h"
#include "ui/settings/smalldialogs.h"

#include <QActionGroup>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// One row of a menu. The key is both the action's object name and what the dispatchers compare.
// buildMenu sets an image only for an icon above 0, so f_quit with its 0 has none.
struct MenuItem {
    const char* caption; // nullptr: separator
    const char* key;
    int icon;
    // Handed to MenuClick beside the key. Only the branch for w_vert, w_horiz and w_cascade reads
    // it: 0 cascades, 1 stacks, 2 puts side by side.
    int data = 0;
};

// items is only a view of an array kept elsewhere. Copying a TopEntry does not copy its rows, so
// the array has to outlive each copy; the static tables below see to that.
struct TopEntry {
    const char* caption;
    const char* key;
    std::initializer_list<MenuItem> items;
};

// Declared ahead because mainMenu needs it in the middle of its table. ToolbarDropDown fills the
// toolbar's web menu from the same rows, so one edit changes both menus.
const TopEntry& webEntry();

// Captions are UTF-8; & marks the shortcut letter and && gives a literal ampersand, as in "Tipps
// && Tricks". A key stands for one row in m_menuActions, so f_options and v_options stay separate
// keys although their captions are equal.
const std::initializer_list<TopEntry>& mainMenu() {
    static const std::initializer_list<TopEntry> entries{
        {"&Datei",
         "file",
         {{"&Verbinden...", "f_connect", 33},
          {"&Trennen", "f_disconnect", 34},
          {nullptr, nullptr, 0},
          {"&Optionen...", "f_options", 35},
          {nullptr, nullptr, 0},
          {"&Beenden", "f_quit", 0}}},
        {"&Ansicht",
         "view",
         {{"&Optionen...", "v_options", 35},
          {nullptr, nullptr, 0},
          {"&Channels...", "v_channels", 36},
          {"&Benutzer...", "v_users", 37},
          {"&Freunde...", "v_friends", 38},
          {nullptr, nullptr, 0},
          {"&Notizblock...", "v_notepad", 65}}},
        {"A&usführen",
         "exe",
         {{"&Dialog...", "x_dia", 5},
          {"&Away-Modus...", "x_away", 40},
          {"Mail &checken", "x_mailcount", 58},
          {nullptr, nullptr, 0},
          {"&Server-ID", "x_srvid", 28},
          {"Server-&Zeit", "x_srvtime", 41},
          {"Server-&Benutzeranzahl", "x_srvusers", 56},
          {nullptr, nullptr, 0},
          {"Spiele aktualisiere&n", "x_updgames", 55}}},
        webEntry(),
        {"&Fenster",
         "win",
         {{"&Untereinander", "w_vert", 46, 1},
          {"&Nebeneinander", "w_horiz", 45, 2},
          {"&Überlappend", "w_cascade", 44, 0},
          {"&Maximal", "w_max", 75}}},
        {"&?",
         "help",
         {{"FAQ...", "h_faq", 63},
          {"Tutorial...", "h_tutorial", 26},
          {"&Tipps && Tricks...", "h_tip", 64},
          {nullptr, nullptr, 0},
          {"&Norvo Client im Web...", "h_web", 43},
          {nullptr, nullptr, 0},
          {"Community...", "h_community", 77},
          {nullptr, nullptr, 0},
          {"&Credits...", "h_credits", 0}}},
    };
    return entries;
}

const TopEntry& webEntry() {
    static const TopEntry web{"&Web",
                              "web",
                              {{"&Homepage...", "w_home", 87},
                               {"&Mailbox...", "w_inbox", 50},
                               {"&Mail schreiben...", "w_mailcreate", 18},
                               {nullptr, nullptr, 0},
                               {"&Foren...", "w_boards", 47},
                               {nullptr, nullptr, 0},
                               {"&Profil anzeigen...", "w_profile", 17},
                               {"&Benutzersuche...", "w_users", 51},
                               {"&Reject-Liste...", "w_reject", 59},
                               {"Foto&galerie...", "w_gallery", 80},
                               {nullptr, nullptr, 0},
                               {"&Einstellungen...", "w_settings", 57},
                               {"Mein Pro&fil...", "w_myprofile", 17},
                               {nullptr, nullptr, 0},
                               {"Community-&Hilfe...", "w_comhelp", 61},
                               {"SMS...", "w_sms", 62},
                               {"VIPs...", "w_vip", 76},
                               {"Community-P&unkte...", "w_points", 86}}};
    return web;
}

// Toolbar: key, tooltip, icon of the application's image list, style.
enum Style { Plain, Check, DropDown, WholeDropDown };
// DropDown splits the button: its face runs ToolbarClick, its arrow opens the menu. WholeDropDown
// opens the menu wherever it is pressed. In a row with a null key the other fields go unread.
struct ToolItem {
    const char* key; // nullptr: separator
    const char* tip;
    int icon;
    Style style;
};
// The order here is the order on screen. A key with a drop-down style also needs an entry in
// buildDropDowns and a branch in ToolbarDropDown, otherwise its menu has no rows to show.
const ToolItem toolItems[] = {
    {"connect", "Verbinden", 33, DropDown}, {"disconnect", "Trennen", 34, Plain},
    {nullptr, nullptr, 0, Plain},           {"options", "Optionen", 35, Plain},
    {nullptr, nullptr, 0, Plain},           {"channels", "Channelliste", 36, DropDown},
    {"users", "Benutzerliste", 37, Plain},  {"friends", "Freunde", 38, Plain},
    {nullptr, nullptr, 0, Plain},           {"dia", "Dialog starten", 5, DropDown},
    {"away", "Away-Modus", 40, Plain},      {"chatlist", "Chatpartnersuche", 51, Check},
    {nullptr, nullptr, 0, Plain},           {"web", "Webseiten anzeigen", 87, WholeDropDown},
    {nullptr, nullptr, 0, Plain},           {"notepad", "Notizblock", 65, Plain},
};

} // namespace

void frmMain::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuMain"));
    for (const TopEntry& top : mainMenu()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(top.caption));
        menu->setObjectName(QString::fromLatin1(top.key));
        for (const MenuItem& item : top.items) {
            if (!item.caption) {
                menu->addSeparator();
                continue;
            }
            const QString key = QString::fromLatin1(item.key);
            QAction* a = menu->addAction(QString::fromUtf8(item.caption));
            if (item.icon > 0)
                a->setIcon(m_app->Icon(item.icon));
            a->setData(item.data);
            a->setObjectName(key);
            const int data = item.data;
            // Key and data are captured by value, since the loop's locals are long gone when the
            // action fires.
            connect(a, &QAction::triggered, this, [this, key, data] { MenuClick(key, data); });
            m_menuActions.insert(key, a);
        }
    }
}

// Makes one button per row and files it by key in m_toolButtons, where buildDropDowns and the
// chatlist branch of ToolbarClick look it up. It must therefore run before buildDropDowns.
void frmMain::buildToolbar() {
    m_toolbar = addToolBar(QStringLiteral("toolbar"));
    m_toolbar->setObjectName(QStringLiteral("tbrMain"));
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const ToolItem& item : toolItems) {
        if (!item.key) {
            m_toolbar->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(item.key);
        auto* b = new QToolButton(m_toolbar);
        b->setObjectName(key);
        b->setToolTip(QString::fromUtf8(item.tip));
        // The disabled image is the icon's own, greyed by the style when first painted so.
        b->setIcon(m_app->Icon(item.icon));
        b->setAutoRaise(true);
        if (item.style == Check)
            b->setCheckable(true);
        if (item.style == DropDown || item.style == WholeDropDown) {
            auto* menu = new QMenu(b);
            menu->setObjectName(u"mnu_" + key);
            b->setMenu(menu);
            b->setPopupMode(item.style == DropDown ? QToolButton::MenuButtonPopup
                                                   : QToolButton::InstantPopup);
            // Rows are made just before the menu opens, so profiles, favourites, user counts and
            // check marks show the state of that moment.
            connect(menu, &QMenu::aboutToShow, this, [this, key] { ToolbarDropDown(key); });
        }
        connect(b, &QToolButton::clicked, this, [this, key] { ToolbarClick(key); });
        m_toolbar->addWidget(b);
        m_toolButtons.insert(key, b);
    }
}

// Files each button's menu under the name DropDownClick uses, which can differ from the button's
// key: connect becomes login and channels becomes favs. A button that is not in m_toolButtons is
// passed over.
void frmMain::buildDropDowns() {
    const QHash<QString, QString> menuOfButton{{QStringLiteral("connect"), QStringLiteral("login")},
                                               {QStringLiteral("channels"), QStringLiteral("favs")},
                                               {QStringLiteral("dia"), QStringLiteral("dia")},
                                               {QStringLiteral("web"), QStringLiteral("web")}};
    for (auto it = menuOfButton.cbegin(); it != menuOfButton.cend(); ++it) {
        if (QToolButton* b = m_toolButtons.value(it.key()))
            m_dropMenus.insert(it.value(), b->menu());
    }
}

// ---------------------------------------------------------------------------------------------
// Drop-down menus, filled when shown

void frmMain::ToolbarDropDown(const QString& key) {
    // key is the button's key, not the menu's name. The login, favs and dia menus are cleared and
    // rebuilt at each opening, because their rows depend on state that changes in between.
    if (key == QLatin1String("connect")) {
        fillLoginMenu(m_dropMenus.value(QStringLiteral("login")));
    } else if (key == QLatin1String("channels")) {
        fillFavouritesMenu(m_dropMenus.value(QStringLiteral("favs")));
    } else if (key == QLatin1String("dia")) {
        fillDiaMenu(m_dropMenus.value(QStringLiteral("dia")));
    } else if (key == QLatin1String("web")) {
        QMenu* menu = m_dropMenus.value(QStringLiteral("web"));
        // The web rows are fixed and added at the first opening only. Without the isEmpty test
        // each further opening would append the whole set again.
        if (!menu || !menu->isEmpty())
            return;
        for (const MenuItem& item : webEntry().items) {
            if (!item.caption) {
                menu->addSeparator();
                continue;
            }
            const QString itemKey = QString::fromLatin1(item.key);
            QAction* a = menu->addAction(m_app->Icon(item.icon), QString::fromUtf8(item.caption));
            a->setObjectName(itemKey);
            // DropDownClick passes web rows on to MenuClick, so they end in the same branches as
            // the Web menu of the menu bar.
            connect(a, &QAction::triggered, this,
                    [this, itemKey] { DropDownClick(QStringLiteral("web"), itemKey); });
        }
    }
}

// The "Login..." row sends an empty item key and a profile row sends the profile's name;
// DropDownClick tells them apart by that.
void frmMain::fillLoginMenu(QMenu* menu) {
    if (!menu)
        return;
    menu->clear();
    if (m_engine->Invisible() && m_controlState == frame::Invisible)
        return; // nothing to choose while logged in invisibly
    QAction* login = menu->addAction(QStringLiteral("Login..."));
    menu->setDefaultAction(login);
    connect(login, &QAction::triggered, this, [this] { DropDownClick(QStringLiteral("login"), QString()); });
    if (m_app->Profiles.isEmpty())
        return;
    menu->addSeparator();
    for (const auto& e : m_app->Profiles) {
        const QString name = e.value->Name();
        // Only the caption goes through MenuText. The object name and the lambda keep the name
        // unchanged, as loginWithProfile searches Profiles for it.
        QAction* a = menu->addAction(frame::MenuText(name));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, name] { DropDownClick(QStringLiteral("login"), name); });
    }
}

// Item keys are "f_" plus the channel's name: "f_Lobby" joins Lobby, while a bare "f_" opens the
// channel list. Without a profile or favourites the menu ends after its first row, with no
// separator.
void frmMain::fillFavouritesMenu(QMenu* menu) {
    if (!menu)
        return;
    menu->clear();
    QAction* list = menu->addAction(QStringLiteral("Channels..."));
    menu->setDefaultAction(list);
    connect(list, &QAction::triggered, this,
            [this] { DropDownClick(QStringLiteral("favs"), QStringLiteral("f_")); });
    NorvoProfile* p = profile();
    if (!p || p->Favorites.isEmpty())
        return;
    menu->addSeparator();
    for (const auto& e : p->Favorites) {
        const QString name = e.value.Name;
        QString caption = name;
        // A name that starts with an underscore is listed without a user count. For others the
        // engine's number is shown, or 0 if it does not know the channel: "Lobby (12)" or "Lobby
        // (0)".
        if (!name.startsWith(u'_')) {
            const NorvoChannel* known = m_engine->Channels().find(name);
            caption += u" (" + QString::number(known ? known->CurUsers : 0) + u')';
        }
        QAction* a = menu->addAction(frame::MenuText(caption));
        a->setObjectName(u"f_" + name);
        connect(a, &QAction::triggered, this,
                [this, name] { DropDownClick(QStringLiteral("favs"), u"f_" + name); });
    }
}

void frmMain::fillDiaMenu(QMenu* menu) {
    if (!menu)
        return;
    menu->clear();
    QAction* dia = menu->addAction(m_app->Icon(5), QStringLiteral("Dialog..."));
    menu->setDefaultAction(dia);
    connect(dia, &QAction::triggered, this,
            [this] { DropDownClick(QStringLiteral("dia"), QStringLiteral("x_dia")); });
    menu->addSeparator();
    auto* group = new QActionGroup(menu);
    NorvoProfile* p = profile();
    const int mode = p ? p->DiaReject() : 0;
    const char* captions[] = {"Alle Dialoge annehmen", "Neue Dialoge ablehnen", "Nur von Freunden annehmen",
                              "Nur Freunde und Channel annehmen"};
    // The position in captions is the mode. KeyOfRejectMode turns it into the item key and
    // DropDownClick gets it back through RejectModeOfKey, so "Nur von Freunden annehmen" at index
    // 2 stores mode 2. Reordering the captions would change what a stored setting means, and the
    // bound of 4 has to match their number.
    for (int i = 0; i < 4; ++i) {
        const QString key = frame::KeyOfRejectMode(i);
        QAction* a = menu->addAction(QString::fromUtf8(captions[i]));
        a->setObjectName(key);
        a->setCheckable(true);
        a->setChecked(i == mode);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, key] { DropDownClick(QStringLiteral("dia"), key); });
    }
    menu->addSeparator();
    QAction* max = menu->addAction(QStringLiteral("ma&ximale Anzahl Dialoge"));
    max->setObjectName(QStringLiteral("r_maxdias"));
    max->setCheckable(true);
    // This row is outside the action group, so it can be ticked along with whichever mode is
    // chosen. Without a profile it stays unticked.
    max->setChecked(p && p->RejectMax);
    connect(max, &QAction::triggered, this,
            [this] { DropDownClick(QStringLiteral("dia"), QStringLiteral("r_maxdias")); });
}

// ---------------------------------------------------------------------------------------------
// Dispatchers

void frmMain::ToolbarClick(const QString& key) {
    // MenuClick sends translated menu keys here too, so a menu row and a button share one branch.
    // A branch can't assume that its button was pressed.
    NorvoProfile* p = profile();
    if (key == QLatin1String("connect")) {
        // Already logged in invisibly, the button makes the user visible through Reconnect and
        // leaves the session as it is. fillLoginMenu uses the same test to offer no rows in that
        // state, so the two conditions belong together.
        if (m_engine->Invisible() && m_controlState == frame::Invisible) {
            try {
                m_engine->Reconnect();
            } catch (const NorvoError&) {
                // Only raised without a login: nothing to go visible for.
            }
            return;
        }
        // The "Login..." row in DropDownClick takes the same two steps; a change to one belongs in
        // the other as well.
        ResetSession(false);
        ShowLogin();
    } else if (key == QLatin1String("disconnect")) {
        m_engine->Disconnect(false, p ? p->KeepSID : false, false);
    } else if (key == QLatin1String("options")) {
        // m_optionsW is set only after Initialize has succeeded, so a click after a failure tries
        // to create the window again. Once it is set, a click only shows the window and brings it
        // to the front.
        if (!m_optionsW) {
            OptionsWindow* o = m_factory->createOptionsWindow(this);
            if (!o || !o->Initialize()) {
                QApplication::beep();
                return;
            }
            m_optionsW = o->widget();
            showTool(o);
        } else {
            m_optionsW->show();
            m_optionsW->raise();
        }
    } else if (key == QLatin1String("channels")) {
        // Null means that the window is not available; the click then has no effect. The users and
        // friends branches handle it the same way.
        if (ChannelListWindow* l = channelListWindow(true))
            showTool(l);
    } else if (key == QLatin1String("users")) {
        if (UsersWindow* u = usersWindow(true))
            showTool(u);
    } else if (key == QLatin1String("friends")) {
        // Asked for at each click, even when the window is already open, so that the list is
        // requested anew.
        m_engine->GetFriendList();
        if (FriendsWindow* f = friendsWindow(true)) {
            showTool(f);
            QWidget* w = f->widget();
            w->resize(2010 / 15, 6255 / 15);
            if (isVisible()) {
                // Places the window in the frame's top right corner, below menu bar, toolbar and
                // tabs. The width is 2010 / 15 = 134, so a frame at left 100 and 1000 wide gives x
                // = 100 + 1000 - 134 - 10 = 956, which leaves 10 pixels at the right. A hidden
                // frame skips this.
                const int topBar = menuBar()->height() + m_toolbar->height() + m_tabs->height();
                const QRect g = frameGeometry();
                w->move(g.left() + g.width() - 2010 / 15 - 10, g.top() + topBar + 10);
            }
        }
    } else if (key == QLatin1String("dia")) {
        frmRequest request(*m_app, this);
        request.Initialize(0);
        // exec blocks until the dialog closes. Its result comes back through the application's
        // RequestOK and Request strings, which are therefore read only afterwards.
        request.exec();
        if (m_app->RequestOK)
            m_engine->DiaMsg(m_app->RequestFirstString, m_app->RequestSecondString, 97);
    } else if (key == QLatin1String("chatlist")) {
        QToolButton* b = m_toolButtons.value(key);
        // The button is checkable and has already switched when clicked arrives, so this is the
        // new state.
        const bool on = b && b->isChecked();
        if (on && p && p->DiaReject() != 0) {
            const auto answer = QMessageBox::question(
                this, QStringLiteral("Norvo Client"),
                QStringLiteral(
                    "Du hast Norvo so eingestellt, dass neue Dialoge abgelehnt werden. Um auf der "
                    "Chatpartnerliste zu erscheinen, musst du Dialoge akzeptieren. Soll die Einstellung "
                    "jetzt geändert werden?"),
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
            if (answer != QMessageBox::Ok) {
                // Takes back the switch the click has made, as the mode stays off. setChecked does
                // not emit clicked, so this branch is not entered again.
                b->setChecked(false);
                return;
            }
            p->SetDiaReject(0);
        }
        // Switching off comes straight here without a question. Switching on gets here only with
        // reject mode 0, just set if need be, or without a profile.
        m_engine->setUserListMode(on);
    } else if (key == QLatin1String("away")) {
        SetAway(true);
    } else if (key == QLatin1String("notepad")) {
        ShowNotepad();
    }
    // "web" only opens its menu.
}

void frmMain::MenuClick(const QString& key, int itemData) {
    // Toolbar commands are looked up first, web pages second, and only then the branches below.
    // Keys such as f_connect or x_away have no branch here and depend on the first lookup.
    const QString toolKey = frame::MenuToToolbarKey(key);
    if (!toolKey.isEmpty()) {
        ToolbarClick(toolKey);
        return;
    }
    // A w_ key with a branch of its own, such as w_inbox or w_sms, gets there only while WebPath
    // returns an empty path for it.
    const QString web = frame::WebPath(key);
    if (!web.isEmpty()) {
        openWeb(web);
        return;
    }
    const Deployment& dep = Deployment::current();
    if (key == QLatin1String("f_quit")) {
        close();
    } else if (key == QLatin1String("x_mailcount")) {
        m_engine->GetMsgInfo();
    } else if (key == QLatin1String("x_srvid")) {
        m_engine->GetServerID();
    } else if (key == QLatin1String("x_srvtime")) {
        m_engine->GetServerTime();
    } else if (key == QLatin1String("x_srvusers")) {
        m_engine->GetServerUsers();
    } else if (key == QLatin1String("x_updgames")) {
        m_engine->UpdateGames();
    } else if (key == QLatin1String("w_vert") || key == QLatin1String("w_horiz") ||
               key == QLatin1String("w_cascade")) {
        if (itemData == 0) {
            m_mdi->cascadeSubWindows();
        } else {
            // Tiled one below the other (1) or side by side (2), over the visible children.
            QList<QMdiSubWindow*> shown;
            // Hidden and minimized children are left out before counting, so they take no share of
            // the area. If none remain, n is 0 and the loop with its divisions never runs.
            for (QMdiSubWindow* s : m_mdi->subWindowList())
                if (!s->isHidden() && !s->isMinimized())
                    shown << s;
            const QRect area = m_mdi->viewport()->rect();
            const int n = int(shown.size());
            for (int i = 0; i < n; ++i) {
                // Ends a maximized state first, so that the tile's geometry can take effect.
                shown[i]->showNormal();
                // Multiplying before dividing keeps rounding errors from adding up. With a height
                // of 500 and three windows the tops are 0, 166 and 333, each window is 166 high,
                // and the last pixel stays free at the bottom.
                if (itemData == 1)
                    shown[i]->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
                else
                    shown[i]->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
            }
        }
    } else if (key == QLatin1String("w_max")) {
        // Gives the children the viewport's full size as plain geometry, not the maximized state,
        // so they lie on top of each other. Unlike tiling, this does not leave out hidden or
        // minimized ones.
        const QRect area = m_mdi->viewport()->rect();
        for (const auto& e : m_children) {
            if (QMdiSubWindow* s = subWindow(e.key))
                s->setGeometry(0, 0, area.width(), area.height());
        }
    } else if (key == QLatin1String("w_inbox")) {
        OpenURL(m_engine->URLMail());
    } else if (key == QLatin1String("w_mailcreate")) {
        OpenMail(QString());
    } else if (key == QLatin1String("w_profile")) {
        frmRequest request(*m_app, this);
        request.Initialize(5);
        request.exec();
        if (m_app->RequestOK)
            OpenProfile(m_app->RequestFirstString);
    } else if (key == QLatin1String("w_myprofile")) {
        OpenProfile(m_engine->Username());
    } else if (key == QLatin1String("w_sms")) {
        OpenURL(dep.smsUrl);
    } else if (key == QLatin1String("h_faq")) {
        OpenURL(dep.faqUrl);
    } else if (key == QLatin1String("h_tutorial")) {
        OpenURL(dep.tutorialUrl);
    } else if (key == QLatin1String("h_tip")) {
        m_tips->show();
        m_app->ShowTips = true;
    } else if (key == QLatin1String("h_web")) {
        OpenURL(dep.productUrl);
    } else if (key == QLatin1String("h_community")) {
        OpenURL(dep.communityUrl);
    } else if (key == QLatin1String("h_credits")) {
        ShowCredits();
    }
}

void frmMain::DropDownClick(const QString& menuKey, const QString& itemKey) {
    // Asks the window system for the keys held right now. Only the login menu uses the answer:
    // Shift with a profile row logs in invisibly.
    const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    NorvoProfile* p = profile();
    if (menuKey == QLatin1String("web")) {
        MenuClick(itemKey);
    } else if (menuKey == QLatin1String("favs")) {
        // Cuts off the "f_" that fillFavouritesMenu put in front. The prefix has exactly two
        // characters, so a channel name that itself starts with an underscore survives: "f__x"
        // gives "_x".
        const QString name = itemKey.mid(2);
        if (name.isEmpty()) {
            if (ChannelListWindow* l = channelListWindow(true))
                showTool(l);
            return;
        }
        // Checked before anything is queued or joined: with 9 channels open the join goes on, with
        // 10 it ends in the message.
        if (NumChannels() >= 10) {
            QMessageBox::information(this, QStringLiteral("Sorry..."),
                                     QStringLiteral("Es sind maximal %1 Channels pro Benutzer erlaubt")
                                         .replace(QStringLiteral("%1"), QString::number(10)));
            return;
        }
        if (!p || !p->Favorites.contains(name))
            return;
        const NorvoChannel fav = p->Favorites.value(name);
        // Topic and URL are queued ahead of Join, so they are already waiting when the channel's
        // window is made. A favourite with another Category, or with neither text, is joined
        // without a queue entry.
        if (fav.Category == 0 && (!fav.Topic.isEmpty() || !fav.URL.isEmpty()))
            ChnQueueAdd(fav.Name, fav.URL, fav.Topic, false);
        m_engine->Join(fav.Name, QString(), QString());
    } else if (menuKey == QLatin1String("dia")) {
        if (itemKey == QLatin1String("x_dia")) {
            MenuClick(itemKey);
            return;
        }
        // A negative result stands for a key that is no reject mode and leaves the setting alone.
        // The test for r_maxdias is separate because that row flips RejectMax and does not touch
        // the mode.
        const int mode = frame::RejectModeOfKey(itemKey);
        if (mode >= 0 && p)
            p->SetDiaReject(mode);
        if (itemKey == QLatin1String("r_maxdias") && p)
            p->RejectMax = !p->RejectMax;
    } else if (menuKey == QLatin1String("login")) {
        if (itemKey.isEmpty()) {
            ResetSession(false);
            ShowLogin();
            return;
        }
        loginWithProfile(itemKey, shift);
    }
}

// Works in a fixed order: find the profile, wait for its password, reset the session, make the
// profile current, initialize the engine, connect. An unknown profile or a pending password
// returns before the running session is touched.
void frmMain::loginWithProfile(const QString& name, bool invisible) {
    const std::shared_ptr<NorvoProfile>* chosen = m_app->Profiles.find(name);
    // Covers both a name that is not in the list and an entry that holds no profile.
    if (!chosen || !*chosen) {
        QMessageBox::warning(this, QStringLiteral("Problem"),
                             u"Benutzerprofil '" + name + u"' nicht gefunden.");
        return;
    }
    // A copy of the shared pointer, which keeps the profile alive through the steps below even if
    // its entry in Profiles goes away.
    const std::shared_ptr<NorvoProfile> profileToUse = *chosen;
    if (profileToUse->PasswordPending()) {
        // The keyring has not answered yet (it does within its time-out): log in with its answer.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(m_app, &NorvoApplication::PasswordRead, this,
                        [this, once, name, invisible](const QString& n) {
                            // The signal is raised for other profiles too. Their answers are
                            // ignored and the connection stays until the right name arrives,
                            // compared without regard to case.
                            if (n.compare(name, Qt::CaseInsensitive) != 0)
                                return;
                            // The lambda must drop its own connection, but connect returns the
                            // handle only after the lambda has been made; the shared pointer lets
                            // it reach the handle later. Without this, each later password answer
                            // for the profile would start another login.
                            disconnect(*once);
                            // Starts over from the top, so the profile is looked up again by name
                            // in case the list has changed meanwhile. The choice of invisible made
                            // at the click is carried along.
                            loginWithProfile(name, invisible);
                        });
        return;
    }
    NorvoProfile* current = profile();
    const QString currentName = current ? current->Name() : QString();
    // True only when the chosen profile is already the current one, ignoring case. The comparison
    // needs the old profile's name, so it comes before SetCurrentProfile.
    ResetSession(currentName.compare(profileToUse->Name(), Qt::CaseInsensitive) == 0);
    try {
        m_app->SetCurrentProfile(profileToUse);
    } catch (const NorvoError&) {
    }
    const ServerAddressResult addr = ServerAddress(profileToUse->Server());
    // An automatic join or leave message is passed as an empty string when its switch in the
    // profile is off, even if a text is stored.
    const bool ok = m_engine->Initialize(
        profileToUse->Name(), profileToUse->Password, addr.chatHost, addr.webHost, addr.chatPort,
        profileToUse->ChnSendJoinAutoMsg ? profileToUse->ChnJoinAutoMsg : QString(),
        profileToUse->ChnSendLeaveAutoMsg ? profileToUse->ChnLeaveAutoMsg : QString());
    if (!ok) {
        QMessageBox::critical(this, QStringLiteral("Fehler"),
                              QStringLiteral("Initialisieren der Norvo-Engine fehlgeschlagen"));
        return;
    }
    // Set only after Initialize has succeeded, so a failure never shows as connecting, and before
    // Connect, so the state is in place when the attempt begins.
    SetControlState(frame::Connecting);
    try {
        m_engine->Connect(invisible);
    } catch (const NorvoError&) {
        // Raised only before Initialize, which succeeded above.
    }
}
