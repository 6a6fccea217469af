// The event router against a real engine fed with server lines on a fake socket, delivering to
// window doubles through a recording host.
#include "fakewindows.h"

#include "app/norvoprofile.h"
#include "enginetester.h"
#include "support/formatting.h"
#include "ui/mainwindow/eventrouter.h"

#include <cmath>
#include <memory>
#include <QTest>

namespace {

// The router's surroundings without a frame. Answers the router asks for are plain fields a test
// sets beforehand; what the router does is kept in fields or in the journal. Calls whose order
// against the window calls matters go to the journal with the prefix "Frame.", while log lines,
// notices, sounds and flashes have lists of their own.
class TestHost : public RouterHost {
public:
    // The factory gets the same journal as the host, so window calls and "Frame." calls end up in
    // one sequence.
    TestHost(Journal& j, FakePlatform& platform) : j(j), platform(platform), fac(j) {}
    Journal& j;
    FakePlatform& platform;
    FakeFactory fac;
    FrameWindows wins;
    NorvoProfile prof;
    bool hasProfile = true;
    bool shutting = false;
    bool isAway = false;
    int state = 0;
    qint64 login = 0;
    bool soundOk = true;
    QStringList logLines;
    QList<QPair<QString, QString>> notices;
    QList<int> sounds;
    QList<bool> flashes;
    int resets = 0;
    bool lastResetKept = false;
    int timerRestarts = 0;
    // The tool windows, kept by the factory as the frame's are.
    ChannelListWindow* list = nullptr;
    FriendsWindow* friends = nullptr;
    UsersWindow* usersWin = nullptr;
    AwayWindow* awayWin = nullptr;
    ChildWindow* active = nullptr;

    // Clearing hasProfile gives the router a null profile, the case of no user being loaded.
    NorvoProfile* profile() override { return hasProfile ? &prof : nullptr; }
    // Reads the fake platform's clock, so a test that moves it decides what time the router sees.
    qint64 tickCount() const override { return platform.tickCount(); }
    bool shuttingDown() const override { return shutting; }
    FrameWindows& windows() override { return wins; }
    WindowFactory& factory() override { return fac; }
    void log(const QString& text) override { logLines << text; }
    void setNotice(const QString& text, const QString& url) override { notices << qMakePair(text, url); }
    // The request is recorded even when soundOk is false. The return value tells the router
    // whether the sound was played, which decides how a ring is answered.
    bool playSound(int id) override {
        sounds << id;
        return soundOk;
    }
    void flash(bool f) override { flashes << f; }
    int controlState() const override { return state; }
    void setControlState(int s) override { state = s; }
    // Counts the resets, keeps the argument and drops the state to 0. The login tick is left
    // alone, so a test that finds it at zero after a disconnect knows the router cleared it
    // through setLoginTick.
    void resetSession(bool keep) override {
        ++resets;
        lastResetKept = keep;
        state = 0;
    }
    void restartMinuteTimer() override { ++timerRestarts; }
    qint64 loginTick() const override { return login; }
    void setLoginTick(qint64 t) override { login = t; }
    bool away() const override { return isAway; }
    void lagChanged() override { j.calls << QStringLiteral("Frame.lagChanged()"); }
    void socketActivity(bool) override {}
    void setVip(bool vip) override { j.calls << u"Frame.setVip(" + b(vip) + u')'; }
    void updateNotice(qint32 build, const QString& msg) override {
        j.calls << u"Frame.updateNotice(" + QString::number(build) + u'|' + msg + u')';
    }
    // Makes the window on first demand and returns the same one afterwards. With create false it
    // may return null, and a test can tell from the null pointer that the router never asked for
    // the window to be made.
    ChannelListWindow* channelListWindow(bool create) override {
        if (!list && create)
            list = fac.createChannelListWindow(nullptr);
        return list;
    }
    FriendsWindow* friendsWindow(bool create) override {
        if (!friends && create)
            friends = fac.createFriendsWindow(nullptr);
        return friends;
    }
    UsersWindow* usersWindow(bool create) override {
        if (!usersWin && create)
            usersWin = fac.createUsersWindow(nullptr);
        return usersWin;
    }
    // Does not create anything: the result is null until a test puts a window into awayWin.
    AwayWindow* awayWindow() override { return awayWin; }
    void showTool(ToolWindow*) override { j.calls << QStringLiteral("Frame.showTool"); }
    void showChild(ChildWindow* w) override {
        // The tag is read at this moment, so the window has to be initialised before it is shown.
        // Otherwise the entry would read "C " without a name.
        j.calls << u"Frame.showChild(" + w->Tag() + u')';
        active = w;
    }
    ChildWindow* activeChild() override { return active; }
    // Recorded apart from showChild, so a test can tell an existing window being brought forward
    // from a new one being opened.
    void raiseChild(ChildWindow* w) override {
        j.calls << u"Frame.raiseChild(" + w->Tag() + u')';
        active = w;
    }
    void processEvents() override {}
};

} // namespace

// The tests build a Fixture each, so journal, profile and windows start empty. Events come in by
// two ways: f.fx.feed() sends server lines through the engine's parser, and calls on f.router hand
// over the arguments directly.
class TestEventRouter : public QObject {
    Q_OBJECT
private:
    // The order of the members matters. The host refers to the journal and the platform, the
    // router to the engine and the host, so each is built after what it refers to and destroyed
    // before it.
    struct Fixture {
        Journal j;
        EngineFixture fx{QStringLiteral("Me")};
        TestHost host{j, fx.platform};
        EventRouter router{fx.engine, host};
        // Returns the lines the engine has sent since the last call, and empties the record. Tests
        // call it once before the step under test to leave out what the setup sent.
        QStringList wire() {
            QStringList out;
            for (const QByteArray& l : fx.socket->writtenLines())
                out << QString::fromUtf8(l);
            fx.socket->takeWritten();
            return out;
        }
        void joinOwn(const QByteArray& channel) { fx.feed("+" + channel + "#a#Me#x#2##1.2.3.4\n"); }
    };

private slots:
    void ownJoinOpensWindowAndAppliesQueue();
    void othersJoinWithoutWindowIgnored();
    void channelEventsRouteByName();
    void dialogAcceptanceThroughEngine_data();
    void dialogAcceptanceThroughEngine();
    void sixthDialogRefusedWithoutVip();
    void echoedNoteDropped();
    void awayForwardsDialogMessages();
    void confirmConnectJoinsFirstTenMarkedFavourites();
    void invisibleLogin();
    void disconnectAddsOnlineTimeAndKeepsDialogs();
    void msgStatusLastNoticeWins();
    void ringUp();
    void rejectListUnion();
    void reconnectRejoins();
    void pingSetsLag();
    void pingAnswersOfAnyNumber_data();
    void pingAnswersOfAnyNumber();
    void shuttingDownIgnoresMostEvents();
    void openDialogLiftsReject();
    void chnQueueAdd();
};

// Settings queued for a channel wait until our own join is confirmed. Then they go out as
// commands, and the queue entry is removed.
void TestEventRouter::ownJoinOpensWindowAndAppliesQueue() {
    Fixture f;
    f.router.ChnQueueAdd(QStringLiteral("Lobby"), QStringLiteral("http://x.de/"), QStringLiteral("Thema"),
                         true);
    f.wire();
    f.joinOwn("Lobby");
    // The window is initialised and shown before it receives the join that caused it, so our own
    // nick reaches its user list too.
    QCOMPARE(f.j.take(),
             QStringList({"Lobby.Initialize()", "Frame.showChild(C Lobby)", "Lobby.ChnJoin(Me|2|1.2.3.4|)"}));
    QCOMPARE(f.host.sounds, QList<int>({7}));
    QCOMPARE(f.wire(), QStringList({"ILobby#http://x.de/", "HLobby#Thema", "tLobby#c"})); // URL, topic, hide
    QVERIFY(f.host.wins.chnQueue.isEmpty());
    // Channels are found whatever the case of the name.
    QVERIFY(f.host.wins.channels.contains(QStringLiteral("LOBBY")));
}

// Only our own join opens a channel window. Without one, Anna's join is dropped and no entry is
// left in the channel map.
void TestEventRouter::othersJoinWithoutWindowIgnored() {
    Fixture f;
    f.fx.feed("+Keller#a#Anna#x#2#Hi#1.2.3.4\n");
    QVERIFY(f.j.calls.isEmpty());
    QVERIFY(f.host.wins.channels.isEmpty());
}

void TestEventRouter::channelEventsRouteByName() {
    Fixture f;
    f.joinOwn("Lobby");
    f.j.take();
    // The join itself played sound 7, which would otherwise stand before the two expected below.
    f.host.sounds.clear();
    // Six lines give five calls. LOBBY finds the window opened as Lobby, and the line for Keller
    // has no window and vanishes. The same leading character can mean different events: a + line
    // with B is a kick here, and a g line of type 0 whose text starts with warn becomes Warned
    // instead of ChnMsg.
    f.fx.feed("gLOBBY#Anna#6#a#Hallo\n"
              "|Lobby#a#Anna#Op\n"
              "+Lobby#B#Me#Op#2##1.2.3.4\n"
              "gLobby#Op#6#0#warn#Me#Benimm dich\n"
              "nLobby#1#1.2.3.4#17\n"
              "gKeller#Anna#6#a#elsewhere\n");
    QCOMPARE(f.j.take(), QStringList({"Lobby.ChnMsg(Anna|Hallo|97|6)", "Lobby.Opped(Anna|Op|1)",
                                      "Lobby.ChnKicked(Me|Op|1)", "Lobby.Warned(Me|Op|Benimm dich)",
                                      "Lobby.UpdateBanList([1.2.3.4])"}));
    QCOMPARE(f.host.sounds, QList<int>({10, 11}));
}

// Anna is in the open channel but not a friend, so modes 2 and 3 differ only by the channel rule.
void TestEventRouter::dialogAcceptanceThroughEngine_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0 all") << 0 << true;
    QTest::newRow("1 refuse new") << 1 << false;
    QTest::newRow("2 friends only") << 2 << false;
    QTest::newRow("3 friends and channel (Anna is in Lobby)") << 3 << true;
}

void TestEventRouter::dialogAcceptanceThroughEngine() {
    QFETCH(int, mode);
    QFETCH(bool, accepted);
    Fixture f;
    f.joinOwn("Lobby");
    // Puts Anna into the channel's user list. Without this line the row for mode 3 would be
    // refused like mode 2.
    f.fx.feed("+Lobby#a#Anna#x#2#Hi#1.2.3.4\n");
    f.j.take();
    f.wire();
    f.host.prof.SetDiaReject(mode);
    f.host.prof.DiaRejectMsg = QStringLiteral("Nicht jetzt");
    f.host.prof.SendDiaRejectMsg = true;
    f.fx.feed("hAnna#0#2#a#Hallo\n");
    if (accepted) {
        // The 1 in Initialize(Me|1) says that the other side started the dialog. The window is
        // ready and visible before its first message arrives.
        QCOMPARE(f.j.take(), QStringList({"D:Anna.Initialize(Me|1)", "Frame.showChild(D Anna)",
                                          "D:Anna.DiaMsg(Hallo|97|0|2)"}));
        QCOMPARE(f.host.flashes, QList<bool>({true}));
        QVERIFY(f.wire().contains(QStringLiteral("kAnna")));
    } else {
        // A refusal must leave no trace in any window. The user learns of it from the log and the
        // notice, whose link carries the nick.
        QVERIFY(f.j.calls.isEmpty());
        QCOMPARE(f.host.logLines.last(), QStringLiteral("Rejected dialog: Anna (Hallo)"));
        QCOMPARE(f.host.notices.last().first, QStringLiteral(" Dialog mit Anna abgelehnt"));
        QCOMPARE(f.host.notices.last().second, QStringLiteral("sdia://Anna"));
        // Comparing the whole output shows that the refusal text is the only thing sent, without
        // the kAnna line an accepted dialog causes.
        QCOMPARE(f.wire(), QStringList{QStringLiteral("hAnna#1#a#NOTE: Nicht jetzt")});
    }
}

// Five dialogs from five nicks fill the limit for a user without VIP rights, and the sixth is
// refused even though the profile accepts everyone.
void TestEventRouter::sixthDialogRefusedWithoutVip() {
    Fixture f;
    for (int i = 1; i <= 5; ++i)
        f.fx.feed("hUser" + QByteArray::number(i) + "#0#2#a#hi\n");
    QCOMPARE(f.host.wins.dialogs.count(), 5);
    f.wire();
    // Opening the first five flashed as well. After the clear, the single flash expected below
    // belongs to User6, so a refusal for this reason still draws attention.
    f.host.flashes.clear();
    f.fx.platform.advance(5000); // past the dialog scroll protection
    f.fx.feed("hUser6#0#2#a#hi\n");
    QCOMPARE(f.host.wins.dialogs.count(), 5);
    QCOMPARE(f.host.flashes, QList<bool>({true}));
    QCOMPARE(f.host.logLines.last(),
             QStringLiteral(
                 "Rejected dialog: User6 (hi) - get VIP rights to open more than five concurrent dialogs"));
    QVERIFY(f.wire().join(u'\n').contains(QStringLiteral("NOTE: Benutzer nimmt keine weiteren Dialoge an")));

    // A VIP may open more.
    NorvoEngineTester::setServerRights(f.fx.engine, 0x100);
    // The count goes from 5 to 6 and not 7, because the refused User6 never got a window.
    f.fx.feed("hUser7#0#2#a#hi\n");
    QCOMPARE(f.host.wins.dialogs.count(), 6);
}

// The second field is 1 for the echo of a message sent under our own nick. An automatic refusal
// starts with NOTE:, and if its echo were let through, it would open the very dialog that was
// refused.
void TestEventRouter::echoedNoteDropped() {
    Fixture f;
    f.fx.feed("hAnna#1#2#a#NOTE: weg\n");
    QVERIFY(f.j.calls.isEmpty());
    // An ordinary echo does open a dialog, now with 0 for the initiator because the conversation
    // started on our side.
    f.fx.feed("hAnna#1#2#a#Hallo\n");
    QCOMPARE(f.j.take(), QStringList({"D:Anna.Initialize(Me|0)", "Frame.showChild(D Anna)",
                                      "D:Anna.DiaMsg(Hallo|97|1|2)"}));
}

void TestEventRouter::awayForwardsDialogMessages() {
    Fixture f;
    f.host.isAway = true;
    // awayWindow() never creates the window, so the test has to supply it.
    f.host.awayWin = f.host.fac.createAwayWindow(nullptr);
    f.fx.feed("hAnna#0#2#a#Hallo\n");
    // The away window gets the message first, and the dialog still gets it as well: forwarding
    // does not replace delivery.
    QCOMPARE(f.j.calls.first(), QStringLiteral("Away.DiaMsg(Anna|Hallo|97)"));
    QVERIFY(f.j.calls.contains(QStringLiteral("D:Anna.DiaMsg(Hallo|97|0|2)")));
}

// Twelve favourites are marked and one is not. The joins must stop after Chan10 and skip the
// unmarked one, though it stands first in the list.
void TestEventRouter::confirmConnectJoinsFirstTenMarkedFavourites() {
    Fixture f;
    NorvoEngineTester::setServerRights(f.fx.engine, 0x100); // a VIP may be in many channels
    f.host.prof.ShowFriends = true;
    f.host.prof.ShowChannelList = false;
    f.host.prof.AddFavorite(NorvoChannel{QStringLiteral("Unmarked"), 1, 0, 0, {}, {}});
    for (int i = 1; i <= 12; ++i) {
        // The fourth value, 1, is the mark for the automatic join; "Unmarked" above has 0 there.
        NorvoChannel c{u"Chan" + QString::number(i), 1, 0, 1, {}, {}};
        if (i == 2)
            c.Topic = QStringLiteral("Thema");
        f.host.prof.AddFavorite(c);
    }
    f.wire();
    f.router.Norvo_ConfirmConnect(QStringLiteral("Me"), false);
    // State 3 is a visible login; the invisible one ends in 2.
    QCOMPARE(f.host.state, 3);
    QCOMPARE(f.host.login, f.fx.platform.tickCount());
    QCOMPARE(f.host.timerRestarts, 1);
    QVERIFY(f.host.logLines.last().startsWith(QStringLiteral("Login ok @ ")));
    QCOMPARE(f.host.sounds, QList<int>({1}));
    // The profile's two flags decide which tool windows a login opens, here the friends list
    // alone.
    QVERIFY(f.host.friends && !f.host.list);
    // Server ID, user count and the first lag ping come before the joins of the first ten.
    QStringList expected{QStringLiteral("p"), QStringLiteral("s"),
                         u'J' + QString::number(f.fx.platform.tickCount())};
    // Chan11 and Chan12 are marked too but must not appear. The J line before the joins carries
    // the current tick, which the answer brings back for working out the lag.
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("cChan%1##").arg(i);
    QCOMPARE(f.wire(), expected);
    // Chan2 has a topic, which can only be set once the join is confirmed, so it waits in the
    // queue.
    QVERIFY(f.host.wins.chnQueue.contains(QStringLiteral("Chan2")));
}

// The login tick stays 0, which means that no time is being counted. If the disconnect took that 0
// for a start time, the whole tick count would be added to the online time.
void TestEventRouter::invisibleLogin() {
    Fixture f;
    f.router.Norvo_ConfirmConnect(QStringLiteral("0"), true);
    QCOMPARE(f.host.state, 2);
    QCOMPARE(f.host.logLines, QStringList({"Invisible login ok"}));
    QCOMPARE(f.host.login, qint64(0));
    // An invisible session adds no online time.
    f.fx.feed("e\n");
    QCOMPARE(f.host.prof.OnlineTime, 0);
}

void TestEventRouter::disconnectAddsOnlineTimeAndKeepsDialogs() {
    Fixture f;
    f.host.prof.OnlineTime = 100;
    f.router.Norvo_ConfirmConnect(QStringLiteral("Me"), false);
    // 90 minutes are 5,400,000 ms on the clock and are added as 5400 seconds to the 100 already
    // there.
    f.fx.platform.setTickCount(f.fx.platform.tickCount() + 90 * 60 * 1000);
    f.fx.feed("eA#Boss\n");
    QCOMPARE(f.host.prof.OnlineTime, 100 + 5400);
    // Cleared after counting, so that a second disconnect cannot add the same time again.
    QCOMPARE(f.host.login, qint64(0));
    QCOMPARE(f.host.resets, 1);
    // The argument of the reset asks for the dialogs to be kept.
    QVERIFY(f.host.lastResetKept);
    QVERIFY(f.host.logLines.contains(QStringLiteral("Disconnected from server (serverkick by Boss)")));
    QCOMPARE(f.host.sounds.last(), 2);
}

// The first argument is the number of new mails and the second that of read ones: 2 gives the
// notice, while 0 and 9 give only the log line "No mail (9 read)". The mail notice is set after
// the other two and so is the one left standing.
void TestEventRouter::msgStatusLastNoticeWins() {
    Fixture f;
    f.router.Norvo_MsgStatus(2, 5, 1, 4, 3, 3);
    QCOMPARE(f.host.notices.size(), 3);
    QCOMPARE(f.host.notices.last().first, QStringLiteral(" Du hast 2 neue Mail(s)"));
    f.host.logLines.clear();
    f.router.Norvo_MsgStatus(0, 9, 0, 0, 0, 0);
    QCOMPARE(f.host.logLines, QStringList({"No mail (9 read)"}));
}

void TestEventRouter::ringUp() {
    Fixture f;
    f.wire();
    // A stranger's ring is answered with 98 and shows nothing.
    f.router.Norvo_RingUp(QStringLiteral("Stranger"), 65);
    QCOMPARE(f.host.sounds, QList<int>());
    // The answer code travels as a character: b is 98, a refusal, and a would be 97. The empty
    // sound list shows that the ring was turned down before any sound was tried.
    QCOMPARE(f.wire(), QStringList{QStringLiteral("hStranger#0#0#ringup#b")});
    // With a dialog open: notice, sound, flash, answer 97, text in the dialog.
    f.fx.feed("hAnna#0#2#a#hi\n");
    f.j.take();
    f.wire();
    f.host.sounds.clear();
    f.router.Norvo_RingUp(QStringLiteral("Anna"), 65);
    QCOMPARE(f.host.sounds, QList<int>({4}));
    QCOMPARE(f.host.notices.last().first, QStringLiteral(" Anna hat angeklingelt"));
    QCOMPARE(f.j.take(), QStringList({"D:Anna.GenericMsg([Anna hat angeklingelt]|4)"}));
    // Sounds off: answered with 98.
    f.host.soundOk = false;
    f.wire();
    f.router.Norvo_RingUp(QStringLiteral("Anna"), 65);
    const QStringList off = f.wire();
    f.host.soundOk = true;
    f.router.Norvo_RingUp(QStringLiteral("Anna"), 65);
    const QStringList on = f.wire();
    QCOMPARE(off.size(), 1);
    QCOMPARE(on.size(), 1);
    QVERIFY(off.first() != on.first());
    f.j.take();
    // Here 98 comes in as the partner's answer to our own ring, so the dialog shows that ringing
    // is not possible at the moment.
    f.router.Norvo_RingUp(QStringLiteral("Anna"), 98);
    QCOMPARE(f.j.take(), QStringList({"D:Anna.GenericMsg([Anklingeln bei Anna momentan nicht möglich]|5)"}));
}

// The server's entries come first in their own spelling, then the local ones it lacks. "both" and
// "Both" count as one name, so the three results come from four entries.
void TestEventRouter::rejectListUnion() {
    Fixture f;
    // Created beforehand so that there is a window to receive the merged list.
    f.host.usersWindow(true);
    f.host.prof.AddRejectUser(QStringLiteral("Local"));
    f.host.prof.AddRejectUser(QStringLiteral("Both"));
    NorvoChatUsers server;
    server.AddBy(QStringLiteral("both"));
    server.AddBy(QStringLiteral("Remote"));
    f.router.Norvo_ChnUserList(QStringLiteral("#reject"), server);
    QCOMPARE(f.j.take(), QStringList({"Users.UpdateUserList(5|[both,Remote,Local])"}));
    // The merge also changes the profile: an entry the server knows too gets IsOn, and a name
    // known only to the server is added.
    QVERIFY(f.host.prof.RejectUsers.Item(QStringLiteral("Both"))->IsOn);
    QVERIFY(f.host.prof.RejectUsers.contains(QStringLiteral("Remote")));
}

void TestEventRouter::reconnectRejoins() {
    Fixture f;
    NorvoEngineTester::setServerRights(f.fx.engine, 0x100);
    f.joinOwn("Lobby");
    f.fx.feed("hAnna#0#2#a#hi\n");
    f.j.take();
    f.wire();
    // True reports the loss, false the restored connection. Windows stay open in between and are
    // only told about it.
    f.router.Norvo_Reconnect(true);
    QCOMPARE(f.j.take(),
             QStringList({"Lobby.GenericMsg([FEHLER: Verbindung verloren, es wird neu verbunden...]|16)",
                          "D:Anna.GenericMsg([FEHLER: Verbindung verloren, es wird neu verbunden...]|16)"}));
    f.host.logLines.clear();
    f.router.Norvo_Reconnect(false);
    QCOMPARE(f.host.logLines.first(), QStringLiteral("Rejoining channels"));
    // Only the channel is joined again. The dialog with Anna needs no command, so nothing is sent
    // for it.
    QCOMPARE(f.wire(), QStringList{QStringLiteral("cLobby##")});
}

void TestEventRouter::pingSetsLag() {
    Fixture f;
    const qint64 sent = f.fx.platform.tickCount();
    f.fx.platform.setTickCount(sent + 1500);
    // The answer returns the tick of sending: 1500 ms later the lag is 1.5 seconds, the full round
    // trip.
    f.fx.feed("J" + QByteArray::number(sent) + "\n");
    QCOMPARE(Lag(), 1.5f);
    f.fx.feed("Jgarbage\n");
    // An answer that is no number sets the lag to zero; the earlier 1.5 does not remain.
    QCOMPARE(Lag(), 0.0f);
}

// The sign is that of 5000, the clock in the test, minus the number sent. The lowest 64-bit number
// gives a plus and the highest a minus. For 1e400 and NaN a plus is expected, the same as if 0 had
// been sent.
void TestEventRouter::pingAnswersOfAnyNumber_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("sign"); // of the half round trip shown
    QTest::newRow("lowest 64-bit number") << QByteArray("-9223372036854775808") << 1;
    QTest::newRow("highest 64-bit number") << QByteArray("9223372036854775807") << -1;
    QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999999999999") << -1;
    QTest::newRow("beyond a float") << QByteArray("1e308") << -1;
    QTest::newRow("beyond a double") << QByteArray("1e400") << 1;
    QTest::newRow("no number") << QByteArray("NaN") << 1;
}

// A partner's answer to a ping may carry any number: the time shown is finite and has the sign
// the subtraction has.
void TestEventRouter::pingAnswersOfAnyNumber() {
    QFETCH(QByteArray, sent);
    QFETCH(int, sign);
    Fixture f;
    f.fx.platform.setTickCount(5000);
    // Opens the dialog first, since the ping result is shown in its window.
    f.fx.feed("hAnna#0#2#a#Hallo\n");
    f.j.take();
    f.fx.feed("hAnna#0#2#0#pong" + sent + "\n");
    const QStringList calls = f.j.take().filter(QStringLiteral("D:Anna.Ping("));
    QCOMPARE(calls.size(), 1);
    // Cuts the number out of the recorded text: D:Anna.Ping(2.5) becomes "2.5)" and then "2.5".
    // Text such as "inf" parses to infinity and fails the check for a finite value. A result of
    // exactly 0 would count as negative.
    const double shown = calls.first().section(u'(', 1).chopped(1).toDouble();
    QVERIFY2(std::isfinite(shown) && (shown > 0 ? 1 : -1) == sign, qPrintable(calls.first()));
}

void TestEventRouter::shuttingDownIgnoresMostEvents() {
    Fixture f;
    f.joinOwn("Lobby");
    f.j.take();
    f.host.shutting = true;
    // Both a message for an open channel and one that would open a new dialog are ignored, so no
    // window is touched or created while the frame closes.
    f.fx.feed("gLobby#Anna#6#a#Hallo\nhAnna#0#2#a#Hallo\n");
    QVERIFY(f.j.calls.isEmpty());
    // These still run: mail notices and errors.
    f.router.Norvo_Mail(QStringLiteral("Bob"));
    QCOMPARE(f.host.notices.last().first, QStringLiteral(" Du hast Mail von Bob"));
    // The third argument marks the error as fatal, which also resets the session.
    f.router.Norvo_Error(2, QStringLiteral("boom"), true);
    QCOMPARE(f.host.logLines.last(), QStringLiteral("ERROR: boom"));
    QCOMPARE(f.host.resets, 1);
}

// Opening a dialog ourselves takes the nick off the reject list, whatever its case.
void TestEventRouter::openDialogLiftsReject() {
    Fixture f;
    f.host.prof.AddRejectUser(QStringLiteral("Anna"));
    f.router.OpenDialog(QStringLiteral("anna"));
    QVERIFY(!f.host.prof.RejectUsers.contains(QStringLiteral("Anna")));
    QCOMPARE(f.j.take(), QStringList({"D:anna.Initialize(Me|0)", "Frame.showChild(D anna)"}));
    // The existing window is raised and keeps the spelling it was opened with, so no second dialog
    // appears for the same user.
    f.router.OpenDialog(QStringLiteral("ANNA"));
    QCOMPARE(f.j.take(), QStringList({"Frame.raiseChild(D anna)"}));
    // A nick with a space is not valid, and the request ends without a window.
    f.router.OpenDialog(QStringLiteral("bad nick"));
    QVERIFY(f.j.calls.isEmpty());
}

void TestEventRouter::chnQueueAdd() {
    Fixture f;
    // With no address, no topic and no wish to hide there is nothing to apply later, so no entry
    // is made.
    f.router.ChnQueueAdd(QStringLiteral("A"), QString(), QString(), false);
    QVERIFY(f.host.wins.chnQueue.isEmpty());
    f.router.ChnQueueAdd(QStringLiteral("A"), QString(), QStringLiteral("first"), false);
    // The first request stays: adding "a" does not replace what is queued for "A".
    f.router.ChnQueueAdd(QStringLiteral("a"), QString(), QStringLiteral("second"), false);
    QCOMPARE(f.host.wins.chnQueue.value(QStringLiteral("A")).Topic, QStringLiteral("first"));
}

QTEST_MAIN(TestEventRouter)
#include "tst_eventrouter.moc"
