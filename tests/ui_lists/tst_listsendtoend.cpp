// The channel list, friends and users windows in the desktop frame against the local server on
// loopback, with Bob as a second user through norvo-cli: the channel list from the web API and
// its filters, joins and their limit, opening a channel with queued settings, favourites and the
// automatic join at the next login; friends going online and offline, removing one, user info;
// the five user lists, their shared refresh throttle, un-ignore.
#include "common/frameloginsession.h"
#include "common/waits.h"

#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "http/httpuseragent.h"
#include "platform/testing/fakeplatform.h"
#include "support/deployment.h"
#include "ui/channel/frmchn.h"
#include "ui/dialog/frmdia.h"
#include "ui/lists/frmchannels.h"
#include "ui/lists/frmfriends.h"
#include "ui/lists/frmusers.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/settings/smalldialogs.h"

#include <functional>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

namespace {

class ListWindows : public WindowFactory {
public:
    explicit ListWindows(Platform& clock) : m_clock(clock) {}
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
    DialogWindow* createDialogWindow() override { return new frmDia(); }
    ChannelListWindow* createChannelListWindow(QWidget* owner) override {
        return new frmChannels(MainFrame::instance(), owner, &m_clock);
    }
    FriendsWindow* createFriendsWindow(QWidget* owner) override {
        return new frmFriends(MainFrame::instance(), owner);
    }
    UsersWindow* createUsersWindow(QWidget* owner) override {
        return new frmUsers(MainFrame::instance(), owner, &m_clock);
    }

private:
    Platform& m_clock;
};

// Acts once on the first window of type `Dialog` that shows while it lives (looked for every
// 10 ms, so it runs inside the dialog's own event loop).
template <class Dialog> class WhenShown {
public:
    explicit WhenShown(std::function<void(Dialog*)> act) : m_act(std::move(act)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) {
                    m_timer.stop();
                    ++shown;
                    m_act(d);
                    return;
                }
            }
        });
        m_timer.start();
    }
    int shown = 0;

private:
    std::function<void(Dialog*)> m_act;
    QTimer m_timer;
};

// Answers the next message box with `button` and keeps what it said.
struct BoxAnswer {
    explicit BoxAnswer(QMessageBox::StandardButton button)
        : when([this, button](QMessageBox* box) {
              text = box->text();
              title = box->windowTitle();
              box->button(button)->click();
          }) {}
    int shown() const { return when.shown; }
    QString text, title;
    WhenShown<QMessageBox> when;
};

// Answers the next request dialog: `name` entered and OK, or Cancel when `name` is empty.
struct RequestAnswer {
    explicit RequestAnswer(const QString& name)
        : when([this, name](frmRequest* r) {
              title = r->windowTitle();
              if (name.isEmpty()) {
                  r->cmdCancel->click();
              } else {
                  r->cboFirstString->setEditText(name);
                  r->cmdOK->click();
              }
          }) {}
    int shown() const { return when.shown; }
    QString title;
    WhenShown<frmRequest> when;
};

// Counts the windows of a kind that are shown, however briefly, while it lives.
template <class Window> class ShowCounter : public QObject {
public:
    ShowCounter() { QApplication::instance()->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<Window*>(watched))
            ++shown;
        return false;
    }
};

QStringList rows(const QAbstractItemModel& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.index(i, 0).data().toString();
    return out;
}

} // namespace

class TstListsEndToEnd : public QObject {
    Q_OBJECT
private:
    FakePlatform m_clock;
    ListWindows m_factory{m_clock};
    FrameLoginSession m_session;
    std::unique_ptr<frmMain>& m_frame = m_session.frame;
    CliProcess& m_bob = m_session.second;

    frmChannels* channels() { return dynamic_cast<frmChannels*>(m_frame->channelListWindow(false)); }
    frmFriends* friendsWin() { return dynamic_cast<frmFriends*>(m_frame->friendsWindow(false)); }
    frmUsers* users() { return dynamic_cast<frmUsers*>(m_frame->usersWindow(false)); }
    // The window the next friends list makes (hidden) after the last one was deleted.
    frmFriends* reloadedFriendsWindow() {
        m_frame->Norvo().GetFriendList();
        const bool listed =
            QTest::qWaitFor([&] { return friendsWin() && friendsWin()->friends().count() == 1; }, kUiWaitMs);
        return listed ? friendsWin() : nullptr;
    }
    bool hasChannel(const QString& name) { return m_frame->childKeys().contains(u"C " + name); }
    std::shared_ptr<NorvoProfile> profile() { return m_frame->App().CurrentProfile(); }

    bool login() { return m_session.login(QStringLiteral("Anna"), QStringLiteral("anna")); }
    bool bobLogin() { return m_session.loginSecond(QStringLiteral("Bob"), QStringLiteral("bob")); }
    // Lines that reach Anna's engine while it runs a nested event loop of its own (the frame's
    // handling of an own join lets events run) are read only when more data arrives; a ping
    // answered makes sure everything sent before it has been handled.
    bool flushed() {
        QSignalSpy pings(&m_frame->Norvo(), &NorvoEngine::evPing);
        m_frame->Norvo().Ping(QStringLiteral("sync"));
        return QTest::qWaitFor([&] { return !pings.isEmpty(); }, kUiWaitMs);
    }
    void clickRow(QListView* view, const QString& text, bool twice = false) {
        const QModelIndexList hits =
            view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
        QVERIFY2(!hits.isEmpty(), qPrintable(text + u" not listed: " + rows(*view->model()).join(u", ")));
        view->scrollTo(hits.first());
        const QPoint at = view->visualRect(hits.first()).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    void initTestCase();
    void cleanupTestCase() { m_session.stop(); }
    void friendsSeeBobComeAndGo();
    void awayTextIsPlainTextInTheTooltip();
    void userInfoFillsOnlyForTheUserAsked();
    void removingAFriendAsksFirst();
    void friendActionsAndAddingOne();
    void channelListFromTheWebApiIsFiltered();
    void channelDetailsAndJoins();
    void openingAHiddenChannelQueuesItsSettings();
    void favouritesAndTheirMarks();
    void tenChannelsAreTheLimit();
    void usersWindowFillsItsPages();
    void unIgnoreRemovesTheRowOnConfirmation();
    void friendColourAndPlace();
    void friendsWindowDiesUnderItsDialogs();
    void markedFavouriteJoinsAtTheNextLogin();
};

void TstListsEndToEnd::initTestCase() {
    QVERIFY2(m_session.start(QStringLiteral("Anna"), QStringLiteral("anna"), &m_factory, nullptr,
                             [](NorvoProfile& p) {
                                 p.ShowFriends = true;
                                 p.SortFriends = true;
                             }),
             qPrintable(m_session.error));
    QVERIFY2(m_session.startSecond(QStringLiteral("Bob"), QStringLiteral("bob"), false),
             qPrintable(m_session.error));
}

void TstListsEndToEnd::friendsSeeBobComeAndGo() {
    // Shown after the login (ShowFriends) and filled from the web API: Bob is offline.
    NORVO_WAIT_FOR(friendsWin() && friendsWin()->friends().count() == 1, kUiWaitMs, m_session.seen());
    QVERIFY(friendsWin()->isVisible());
    const FriendsListModel& list = friendsWin()->friends();
    QCOMPARE(list.nickAt(0), QStringLiteral("Bob"));
    QVERIFY(!list.index(0).data(FriendsListModel::OnlineRole).toBool());

    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QVERIFY2(bobLogin(), qPrintable(m_session.error));
    NORVO_WAIT_FOR(list.index(0).data(FriendsListModel::OnlineRole).toBool(), kUiWaitMs, m_session.seen());
    QCOMPARE(list.index(0).data(FriendsListModel::ColorRole).toUInt(), profile()->Color(22));

    QVERIFY2(m_session.logoutSecond(), qPrintable(m_session.error));
    NORVO_WAIT_FOR(!list.index(0).data(FriendsListModel::OnlineRole).toBool(), kUiWaitMs, m_session.seen());
    QCOMPARE(list.index(0).data(FriendsListModel::ColorRole).toUInt(), profile()->Color(23));
    QCOMPARE(resets.count(), 0); // one row changed each time, never a rebuild

    QVERIFY2(bobLogin(), qPrintable(m_session.error));
    NORVO_WAIT_FOR(list.index(0).data(FriendsListModel::OnlineRole).toBool(), kUiWaitMs, m_session.seen());
    QCOMPARE(resets.count(), 0);

    // A change for a nick the list does not hold asks for the whole list again.
    QSignalSpy lists(&m_frame->Norvo(), &NorvoEngine::evFriendsList);
    friendsWin()->FriendOnOff(QStringLiteral("Niemand"), true);
    QTRY_COMPARE_WITH_TIMEOUT(lists.count(), 1, kUiWaitMs);
    QCOMPARE(list.count(), 1);
}

void TstListsEndToEnd::awayTextIsPlainTextInTheTooltip() {
    frmFriends* f = friendsWin();
    QVERIFY(f);
    const QString away = QStringLiteral("<b>weg</b> <img src=\"file:///etc/passwd\">");
    m_bob.call(QStringLiteral("Away"), {true, away});
    QSignalSpy lists(&m_frame->Norvo(), &NorvoEngine::evFriendsList);
    QVERIFY(flushed()); // the server has taken Bob's away line before the list is asked for
    f->selectNick(QStringLiteral("Bob"));
    QSignalSpy resets(&f->friends(), &QAbstractItemModel::modelReset);
    f->Command(QStringLiteral("list"));
    QTRY_COMPARE_WITH_TIMEOUT(lists.count(), 1, kUiWaitMs);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(f->selectedNick(), QStringLiteral("Bob")); // the selection survives the rebuild
    const QModelIndex bob = f->friends().index(0);
    QVERIFY(bob.data(Qt::FontRole).value<QFont>().italic());
    QWidget* viewport = f->odcFriends->viewport();
    const QPoint at = f->odcFriends->visualRect(bob).center();
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QCOMPARE(m_frame->Norvo().Friends().Item(QStringLiteral("Bob"))->AwayMsg, away);
    QCOMPARE(viewport->toolTip(), PlainToolTip(away));
    QVERIFY(!f->odcFriends->viewport()->toolTip().contains(QStringLiteral("<img")));
    // And the list shows it when the mouse rests there.
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &help);
    NORVO_WAIT_FOR(QToolTip::isVisible(), kUiWaitMs, m_session.seen());
    QCOMPARE(QToolTip::text(), PlainToolTip(away));
    QToolTip::hideText();
    m_bob.call(QStringLiteral("Away"), {false, ""});
}

void TstListsEndToEnd::userInfoFillsOnlyForTheUserAsked() {
    frmFriends* f = friendsWin();
    QVERIFY(f);
    // An answer nobody asked this window for leaves the pane closed.
    QSignalSpy infos(&m_frame->Norvo(), &NorvoEngine::evUserInfo);
    m_frame->Norvo().GetUserInfo(QStringLiteral("Anna"));
    NORVO_WAIT_FOR(!infos.isEmpty(), kUiWaitMs, m_session.seen());
    QVERIFY(!f->fraInfo->isVisible());

    f->selectNick(QStringLiteral("Bob"));
    // The context menu offers the friend's actions only with a selection.
    const auto stateOf = [f](const QString& key) {
        for (const auto& s : f->menuState())
            if (s.key == key)
                return s.enabled;
        return false;
    };
    QVERIFY(stateOf(QStringLiteral("info")) && stateOf(QStringLiteral("unignore")));
    f->Command(QStringLiteral("info"));
    QCOMPARE(f->pendingInfoNick(), QStringLiteral("Bob"));
    NORVO_WAIT_FOR(f->fraInfo->isVisible(), kUiWaitMs, m_session.seen());
    QCOMPARE(f->txtInfo[0]->text(), QStringLiteral("Bob"));
    QVERIFY(!f->txtInfo[1]->text().isEmpty());
    QVERIFY(f->pendingInfoNick().isEmpty());

    f->odcFriends->clearSelection();
    QVERIFY(!stateOf(QStringLiteral("info")) && !stateOf(QStringLiteral("dia")) &&
            !stateOf(QStringLiteral("profile")) && !stateOf(QStringLiteral("ignore")) &&
            !stateOf(QStringLiteral("unignore")));
    QVERIFY(stateOf(QStringLiteral("mail")) && stateOf(QStringLiteral("list")));
}

void TstListsEndToEnd::removingAFriendAsksFirst() {
    frmFriends* f = friendsWin();
    QVERIFY(f);
    f->selectNick(QStringLiteral("Bob"));
    // The service has no friend removal for this client: a request that goes out comes back as
    // the engine's "not supported" error, which is how the test sees that one was made.
    QSignalSpy errors(&m_frame->Norvo(), &NorvoEngine::evError);
    {
        BoxAnswer cancel(QMessageBox::Cancel);
        f->Command(QStringLiteral("remove"));
        QCOMPARE(cancel.shown(), 1);
        QCOMPARE(cancel.title, QStringLiteral("Sicher?"));
        QCOMPARE(cancel.text,
                 QStringLiteral("Bist Du sicher, dass Du Bob von der Freundesliste löschen willst?"));
    }
    QCOMPARE(errors.count(), 0);
    {
        BoxAnswer ok(QMessageBox::Ok);
        f->Command(QStringLiteral("remove"));
        QCOMPARE(ok.shown(), 1);
    }
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toInt(), 4);
}

void TstListsEndToEnd::friendActionsAndAddingOne() {
    frmFriends* f = friendsWin();
    QVERIFY(f);
    f->selectNick(QStringLiteral("Bob"));
    // The space key in the list opens the dialog with the selected friend.
    QVERIFY(!m_frame->childKeys().contains(QStringLiteral("D Bob")));
    QTest::keyClick(f->odcFriends, Qt::Key_Space);
    NORVO_WAIT_FOR(m_frame->childKeys().contains(QStringLiteral("D Bob")), kUiWaitMs, m_session.seen());

    // Adding asks for the name; Cancel sends nothing. The service has no friend adding for this
    // client, so a request that goes out comes back as the engine's "not supported" error.
    QSignalSpy errors(&m_frame->Norvo(), &NorvoEngine::evError);
    {
        RequestAnswer cancel{QString()};
        f->Command(QStringLiteral("add"));
        QCOMPARE(cancel.shown(), 1);
        QCOMPARE(cancel.title, QStringLiteral("Freund hinzufügen"));
    }
    QCOMPARE(errors.count(), 0);
    {
        RequestAnswer carl(QStringLiteral("Carl"));
        f->Command(QStringLiteral("add"));
        QCOMPARE(carl.shown(), 1);
    }
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toInt(), 4);
}

void TstListsEndToEnd::channelListFromTheWebApiIsFiltered() {
    // Loaded at the login, hidden until shown.
    NORVO_WAIT_FOR(channels() && channels()->channels().count() >= 11, kUiWaitMs, m_session.seen());
    frmChannels* w = channels();
    m_frame->ToolbarClick(QStringLiteral("channels"));
    QVERIFY(w->isVisible());
    const QStringList all = rows(w->channels());
    QVERIFY(all.contains(QStringLiteral("Plauderecke")) && all.contains(QStringLiteral("Treff Punkt")));
    QVERIFY(!all.contains(QStringLiteral("Hinterzimmer")));

    // The minimum of one user hides the empty channels; 0 lists all of them.
    QCOMPARE(w->txtMinUsers->text(), QStringLiteral("1"));
    w->txtMinUsers->selectAll();
    QTest::keyClicks(w->txtMinUsers, QStringLiteral("0"));
    QCOMPARE(w->vscMinUsers->value(), 0);
    QCOMPARE(w->shownChannels().rowCount(), w->channels().count());
    const int total = w->channels().count();
    QCOMPARE(w->cboCategory->itemText(0), u"alle Channels (" + QString::number(total) + u')');
    QCOMPARE(w->cboCategory->itemText(2), QStringLiteral("temporäre Channels (2)"));
    QCOMPARE(w->cboCategory->itemText(11), QStringLiteral("Computer, Technik (1)"));

    // A letter is dropped: 1, 2, a leaves 12. Each change is one pass of the filter over the
    // rows that are there.
    QSignalSpy layouts(&w->shownChannels(), &QAbstractItemModel::layoutChanged);
    w->txtMinUsers->selectAll();
    QTest::keyClicks(w->txtMinUsers, QStringLiteral("12a"));
    QCOMPARE(w->txtMinUsers->text(), QStringLiteral("12"));
    QCOMPARE(layouts.count(), 2);
    QCOMPARE(w->vscMinUsers->value(), 12);
    QCOMPARE(w->shownChannels().rowCount(), 0);
    QCOMPARE(w->cboCategory->itemText(0), QStringLiteral("alle Channels (0)"));
    w->vscMinUsers->setValue(0);
    QCOMPARE(w->txtMinUsers->text(), QStringLiteral("0"));

    // A category, then a typed text (any letter case; the counts stay as they were).
    QSignalSpy resets(&w->channels(), &QAbstractItemModel::modelReset);
    layouts.clear();
    w->cboCategory->setCurrentIndex(2);
    emit w->cboCategory->activated(2);
    QCOMPARE(rows(w->shownChannels()), (QStringList{"Nachtcafe", "Plauderecke"}));
    QCOMPARE(layouts.count(), 1);
    w->cboCategory->lineEdit()->clear();
    QTest::keyClicks(w->cboCategory->lineEdit(), QStringLiteral("ECKE"));
    QCOMPARE(rows(w->shownChannels()), (QStringList{"Plauderecke", "Sportecke"}));
    QCOMPARE(layouts.count(), 5);
    QCOMPARE(w->cboCategory->itemText(0), u"alle Channels (" + QString::number(total) + u')');
    QCOMPARE(resets.count(), 0); // filters never rebuild the rows
    w->cboCategory->setCurrentIndex(0);
    emit w->cboCategory->activated(0);
    QCOMPARE(w->shownChannels().rowCount(), total);

    // "Neu laden" twice within 2300 ms: one request.
    QSignalSpy lists(&m_frame->Norvo(), &NorvoEngine::evChannelList);
    m_clock.advance(5000);
    w->cmdChnAction[0]->click();
    QCOMPARE(rows(w->shownChannels()), QStringList{QStringLiteral("wird geladen...")});
    m_clock.advance(1000);
    w->cmdChnAction[0]->click();
    QTRY_COMPARE_WITH_TIMEOUT(lists.count(), 1, kUiWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(w->shownChannels().rowCount(), total, kUiWaitMs);
    // The second click sent nothing: with no web request left running, no second list can come.
    NORVO_WAIT_FOR(m_frame->Norvo().httpAgent().runningCount() == 0, kUiWaitMs, m_session.seen());
    QCOMPARE(lists.count(), 1);

    // Escape and the window's close button only hide it.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w->odcChannels, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    m_frame->ToolbarClick(QStringLiteral("channels"));
    QVERIFY(w->isVisible());
    w->close();
    QVERIFY(!w->isVisible());
    QCOMPARE(channels(), w);
}

void TstListsEndToEnd::channelDetailsAndJoins() {
    frmChannels* w = channels();
    QVERIFY(w);
    m_frame->ToolbarClick(QStringLiteral("channels"));
    // A click shows what the engine knows: the URL of the server is plain text, drawn as a link.
    clickRow(w->odcChannels, QStringLiteral("Nachtcafe"));
    QCOMPARE(w->selectedChannel(), QStringLiteral("Nachtcafe"));
    QCOMPARE(w->tabChannels->currentIndex(), 0);
    QCOMPARE(w->txtChannel[1]->text(), QStringLiteral("Nachtcafe"));
    QCOMPARE(w->lblUrl->text(), QStringLiteral("www.example.org/nachtcafe"));
    QCOMPARE(w->lblUrl->textFormat(), Qt::PlainText);
    QVERIFY(w->lblUrl->font().underline());
    QSignalSpy opened(m_frame.get(), &frmMain::urlOpened);
    QTest::mouseClick(w->lblUrl, Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().at(0).toString(), QStringLiteral("http://www.example.org/nachtcafe"));
    w->cmdChnAction[3]->click(); // "Info..."
    QCOMPARE(opened.count(), 2);
    QVERIFY2(
        opened.last().at(0).toString().contains(QStringLiteral("roomlist/detail?channel=Nachtcafe;port=")),
        qPrintable(opened.last().at(0).toString()));
    // Without an address the line is gone and the topic takes its place.
    clickRow(w->odcChannels, QStringLiteral("Lobby"));
    QCOMPARE(w->txtTopic[1]->toPlainText(), QStringLiteral("Willkommen in der Lobby"));
    QVERIFY(w->lblUrl->text().isEmpty());
    QVERIFY(!w->lblUrl->isVisibleTo(w));

    // The channel's users, for a channel Anna is not in.
    m_bob.call(QStringLiteral("Join"), {"Treff Punkt", "", ""});
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnJoin"), [](const QJsonArray& a) {
        return a.at(0).toString() == QStringLiteral("Treff Punkt") &&
               a.at(1).toString() == QStringLiteral("Bob");
    }));
    clickRow(w->odcChannels, QStringLiteral("Treff Punkt"));
    w->cmdChnAction[2]->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->users().count(), 1, kUiWaitMs);
    QCOMPARE(w->lblChnName->text(), QStringLiteral("Treff Punkt"));
    QCOMPARE(w->users().nickAt(0), QStringLiteral("Bob"));

    // Info on a user of that list: an answer nobody asked this window for fills nothing.
    QSignalSpy infos(&m_frame->Norvo(), &NorvoEngine::evUserInfo);
    m_frame->Norvo().GetUserInfo(QStringLiteral("Anna"));
    NORVO_WAIT_FOR(!infos.isEmpty(), kUiWaitMs, m_session.seen());
    QVERIFY(w->txtInfo[0]->text().isEmpty());
    clickRow(w->odcUsers, QStringLiteral("Bob"));
    QCOMPARE(w->selectedUser(), QStringLiteral("Bob"));
    w->cmdUserAction[1]->click(); // "Info"
    QCOMPARE(w->pendingInfoNick(), QStringLiteral("Bob"));
    QTRY_COMPARE_WITH_TIMEOUT(w->txtInfo[0]->text(), QStringLiteral("Bob"), kUiWaitMs);
    QVERIFY(!w->txtInfo[1]->text().isEmpty() && !w->txtInfo[2]->text().isEmpty());
    QVERIFY(w->pendingInfoNick().isEmpty());
    // "Ignorieren" (taken back at once).
    QSignalSpy ignored(&m_frame->Norvo(), &NorvoEngine::evIgnored);
    // "Profil..." opens the user's page.
    w->cmdUserAction[2]->click();
    QVERIFY2(opened.last().at(0).toString().contains(QStringLiteral("whois?hn=426F62")),
             qPrintable(opened.last().at(0).toString()));
    w->cmdUserAction[3]->click();
    QTRY_COMPARE_WITH_TIMEOUT(ignored.count(), 1, kUiWaitMs);
    QCOMPARE(ignored.first().at(0).toString(), QStringLiteral("Bob"));
    QVERIFY(ignored.first().at(1).toBool());
    m_frame->Norvo().UnIgnore(QStringLiteral("Bob"));
    QTRY_COMPARE_WITH_TIMEOUT(ignored.count(), 2, kUiWaitMs);
    // A double-click opens the dialog and leaves the list open; "Dialog..." hides it.
    if (QMdiSubWindow* dialog = m_frame->subWindow(QStringLiteral("D Bob")))
        dialog->close();
    NORVO_WAIT_FOR(!m_frame->childKeys().contains(QStringLiteral("D Bob")), kUiWaitMs, m_session.seen());
    clickRow(w->odcUsers, QStringLiteral("Bob"), true);
    NORVO_WAIT_FOR(m_frame->childKeys().contains(QStringLiteral("D Bob")), kUiWaitMs, m_session.seen());
    QVERIFY(w->isVisible());
    m_frame->subWindow(QStringLiteral("D Bob"))->close();
    NORVO_WAIT_FOR(!m_frame->childKeys().contains(QStringLiteral("D Bob")), kUiWaitMs, m_session.seen());
    w->cmdUserAction[0]->click();
    NORVO_WAIT_FOR(m_frame->childKeys().contains(QStringLiteral("D Bob")), kUiWaitMs, m_session.seen());
    QVERIFY(!w->isVisible());
    m_frame->ToolbarClick(QStringLiteral("channels"));

    // Double-click joins; the frame hides the list when the channel window opens.
    clickRow(w->odcChannels, QStringLiteral("Plauderecke"), true);
    NORVO_WAIT_FOR(hasChannel(QStringLiteral("Plauderecke")), kUiWaitMs, m_session.seen());
    QVERIFY(!w->isVisible());
    // "Join" joins the selected channel.
    m_frame->ToolbarClick(QStringLiteral("channels"));
    clickRow(w->odcChannels, QStringLiteral("Treff Punkt"));
    w->cmdChnAction[1]->click();
    NORVO_WAIT_FOR(hasChannel(QStringLiteral("Treff Punkt")), kUiWaitMs, m_session.seen());

    // An address of another scheme from the server is text, not a link, and opens only as a web
    // address. Bob opens a channel of his own and gives it one.
    QVERIFY2(m_session.leaveSecond(QStringLiteral("Treff Punkt")), qPrintable(m_session.error));
    m_bob.call(QStringLiteral("Join"), {"Fremdlink", "", ""});
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnJoin"), [](const QJsonArray& a) {
        return a.at(0).toString() == QStringLiteral("Fremdlink") &&
               a.at(1).toString() == QStringLiteral("Bob");
    }));
    m_bob.call(QStringLiteral("ChnUrl"), {"Fremdlink", "javascript:alert(1)"});
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnInfo"), [](const QJsonArray& a) {
        return a.at(0).toString() == QStringLiteral("Fremdlink") &&
               a.at(3).toString() == QStringLiteral("javascript:alert(1)");
    }));
    m_frame->ToolbarClick(QStringLiteral("channels"));
    m_clock.advance(5000);
    w->cmdChnAction[0]->click(); // "Neu laden"
    NORVO_WAIT_FOR(rows(w->shownChannels()).contains(QStringLiteral("Fremdlink")), kUiWaitMs,
                   m_session.seen());
    clickRow(w->odcChannels, QStringLiteral("Fremdlink"));
    QCOMPARE(w->lblUrl->text(), QStringLiteral("javascript:alert(1)"));
    QVERIFY(!w->lblUrl->font().underline());
    QTest::mouseClick(w->lblUrl, Qt::LeftButton);
    QCOMPARE(opened.last().at(0).toString(), QStringLiteral("http://javascript:alert(1)"));

    // Bob leaves, the temporary channel is gone: asked for, its row is struck through.
    m_bob.call(QStringLiteral("Leave"), {"Fremdlink", ""});
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnLeave"), [](const QJsonArray& a) {
        return a.at(0).toString() == QStringLiteral("Fremdlink");
    }));
    const auto struck = [w] {
        const int row = w->channels().indexOf(QStringLiteral("Fremdlink"));
        return row >= 0 && w->channels().index(row).data(ChannelListModel::StruckRole).toBool();
    };
    QVERIFY(!struck());
    clickRow(w->odcChannels, QStringLiteral("Fremdlink"));
    QTRY_VERIFY_WITH_TIMEOUT(struck(), kUiWaitMs);
}

void TstListsEndToEnd::openingAHiddenChannelQueuesItsSettings() {
    frmChannels* w = channels();
    QVERIFY(w);
    m_frame->ToolbarClick(QStringLiteral("channels"));
    w->tabChannels->setCurrentIndex(1);
    w->txtChannel[2]->setText(QStringLiteral("Geheimtreff"));
    w->txtTopic[2]->setPlainText(QStringLiteral("Unser <b>Thema</b>"));
    w->txtUrl[2]->setText(QStringLiteral("www.example.org/geheim"));
    w->chkHidden->setChecked(true);
    QVERIFY(!w->txtPassword->isEnabled());
    QCOMPARE(
        w->txtPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w->txtPassword),
        int(u'*'));
    w->cmdCreate->click();
    // Queued until the own join opens the window.
    const NorvoChannel* queued = m_frame->windows().chnQueue.find(QStringLiteral("Geheimtreff"));
    QVERIFY(queued);
    QCOMPARE(queued->URL, QStringLiteral("www.example.org/geheim"));
    QVERIFY(queued->Category != 0); // hidden
    NORVO_WAIT_FOR(hasChannel(QStringLiteral("Geheimtreff")), kUiWaitMs, m_session.seen());
    QVERIFY(flushed());
    // The queued topic and URL were sent when the window opened; the server answers with the
    // channel's new details.
    NORVO_WAIT_FOR(m_frame->Norvo().Channels().find(QStringLiteral("Geheimtreff")) &&
                       m_frame->Norvo().Channels().find(QStringLiteral("Geheimtreff"))->URL ==
                           QStringLiteral("www.example.org/geheim"),
                   kUiWaitMs, m_session.seen());
    QCOMPARE(m_frame->Norvo().Channels().find(QStringLiteral("Geheimtreff"))->Topic,
             QStringLiteral("Unser <b>Thema</b>"));
    // Hidden: to others the channel does not exist.
    m_bob.events.clear();
    m_bob.call(QStringLiteral("GetChnInfo"), {"Geheimtreff"});
    QVERIFY(m_bob.waitForEvent(QStringLiteral("NoSuchChannel"), [](const QJsonArray& a) {
        return a.at(0).toString() == QStringLiteral("Geheimtreff");
    }));

    // Hidden with neither topic nor URL: the hidden flag alone is queued, and sent.
    m_frame->ToolbarClick(QStringLiteral("channels"));
    w->tabChannels->setCurrentIndex(1);
    w->txtChannel[2]->setText(QStringLiteral("Versteck"));
    w->txtTopic[2]->clear();
    w->txtUrl[2]->clear();
    QVERIFY(w->chkHidden->isChecked());
    w->cmdCreate->click();
    queued = m_frame->windows().chnQueue.find(QStringLiteral("Versteck"));
    QVERIFY(queued);
    QVERIFY(queued->Category != 0 && queued->Topic.isEmpty() && queued->URL.isEmpty());
    NORVO_WAIT_FOR(hasChannel(QStringLiteral("Versteck")), kUiWaitMs, m_session.seen());
    QVERIFY(flushed());
    m_bob.events.clear();
    m_bob.call(QStringLiteral("GetChnInfo"), {"Versteck"});
    QVERIFY(m_bob.waitForEvent(QStringLiteral("NoSuchChannel"), [](const QJsonArray& a) {
        return a.at(0).toString() == QStringLiteral("Versteck");
    }));
}

void TstListsEndToEnd::favouritesAndTheirMarks() {
    frmChannels* w = channels();
    QVERIFY(w);
    m_frame->ToolbarClick(QStringLiteral("channels"));
    const auto p = profile();
    for (const QString& name : {QStringLiteral("Sportecke"), QStringLiteral("Kinoabend"),
                                QStringLiteral("Flirtzone"), QStringLiteral("Nachtcafe")}) {
        clickRow(w->odcChannels, name);
        w->cmdFavAction[2]->click(); // "Hinzufügen"
    }
    QCOMPARE(p->Favorites.count(), 4);
    QCOMPARE(w->odcFavorites->count(), 4);
    // Three marks at most.
    for (const QString& name :
         {QStringLiteral("Sportecke"), QStringLiteral("Kinoabend"), QStringLiteral("Flirtzone")}) {
        w->selectFavorite(name);
        QVERIFY(w->chkAutoJoin->isEnabled());
        w->chkAutoJoin->click();
        QCOMPARE(p->Favorites.find(name)->CurUsers, 1);
    }
    w->selectFavorite(QStringLiteral("Nachtcafe"));
    QVERIFY(!w->chkAutoJoin->isEnabled());
    // A temporary channel keeps its own topic and URL; a registered one cannot be edited.
    QVERIFY(!w->txtUrl[3]->isReadOnly());
    QCOMPARE(w->txtUrl[3]->text(), QStringLiteral("www.example.org/nachtcafe"));
    QTest::keyClicks(w->txtUrl[3], QStringLiteral("/neu"));
    QCOMPARE(p->Favorites.find(QStringLiteral("Nachtcafe"))->URL,
             QStringLiteral("www.example.org/nachtcafe/neu"));
    w->selectFavorite(QStringLiteral("Kinoabend"));
    QVERIFY(w->txtUrl[3]->isReadOnly() && w->txtTopic[3]->isReadOnly());
    QCOMPARE(w->txtTopic[3]->toPlainText(), QStringLiteral("Was laeuft im Kino?"));
    // Unmarking one frees a mark; removing one is gone from the profile.
    w->chkAutoJoin->click();
    QCOMPARE(p->Favorites.find(QStringLiteral("Kinoabend"))->CurUsers, 0);
    w->selectFavorite(QStringLiteral("Flirtzone"));
    w->cmdFavAction[3]->click(); // "Entfernen"
    QVERIFY(!p->Favorites.contains(QStringLiteral("Flirtzone")));
    QCOMPARE(w->odcFavorites->count(), 3);
    w->selectFavorite(QStringLiteral("Nachtcafe"));
    QVERIFY(w->chkAutoJoin->isEnabled());

    // Joining a temporary favourite queues its own URL; a registered one queues nothing.
    w->cmdFavAction[0]->click();
    const NorvoChannel* queued = m_frame->windows().chnQueue.find(QStringLiteral("Nachtcafe"));
    QVERIFY(queued);
    QCOMPARE(queued->URL, QStringLiteral("www.example.org/nachtcafe/neu"));
    QCOMPARE(queued->Category, 0); // not hidden
    NORVO_WAIT_FOR(hasChannel(QStringLiteral("Nachtcafe")), kUiWaitMs, m_session.seen());
    m_frame->ToolbarClick(QStringLiteral("channels"));
    w->selectFavorite(QStringLiteral("Kinoabend"));
    w->cmdFavAction[0]->click();
    QVERIFY(!m_frame->windows().chnQueue.contains(QStringLiteral("Kinoabend")));
    NORVO_WAIT_FOR(hasChannel(QStringLiteral("Kinoabend")), kUiWaitMs, m_session.seen());
    // A favourite's users.
    m_frame->ToolbarClick(QStringLiteral("channels"));
    w->selectFavorite(QStringLiteral("Nachtcafe"));
    w->cmdFavAction[1]->click(); // "Benutzerliste"
    QTRY_COMPARE_WITH_TIMEOUT(w->lblChnName->text(), QStringLiteral("Nachtcafe"), kUiWaitMs);
    QVERIFY(w->users().indexOf(QStringLiteral("Anna")) >= 0);
}

void TstListsEndToEnd::tenChannelsAreTheLimit() {
    frmChannels* w = channels();
    QVERIFY(w);
    // More channels until ten windows are open.
    int joining = m_frame->NumChannels();
    for (const QString& name :
         {QStringLiteral("Lobby"), QStringLiteral("Spielhalle"), QStringLiteral("Musik"),
          QStringLiteral("VIP Lounge"), QStringLiteral("Nachtcafe"), QStringLiteral("Technik Talk"),
          QStringLiteral("Kinoabend"), QStringLiteral("Treff Punkt"), QStringLiteral("Plauderecke")}) {
        if (joining < 10 && !hasChannel(name)) {
            m_frame->Norvo().Join(name);
            ++joining;
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->NumChannels(), 10, kUiWaitMs);

    m_frame->ToolbarClick(QStringLiteral("channels"));
    QSignalSpy status(&m_frame->Norvo(), &NorvoEngine::evStatusMsg);
    clickRow(w->odcChannels, QStringLiteral("Flirtzone"));
    {
        BoxAnswer box(QMessageBox::Ok);
        w->cmdChnAction[1]->click();
        QCOMPARE(box.shown(), 1);
        QCOMPARE(box.title, QStringLiteral("Sorry..."));
        QCOMPARE(box.text, QStringLiteral("Es sind maximal 10 Channels pro Benutzer erlaubt"));
    }
    {
        BoxAnswer box(QMessageBox::Ok);
        w->tabChannels->setCurrentIndex(1);
        w->txtChannel[2]->setText(QStringLiteral("Elfter"));
        w->cmdCreate->click();
        QCOMPARE(box.shown(), 1);
    }
    {
        BoxAnswer box(QMessageBox::Ok);
        w->selectFavorite(QStringLiteral("Sportecke"));
        w->cmdFavAction[0]->click();
        QCOMPARE(box.shown(), 1);
    }
    QCOMPARE(m_frame->NumChannels(), 10);
    // A double-click joins without asking; the server refuses the eleventh channel.
    {
        BoxAnswer none(QMessageBox::Ok);
        clickRow(w->odcChannels, QStringLiteral("Flirtzone"), true);
        const auto refused = [&] {
            for (const QList<QVariant>& s : status)
                if (s.at(0).toString().startsWith(QStringLiteral("Joining Flirtzone failed")))
                    return true;
            return false;
        };
        NORVO_WAIT_FOR(refused(), kUiWaitMs, m_session.seen());
        QCOMPARE(none.shown(), 0);
    }

    // The window deleted while its limit message is open: the answer does nothing.
    QPointer<frmChannels> doomed = w;
    m_frame->ToolbarClick(QStringLiteral("channels"));
    clickRow(w->odcChannels, QStringLiteral("Flirtzone"));
    WhenShown<QMessageBox> killer([&](QMessageBox* box) {
        delete doomed.data();
        box->button(QMessageBox::Ok)->click();
    });
    w->cmdChnAction[1]->click();
    QCOMPARE(killer.shown, 1);
    QVERIFY(doomed.isNull());
    QVERIFY(!channels());
    QCOMPARE(m_frame->NumChannels(), 10);
}

void TstListsEndToEnd::usersWindowFillsItsPages() {
    m_frame->ToolbarClick(QStringLiteral("users"));
    frmUsers* w = users();
    QVERIFY(w && w->isVisible());
    for (int i = 1; i <= frmUsers::Pages; ++i)
        QCOMPARE(w->page(i).lblNumUsers->text(), QStringLiteral("nicht geladen"));
    // The search box offers the channels of the list.
    QVERIFY(w->cboSearch->findText(QStringLiteral("Plauderecke")) >= 0);

    // Users of this client, from the maker's host.
    m_clock.advance(5000);
    w->showPage(UsersWindow::ClientUsers);
    w->page(UsersWindow::ClientUsers).cmdRefresh->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->page(UsersWindow::ClientUsers).lblNumUsers->text(),
                              QStringLiteral("2 Benutzer"), kUiWaitMs);
    QCOMPARE(rows(*w->page(UsersWindow::ClientUsers).model), (QStringList{"Anna", "Bob"}));

    // A refresh on another page within 2300 ms sends nothing; later it does.
    m_frame->Norvo().Ignore(QStringLiteral("Bob"));
    QSignalSpy ignoreLists(&m_frame->Norvo(), &NorvoEngine::evIgnoreList);
    m_clock.advance(2000);
    w->page(UsersWindow::IgnoreList).cmdRefresh->click();
    QSignalSpy pings(&m_frame->Norvo(), &NorvoEngine::evPing);
    m_frame->Norvo().Ping(QStringLiteral("sync"));
    NORVO_WAIT_FOR(!pings.isEmpty(), kUiWaitMs, m_session.seen());
    QCOMPARE(ignoreLists.count(), 0);
    m_clock.advance(2301);
    w->page(UsersWindow::IgnoreList).cmdRefresh->click();
    QTRY_COMPARE_WITH_TIMEOUT(ignoreLists.count(), 1, kUiWaitMs);
    QCOMPARE(rows(*w->page(UsersWindow::IgnoreList).model), QStringList{QStringLiteral("Bob")});
    QCOMPARE(w->page(UsersWindow::IgnoreList).lblNumUsers->text(), QStringLiteral("1 Benutzer"));

    // Search results, the server's reject list and the chat-partner list have no request on
    // this service (the engine reports them as not supported); they come as the engine's
    // events, through the frame, which merges the reject list with the profile's local one.
    m_clock.advance(2301);
    w->showPage(UsersWindow::SearchResults);
    w->cboSearch->setEditText(QStringLiteral("Bob"));
    w->optSearch[1]->setChecked(true);
    QSignalSpy errors(&m_frame->Norvo(), &NorvoEngine::evError);
    w->page(UsersWindow::SearchResults).cmdRefresh->click(); // "Start"
    QCOMPARE(w->page(UsersWindow::SearchResults).lblNumUsers->text(), QStringLiteral("Suche..."));
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kUiWaitMs);
    QCOMPARE(errors.first().at(0).toInt(), 4);
    NorvoChatUsers found;
    found.AddBy(QStringLiteral("Carl"), 2);
    found.AddBy(QStringLiteral("Bob"), 3);
    emit m_frame->Norvo().evChnUserList(QStringLiteral("#search"), found);
    QCOMPARE(rows(*w->page(UsersWindow::SearchResults).model), (QStringList{"Bob", "Carl"}));
    QVERIFY(profile()->AddRejectUser(QStringLiteral("Spammer")));
    NorvoChatUsers rejected;
    rejected.AddBy(QStringLiteral("Troll"), 0, true); // on the server's list
    emit m_frame->Norvo().evChnUserList(QStringLiteral("#reject"), rejected);
    QCOMPARE(rows(*w->page(UsersWindow::RejectList).model), (QStringList{"Spammer", "Troll"}));
    w->showPage(UsersWindow::RejectList);
    w->selectNick(UsersWindow::RejectList, QStringLiteral("Spammer"));
    QVERIFY(w->cmdRejectRemove->isEnabled());
    w->cmdRejectRemove->click();
    QVERIFY(!profile()->RejectUsers.contains(QStringLiteral("Spammer")));
    QCOMPARE(rows(*w->page(UsersWindow::RejectList).model), QStringList{QStringLiteral("Troll")});
    // A server entry stays: "Entfernen" is off for it; the server's list is edited on the web.
    w->selectNick(UsersWindow::RejectList, QStringLiteral("Troll"));
    QVERIFY(!w->cmdRejectRemove->isEnabled());
    QSignalSpy opened(m_frame.get(), &frmMain::urlOpened);
    w->cmdEditStaticRejects->click();
    QCOMPARE(opened.count(), 1);
    QVERIFY2(opened.first().at(0).toString().endsWith(QStringLiteral("friend/editignores")),
             qPrintable(opened.first().at(0).toString()));

    NorvoChatUsers partners;
    partners.AddBy(QStringLiteral("Bob"), 2, true, false, QString(), 1);
    partners.AddBy(QStringLiteral("Carl"), 2, false, false, QString(), 2);
    emit m_frame->Norvo().evUserList(partners);
    QCOMPARE(w->page(UsersWindow::ChatPartners).model->bulletAt(0), 2);
    QCOMPARE(w->page(UsersWindow::ChatPartners).model->bulletAt(1), 3);
    QCOMPARE(w->page(UsersWindow::ChatPartners).lblNumUsers->text(), QStringLiteral("2 Benutzer"));

    // Info asked on two pages for the same user: one answer fills both panes, and only them.
    w->selectNick(UsersWindow::ChatPartners, QStringLiteral("Bob"));
    w->selectNick(UsersWindow::ClientUsers, QStringLiteral("Bob"));
    w->page(UsersWindow::ChatPartners).cmdInfo->click();
    w->page(UsersWindow::ClientUsers).cmdInfo->click();
    w->showPage(UsersWindow::ClientUsers);
    QTRY_COMPARE_WITH_TIMEOUT(w->page(UsersWindow::ClientUsers).txtNick->text(), QStringLiteral("Bob"),
                              kUiWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(w->page(UsersWindow::ChatPartners).txtNick->text(), QStringLiteral("Bob"),
                              kUiWaitMs);
    QVERIFY(w->page(UsersWindow::ClientUsers).fraInfo->isVisible());
    QVERIFY(w->page(UsersWindow::SearchResults).txtNick->text().isEmpty());

    // "Profil..." and "Dialog..." on the selected user.
    w->page(UsersWindow::ClientUsers).cmdProfile->click();
    QVERIFY2(opened.last().at(0).toString().contains(QStringLiteral("whois?hn=426F62")),
             qPrintable(opened.last().at(0).toString()));
    if (QMdiSubWindow* dialog = m_frame->subWindow(QStringLiteral("D Bob")))
        dialog->close();
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->childKeys().contains(QStringLiteral("D Bob")), kUiWaitMs);
    w->page(UsersWindow::ClientUsers).cmdDialog->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_frame->childKeys().contains(QStringLiteral("D Bob")), kUiWaitMs);
}

void TstListsEndToEnd::unIgnoreRemovesTheRowOnConfirmation() {
    frmUsers* w = users();
    QVERIFY(w);
    w->showPage(UsersWindow::IgnoreList);
    w->selectNick(UsersWindow::IgnoreList, QStringLiteral("Bob"));
    // A double-click on the ignore list opens nothing.
    const int dialogs = int(m_frame->childKeys().filter(QStringLiteral("D ")).size());
    emit w->page(UsersWindow::IgnoreList)
        .odcUsers->doubleClicked(w->page(UsersWindow::IgnoreList).model->index(0));
    QCOMPARE(int(m_frame->childKeys().filter(QStringLiteral("D ")).size()), dialogs);
    QSignalSpy ignored(&m_frame->Norvo(), &NorvoEngine::evIgnored);
    w->cmdUnIgnore->click();
    QCOMPARE(w->page(UsersWindow::IgnoreList).model->count(), 1); // until the server confirms
    QTRY_COMPARE_WITH_TIMEOUT(ignored.count(), 1, kUiWaitMs);
    QCOMPARE(w->page(UsersWindow::IgnoreList).model->count(), 0);
    QCOMPARE(w->page(UsersWindow::IgnoreList).lblNumUsers->text(), QStringLiteral("0 Benutzer"));

    // The search page takes the focus into its box; Escape only hides the window.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->showPage(UsersWindow::SearchResults);
    QVERIFY(w->cboSearch->hasFocus());
    QTest::keyClick(w->cboSearch, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    QCOMPARE(users(), w);
}

void TstListsEndToEnd::friendColourAndPlace() {
    frmFriends* f = friendsWin();
    QVERIFY(f);
    const auto p = profile();
    p->HighUsersEnabled = false;
    f->selectNick(QStringLiteral("Bob"));
    WhenShown<QColorDialog> pick([](QColorDialog* d) {
        d->setCurrentColor(QColor(0x12, 0x34, 0x56));
        d->accept();
    });
    f->Command(QStringLiteral("color"));
    QCOMPARE(pick.shown, 1);
    QVERIFY(p->HighUsersEnabled);
    QVERIFY(p->HighUsers.find(QStringLiteral("Bob")));
    QCOMPARE(p->HighUsers.find(QStringLiteral("Bob"))->Color, 0x563412u);

    // The place relative to the frame's top-right corner and the size go to the profile.
    m_frame->SetDockFriends(false);
    f->show();
    f->resize(200, 300);
    QCOMPARE(p->FRWidth, 200.0f * 15);
    QCOMPARE(p->FRHeight, 300.0f * 15);
    const QRect frame = m_frame->frameGeometry();
    f->move(frame.right() - 400, frame.top() + 200);
    NORVO_WAIT_FOR(f->pos() == QPoint(frame.right() - 400, frame.top() + 200), kUiWaitMs, m_session.seen());
    const float relLeft = p->FRRelLeft;
    const float relTop = p->FRRelTop;
    QVERIFY2(relLeft < 0 && relTop > 0, qPrintable(QStringLiteral("%1 %2").arg(relLeft).arg(relTop)));
    // Docked, the window follows the frame to that place.
    f->Command(QStringLiteral("dock"));
    QVERIFY(m_frame->DockFriends());
    QVERIFY(p->DockFriends);
    const QPoint before = f->pos();
    m_frame->move(m_frame->pos() + QPoint(30, 20));
    QTRY_COMPARE_WITH_TIMEOUT(f->pos(), before + QPoint(30, 20), kUiWaitMs);
    f->Command(QStringLiteral("dock"));
    QVERIFY(!m_frame->DockFriends());
}

void TstListsEndToEnd::friendsWindowDiesUnderItsDialogs() {
    QPointer<frmFriends> f = friendsWin();
    QVERIFY(f);
    f->selectNick(QStringLiteral("Bob"));
    // The window is deleted while its confirmation is open; the answer then does nothing.
    QSignalSpy errors(&m_frame->Norvo(), &NorvoEngine::evError);
    WhenShown<QMessageBox> killer([&](QMessageBox* box) {
        delete f.data();
        box->button(QMessageBox::Ok)->click();
    });
    f->Command(QStringLiteral("remove"));
    QCOMPARE(killer.shown, 1);
    QVERIFY(f.isNull());
    QCOMPARE(errors.count(), 0);

    // The same for the context menu: the window goes, the menu closes, nothing happens.
    f = reloadedFriendsWindow();
    QVERIFY(f);
    f->show();
    QTimer menuKiller;
    menuKiller.setInterval(10);
    connect(&menuKiller, &QTimer::timeout, this, [&] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            delete f.data();
            menu->close();
            menuKiller.stop();
        }
    });
    menuKiller.start();
    emit f->odcFriends->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(!menuKiller.isActive());
    QVERIFY(f.isNull());

    // The request for a new friend and the colour chooser belong to the frame: the window goes
    // while one is open, the dialog is answered, and nothing happens.
    const NorvoHighlight* before = profile()->HighUsers.find(QStringLiteral("Bob"));
    const quint32 colourBefore = before ? before->Color : 0;
    for (const QString& command : {QStringLiteral("add"), QStringLiteral("color")}) {
        f = reloadedFriendsWindow();
        QVERIFY(f);
        f->selectNick(QStringLiteral("Bob"));
        QString shown;
        QTimer dialogKiller;
        dialogKiller.setInterval(10);
        connect(&dialogKiller, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = QString::fromLatin1(dialog->metaObject()->className());
                delete f.data();
                if (auto* request = qobject_cast<frmRequest*>(dialog)) {
                    request->cboFirstString->setEditText(QStringLiteral("Carl"));
                    request->cmdOK->click();
                } else if (auto* chooser = qobject_cast<QColorDialog*>(dialog)) {
                    chooser->setCurrentColor(QColor(0x01, 0x02, 0x03));
                    chooser->accept();
                } else {
                    dialog->accept();
                }
                dialogKiller.stop();
            }
        });
        dialogKiller.start();
        f->Command(command);
        QVERIFY2(!dialogKiller.isActive(), qPrintable(command));
        QVERIFY2(!shown.isEmpty(), qPrintable(command));
        QVERIFY2(f.isNull(), qPrintable(command));
        QCOMPARE(errors.count(), 0);
    }
    const NorvoHighlight* after = profile()->HighUsers.find(QStringLiteral("Bob"));
    QCOMPARE(after ? after->Color : 0, colourBefore);
}

void TstListsEndToEnd::markedFavouriteJoinsAtTheNextLogin() {
    const auto p = profile();
    QCOMPARE(p->Favorites.find(QStringLiteral("Sportecke"))->CurUsers, 1);
    QVERIFY(!hasChannel(QStringLiteral("Sportecke")));
    // Shown after the next login, too.
    m_frame->ToolbarClick(QStringLiteral("channels"));
    QVERIFY(channels());
    QVERIFY(!channels()->chkAutoShow->isChecked());
    channels()->chkAutoShow->click();
    QVERIFY(p->ShowChannelList);
    m_frame->Norvo().Disconnect();
    ShowCounter<frmChannels> shownLists;
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->ControlState(), 0, kUiWaitMs);
    NORVO_WAIT_FOR(!channels() && !users(), kUiWaitMs, m_session.seen());
    QVERIFY2(login(), qPrintable(m_session.error));
    NORVO_WAIT_FOR(hasChannel(QStringLiteral("Sportecke")), kUiWaitMs, m_session.seen());
    QVERIFY(!hasChannel(QStringLiteral("Kinoabend"))); // not marked
    // The new channel list window shows the stored favourites with their marks.
    NORVO_WAIT_FOR(channels() != nullptr, kUiWaitMs, m_session.seen());
    QCOMPARE(shownLists.shown, 1); // then hidden again when the automatic join opened its window
    QVERIFY(channels()->chkAutoShow->isChecked());
    QCOMPARE(channels()->odcFavorites->count(), 3);
}

QTEST_MAIN(TstListsEndToEnd)
#include "tst_listsendtoend.moc"
