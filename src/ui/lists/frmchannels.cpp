/*
 * Shows the server's channels, the users of a channel and the stored favourites, and turns clicks
 * into engine requests. The requests go out through NorvoEngine, and methods such as
 * UpdateChannelList, ChnInfo and DisplayUserInfo fill the widgets when data arrives. Channel rows
 * live in m_channels and reach the view through m_proxy, so row numbers in the view are proxy
 * rows, while the category counts use the unfiltered model. The buttons of a group share one
 * handler that switches on the button's position. Three flags keep widget changes made by the code
 * from being taken for user input.
 */
#include "ui/lists/frmchannels.h"

#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "platform/platform.h"
#include "support/encoding.h"
#include "ui/chat/chatwidgets.h"
#include "ui/lists/favorites.h"
#include "ui/lists/listsupport.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* readOnlyLine(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

// Tab moves the focus on instead of entering a tab character, so the form can be walked through by
// keyboard.
QPlainTextEdit* topicBox(QWidget* parent, bool readOnly) {
    auto* e = new QPlainTextEdit(parent);
    e->setReadOnly(readOnly);
    e->setTabChangesFocus(true);
    e->setMaximumHeight(70);
    return e;
}

bool LooksLikeLink(const QString& url) {
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

} // namespace

// m_reload is built from *m_platform, which works because m_platform is declared before it in the
// class and falls back to the system platform when the argument is null. The build methods must
// run before the layouts are put together, since the layouts look up the group boxes by object
// name. A null frame is accepted here.
frmChannels::frmChannels(MainFrame* frame, QWidget* owner, Platform* platform)
    : QWidget(owner, Qt::Tool), m_frame(frame), m_platform(platform ? platform : &Platform::system()),
      m_reload(*m_platform) {
    setWindowTitle(QStringLiteral("Channels"));
    m_proxy.setSourceModel(&m_channels);
    buildChannelPane();
    buildTabs();
    buildUserPanes();

    chkAutoShow = new QCheckBox(QStringLiteral("Channelliste nach Einloggen &anzeigen"), this);
    chkAutoShow->setChecked(profile()->ShowChannelList);
    // clicked reports user actions, not setChecked, so the initial state above is not written back
    // to the profile.
    connect(chkAutoShow, &QCheckBox::clicked, this, [this](bool on) { profile()->ShowChannelList = on; });
    cmdClose = ListButton(QStringLiteral("Schließen"), this);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::hide);
    HideOnEscape(this);

    auto* left = new QVBoxLayout;
    left->addWidget(findChild<QGroupBox*>(QStringLiteral("fraChannels")), 3);
    left->addWidget(tabChannels, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(findChild<QGroupBox*>(QStringLiteral("fraUsers")), 3);
    right->addWidget(findChild<QGroupBox*>(QStringLiteral("fraInfo")), 0);
    auto* panes = new QHBoxLayout;
    panes->addLayout(left, 3);
    panes->addLayout(right, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkAutoShow);
    bottom->addStretch();
    bottom->addWidget(cmdClose);
    auto* all = new QVBoxLayout(this);
    all->addLayout(panes);
    all->addLayout(bottom);

    m_channels.setLoading();
    // An empty address hides the address row until a channel is shown. The call needs the labels
    // made in buildTabs.
    setUrlLabel(QString());
    lblChnName->clear();
    UpdateFavorites();

    // The window is at least 640 by 520: a size hint of 600 by 700 gives 640 by 700. The size must
    // be final before the move below, which centres the window by its own rect().
    setFixedSize(sizeHint().expandedTo(QSize(640, 520)));
    if (QWidget* main = m_frame ? m_frame->frameWidget() : nullptr; main && main->isVisible())
        move(main->geometry().center() - rect().center());
}

frmChannels::~frmChannels() = default;

// Fetched anew on each call and not kept in a member. ChatProfile has to yield a profile for a
// null application too, as the constructor reads from the result without a check.
std::shared_ptr<NorvoProfile> frmChannels::profile() const {
    return ChatProfile(m_frame ? &m_frame->App() : nullptr);
}

// Null without a frame, which is why chnAction, userAction and favAction test the result before
// they do anything.
NorvoEngine* frmChannels::engine() const {
    return m_frame ? &m_frame->Norvo() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout

void frmChannels::buildChannelPane() {
    auto* box = new QGroupBox(QStringLiteral("Channelliste"), this);
    box->setObjectName(QStringLiteral("fraChannels"));
    odcChannels = new QListView(box);
    odcChannels->setModel(&m_proxy);
    odcChannels->setUniformItemSizes(true);
    odcChannels->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(odcChannels, &QListView::clicked, this, &frmChannels::channelClicked);
    connect(odcChannels, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
        // The view's row is a row of the filtered list, so the name has to come from the proxy and
        // not from m_channels.
        const QString name = m_proxy.nameAt(i.row());
        if (!name.isEmpty())
            engine()->Join(name);
    });

    const QStringList captions{QStringLiteral("Neu &laden"), QStringLiteral("&Join"),
                               QStringLiteral("&Benutzerliste"), QStringLiteral("&Info...")};
    auto* buttons = new QVBoxLayout;
    // The position in the array is the index that chnAction switches on, so the captions and the
    // cases there must keep the same order.
    for (int i = 0; i < 4; ++i) {
        cmdChnAction[i] = ListButton(captions.at(i), box, i == 1);
        connect(cmdChnAction[i], &QPushButton::clicked, this, [this, i] { chnAction(i); });
        buttons->addWidget(cmdChnAction[i]);
    }
    buttons->addStretch();

    auto* minLabel = new QLabel(QStringLiteral("nur Channels mit &mindestens"), box);
    txtMinUsers = new QLineEdit(QStringLiteral("1"), box);
    txtMinUsers->setMaxLength(3);
    txtMinUsers->setFixedWidth(40);
    // The filter sees single key presses. Pasted text does not pass through it character by
    // character, so minUsersTyped must still cope with text that is no number.
    txtMinUsers->installEventFilter(this);
    minLabel->setBuddy(txtMinUsers);
    vscMinUsers = new QScrollBar(Qt::Vertical, box);
    // The upper end matches the cap in minUsersTyped and the three characters the field accepts.
    vscMinUsers->setRange(0, 999);
    vscMinUsers->setInvertedAppearance(true); // the upper arrow counts up
    vscMinUsers->setFixedHeight(txtMinUsers->sizeHint().height());
    // Set before the signals are connected: it agrees with the "1" in the field, and no filter
    // pass starts while cboCategory does not exist yet.
    vscMinUsers->setValue(1);
    connect(txtMinUsers, &QLineEdit::textChanged, this, &frmChannels::minUsersTyped);
    connect(vscMinUsers, &QScrollBar::valueChanged, this, &frmChannels::minUsersScrolled);
    auto* minRow = new QHBoxLayout;
    minRow->addWidget(minLabel);
    minRow->addWidget(txtMinUsers);
    minRow->addWidget(vscMinUsers);
    minRow->addWidget(new QLabel(QStringLiteral("Benutzer(n) zeigen"), box));
    minRow->addStretch();

    auto* catLabel = new QLabel(QStringLiteral("&Kategorie:"), box);
    cboCategory = new QComboBox(box);
    cboCategory->setEditable(true);
    // Typed text must not become an entry, because the position of an entry is the category index
    // that goes into the filter.
    cboCategory->setInsertPolicy(QComboBox::NoInsert);
    // Without a completer the text stays exactly as typed, and that text is the search.
    cboCategory->setCompleter(nullptr);
    catLabel->setBuddy(cboCategory);
    m_initCategory = true;
    for (const QString& caption : ChannelCategories::baseCaptions())
        cboCategory->addItem(caption);
    cboCategory->setCurrentIndex(0);
    m_initCategory = false;
    // activated and textEdited stem from the user, not from setCurrentIndex or setItemText, so
    // filling the box or renewing its captions starts no filter pass.
    connect(cboCategory, &QComboBox::activated, this, &frmChannels::categoryChosen);
    connect(cboCategory->lineEdit(), &QLineEdit::textEdited, this, &frmChannels::categoryTyped);
    auto* catRow = new QHBoxLayout;
    catRow->addWidget(catLabel);
    catRow->addWidget(cboCategory, 1);

    auto* grid = new QGridLayout(box);
    grid->addWidget(odcChannels, 0, 0);
    grid->addLayout(buttons, 0, 1);
    grid->addLayout(minRow, 1, 0, 1, 2);
    grid->addLayout(catRow, 2, 0, 1, 2);
}

// The index into txtChannel, txtTopic and txtUrl is the page number counted from 1, so slot 0
// stays null. Page 1 shows the address in lblUrl instead of a field, which leaves txtUrl[1] null
// as well.
void frmChannels::buildTabs() {
    tabChannels = new QTabWidget(this);

    auto* info = new QWidget(tabChannels);
    txtChannel[1] = readOnlyLine(info);
    txtNumUsers = readOnlyLine(info);
    lblUrl = new QLabel(info);
    // The address is channel data, so it is shown as plain text and markup in it is not rendered.
    lblUrl->setTextFormat(Qt::PlainText);
    lblUrl->setTextInteractionFlags(Qt::NoTextInteraction);
    // The label has no click signal; eventFilter picks up the mouse release and opens the address.
    lblUrl->installEventFilter(this);
    txtTopic[1] = topicBox(info, true);
    auto* g1 = new QGridLayout(info);
    g1->addWidget(new QLabel(QStringLiteral("Name:"), info), 0, 0);
    g1->addWidget(txtChannel[1], 0, 1);
    g1->addWidget(new QLabel(QStringLiteral("Benutzer"), info), 0, 2);
    g1->addWidget(txtNumUsers, 0, 3);
    auto* wwwLabel = new QLabel(QStringLiteral("www:"), info);
    // setUrlLabel finds the caption by this name to hide it together with the address.
    wwwLabel->setObjectName(QStringLiteral("lblWww"));
    g1->addWidget(wwwLabel, 1, 0);
    g1->addWidget(lblUrl, 1, 1, 1, 3);
    auto* topicLabel = new QLabel(QStringLiteral("&Thema:"), info);
    topicLabel->setBuddy(txtTopic[1]);
    g1->addWidget(topicLabel, 2, 0, Qt::AlignTop);
    g1->addWidget(txtTopic[1], 2, 1, 1, 3);
    tabChannels->addTab(info, QStringLiteral("Channel-Information"));

    auto* open = new QWidget(tabChannels);
    txtChannel[2] = new QLineEdit(open);
    txtTopic[2] = topicBox(open, false);
    txtUrl[2] = new QLineEdit(open);
    txtPassword = new QLineEdit(open);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    txtPassword->setEnabled(false); // never read: channels are opened without a password here
    chkHidden = new QCheckBox(QStringLiteral("&unsichtbarer Channel"), open);
    cmdCreate = new QPushButton(QStringLiteral("Eröffnen..."), open);
    cmdCreate->setDefault(true);
    connect(cmdCreate, &QPushButton::clicked, this, &frmChannels::createChannel);
    connect(txtChannel[2], &QLineEdit::returnPressed, this, &frmChannels::createChannel);
    auto* g2 = new QGridLayout(open);
    const QStringList labels2{QStringLiteral("&Name:"), QStringLiteral("&Thema:"), QStringLiteral("&www:"),
                              QStringLiteral("&Passwort:")};
    const QList<QWidget*> fields2{txtChannel[2], txtTopic[2], txtUrl[2], txtPassword};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(labels2.at(i), open);
        l->setBuddy(fields2.at(i));
        g2->addWidget(l, i, 0, i == 1 ? Qt::AlignTop : Qt::Alignment());
        g2->addWidget(fields2.at(i), i, 1, 1, 2);
    }
    g2->addWidget(chkHidden, 4, 1);
    g2->addWidget(cmdCreate, 4, 2);
    tabChannels->addTab(open, QStringLiteral("Channel eröffnen"));

    auto* favs = new QWidget(tabChannels);
    odcFavorites = new QListWidget(favs);
    // Rows are sorted by name, so a row number says nothing about the order in the profile.
    // Favourites are therefore looked up by the item's text.
    odcFavorites->setSortingEnabled(true);
    txtTopic[3] = topicBox(favs, false);
    txtUrl[3] = new QLineEdit(favs);
    chkAutoJoin = new QCheckBox(QStringLiteral("&Auto Join"), favs);
    connect(odcFavorites, &QListWidget::currentRowChanged, this, &frmChannels::favoriteSelected);
    connect(odcFavorites, &QListWidget::itemDoubleClicked, this, [this] { favAction(0); });
    // QPlainTextEdit has no signal for user edits alone: textChanged also fires when the code
    // fills the box, and m_fillingFavorite has to mask that. The address field can use textEdited,
    // which setText does not emit.
    connect(txtTopic[3], &QPlainTextEdit::textChanged, this, &frmChannels::favTextEdited);
    connect(txtUrl[3], &QLineEdit::textEdited, this, &frmChannels::favTextEdited);
    connect(chkAutoJoin, &QCheckBox::clicked, this, &frmChannels::autoJoinClicked);
    const QStringList favCaptions{QStringLiteral("&Join"), QStringLiteral("&Benutzerliste"),
                                  QStringLiteral("&Hinzufügen"), QStringLiteral("&Entfernen")};
    auto* favButtons = new QVBoxLayout;
    // The position is the index that favAction switches on; a double click on a favourite takes
    // the same path as button 0.
    for (int i = 0; i < 4; ++i) {
        cmdFavAction[i] = ListButton(favCaptions.at(i), favs, i == 0);
        connect(cmdFavAction[i], &QPushButton::clicked, this, [this, i] { favAction(i); });
        favButtons->addWidget(cmdFavAction[i]);
    }
    favButtons->addStretch();
    auto* g3 = new QGridLayout(favs);
    g3->addWidget(odcFavorites, 0, 0, 3, 1);
    auto* topic3 = new QLabel(QStringLiteral("&Thema:"), favs);
    topic3->setBuddy(txtTopic[3]);
    auto* url3 = new QLabel(QStringLiteral("&www:"), favs);
    url3->setBuddy(txtUrl[3]);
    auto* fields = new QGridLayout;
    fields->addWidget(topic3, 0, 0, Qt::AlignTop);
    fields->addWidget(txtTopic[3], 0, 1);
    fields->addWidget(url3, 1, 0);
    fields->addWidget(txtUrl[3], 1, 1);
    fields->addWidget(chkAutoJoin, 2, 1);
    g3->addLayout(fields, 0, 1, 3, 1);
    g3->addLayout(favButtons, 0, 2, 3, 1);
    // The doubled ampersand shows as a single one instead of marking a shortcut key.
    tabChannels->addTab(favs, QStringLiteral("Favoriten && Autojoin"));
    tabChannels->setCurrentIndex(0);
}

void frmChannels::buildUserPanes() {
    auto* box = new QGroupBox(QStringLiteral("Benutzer"), this);
    box->setObjectName(QStringLiteral("fraUsers"));
    lblChnName = new QLabel(box);
    lblChnName->setTextFormat(Qt::PlainText);
    m_users.setBullets(MakeBullets(
        {QColor(), QColor(0x33, 0x99, 0x33), QColor(0xCC, 0x33, 0x33), QColor(0x33, 0x66, 0xCC)}));
    odcUsers = new QListView(box);
    odcUsers->setModel(&m_users);
    odcUsers->setUniformItemSizes(true);
    odcUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(odcUsers, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
        const QString nick = m_users.nickAt(i.row());
        if (!nick.isEmpty() && m_frame)
            m_frame->OpenDialog(nick);
    });
    const QStringList captions{QStringLiteral("&Dialog..."), QStringLiteral("In&fo"),
                               QStringLiteral("&Profil..."), QStringLiteral("&Ignorieren")};
    auto* g = new QGridLayout(box);
    g->addWidget(lblChnName, 0, 0, 1, 2);
    g->addWidget(odcUsers, 1, 0, 1, 2);
    for (int i = 0; i < 4; ++i) {
        cmdUserAction[i] = ListButton(captions.at(i), box, i == 0);
        connect(cmdUserAction[i], &QPushButton::clicked, this, [this, i] { userAction(i); });
        // Two buttons to a row, below the label and the list: i = 1 goes to row 2, column 1, and i
        // = 3 to row 3, column 1.
        g->addWidget(cmdUserAction[i], 2 + i / 2, i % 2);
    }

    auto* infoBox = new QGroupBox(QStringLiteral("Benutzerinfo"), this);
    infoBox->setObjectName(QStringLiteral("fraInfo"));
    auto* gi = new QGridLayout(infoBox);
    const QStringList labels{QStringLiteral("Name:"), QStringLiteral("IP:"), QStringLiteral("Idle:")};
    for (int i = 0; i < 3; ++i) {
        // DisplayUserInfo relies on this order: name, IP, idle time.
        txtInfo[i] = readOnlyLine(infoBox);
        gi->addWidget(new QLabel(labels.at(i), infoBox), i, 0);
        gi->addWidget(txtInfo[i], i, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// The channel list and its filters

void frmChannels::UpdateChannelList() {
    // The proxy filters the new rows as they come (the model's reset), with the filter in force.
    if (NorvoEngine* e = engine())
        m_channels.setChannels(e->Channels());
    // Has to follow setChannels, because the counts are taken from the rows of m_channels.
    countCategories();
}

// Runs the filter in force again after the minimum has changed; the overload picks up the new
// minimum from the scroll bar.
void frmChannels::applyFilter() {
    applyFilter(m_proxy.filter());
}

// Takes a copy that the caller has altered. Its minUsers is overwritten here, so the scroll bar is
// the one source of the minimum and callers set just entry and search. The counts come last
// because they read the minimum back from the proxy.
void frmChannels::applyFilter(ChannelFilter f) {
    f.minUsers = vscMinUsers->value();
    m_proxy.setFilter(f);
    countCategories();
}

void frmChannels::countCategories() {
    const ChannelFilter& f = m_proxy.filter();
    // A new caption for the current entry is also written into the edit field of the box, which
    // would wipe out a search being typed. While the list is loading there are no channels to
    // count, so the old numbers stay.
    if (f.search.isEmpty() && !m_channels.loading())
        setCaptions(ChannelCategories::count(m_channels.rows(), f.minUsers));
}

// Bounded by the array as well as by the box. withCount is given the caption as it stands, so from
// the second pass on it gets back its own earlier result.
void frmChannels::setCaptions(const std::array<int, ChannelCategories::EntryCount>& counts) {
    m_initCategory = true;
    for (int i = 0; i < ChannelCategories::EntryCount && i < cboCategory->count(); ++i)
        cboCategory->setItemText(i, ChannelCategories::withCount(cboCategory->itemText(i), counts[i]));
    m_initCategory = false;
}

// A chosen entry and a typed text exclude each other: choosing clears the search, while
// categoryTyped sets the entry to -1.
void frmChannels::categoryChosen(int index) {
    if (m_initCategory || index < 0)
        return;
    ChannelFilter f = m_proxy.filter();
    f.entry = index;
    f.search.clear();
    applyFilter(f);
}

void frmChannels::categoryTyped(const QString& text) {
    if (m_initCategory)
        return;
    ChannelFilter f = m_proxy.filter();
    f.entry = -1;
    f.search = text;
    applyFilter(f);
}

void frmChannels::minUsersTyped(const QString& text) {
    if (m_syncingMinUsers)
        return;
    // A whole number, its absolute value, at most 999; what cannot be read counts as 0.
    const int value = qMin(999, qAbs(int(text.toDouble())));
    // setValue emits valueChanged at once. Without the flag minUsersScrolled would write the
    // number back into the field during typing: "2.5" gives 2, and the field would jump to "2".
    m_syncingMinUsers = true;
    vscMinUsers->setValue(value);
    m_syncingMinUsers = false;
    // The bar must hold the new value by now, since applyFilter reads the minimum from there. The
    // call is made even if the number did not change.
    applyFilter();
}

// The counterpart of minUsersTyped: the flag stops the setText below from coming back as typed
// input, so one movement of the bar causes one filter pass.
void frmChannels::minUsersScrolled(int value) {
    if (m_syncingMinUsers)
        return;
    m_syncingMinUsers = true;
    txtMinUsers->setText(QString::number(value));
    m_syncingMinUsers = false;
    applyFilter();
}

bool frmChannels::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtMinUsers && event->type() == QEvent::KeyPress) {
        // Digits, backspace and "." only; other printable keys are dropped.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Arrow keys carry no text, and backspace or Ctrl combinations carry a control character.
        // They are not printable, so they pass on to the field.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            const QChar c = text.at(0);
            // isDigit also accepts the digits of other scripts; the limit of 128 narrows it to 0
            // to 9.
            if (!(c.isDigit() && c.unicode() < 128) && c != u'.')
                return true;
        }
    } else if (watched == lblUrl && event->type() == QEvent::MouseButtonRelease) {
        if (!lblUrl->text().isEmpty() && m_frame)
            m_frame->OpenURL(lblUrl->text());
        // The release is consumed even if nothing was opened, so the label itself does not handle
        // it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The current index alone is not enough, since a row can be current without being selected. The
// handlers rely on the empty result to mean that there is nothing to act on.
QString frmChannels::selectedChannel() const {
    const QModelIndex i = odcChannels->currentIndex();
    if (!i.isValid() || !odcChannels->selectionModel()->isSelected(i))
        return QString();
    return m_proxy.nameAt(i.row());
}

// Searches the filtered rows with an exact, case-sensitive comparison. A channel that the filter
// hides is not found, and the selection then stays as it was.
void frmChannels::selectChannel(const QString& name) {
    for (int i = 0; i < m_proxy.rowCount(); ++i) {
        if (m_proxy.nameAt(i) == name) {
            odcChannels->setCurrentIndex(m_proxy.index(i, 0));
            return;
        }
    }
}

// Shows what the engine already knows about the channel at once and then requests its details.
// ChnInfo fills the page again, provided the channel is still selected by then.
void frmChannels::channelClicked(const QModelIndex& index) {
    const QString name = m_proxy.nameAt(index.row());
    NorvoEngine* e = engine();
    if (name.isEmpty() || !e)
        return;
    if (const NorvoChannel* c = e->Channels().find(name)) {
        showChannelInfo(*c);
        tabChannels->setCurrentIndex(0);
    }
    e->GetChnInfo(name);
}

void frmChannels::showChannelInfo(const NorvoChannel& channel) {
    m_shownChannel = channel.Name;
    txtChannel[1]->setText(channel.Name);
    txtNumUsers->setText(QString::number(channel.CurUsers));
    txtTopic[1]->setPlainText(channel.Topic);
    setUrlLabel(channel.URL);
}

// Called with an empty text it hides both the address and its caption. The link look is set or
// taken back on each call, because the same label is used for one channel after another.
void frmChannels::setUrlLabel(const QString& url) {
    lblUrl->setText(url);
    // Without an address the topic takes the address line.
    lblUrl->setVisible(!url.isEmpty());
    if (QWidget* www = findChild<QLabel*>(QStringLiteral("lblWww")))
        www->setVisible(!url.isEmpty());
    const bool link = LooksLikeLink(url);
    QFont f = lblUrl->font();
    f.setUnderline(link);
    lblUrl->setFont(f);
    // An empty style sheet removes the blue left over from a previous link.
    lblUrl->setStyleSheet(link ? QStringLiteral("color: blue;") : QString());
    lblUrl->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// An answer for a channel that is no longer selected is dropped. Otherwise a late reply would
// replace the details of the channel clicked since.
void frmChannels::ChnInfo(const QString& strChannel) {
    NorvoEngine* e = engine();
    if (!e || strChannel != selectedChannel())
        return;
    if (const NorvoChannel* c = e->Channels().find(strChannel))
        showChannelInfo(*c);
}

void frmChannels::NoSuchChannel(const QString& strChannel) {
    m_channels.strike(strChannel);
}

// Checks and reports, while the joining is left to the caller. True without a frame or while the
// number of channels is below MaxChannels. At the limit a modal box runs its own event loop, in
// which this window may go away, so after false a caller has to return without touching members.
bool frmChannels::underLimit() {
    if (!m_frame || m_frame->NumChannels() < MaxChannels)
        return true;
    // Owned by the frame: this window may be closed while the box is open.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Sorry..."), TooManyChannelsText(),
                    QMessageBox::Ok, m_frame->frameWidget());
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}

void frmChannels::chnAction(int index) {
    NorvoEngine* e = engine();
    if (!e)
        return;
    const QString name = selectedChannel();
    switch (index) {
    case 0:
        // When the throttle refuses the press, the list shown stays as it is and no request goes
        // out.
        if (!m_reload.press())
            return;
        // The loading state comes before the request, so that rows arriving through
        // UpdateChannelList replace it and not the other way round.
        m_channels.setLoading();
        e->GetChnList();
        return;
    case 1:
        if (name.isEmpty())
            return;
        if (m_frame && m_frame->NumChannels() >= MaxChannels) {
            underLimit();
            return;
        }
        e->Join(name);
        return;
    case 2:
        if (!name.isEmpty())
            e->GetChnUserList(name);
        return;
    case 3:
        // The name is encoded because the parameters are separated by ";", and such a character in
        // a name would end the parameter early. The port is appended as a plain number.
        if (!name.isEmpty() && m_frame)
            m_frame->OpenURL(e->URLSession() + u"roomlist/detail?channel=" + UrlEncode(name, false) +
                             u";port=" + QString::number(e->RemotePort()));
        return;
    default:
        return;
    }
}

// The limit is checked first, so at the limit the message appears even if no name was entered. The
// form is not cleared afterwards.
void frmChannels::createChannel() {
    if (!underLimit())
        return;
    const QString name = txtChannel[2]->text();
    const QString topic = txtTopic[2]->toPlainText();
    const QString url = txtUrl[2]->text();
    if (name.isEmpty() || !m_frame)
        return;
    // Settings are queued before the join goes out. With just a name filled in, nothing is queued
    // and the channel is simply joined.
    if (!topic.isEmpty() || !url.isEmpty() || chkHidden->isChecked())
        m_frame->ChnQueueAdd(name, url, topic, chkHidden->isChecked());
    // engine() cannot be null here, as the check above has ruled out a missing frame.
    engine()->Join(name);
}

// ---------------------------------------------------------------------------------------------
// Users of a channel

void frmChannels::UpdateUserList(const QString& strChannel, const NorvoChatUsers& colUsers) {
    // The list is replaced whatever channel is selected at the moment; the label tells whose users
    // these are.
    m_users.setChannelUsers(colUsers);
    lblChnName->setText(strChannel);
}

// Works like selectedChannel, but asks m_users directly because no proxy lies between this list
// and its model.
QString frmChannels::selectedUser() const {
    const QModelIndex i = odcUsers->currentIndex();
    if (!i.isValid() || !odcUsers->selectionModel()->isSelected(i))
        return QString();
    return m_users.nickAt(i.row());
}

void frmChannels::userAction(int index) {
    const QString nick = selectedUser();
    NorvoEngine* e = engine();
    if (nick.isEmpty() || !e || !m_frame)
        return;
    switch (index) {
    case 0:
        m_frame->OpenDialog(nick);
        // The button puts the channel window away, while a double click on the user opens the
        // dialog and leaves it up.
        hide();
        return;
    case 1:
        // Must be set before the request, since DisplayUserInfo accepts an answer just for this
        // nick. A second request before the first answer replaces it, and the first answer is then
        // ignored.
        m_infoNick = nick;
        e->GetUserInfo(nick);
        return;
    case 2:
        m_frame->OpenProfile(nick);
        return;
    case 3:
        e->Ignore(nick);
        return;
    default:
        return;
    }
}

// Takes one answer for each request: m_infoNick is cleared at the end, so information that was not
// asked for from this window does not change the fields.
void frmChannels::DisplayUserInfo(const QString& strNick, const QString& strIP, const QString& strIdle) {
    if (m_infoNick.isEmpty() || strNick != m_infoNick)
        return;
    txtInfo[0]->setText(strNick);
    txtInfo[1]->setText(strIP);
    txtInfo[2]->setText(strIdle);
    m_infoNick.clear();
}

// ---------------------------------------------------------------------------------------------
// Favourites

void frmChannels::UpdateFavorites() {
    const auto p = profile();
    // Clearing the list and the topic box emits signals. With the flag set, favoriteSelected and
    // favTextEdited return at once, so the empty boxes are not stored in a favourite.
    m_fillingFavorite = true;
    odcFavorites->clear();
    txtTopic[3]->clear();
    txtUrl[3]->clear();
    for (const auto& e : p->Favorites) {
        auto* item = new QListWidgetItem(e.value.Name);
        if (m_frame)
            item->setIcon(m_frame->App().Icon(favorites::Icon(e.value)));
        // Favourites with category 0 are greyed.
        if (e.value.Category == 0)
            item->setForeground(QColor(0x90, 0x90, 0x90));
        odcFavorites->addItem(item);
    }
    m_fillingFavorite = false;
    // Selecting a row calls favoriteSelected through the signal. An empty list has no row to
    // select, so it is called directly to empty and lock the fields. Row 0 is the first by name.
    if (odcFavorites->count() > 0)
        odcFavorites->setCurrentRow(0);
    else
        favoriteSelected();
}

QString frmChannels::selectedFavorite() const {
    const QListWidgetItem* item = odcFavorites->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

// Making the item current also loads its topic and address through favoriteSelected. An unknown
// name leaves the selection alone.
void frmChannels::selectFavorite(const QString& name) {
    const QList<QListWidgetItem*> found = odcFavorites->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty())
        odcFavorites->setCurrentItem(found.first());
}

// Loads the current favourite into the fields. With no item, or one missing from the profile, f is
// null: the fields are emptied, made read-only, and the automatic-join box is cleared and
// disabled.
void frmChannels::favoriteSelected() {
    if (m_fillingFavorite)
        return;
    const auto p = profile();
    const QListWidgetItem* item = odcFavorites->currentItem();
    const NorvoChannel* f = item ? p->Favorites.find(item->text()) : nullptr;
    m_fillingFavorite = true;
    txtTopic[3]->setPlainText(f ? f->Topic : QString());
    txtUrl[3]->setText(f ? f->URL : QString());
    const bool editable = f && favorites::Editable(*f);
    txtTopic[3]->setReadOnly(!editable);
    txtUrl[3]->setReadOnly(!editable);
    // In a favourite CurUsers does not hold a number of users but the automatic-join mark: 0 is
    // off, anything else is on.
    chkAutoJoin->setChecked(f && f->CurUsers != 0);
    chkAutoJoin->setEnabled(f && favorites::CanMark(p->Favorites, f->Name));
    m_fillingFavorite = false;
}

// Writes each change straight into the profile's entry, so there is no separate step to apply it.
// Both fields are stored together, whichever was edited.
void frmChannels::favTextEdited() {
    if (m_fillingFavorite)
        return;
    const QListWidgetItem* item = odcFavorites->currentItem();
    NorvoChannel* f = item ? profile()->Favorites.find(item->text()) : nullptr;
    if (!f || !favorites::Editable(*f))
        return;
    f->Topic = txtTopic[3]->toPlainText();
    f->URL = txtUrl[3]->text();
}

// Stores the mark as 1 or 0 in CurUsers. The icon is derived from the favourite, so it is fetched
// after the change.
void frmChannels::autoJoinClicked(bool checked) {
    QListWidgetItem* item = odcFavorites->currentItem();
    const auto p = profile();
    NorvoChannel* f = item ? p->Favorites.find(item->text()) : nullptr;
    if (!f)
        return;
    f->CurUsers = checked ? 1 : 0;
    if (m_frame)
        item->setIcon(m_frame->App().Icon(favorites::Icon(*f)));
}

void frmChannels::favAction(int index) {
    NorvoEngine* e = engine();
    if (!e || !m_frame)
        return;
    const auto p = profile();
    const QString name = selectedFavorite();
    switch (index) {
    case 0: {
        if (name.isEmpty())
            return;
        if (!underLimit())
            return;
        const NorvoChannel* f = p->Favorites.find(name);
        // As in createChannel, the settings are queued before the join is sent.
        if (f && favorites::QueuesSettings(*f))
            m_frame->ChnQueueAdd(f->Name, f->URL, f->Topic, false);
        e->Join(name);
        return;
    }
    case 1:
        if (!name.isEmpty())
            e->GetChnUserList(name);
        return;
    case 2: {
        const QString channel = selectedChannel();
        const NorvoChannel* c = channel.isEmpty() ? nullptr : e->Channels().find(channel);
        if (!c)
            return;
        NorvoChannel fav;
        // The fields are copied one by one and CurUsers is left out: a live count of 12 would
        // otherwise read as an automatic-join mark.
        fav.Name = c->Name;
        fav.Category = c->Category;
        fav.Topic = c->Topic;
        fav.URL = c->URL;
        p->AddFavorite(fav);
        UpdateFavorites();
        return;
    }
    case 3:
        if (!name.isEmpty())
            p->Favorites.remove(name);
        // The list is rebuilt even if nothing was selected, and the selection goes to the first
        // remaining favourite.
        UpdateFavorites();
        return;
    default:
        return;
    }
}

void frmChannels::closeEvent(QCloseEvent* event) {
    // Only hidden: the frame deletes the window when the session ends.
    hide();
    event->ignore();
}
