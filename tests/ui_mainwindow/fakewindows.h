/*
 * Stands in for the frame's child and tool windows, so that a test can check what reached them by
 * comparing text. A factory makes the windows on request and owns them, while the code under test
 * works with the plain pointers it gets back. Channel and dialog windows take their name in
 * Initialize, which has to run first because that name begins their journal entries. The tool
 * windows write a fixed prefix instead and get their owner when they are made. The doubles hold a
 * reference to the Journal, so it must outlive the factory and its windows.
 */
#pragma once

// Test doubles of the windows the frame hosts: each records the calls it receives as text
// («Lobby.ChnMsg(Anna|Hallo|97|6)») in one shared journal, in the order they arrive.

#include "engine/norvochatuser.h"
#include "ui/mainwindow/childwindows.h"

#include <memory>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <vector>

struct Journal {
    QStringList calls;
    // Hands over the recorded calls and leaves the journal empty, so the next comparison covers
    // only what happened since. Tests also call it without using the result, to drop the calls of
    // their setup.
    QStringList take() { return std::exchange(calls, {}); }
    // The calls that start with a prefix.
    QStringList with(const QString& prefix) const {
        // The match is case-sensitive and keeps the order of arrival. The journal itself stays as
        // it is, so a test can ask again and again while it waits.
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }
};

// Writes a user list in its iteration order, with a star after the entries that have IsOn set:
// Anna on and Bob off give [Anna*,Bob], and an empty list gives []. Ban lists pass through here
// too, with the address in the place of the name.
inline QString users(const NorvoChatUsers& list) {
    QStringList names;
    for (const auto& e : list)
        names << e.value.Name + (e.value.IsOn ? u"*" : u"");
    return u'[' + names.join(u',') + u']';
}

// Keeps flags to one character, so a true flag reads as the 1 in Opped(Anna|Op|1).
inline QString b(bool v) {
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// Owns the plain QWidget that a double returns from widget(). Either side may go first: if a
// parent widget deletes it, the QPointer turns null.
class FakeWidgetHolder {
public:
    explicit FakeWidgetHolder(QWidget* parent = nullptr) : m_widget(new QWidget(parent)) {}
    // Deleting a null pointer does nothing, so a widget already deleted by its parent is not
    // deleted twice.
    ~FakeWidgetHolder() { delete m_widget.data(); }
    // A copy would share the widget, and the first holder to go would take it away from the other.
    FakeWidgetHolder(const FakeWidgetHolder&) = delete;
    FakeWidgetHolder& operator=(const FakeWidgetHolder&) = delete;
    // Returns null once a parent has deleted the widget.
    QWidget* w() { return m_widget; }

private:
    QPointer<QWidget> m_widget;
};

class FakeChannel : public ChannelWindow {
public:
    explicit FakeChannel(Journal& j) : j(j) {}
    Journal& j;
    QString name;
    // Filled by ChnJoin and read by IsUser. A name that joins twice is listed twice, which makes
    // no difference to the lookup.
    QStringList members;
    FakeWidgetHolder holder;
    // Before Initialize the name is still empty, and an entry would start with the bare dot.
    void log(const QString& call) { j.calls << name + u'.' + call; }

    // The tag has the prefix "C " while journal entries start with the bare channel name: "C
    // Lobby" against "Lobby.ChnMsg(...)". Tests need the right form for each.
    QString Tag() const override { return u"C " + name; }
    QString Title() const override { return name; }
    int DefaultIcon() const override { return 3; }
    void Activate() override {}
    QWidget* widget() override { return holder.w(); }
    void Initialize(const QString& c) override {
        // The name is set before the first entry is written, so that entry already reads
        // Lobby.Initialize(). ChildPlugIn follows both, when Tag() and Title() have their final
        // text.
        name = c;
        log(QStringLiteral("Initialize()"));
        // Without a frame the plug-in step is skipped, so the double also works under a host that
        // is no MainFrame.
        if (MainFrame* f = MainFrame::instance())
            f->ChildPlugIn(this);
    }
    QString ChannelName() const override { return name; }
    void ChnJoin(const QString& n, qint32 r, const QString& ip, const QString& m) override {
        members << n;
        log(u"ChnJoin(" + n + u'|' + QString::number(r) + u'|' + ip + u'|' + m + u')');
    }
    void ChnLeave(const QString& n, qint32 r, const QString& m) override {
        log(u"ChnLeave(" + n + u'|' + QString::number(r) + u'|' + m + u')');
    }
    void ChnMsg(const QString& n, const QString& m, qint32 t, qint32 r) override {
        // Nick, text, type and rights in that order. The type is a character code: a server line
        // with type a is recorded as 97.
        log(u"ChnMsg(" + n + u'|' + m + u'|' + QString::number(t) + u'|' + QString::number(r) + u')');
    }
    void ChnAway(const QString& n, bool e) override { log(u"ChnAway(" + n + u'|' + b(e) + u')'); }
    void Opped(const QString& n, const QString& o, bool x) override {
        log(u"Opped(" + n + u'|' + o + u'|' + b(x) + u')');
    }
    void ChnKicked(const QString& n, const QString& o, qint32 m) override {
        log(u"ChnKicked(" + n + u'|' + o + u'|' + QString::number(m) + u')');
    }
    void ChnBanned(const QString& ip, const QString& o, bool x) override {
        log(u"ChnBanned(" + ip + u'|' + o + u'|' + b(x) + u')');
    }
    void ChnMuted(const QString& n, const QString& o, bool x) override {
        log(u"ChnMuted(" + n + u'|' + o + u'|' + b(x) + u')');
    }
    void Warned(const QString& n, const QString& o, const QString& m) override {
        log(u"Warned(" + n + u'|' + o + u'|' + m + u')');
    }
    void UpdateUserList(const NorvoChatUsers& u) override { log(u"UpdateUserList(" + users(u) + u')'); }
    void UpdateBanList(const NorvoChatUsers& u) override { log(u"UpdateBanList(" + users(u) + u')'); }
    void Flooding(const QString& n) override { log(u"Flooding(" + n + u')'); }
    void Ignored(const QString& n, bool x) override { log(u"Ignored(" + n + u'|' + b(x) + u')'); }
    void FriendOnOff(const QString& n, bool x) override { log(u"FriendOnOff(" + n + u'|' + b(x) + u')'); }
    void DisplayUserInfo(const QString& n, const QString& ip, const QString& idle) override {
        log(u"DisplayUserInfo(" + n + u'|' + ip + u'|' + idle + u')');
    }
    void GenericMsg(const QString& t, int c) override {
        log(u"GenericMsg(" + t + u'|' + QString::number(c) + u')');
    }
    void Traced(bool s, const QString& ip, const QString& h) override {
        log(u"Traced(" + b(s) + u'|' + ip + u'|' + h + u')');
    }
    // Ignores case, as nicks may arrive in another spelling than the one that joined. An empty
    // channel answers false.
    bool IsUser(const QString& n) const override {
        for (const QString& m : members)
            if (m.compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    void Away(bool a) override { log(u"Away(" + b(a) + u')'); }
    void UpdateSettings() override { log(QStringLiteral("UpdateSettings()")); }
};

class FakeDialog : public DialogWindow {
public:
    explicit FakeDialog(Journal& j) : j(j) {}
    Journal& j;
    QString nick;
    bool remote = false;
    FakeWidgetHolder holder;
    // The "D:" keeps a dialog apart from a channel of the same name in the shared journal. The
    // window tag is written differently, "D Anna" with a space.
    void log(const QString& call) { j.calls << u"D:" + nick + u'.' + call; }

    QString Tag() const override { return u"D " + nick; }
    QString Title() const override { return nick; }
    int DefaultIcon() const override { return 5; }
    void Activate() override {}
    QWidget* widget() override { return holder.w(); }
    void Initialize(const QString& user, const QString& n, bool r) override {
        // Both fields are set before log() and ChildPlugIn, since the entry and the tag are built
        // from the nick.
        nick = n;
        remote = r;
        log(u"Initialize(" + user + u'|' + b(r) + u')');
        if (MainFrame* f = MainFrame::instance())
            f->ChildPlugIn(this);
    }
    QString Nick() const override { return nick; }
    bool RemoteInitiated() const override { return remote; }
    void DiaMsg(const QString& m, qint32 t, bool e, qint32 r) override {
        // Text, type, echo flag, rights: the server line hAnna#0#2#a#Hallo becomes
        // DiaMsg(Hallo|97|0|2), so the last two values stand in the other order than on the wire.
        log(u"DiaMsg(" + m + u'|' + QString::number(t) + u'|' + b(e) + u'|' + QString::number(r) + u')');
    }
    void AwayMsg(const QString& m) override { log(u"AwayMsg(" + m + u')'); }
    void UserOff() override { log(QStringLiteral("UserOff()")); }
    void UserInfo(const QString& idle, const QString& ip) override {
        log(u"UserInfo(" + idle + u'|' + ip + u')');
    }
    // The number is written with Qt's default of six significant digits, 1.5 as "1.5". An infinite
    // value would read "inf", which a test can detect when it parses the text back.
    void Ping(float s) override { log(u"Ping(" + QString::number(double(s)) + u')'); }
    void Ignored(bool x) override { log(u"Ignored(" + b(x) + u')'); }
    void FriendOnOff(bool x) override { log(u"FriendOnOff(" + b(x) + u')'); }
    void GenericMsg(const QString& t, int c) override {
        log(u"GenericMsg(" + t + u'|' + QString::number(c) + u')');
    }
    void Traced(bool s, const QString& ip, const QString& h) override {
        log(u"Traced(" + b(s) + u'|' + ip + u'|' + h + u')');
    }
    void Re() override { log(QStringLiteral("Re()")); }
};

class FakeAway : public AwayWindow {
public:
    // The owner becomes the parent of the held widget only. The double itself belongs to the
    // factory and may outlive that widget.
    FakeAway(Journal& j, QWidget* owner) : j(j), holder(owner) {}
    Journal& j;
    FakeWidgetHolder holder;
    QWidget* widget() override { return holder.w(); }
    void DiaMsg(const QString& n, const QString& m, qint32 t) override {
        j.calls << u"Away.DiaMsg(" + n + u'|' + m + u'|' + QString::number(t) + u')';
    }
};

class FakeChannelList : public ChannelListWindow {
public:
    FakeChannelList(Journal& j, QWidget* owner) : j(j), holder(owner) {}
    Journal& j;
    FakeWidgetHolder holder;
    QWidget* widget() override { return holder.w(); }
    void UpdateChannelList() override { j.calls << QStringLiteral("List.UpdateChannelList()"); }
    void UpdateUserList(const QString& c, const NorvoChatUsers& u) override {
        j.calls << u"List.UpdateUserList(" + c + u'|' + users(u) + u')';
    }
    void ChnInfo(const QString& c) override { j.calls << u"List.ChnInfo(" + c + u')'; }
    void NoSuchChannel(const QString& c) override { j.calls << u"List.NoSuchChannel(" + c + u')'; }
    // Only the nick is recorded; address and idle time are left out, so a test of this window
    // cannot check them. The friends and users doubles do the same.
    void DisplayUserInfo(const QString& n, const QString&, const QString&) override {
        j.calls << u"List.DisplayUserInfo(" + n + u')';
    }
};

class FakeFriends : public FriendsWindow {
public:
    FakeFriends(Journal& j, QWidget* owner) : j(j), holder(owner) {}
    Journal& j;
    FakeWidgetHolder holder;
    QWidget* widget() override { return holder.w(); }
    void UpdateFriendsList() override { j.calls << QStringLiteral("Friends.UpdateFriendsList()"); }
    void FriendOnOff(const QString& n, bool x) override {
        j.calls << u"Friends.FriendOnOff(" + n + u'|' + b(x) + u')';
    }
    void DisplayUserInfo(const QString& n, const QString&, const QString&) override {
        j.calls << u"Friends.DisplayUserInfo(" + n + u')';
    }
    void UpdateSettings() override { j.calls << QStringLiteral("Friends.UpdateSettings()"); }
};

class FakeUsers : public UsersWindow {
public:
    FakeUsers(Journal& j, QWidget* owner) : j(j), holder(owner) {}
    Journal& j;
    FakeWidgetHolder holder;
    QWidget* widget() override { return holder.w(); }
    void UpdateUserList(qint32 l, const NorvoChatUsers& u) override {
        // The list number comes first and tells which of the lists was updated, as in
        // Users.UpdateUserList(5|[both,Remote,Local]).
        j.calls << u"Users.UpdateUserList(" + QString::number(l) + u'|' + users(u) + u')';
    }
    void UnIgnored(const QString& n) override { j.calls << u"Users.UnIgnored(" + n + u')'; }
    void DisplayUserInfo(const QString& n, const QString&, const QString&) override {
        j.calls << u"Users.DisplayUserInfo(" + n + u')';
    }
};

// Builds the doubles; keeps them alive for the test's lifetime.
class FakeFactory : public WindowFactory {
public:
    explicit FakeFactory(Journal& j) : j(j) {}
    // Channels and dialogs are deleted here because their lists hold plain pointers. The tool
    // windows go afterwards, with m_tools.
    ~FakeFactory() override {
        qDeleteAll(channels);
        qDeleteAll(dialogs);
    }
    Journal& j;
    QList<FakeChannel*> channels;
    QList<FakeDialog*> dialogs;
    // The caller borrows the window and must not delete it. The typed list also lets a test reach
    // the double behind the interface.
    ChannelWindow* createChannelWindow() override {
        channels << new FakeChannel(j);
        return channels.last();
    }
    DialogWindow* createDialogWindow() override {
        dialogs << new FakeDialog(j);
        return dialogs.last();
    }
    // A real tool window is its widget and goes with it; a double only holds one, so it is kept
    // here until the factory goes.
    AwayWindow* createAwayWindow(QWidget* owner) override { return keep(new FakeAway(j, owner)); }
    ChannelListWindow* createChannelListWindow(QWidget* owner) override {
        return keep(new FakeChannelList(j, owner));
    }
    FriendsWindow* createFriendsWindow(QWidget* owner) override { return keep(new FakeFriends(j, owner)); }
    UsersWindow* createUsersWindow(QWidget* owner) override { return keep(new FakeUsers(j, owner)); }

private:
    // Takes ownership and returns the same pointer with its concrete type, which then converts to
    // the interface the caller declares.
    template <typename T> T* keep(T* window) {
        m_tools.emplace_back(window);
        return window;
    }
    // A shared_ptr<void> built from a T* remembers how to delete a T, so one vector can own tool
    // windows of different classes.
    std::vector<std::shared_ptr<void>> m_tools;
};
