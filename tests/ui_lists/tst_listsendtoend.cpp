// The channel list, friends and users windows in the desktop frame against the local server on
// loopback, with Bob as a second user through norvo-cli: the channel list from the web API and
// its filters, joins and their limit, opening a channel with queued settings, favourites and the
// automatic join at the next login; friends going online and offline, removing one, user info;
// the five user lists, their shared refresh throttle, un-ignore.
#include "common/frameloginsession.h"
#include "common/waits.h"

#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "platform/testing/fakeplatform.h"
#include "support/deployment.h"
#include "ui/channel/frmchn.h"
#include "ui/lists/frmchannels.h"
#include "ui/lists/frmfriends.h"
#include "ui/lists/frmusers.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/settings/smalldialogs.h"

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
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

class ListWindows : public WindowFactory {
public:
    explicit ListWindows(Platform& clock) : m_clock(clock) {}
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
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

// Answers the next message box that shows with `button` and keeps what it said.
class BoxAnswer {
public:
    explicit BoxAnswer(QMessageBox::StandardButton button) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, button] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || !box->button(button))
                    continue;
                text = box->text();
                title = box->windowTitle();
                ++shown;
                box->button(button)->click();
                return;
            }
        });
        m_timer.start();
    }
    QString text, title;
    int shown = 0;

private:
    QTimer m_timer;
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
        return QTest::qWaitFor([&] { return !pings.isEmpty(); }, 5000);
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
    QTRY_VERIFY_WITH_TIMEOUT(friendsWin() && friendsWin()->friends().count() == 1, kUiWaitMs);
    QVERIFY(friendsWin()->isVisible());
    const FriendsListModel& list = friendsWin()->friends();
    QCOMPARE(list.nickAt(0), QStringLiteral("Bob"));
    QVERIFY(!list.index(0).data(FriendsListModel::OnlineRole).toBool());

    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QVERIFY2(bobLogin(), qPrintable(m_session.error));
    QTRY_VERIFY_WITH_TIMEOUT(list.index(0).data(FriendsListModel::OnlineRole).toBool(), kUiWaitMs);
    QCOMPARE(list.index(0).data(FriendsListModel::ColorRole).toUInt(), profile()->Color(22));

    m_bob.call(QStringLiteral("Disconnect"), {false, false, false});
    QTRY_VERIFY_WITH_TIMEOUT(!list.index(0).data(FriendsListModel::OnlineRole).toBool(), kUiWaitMs);
    QCOMPARE(list.index(0).data(FriendsListModel::ColorRole).toUInt(), profile()->Color(23));
    QCOMPARE(resets.count(), 0); // one row changed each time, never a rebuild

    QVERIFY2(bobLogin(), qPrintable(m_session.error));
    QTRY_VERIFY_WITH_TIMEOUT(list.index(0).data(FriendsListModel::OnlineRole).toBool(), kUiWaitMs);
}

void TstListsEndToEnd::awayTextIsPlainTextInTheTooltip() {
    frmFriends* f = friendsWin();
    QVERIFY(f);
    const QString away = QStringLiteral("<b>weg</b> <img src=\"file:///etc/passwd\">");
    m_bob.call(QStringLiteral("Away"), {true, away});
    QSignalSpy lists(&m_frame->Norvo(), &NorvoEngine::evFriendsList);
    QVERIFY(flushed()); // the server has taken Bob's away line before the list is asked for
    f->Command(QStringLiteral("list"));
    QTRY_COMPARE_WITH_TIMEOUT(lists.count(), 1, kUiWaitMs);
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
    m_bob.call(QStringLiteral("Away"), {false, ""});
}

void TstListsEndToEnd::userInfoFillsOnlyForTheUserAsked() {
    frmFriends* f = friendsWin();
    QVERIFY(f);
    // An answer nobody asked this window for leaves the pane closed.
    QSignalSpy infos(&m_frame->Norvo(), &NorvoEngine::evUserInfo);
    m_frame->Norvo().GetUserInfo(QStringLiteral("Anna"));
    QTRY_VERIFY_WITH_TIMEOUT(!infos.isEmpty(), kUiWaitMs);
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
    QTRY_VERIFY_WITH_TIMEOUT(f->fraInfo->isVisible(), kUiWaitMs);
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
        QCOMPARE(cancel.shown, 1);
        QCOMPARE(cancel.title, QStringLiteral("Sicher?"));
        QCOMPARE(cancel.text,
                 QStringLiteral("Bist Du sicher, dass Du Bob von der Freundesliste löschen willst?"));
    }
    QCOMPARE(errors.count(), 0);
    {
        BoxAnswer ok(QMessageBox::Ok);
        f->Command(QStringLiteral("remove"));
        QCOMPARE(ok.shown, 1);
    }
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toInt(), 4);
}

void TstListsEndToEnd::channelListFromTheWebApiIsFiltered() {
    // Loaded at the login, hidden until shown.
    QTRY_VERIFY_WITH_TIMEOUT(channels() && channels()->channels().count() >= 11, kUiWaitMs);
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

    // A letter is dropped: 1, 2, a leaves 12.
    w->txtMinUsers->selectAll();
    QTest::keyClicks(w->txtMinUsers, QStringLiteral("12a"));
    QCOMPARE(w->txtMinUsers->text(), QStringLiteral("12"));
    QCOMPARE(w->vscMinUsers->value(), 12);
    QCOMPARE(w->shownChannels().rowCount(), 0);
    QCOMPARE(w->cboCategory->itemText(0), QStringLiteral("alle Channels (0)"));
    w->vscMinUsers->setValue(0);
    QCOMPARE(w->txtMinUsers->text(), QStringLiteral("0"));

    // A category, then a typed text (any letter case; the counts stay as they were).
    QSignalSpy resets(&w->channels(), &QAbstractItemModel::modelReset);
    w->cboCategory->setCurrentIndex(2);
    emit w->cboCategory->activated(2);
    QCOMPARE(rows(w->shownChannels()), (QStringList{"Nachtcafe", "Plauderecke"}));
    w->cboCategory->lineEdit()->clear();
    QTest::keyClicks(w->cboCategory->lineEdit(), QStringLiteral("ECKE"));
    QCOMPARE(rows(w->shownChannels()), (QStringList{"Plauderecke", "Sportecke"}));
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
    // Nothing else arrives: a ping answered after the list proves the second click sent nothing.
    QSignalSpy pings(&m_frame->Norvo(), &NorvoEngine::evPing);
    m_frame->Norvo().Ping(QStringLiteral("sync"));
    QTRY_VERIFY_WITH_TIMEOUT(!pings.isEmpty(), kUiWaitMs);
    QTest::qWait(50);
    QCOMPARE(lists.count(), 1);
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

    // Double-click joins; the frame hides the list when the channel window opens.
    clickRow(w->odcChannels, QStringLiteral("Plauderecke"), true);
    QTRY_VERIFY_WITH_TIMEOUT(hasChannel(QStringLiteral("Plauderecke")), kUiWaitMs);
    QVERIFY(!w->isVisible());
    // "Join" joins the selected channel.
    m_frame->ToolbarClick(QStringLiteral("channels"));
    clickRow(w->odcChannels, QStringLiteral("Treff Punkt"));
    w->cmdChnAction[1]->click();
    QTRY_VERIFY_WITH_TIMEOUT(hasChannel(QStringLiteral("Treff Punkt")), kUiWaitMs);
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
    w->cmdCreate->click();
    QTRY_VERIFY_WITH_TIMEOUT(hasChannel(QStringLiteral("Geheimtreff")), kUiWaitMs);
    QVERIFY(flushed());
    // The queued topic and URL were sent when the window opened; the server answers with the
    // channel's new details.
    QTRY_VERIFY_WITH_TIMEOUT(m_frame->Norvo().Channels().find(QStringLiteral("Geheimtreff")) &&
                                 m_frame->Norvo().Channels().find(QStringLiteral("Geheimtreff"))->URL ==
                                     QStringLiteral("www.example.org/geheim"),
                             kUiWaitMs);
    QCOMPARE(m_frame->Norvo().Channels().find(QStringLiteral("Geheimtreff"))->Topic,
             QStringLiteral("Unser <b>Thema</b>"));
    // Hidden: to others the channel does not exist.
    m_bob.events.clear();
    m_bob.call(QStringLiteral("GetChnInfo"), {"Geheimtreff"});
    QVERIFY(m_bob.waitForEvent(QStringLiteral("NoSuchChannel"), [](const QJsonArray& a) {
        return a.at(0).toString() == QStringLiteral("Geheimtreff");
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
}

void TstListsEndToEnd::tenChannelsAreTheLimit() {
    frmChannels* w = channels();
    QVERIFY(w);
    // Three windows are open; seven more make ten.
    for (const QString& name :
         {QStringLiteral("Lobby"), QStringLiteral("Spielhalle"), QStringLiteral("Musik"),
          QStringLiteral("VIP Lounge"), QStringLiteral("Nachtcafe"), QStringLiteral("Technik Talk"),
          QStringLiteral("Kinoabend")})
        m_frame->Norvo().Join(name);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->NumChannels(), 10, 15000);

    m_frame->ToolbarClick(QStringLiteral("channels"));
    QSignalSpy status(&m_frame->Norvo(), &NorvoEngine::evStatusMsg);
    clickRow(w->odcChannels, QStringLiteral("Flirtzone"));
    {
        BoxAnswer box(QMessageBox::Ok);
        w->cmdChnAction[1]->click();
        QCOMPARE(box.shown, 1);
        QCOMPARE(box.title, QStringLiteral("Sorry..."));
        QCOMPARE(box.text, QStringLiteral("Es sind maximal 10 Channels pro Benutzer erlaubt"));
    }
    {
        BoxAnswer box(QMessageBox::Ok);
        w->tabChannels->setCurrentIndex(1);
        w->txtChannel[2]->setText(QStringLiteral("Elfter"));
        w->cmdCreate->click();
        QCOMPARE(box.shown, 1);
    }
    {
        BoxAnswer box(QMessageBox::Ok);
        w->selectFavorite(QStringLiteral("Sportecke"));
        w->cmdFavAction[0]->click();
        QCOMPARE(box.shown, 1);
    }
    QCOMPARE(m_frame->NumChannels(), 10);
    // A double-click joins without asking; the server refuses the eleventh channel.
    BoxAnswer none(QMessageBox::Ok);
    clickRow(w->odcChannels, QStringLiteral("Flirtzone"), true);
    const auto refused = [&] {
        for (const QList<QVariant>& s : status)
            if (s.at(0).toString().startsWith(QStringLiteral("Joining Flirtzone failed")))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(refused(), kUiWaitMs);
    QCOMPARE(none.shown, 0);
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
    QTRY_VERIFY_WITH_TIMEOUT(!pings.isEmpty(), kUiWaitMs);
    QCOMPARE(ignoreLists.count(), 0);
    m_clock.advance(2301);
    w->page(UsersWindow::IgnoreList).cmdRefresh->click();
    QTRY_COMPARE_WITH_TIMEOUT(ignoreLists.count(), 1, kUiWaitMs);
    QCOMPARE(rows(*w->page(UsersWindow::IgnoreList).model), QStringList{QStringLiteral("Bob")});
    QCOMPARE(w->page(UsersWindow::IgnoreList).lblNumUsers->text(), QStringLiteral("1 Benutzer"));

    // Search results, the server's reject list and the chat-partner list have no request on
    // this service (the engine reports them as not supported); they come as the engine's
    // events, through the frame, which merges the reject list with the profile's local one.
    NorvoChatUsers found;
    found.AddBy(QStringLiteral("Carl"), 2);
    found.AddBy(QStringLiteral("Bob"), 3);
    emit m_frame->Norvo().evChnUserList(QStringLiteral("#search"), found);
    QCOMPARE(rows(*w->page(UsersWindow::SearchResults).model), (QStringList{"Bob", "Carl"}));
    QVERIFY(profile()->AddRejectUser(QStringLiteral("Spammer")));
    NorvoChatUsers rejected;
    rejected.AddBy(QStringLiteral("Troll"));
    emit m_frame->Norvo().evChnUserList(QStringLiteral("#reject"), rejected);
    QCOMPARE(rows(*w->page(UsersWindow::RejectList).model), (QStringList{"Spammer", "Troll"}));
    w->showPage(UsersWindow::RejectList);
    w->selectNick(UsersWindow::RejectList, QStringLiteral("Spammer"));
    QVERIFY(w->cmdRejectRemove->isEnabled());
    w->cmdRejectRemove->click();
    QVERIFY(!profile()->RejectUsers.contains(QStringLiteral("Spammer")));
    QCOMPARE(rows(*w->page(UsersWindow::RejectList).model), QStringList{QStringLiteral("Troll")});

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
}

void TstListsEndToEnd::friendColourAndPlace() {
    frmFriends* f = friendsWin();
    QVERIFY(f);
    const auto p = profile();
    p->HighUsersEnabled = false;
    f->selectNick(QStringLiteral("Bob"));
    QTimer pick;
    pick.setInterval(10);
    connect(&pick, &QTimer::timeout, this, [&pick] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QColorDialog*>(w); d && d->isVisible()) {
                d->setCurrentColor(QColor(0x12, 0x34, 0x56));
                d->accept();
                pick.stop();
            }
        }
    });
    pick.start();
    f->Command(QStringLiteral("color"));
    QVERIFY(!pick.isActive());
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
    QTRY_VERIFY_WITH_TIMEOUT(f->pos() == QPoint(frame.right() - 400, frame.top() + 200), kUiWaitMs);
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
    QTimer killer;
    killer.setInterval(10);
    connect(&killer, &QTimer::timeout, this, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                delete f.data();
                box->button(QMessageBox::Ok)->click();
                killer.stop();
                return;
            }
        }
    });
    killer.start();
    f->Command(QStringLiteral("remove"));
    QVERIFY(!killer.isActive());
    QVERIFY(f.isNull());
    QCOMPARE(errors.count(), 0);

    // The same for the context menu: the window goes, the menu closes, nothing happens.
    m_frame->Norvo().GetFriendList();
    QTRY_VERIFY_WITH_TIMEOUT(friendsWin() && friendsWin()->friends().count() == 1, kUiWaitMs);
    f = friendsWin();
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
        m_frame->Norvo().GetFriendList();
        QTRY_VERIFY_WITH_TIMEOUT(friendsWin() && friendsWin()->friends().count() == 1, kUiWaitMs);
        f = friendsWin();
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
    m_frame->Norvo().Disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->ControlState(), 0, kUiWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!channels() && !users(), kUiWaitMs);
    QVERIFY2(login(), qPrintable(m_session.error));
    QTRY_VERIFY_WITH_TIMEOUT(hasChannel(QStringLiteral("Sportecke")), kUiWaitMs);
    QVERIFY(!hasChannel(QStringLiteral("Kinoabend"))); // not marked
    // The new channel list window shows the stored favourites with their marks.
    QTRY_VERIFY_WITH_TIMEOUT(channels() != nullptr, kUiWaitMs);
    QCOMPARE(channels()->odcFavorites->count(), 3);
}

QTEST_MAIN(TstListsEndToEnd)
#include "tst_listsendtoend.moc"
