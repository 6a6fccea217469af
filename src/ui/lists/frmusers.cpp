/*
 * Shows five user lists on tabbed pages and turns button presses into requests. The request goes
 * out through engine() or the frame, and the results come in through UpdateUserList, UnIgnored and
 * DisplayUserInfo, which fill the page's model, count label and info boxes. Removing a reject
 * entry is the exception: it works on the profile and redraws its page directly. The widgets,
 * model and awaited info nick of a page sit in m_pages under the list number 1 to 5, while tab
 * indexes start at 0. The reload buttons of all pages share one throttle.
 */
#include "ui/lists/frmusers.h"

#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "platform/platform.h"
#include "ui/chat/chatwidgets.h"
#include "ui/lists/listsupport.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// A null platform falls back to the system one. m_refresh takes its clock from m_platform, so
// m_platform must stay declared before it in the class.
frmUsers::frmUsers(MainFrame* frame, QWidget* owner, Platform* platform)
    : QWidget(owner, Qt::Tool), m_frame(frame), m_platform(platform ? platform : &Platform::system()),
      m_refresh(*m_platform) {
    setWindowTitle(QStringLiteral("Benutzer"));
    tabUsers = new QTabWidget(this);
    // Pages are added in list order, which makes tab index i - 1 belong to page i; the index
    // conversions here and in showPage rely on it.
    for (int i = 1; i <= Pages; ++i)
        buildPage(i);
    // Connected only after the pages exist, so the currentChanged sent while the first tab is
    // added does not reach this handler.
    connect(tabUsers, &QTabWidget::currentChanged, this, [this](int index) {
        if (index + 1 == SearchResults)
            cboSearch->setFocus();
    });
    cmdClose = ListButton(QStringLiteral("Schließen"), this);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::hide);
    HideOnEscape(this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cmdClose);
    auto* all = new QVBoxLayout(this);
    all->addWidget(tabUsers);
    all->addLayout(bottom);

    // The channel names are read once, here, as suggestions for the search box; without an engine
    // the box starts empty.
    if (NorvoEngine* e = engine()) {
        QStringList names;
        for (const auto& c : e->Channels())
            names << c.value.Name;
        names.sort(Qt::CaseInsensitive);
        cboSearch->addItems(names);
        // Filling an empty combo box selects its first entry, so the selection is cleared to keep
        // a channel name from standing there as the search text.
        cboSearch->setCurrentIndex(-1);
    }
    tabUsers->setCurrentIndex(0);
    // Wide enough for all five tabs without scroll arrows.
    const int tabsWidth = tabUsers->tabBar()->sizeHint().width() + 40;
    setFixedSize(sizeHint().expandedTo(QSize(qMax(380, tabsWidth), 420)));
    // Needs the final size, so it follows setFixedSize. With the main window centred on (800, 500)
    // and this one 400 by 440, rect().center() is (199, 219) and the top-left corner lands on
    // (601, 281).
    if (QWidget* main = m_frame ? m_frame->frameWidget() : nullptr; main && main->isVisible())
        move(main->geometry().center() - rect().center());
}

// The models are created without a parent, so Qt does not delete them with the widgets; the null
// model in slot 0 is harmless to delete.
frmUsers::~frmUsers() {
    for (Page& p : m_pages)
        delete p.model;
}

std::shared_ptr<NorvoProfile> frmUsers::profile() const {
    return ChatProfile(m_frame ? &m_frame->App() : nullptr);
}

// Null without a frame, which is why callers test the result before using it.
NorvoEngine* frmUsers::engine() const {
    return m_frame ? &m_frame->Norvo() : nullptr;
}

// Creates the widgets and model of page i and wires them up. The handlers capture the page number
// by value and look the page up again when they run.
void frmUsers::buildPage(int i) {
    static const char* const tabs[] = {"", "Chatpartner", "Suche", "Norvo", "Ignore-Liste", "Reject-Liste"};
    Page& p = m_pages[i];
    p.page = new QWidget(tabUsers);
    p.model = new UserPageModel;
    // The first colour is invalid and gives a transparent bullet of the same size as the coloured
    // ones.
    if (i == ChatPartners || i == ClientUsers || i == RejectList)
        p.model->setBullets(MakeBullets(
            {QColor(), QColor(0xCC, 0x33, 0x33), QColor(0x33, 0x66, 0xCC), QColor(0xCC, 0x44, 0x99)}));
    p.odcUsers = new QListView(p.page);
    p.odcUsers->setModel(p.model);
    p.odcUsers->setUniformItemSizes(true);
    p.odcUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (i != IgnoreList)
        connect(p.odcUsers, &QListView::doubleClicked, this, [this, i] { dialog(i); });
    p.lblNumUsers = new QLabel(QStringLiteral("nicht geladen"), p.page);
    p.lblNumUsers->setAlignment(Qt::AlignCenter);
    p.cmdRefresh = i == SearchResults ? new QPushButton(QStringLiteral("Start"), p.page)
                                      : ListButton(QStringLiteral("&Neu laden"), p.page);
    connect(p.cmdRefresh, &QPushButton::clicked, this, [this, i] { refresh(i); });
    p.cmdInfo = ListButton(QStringLiteral("&Info"), p.page);
    connect(p.cmdInfo, &QPushButton::clicked, this, [this, i] { info(i); });

    p.fraInfo = new QFrame(p.page);
    p.fraInfo->setFrameShape(QFrame::StyledPanel);
    auto* infoGrid = new QGridLayout(p.fraInfo);
    infoGrid->setContentsMargins(1, 1, 1, 1);
    infoGrid->setSpacing(1);
    p.txtNick = new QLineEdit(p.fraInfo);
    p.txtIP = new QLineEdit(p.fraInfo);
    p.txtIdle = new QLineEdit(p.fraInfo);
    for (QLineEdit* box : {p.txtNick, p.txtIP, p.txtIdle})
        box->setReadOnly(true);
    auto* close = new QToolButton(p.fraInfo);
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("Schließen"));
    connect(close, &QToolButton::clicked, p.fraInfo, &QWidget::hide);
    infoGrid->addWidget(p.txtNick, 0, 0, 1, 2);
    infoGrid->addWidget(close, 0, 2);
    infoGrid->addWidget(p.txtIP, 1, 0);
    infoGrid->addWidget(p.txtIdle, 1, 1, 1, 2);
    p.fraInfo->hide();

    auto* buttons = new QVBoxLayout;
    // Relies on the order of the list numbers: those up to ClientUsers get the dialog and profile
    // buttons. On the other pages both pointers stay null, hence the test before cmdProfile is
    // added below.
    if (i <= ClientUsers) {
        p.cmdDialog = ListButton(QStringLiteral("&Dialog..."), p.page, true);
        p.cmdProfile = ListButton(QStringLiteral("&Profil..."), p.page);
        connect(p.cmdDialog, &QPushButton::clicked, this, [this, i] { dialog(i); });
        connect(p.cmdProfile, &QPushButton::clicked, this, [this, i] {
            const QString nick = selectedNick(i);
            if (!nick.isEmpty() && m_frame)
                m_frame->OpenProfile(nick);
        });
        buttons->addWidget(p.cmdDialog);
    }
    buttons->addWidget(p.cmdInfo);
    if (p.cmdProfile)
        buttons->addWidget(p.cmdProfile);
    if (i == IgnoreList) {
        cmdUnIgnore = ListButton(QStringLiteral("&UnIgnore"), p.page);
        // Only sends the request; the row stays in the list until UnIgnored is called for the
        // nick.
        connect(cmdUnIgnore, &QPushButton::clicked, this, [this] {
            const QString nick = selectedNick(IgnoreList);
            if (!nick.isEmpty() && engine())
                engine()->UnIgnore(nick);
        });
        buttons->addWidget(cmdUnIgnore);
    }
    if (i == RejectList) {
        cmdRejectRemove = ListButton(QStringLiteral("&Entfernen"), p.page);
        cmdEditStaticRejects = ListButton(QStringLiteral("Bearbeiten..."), p.page);
        connect(cmdRejectRemove, &QPushButton::clicked, this, &frmUsers::rejectRemove);
        connect(cmdEditStaticRejects, &QPushButton::clicked, this, [this] {
            if (m_frame && engine())
                m_frame->OpenURL(engine()->URLSession() + u"friend/editignores");
        });
        // The view gets its selection model in setModel, so this connection has to come after that
        // call.
        connect(p.odcUsers->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &frmUsers::rejectSelected);
        buttons->addWidget(cmdRejectRemove);
        buttons->addWidget(cmdEditStaticRejects);
    }
    buttons->addStretch();
    buttons->addWidget(p.cmdRefresh);

    auto* grid = new QGridLayout(p.page);
    // The search page puts its input row on top, which moves the list, info frame and count to
    // rows 1, 2 and 3; elsewhere they take rows 0, 1 and 2.
    int row = 0;
    if (i == SearchResults) {
        auto* label = new QLabel(QStringLiteral("Suche") + u':', p.page);
        cboSearch = new QComboBox(p.page);
        cboSearch->setEditable(true);
        cboSearch->setInsertPolicy(QComboBox::InsertAlphabetically);
        // Without a completer, typed text is not extended to a channel name that begins the same
        // way.
        cboSearch->setCompleter(nullptr);
        cboSearch->view()->setMinimumWidth(180);
        label->setBuddy(cboSearch);
        optSearch[0] = new QRadioButton(QStringLiteral("&Benutzer"), p.page);
        optSearch[1] = new QRadioButton(QStringLiteral("&Channel"), p.page);
        optSearch[0]->setChecked(true);
        p.cmdRefresh->setDefault(true);
        connect(cboSearch->lineEdit(), &QLineEdit::returnPressed, this, [this] { refresh(SearchResults); });
        auto* search = new QHBoxLayout;
        search->addWidget(label);
        search->addWidget(cboSearch, 1);
        search->addWidget(optSearch[0]);
        search->addWidget(optSearch[1]);
        grid->addLayout(search, row++, 0, 1, 2);
    }
    grid->addWidget(p.odcUsers, row, 0);
    grid->addLayout(buttons, row++, 1);
    grid->addWidget(p.fraInfo, row++, 0, 1, 2);
    grid->addWidget(p.lblNumUsers, row, 0);
    tabUsers->addTab(p.page, QString::fromUtf8(tabs[i]));
}

// ---------------------------------------------------------------------------------------------

void frmUsers::UpdateUserList(qint32 eList, const NorvoChatUsers& colUsers) {
    // List numbers outside 1 to 5 are dropped before they can index m_pages.
    if (eList < 1 || eList > Pages)
        return;
    Page& p = m_pages[eList];
    p.model->setUsers(eList, colUsers);
    p.lblNumUsers->setText(UserCountCaption(p.model->count()));
    // New rows can change what the current row is, so the remove button is set again.
    if (eList == RejectList)
        rejectSelected();
}

void frmUsers::UnIgnored(const QString& strNick) {
    Page& p = m_pages[IgnoreList];
    p.model->removeNick(strNick);
    p.lblNumUsers->setText(UserCountCaption(p.model->count()));
}

void frmUsers::DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) {
    for (int i = 1; i <= Pages; ++i) {
        Page& p = m_pages[i];
        // Only a page still waiting for exactly this nick, case included, takes the answer. If a
        // page asks for "Anna" and then "Ben", infoNick holds "Ben" and the answer for "Anna" is
        // passed over there. Clearing it afterwards means one request shows one answer; two pages
        // waiting for the same nick are both filled.
        if (p.infoNick.isEmpty() || p.infoNick != strNick)
            continue;
        p.txtNick->setText(strNick);
        p.txtIP->setText(strIP);
        p.txtIdle->setText(strIdle);
        p.infoNick.clear();
        p.fraInfo->show();
    }
}

QString frmUsers::selectedNick(int i) const {
    if (i < 1 || i > Pages)
        return QString();
    const Page& p = m_pages[i];
    const QModelIndex index = p.odcUsers->currentIndex();
    // A view can keep a current row that is no longer selected; such a row counts as no selection,
    // so the buttons do not act on it.
    if (!index.isValid() || !p.odcUsers->selectionModel()->isSelected(index))
        return QString();
    return p.model->nickAt(index.row());
}

// A nick that is not in the list leaves the selection as it was. The page number is not checked
// here and must be 1 to 5.
void frmUsers::selectNick(int i, const QString& nick) {
    Page& p = m_pages[i];
    const int row = p.model->indexOf(nick);
    if (row >= 0)
        p.odcUsers->setCurrentIndex(p.model->index(row));
}

void frmUsers::showPage(int i) {
    tabUsers->setCurrentIndex(i - 1);
}

void frmUsers::refresh(int i) {
    NorvoEngine* e = engine();
    // The engine is tested first, so a press without one is not recorded by the throttle. As the
    // throttle is shared, reloading one page also holds back a reload of another shortly after.
    if (!e || !m_refresh.press())
        return;
    switch (i) {
    case ChatPartners:
        e->GetUserList();
        break;
    case SearchResults:
        // Stands until UpdateUserList replaces it with the count; a throttled press never gets
        // here and leaves the label alone.
        m_pages[i].lblNumUsers->setText(QStringLiteral("Suche..."));
        e->UserSearch(optSearch[1]->isChecked() ? 1 : 0, cboSearch->currentText());
        break;
    case ClientUsers:
        e->GetNorvoUserList();
        break;
    case IgnoreList:
        e->GetIgnoreList();
        break;
    case RejectList:
        e->GetStaticRejectList();
        break;
    default:
        break;
    }
}

void frmUsers::info(int i) {
    const QString nick = selectedNick(i);
    if (nick.isEmpty() || !engine())
        return;
    // Noted before the request goes out, so that an answer finds it however soon it comes. A
    // second request on the same page overwrites the first nick.
    m_pages[i].infoNick = nick;
    engine()->GetUserInfo(nick);
}

void frmUsers::dialog(int i) {
    const QString nick = selectedNick(i);
    if (!nick.isEmpty() && m_frame)
        m_frame->OpenDialog(nick);
}

// Goes by the current row, not the selection, so an enabled button does not prove that a nick is
// selected; rejectRemove checks that itself.
void frmUsers::rejectSelected() {
    const Page& p = m_pages[RejectList];
    const QModelIndex index = p.odcUsers->currentIndex();
    // Server entries (bullet 1) stay; local ones, and rows whose bullet cannot be read, may go.
    cmdRejectRemove->setEnabled(p.model->bulletAt(index.isValid() ? index.row() : -1) != 1);
}

void frmUsers::rejectRemove() {
    const Page& p = m_pages[RejectList];
    const QString nick = selectedNick(RejectList);
    if (nick.isEmpty())
        return;
    // The non-empty nick proves that the current index is valid. The bullet is read before
    // UpdateUserList replaces the rows.
    const int bullet = p.model->bulletAt(p.odcUsers->currentIndex().row());
    const NorvoChatUsers local = RemoveLocalReject(profile()->RejectUsers, nick, bullet);
    UpdateUserList(RejectList, local);
}

void frmUsers::closeEvent(QCloseEvent* event) {
    // Only hidden: the frame deletes the window when the session ends.
    hide();
    // Ignoring the event stops Qt from carrying on with the close, so the window and its lists can
    // be shown again.
    event->ignore();
}
