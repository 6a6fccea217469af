/*
 * Shows the engine's friends in a narrow tool window and runs the commands on them. Toolbars,
 * context menu, double click and space bar all end in Command, which is given a text key and acts
 * on the selected nick. Colours, fonts, size and position come from the profile, and resizing or
 * moving the window writes the geometry back. m_loading suspends that writing while the
 * constructor works. Steps that open a modal dialog or menu guard the window with a QPointer,
 * because it may be deleted before they return.
 */
#include "ui/lists/frmfriends.h"

#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "ui/chat/chatcolor.h"
#include "ui/chat/chatwidgets.h"
#include "ui/lists/friendsgeometry.h"
#include "ui/lists/listsupport.h"
#include "ui/lists/ownerdrawnlist.h"
#include "ui/settings/smalldialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The key ties a button to its command: it becomes the object name of the action and is passed to
// Command when the action is triggered.
struct Item {
    const char* key;
    const char* caption; // menu caption
    const char* tip;     // toolbar tooltip
    int icon;
};

const Item kOpts[] = {{"dia", "&Dialog...", "Dialog starten", 5},
                      {"mail", "&Mail schreiben...", "Mail schreiben", 18},
                      {"info", "&Info", "Info", 16},
                      {"profile", "Benutzer&profil...", "Profil anzeigen", 17}};
// The order of the entries is the order of the buttons. buildToolbars passes the number of entries
// by hand, so it has to change along with the table.
const Item kFriends[] = {{"add", "Neuen Freund &hinzufügen", "Freund hinzufügen", 20},
                         {"remove", "Von Freundesliste &entfernen", "Freund entfernen", 21},
                         {"list", "Lis&te neu laden", "Liste neu laden", 25}};

} // namespace

// The order matters: the widgets come first, then the size, then the position, which depends on
// the width, and UpdateSettings last, as it styles the list and the info fields. A null frame is
// accepted; the window then gets no position and no icons.
frmFriends::frmFriends(MainFrame* frame, QWidget* owner) : QWidget(owner, Qt::Tool), m_frame(frame) {
    m_loading = true;
    setWindowTitle(QStringLiteral("Freunde"));
    setMinimumSize(58, 150);

    m_model.setBullets(MakeBullets({QColor(0xB0, 0xB0, 0xB0), QColor(0x33, 0xAA, 0x33)}));
    odcFriends = new OwnerDrawnList(this);
    odcFriends->setModel(&m_model);
    odcFriends->setEditTriggers(QAbstractItemView::NoEditTriggers);
    odcFriends->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without tracking, move events arrive just while a mouse button is down, and eventFilter
    // could not follow the pointer to set the tooltip.
    odcFriends->setMouseTracking(true);
    odcFriends->viewport()->setMouseTracking(true);
    // Both filters are needed: mouse events go to the viewport, key presses to the list itself.
    odcFriends->viewport()->installEventFilter(this);
    odcFriends->installEventFilter(this);
    connect(odcFriends, &QWidget::customContextMenuRequested, this, &frmFriends::showMenu);
    connect(odcFriends, &QListView::doubleClicked, this, [this] { Command(QStringLiteral("dia")); });

    buildToolbars();

    fraInfo = new QFrame(this);
    fraInfo->setFrameShape(QFrame::StyledPanel);
    auto* info = new QGridLayout(fraInfo);
    info->setContentsMargins(1, 1, 1, 1);
    info->setSpacing(1);
    for (auto& box : txtInfo) {
        box = new QLineEdit(fraInfo);
        box->setReadOnly(true);
    }
    btnCloseInfo = new QToolButton(fraInfo);
    btnCloseInfo->setText(QStringLiteral("×"));
    btnCloseInfo->setToolTip(QStringLiteral("Schließen"));
    connect(btnCloseInfo, &QToolButton::clicked, fraInfo, &QWidget::hide);
    info->addWidget(txtInfo[0], 0, 0, 1, 2);
    info->addWidget(btnCloseInfo, 0, 2);
    info->addWidget(txtInfo[1], 1, 0);
    info->addWidget(txtInfo[2], 1, 1, 1, 2);
    // Spare width is split 63 to 37 between the two lower fields. The third column has no stretch
    // and stays as wide as the close button, below which the last field extends.
    info->setColumnStretch(0, 63);
    info->setColumnStretch(1, 37);
    fraInfo->setFixedHeight(645 / friendsgeometry::TwipsPerPixel);
    // Stays hidden until DisplayUserInfo has an answer to show.
    fraInfo->hide();

    // The two bands one above the other: the window is narrow.
    auto* bars = new QVBoxLayout;
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    bars->addWidget(tbrOpts);
    bars->addWidget(tbrFriends);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(odcFriends, 1);
    all->addWidget(fraInfo);
    all->addLayout(bars);

    const auto p = profile();
    // The profile keeps the size multiplied by TwipsPerPixel, as resizeEvent stores it, so a
    // window 200 pixels wide comes back 200 wide. A stored 0 ends at the minimum of 58 by 150.
    resize(int(p->FRWidth) / friendsgeometry::TwipsPerPixel,
           int(p->FRHeight) / friendsgeometry::TwipsPerPixel);
    // The position is relative to the main window, so it is applied just when that window is
    // visible. Position needs the width set above.
    if (QWidget* main = m_frame ? m_frame->frameWidget() : nullptr; main && main->isVisible()) {
        move(friendsgeometry::Position(main->frameGeometry(), friendsgeometry::TopBarHeight(main), width(),
                                       p->FRRelLeft, p->FRRelTop));
    }
    if (m_frame)
        m_frame->SetDockFriends(p->DockFriends);
    UpdateSettings();
    // Up to here resizeEvent and moveEvent store nothing, so the steps above cannot overwrite the
    // saved geometry with values from a half-built window.
    m_loading = false;
}

frmFriends::~frmFriends() = default;

std::shared_ptr<NorvoProfile> frmFriends::profile() const {
    return ChatProfile(m_frame ? &m_frame->App() : nullptr);
}

NorvoEngine* frmFriends::engine() const {
    return m_frame ? &m_frame->Norvo() : nullptr;
}

// The lambda builds one bar from a table. The key is captured by value, so the connection does not
// depend on the loop variable. The texts are read as UTF-8 because the tooltips contain umlauts.
void frmFriends::buildToolbars() {
    const auto make = [this](const Item* items, int n, const QString& name) {
        auto* bar = new QToolBar(name, this);
        bar->setObjectName(name);
        bar->setIconSize(QSize(16, 16));
        for (int i = 0; i < n; ++i) {
            const QString key = QString::fromLatin1(items[i].key);
            QAction* a = bar->addAction(QString::fromUtf8(items[i].tip));
            a->setObjectName(key);
            a->setToolTip(QString::fromUtf8(items[i].tip));
            if (m_frame)
                a->setIcon(m_frame->App().Icon(items[i].icon));
            connect(a, &QAction::triggered, this, [this, key] { Command(key); });
        }
        return bar;
    };
    tbrOpts = make(kOpts, 4, QStringLiteral("tbrOpts"));
    tbrFriends = make(kFriends, 3, QStringLiteral("tbrFriends"));
}

// ---------------------------------------------------------------------------------------------
// The list

void frmFriends::UpdateFriendsList() {
    NorvoEngine* e = engine();
    if (!e)
        return;
    // The selection is remembered by nick, since a rebuild can move the friend to another row. If
    // the nick is gone afterwards, selectNick changes nothing.
    const QString selected = selectedNick();
    const auto p = profile();
    m_model.rebuild(e->Friends(), p->SortFriends, p->OnlineFriends);
    if (!selected.isEmpty())
        selectNick(selected);
}

// Tries to change the one entry in the model. If the model returns false, the complete list is
// requested from the engine instead.
void frmFriends::FriendOnOff(const QString& strNick, bool bOn) {
    if (!m_model.friendOnOff(strNick, bOn, profile()->SortFriends)) {
        if (NorvoEngine* e = engine())
            e->GetFriendList();
    }
}

// Accepts one answer, and just for the nick asked about through the "info" command. Other answers
// leave the panel alone, so it does not open unasked.
void frmFriends::DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) {
    if (m_infoNick.isEmpty() || strNick != m_infoNick)
        return;
    txtInfo[0]->setText(strNick);
    txtInfo[1]->setText(strIP);
    txtInfo[2]->setText(strIdle);
    m_infoNick.clear();
    fraInfo->show();
}

// Reads colours and font anew and can be called at any time after the widgets exist. The list's
// text colours go through the model, its background through the style sheet; the info fields get
// both from their style sheet and use the online colour.
void frmFriends::UpdateSettings() {
    const auto p = profile();
    FriendsListModel::Colors colors;
    colors.online = p->Color(22);
    colors.offline = p->Color(23);
    colors.notWatched = p->Color(24);
    m_model.setColors(colors);
    const QColor back = ToQColor(p->Color(21));
    // With NoListFonts set the list's own font is kept; otherwise the chat font from the profile
    // is used for the list and the info fields.
    const QFont font = p->NoListFonts ? odcFriends->font() : ChatFont(p->Font());
    m_model.setListFont(font);
    odcFriends->setStyleSheet(QStringLiteral("QListView { background-color: %1; }").arg(back.name()));
    for (QLineEdit* box : txtInfo) {
        box->setFont(font);
        box->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; }")
                               .arg(back.name(), ToQColor(colors.online).name()));
    }
}

// Returns an empty text unless the current row is also selected. Command relies on this to skip
// the commands that need a nick.
QString frmFriends::selectedNick() const {
    const QModelIndex i = odcFriends->currentIndex();
    if (!i.isValid() || !odcFriends->selectionModel()->isSelected(i))
        return QString();
    return m_model.nickAt(i.row());
}

// A nick that is not in the model gives a negative row, and the selection stays as it was.
void frmFriends::selectNick(const QString& nick) {
    const int row = m_model.indexOf(nick);
    if (row >= 0)
        odcFriends->setCurrentIndex(m_model.index(row));
}

// ---------------------------------------------------------------------------------------------
// Commands

void frmFriends::Command(const QString& key) {
    NorvoEngine* e = engine();
    if (!e || !m_frame)
        return;
    // Read once, before a dialog can open. This local copy also keeps the nick alive for
    // removeFriend and chooseColor, which take it by reference and use it after their dialog. The
    // test for an empty nick in the branches is needed because the menu leaves some commands
    // enabled without a selection.
    const QString nick = selectedNick();
    if (key == QLatin1String("dia")) {
        if (!nick.isEmpty())
            m_frame->OpenDialog(nick);
    } else if (key == QLatin1String("mail")) {
        if (!nick.isEmpty())
            m_frame->OpenMail(nick);
    } else if (key == QLatin1String("info")) {
        if (!nick.isEmpty()) {
            // Set before the request, because DisplayUserInfo compares the answer with it.
            m_infoNick = nick;
            e->GetUserInfo(nick);
        }
    } else if (key == QLatin1String("profile")) {
        if (!nick.isEmpty())
            m_frame->OpenProfile(nick);
    } else if (key == QLatin1String("add")) {
        addFriend();
    } else if (key == QLatin1String("remove")) {
        if (!nick.isEmpty())
            removeFriend(nick);
    } else if (key == QLatin1String("color")) {
        if (!nick.isEmpty())
            chooseColor(nick);
    } else if (key == QLatin1String("ignore")) {
        if (!nick.isEmpty())
            e->Ignore(nick);
    } else if (key == QLatin1String("unignore")) {
        if (!nick.isEmpty())
            e->UnIgnore(nick);
    } else if (key == QLatin1String("list")) {
        e->GetFriendList();
    } else if (key == QLatin1String("dock")) {
        m_frame->SetDockFriends(!m_frame->DockFriends());
    } else if (key == QLatin1String("show")) {
        const auto p = profile();
        // Changes the stored setting alone; the window is neither shown nor hidden now.
        p->ShowFriends = !p->ShowFriends;
    }
}

// Dialogs below are owned by the frame, never by this window: the frame may close this window
// while one of them is open (a session end), and each returns at once when it did.
void frmFriends::addFriend() {
    if (!m_frame)
        return;
    // Becomes null when the window is deleted during exec(). It must be tested before any member
    // is used.
    QPointer<frmFriends> self(this);
    NorvoApplication& app = m_frame->App();
    QString name;
    {
        // The inner block destroys the dialog before the friend is added. The result is handed
        // over through the application object, so it is copied into name while still in the block.
        frmRequest request(app, m_frame->frameWidget());
        request.Initialize(1);
        request.exec();
        if (!self || !app.RequestOK)
            return;
        name = app.RequestFirstString;
    }
    engine()->FriendAdd(name);
}

void frmFriends::removeFriend(const QString& nick) {
    QPointer<frmFriends> self(this);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Sicher?"),
                    u"Bist Du sicher, dass Du " + nick + u" von der Freundesliste löschen willst?",
                    QMessageBox::Ok | QMessageBox::Cancel, m_frame ? m_frame->frameWidget() : nullptr);
    // The text contains a nick, so it is shown as plain text and markup in it is not rendered.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("confirmRemove"));
    const int answer = box.exec();
    // self is tested first; if the window is gone, engine() below would read a deleted object.
    if (!self || answer != QMessageBox::Ok)
        return;
    if (NorvoEngine* e = engine())
        e->FriendRemove(nick);
}

// The dialog starts at black, not at a colour assigned earlier. Cancelling gives an invalid
// colour, which leaves the highlight as it is.
void frmFriends::chooseColor(const QString& nick) {
    QPointer<frmFriends> self(this);
    const QColor chosen = QColorDialog::getColor(Qt::black, m_frame ? m_frame->frameWidget() : nullptr);
    if (!self || !chosen.isValid())
        return;
    SetUserHighlight(*profile(), nick, chosen);
}

// The order here is the order in the menu, and an empty key stands for a separator. Mail, remove
// and colour stay enabled without a selection; Command then does nothing for them.
QList<frmFriends::MenuState> frmFriends::menuState() const {
    const bool has = !selectedNick().isEmpty();
    const auto p = profile();
    return {{QStringLiteral("info"), has},
            {QStringLiteral("dia"), has},
            {QStringLiteral("profile"), has},
            {QStringLiteral("mail"), true},
            {QString()},
            {QStringLiteral("add"), true},
            {QStringLiteral("remove"), true},
            {QStringLiteral("color"), true},
            {QString()},
            {QStringLiteral("ignore"), has},
            {QStringLiteral("unignore"), has},
            {QString()},
            {QStringLiteral("list"), true},
            {QString()},
            {QStringLiteral("dock"), true, m_frame && m_frame->DockFriends()},
            {QStringLiteral("show"), true, p->ShowFriends}};
}

void frmFriends::showMenu(const QPoint& pos) {
    // Built on the first call and reused. A key that menuState returns must have an entry here, or
    // its menu item gets no caption. An icon number of 0 means no icon.
    static const QHash<QString, QPair<const char*, int>> captions{
        {QStringLiteral("info"), {"&Info", 16}},
        {QStringLiteral("dia"), {"&Dialog...", 5}},
        {QStringLiteral("profile"), {"Benutzer&profil...", 17}},
        {QStringLiteral("mail"), {"&Mail schreiben...", 18}},
        {QStringLiteral("add"), {"Neuen Freund &hinzufügen", 20}},
        {QStringLiteral("remove"), {"Von Freundesliste &entfernen", 21}},
        {QStringLiteral("color"), {"&Farbe zuweisen...", 19}},
        {QStringLiteral("ignore"), {"I&gnorieren", 22}},
        {QStringLiteral("unignore"), {"&Nicht ignorieren", 23}},
        {QStringLiteral("list"), {"Lis&te neu laden", 25}},
        {QStringLiteral("dock"), {"Fenster an&docken", 0}},
        {QStringLiteral("show"), {"Fenster nach Einloggen &anzeigen", 0}},
    };
    // Not owned by this window, which may be closed while the menu is open.
    auto menu = std::make_unique<QMenu>();
    for (const MenuState& s : menuState()) {
        if (s.key.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        const auto [caption, icon] = captions.value(s.key);
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setData(s.key);
        a->setEnabled(s.enabled);
        // These two are settings and carry a check mark. The mark shows the state before the
        // click; Command does the switching.
        if (s.key == QLatin1String("dock") || s.key == QLatin1String("show")) {
            a->setCheckable(true);
            a->setChecked(s.checked);
        }
        if (icon > 0 && m_frame)
            a->setIcon(m_frame->App().Icon(icon));
        // Bold marks the default action, the same one that a double click or the space bar starts.
        if (s.key == QLatin1String("dia")) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
    }
    QPointer<frmFriends> self(this);
    // The position arrives in viewport coordinates and is converted for the popup. A menu
    // dismissed without a choice returns null, which becomes an empty key below.
    const QAction* chosen = menu->exec(odcFriends->viewport()->mapToGlobal(pos));
    const QString key = chosen ? chosen->data().toString() : QString();
    // The menu has its own event loop, so the window may be gone by now, and Command must not be
    // called on it.
    if (!self || key.isEmpty())
        return;
    Command(key);
}

// ---------------------------------------------------------------------------------------------
// Window

bool frmFriends::eventFilter(QObject* watched, QEvent* event) {
    if (watched == odcFriends->viewport() && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const QString nick = m_model.nickAt(odcFriends->indexAt(move->position().toPoint()).row());
        // Move events come in quick succession; the friend is looked up just when the pointer
        // reaches another nick.
        if (nick != m_hoveredNick) {
            m_hoveredNick = nick;
            NorvoEngine* e = engine();
            if (const NorvoChatUser* f = e ? e->Friends().Item(nick) : nullptr)
                odcFriends->viewport()->setToolTip(PlainToolTip(f->AwayMsg));
        }
    } else if (watched == odcFriends && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            Command(QStringLiteral("dia"));
            // Consuming the key keeps the list from also using the space bar for its own
            // selection.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Stores the size in the unit the constructor divides by, so the two conversions must stay each
// other's inverse.
void frmFriends::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_loading)
        return;
    const auto p = profile();
    p->FRHeight = float(height() * friendsgeometry::TwipsPerPixel);
    p->FRWidth = float(width() * friendsgeometry::TwipsPerPixel);
}

// Stores the place relative to the main window, not to the screen, so the friends window comes
// back beside it wherever it is opened next. Offsets gets the same main frame and top bar height
// that the constructor passes to Position. Without a main window nothing is stored.
void frmFriends::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    QWidget* main = m_frame ? m_frame->frameWidget() : nullptr;
    if (m_loading || !main)
        return;
    const QPoint offsets =
        friendsgeometry::Offsets(frameGeometry(), main->frameGeometry(), friendsgeometry::TopBarHeight(main));
    const auto p = profile();
    p->FRRelLeft = float(offsets.x());
    p->FRRelTop = float(offsets.y());
}

void frmFriends::closeEvent(QCloseEvent* event) {
    // Only hidden: the frame deletes the window when the session ends.
    hide();
    event->ignore();
}
