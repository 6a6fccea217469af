/*
 * Turns the chat engine's signals into calls on the open windows and the host frame and, where an
 * answer or follow-up is due, back on the engine. Windows are looked up by nick or channel name in
 * the registries the host keeps, so each event finds its target afresh. Many handlers return at
 * once when the host is shutting down. Handlers that open a window let pending events run in
 * between and then repeat their look-ups, because a window may have closed meanwhile. Details
 * queued for a channel before joining are sent to the engine once the own join arrives.
 */
#include "ui/mainwindow/eventrouter.h"

#include "app/norvoprofile.h"
#include "engine/norvoengine.h"
#include "support/encoding.h"
#include "support/formatting.h"
#include "support/norvoerror.h"
#include "support/textfields.h"
#include "ui/mainwindow/framelogic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <QLocale>
#include <QWidget>

namespace {

// Counts only the favourites that are really joined: unmarked ones are skipped before the count
// goes up, so they use up none of the ten places.
constexpr int MaxAutoJoins = 10;
// Applied when a message would open a new dialog. OpenDialog does not look at it, so dialogs the
// user opens are not refused, but they do count towards the five.
constexpr int MaxDialogsWithoutVip = 5;

// Used to tell whether an event concerns the own user, so a difference in case between the event
// and the engine's user name does not matter: "Anna" and "anna" match.
bool sameNick(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A whole number from the start of the text, 0 when it is none.
// The numeric value of a ping's text (0 when it is none), as a double: a peer or a server may
// send any number, and neither it nor the lag computed from it may overflow.
double numberOf(const QString& text) {
    // The integer parse comes first because tick counts are whole numbers. Text it refuses, such
    // as "12.5" or a number too long for 64 bits, goes through the double parse below. "abc" fails
    // both and gives 0.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok)
        return double(v);
    const double d = text.trimmed().toDouble(&ok);
    // Qt parses "inf" and "nan" successfully, so a good parse alone is not enough. Without the
    // finite check such a value would pass into the lag arithmetic, and a NaN would also get
    // through the clamp in elapsedSeconds.
    return ok && std::isfinite(d) ? d : 0.0;
}

// Milliseconds between now and a tick count sent earlier, in seconds per `perSecond`, within the
// range of a float.
float elapsedSeconds(qint64 now, double sent, double perSecond) {
    // The division is done in double and clamped before the cast, since converting a double
    // outside float's range is undefined. With now 2500, sent 1000 and perSecond 1000 the result
    // is 1.5; a sent value of 1e300 ends at -FLT_MAX. A sent value later than now gives a negative
    // result.
    return float(std::clamp((double(now) - sent) / perSecond, double(-FLT_MAX), double(FLT_MAX)));
}

} // namespace

EventRouter::EventRouter(NorvoEngine& engine, RouterHost& host, QObject* parent)
    : QObject(parent), m_engine(engine), m_host(host) {
    // Each signal goes to the handler that carries the same name after its prefix. Connecting by
    // member pointer lets the compiler check that the arguments fit, and Qt drops the connections
    // when either object is destroyed. A new engine event needs its own line here to reach a
    // handler.
    auto* e = &engine;
    connect(e, &NorvoEngine::evStatusMsg, this, &EventRouter::Norvo_StatusMsg);
    connect(e, &NorvoEngine::evSessionID, this, &EventRouter::Norvo_SessionID);
    connect(e, &NorvoEngine::evConfirmConnect, this, &EventRouter::Norvo_ConfirmConnect);
    connect(e, &NorvoEngine::evReconnect, this, &EventRouter::Norvo_Reconnect);
    connect(e, &NorvoEngine::evServerFlags, this, &EventRouter::Norvo_ServerFlags);
    connect(e, &NorvoEngine::evDiaMsg, this, &EventRouter::Norvo_DiaMsg);
    connect(e, &NorvoEngine::evAwayMsg, this, &EventRouter::Norvo_AwayMsg);
    connect(e, &NorvoEngine::evChnMsg, this, &EventRouter::Norvo_ChnMsg);
    connect(e, &NorvoEngine::evChnAway, this, &EventRouter::Norvo_ChnAway);
    connect(e, &NorvoEngine::evChnJoin, this, &EventRouter::Norvo_ChnJoin);
    connect(e, &NorvoEngine::evChnOpped, this, &EventRouter::Norvo_ChnOpped);
    connect(e, &NorvoEngine::evChnLeave, this, &EventRouter::Norvo_ChnLeave);
    connect(e, &NorvoEngine::evChnKicked, this, &EventRouter::Norvo_ChnKicked);
    connect(e, &NorvoEngine::evChnBanned, this, &EventRouter::Norvo_ChnBanned);
    connect(e, &NorvoEngine::evChnMuted, this, &EventRouter::Norvo_ChnMuted);
    connect(e, &NorvoEngine::evChnUserList, this, &EventRouter::Norvo_ChnUserList);
    connect(e, &NorvoEngine::evChnBanList, this, &EventRouter::Norvo_ChnBanList);
    connect(e, &NorvoEngine::evChnInfo, this, &EventRouter::Norvo_ChnInfo);
    connect(e, &NorvoEngine::evFlooding, this, &EventRouter::Norvo_Flooding);
    connect(e, &NorvoEngine::evServerTime, this, &EventRouter::Norvo_ServerTime);
    connect(e, &NorvoEngine::evServerUsers, this, &EventRouter::Norvo_ServerUsers);
    connect(e, &NorvoEngine::evPing, this, &EventRouter::Norvo_Ping);
    connect(e, &NorvoEngine::evPingUser, this, &EventRouter::Norvo_PingUser);
    connect(e, &NorvoEngine::evModule, this, &EventRouter::Norvo_Module);
    connect(e, &NorvoEngine::evUserInfo, this, &EventRouter::Norvo_UserInfo);
    connect(e, &NorvoEngine::evNoSuchUser, this, &EventRouter::Norvo_NoSuchUser);
    connect(e, &NorvoEngine::evNoSuchChannel, this, &EventRouter::Norvo_NoSuchChannel);
    connect(e, &NorvoEngine::evIgnored, this, &EventRouter::Norvo_Ignored);
    connect(e, &NorvoEngine::evFriendOnOff, this, &EventRouter::Norvo_FriendOnOff);
    connect(e, &NorvoEngine::evChannelList, this, &EventRouter::Norvo_ChannelList);
    connect(e, &NorvoEngine::evUserList, this, &EventRouter::Norvo_UserList);
    connect(e, &NorvoEngine::evIgnoreList, this, &EventRouter::Norvo_IgnoreList);
    connect(e, &NorvoEngine::evFriendsList, this, &EventRouter::Norvo_FriendsList);
    connect(e, &NorvoEngine::evMail, this, &EventRouter::Norvo_Mail);
    connect(e, &NorvoEngine::evMsgStatus, this, &EventRouter::Norvo_MsgStatus);
    connect(e, &NorvoEngine::evGuestbook, this, &EventRouter::Norvo_Guestbook);
    connect(e, &NorvoEngine::evGift, this, &EventRouter::Norvo_Gift);
    connect(e, &NorvoEngine::evWarned, this, &EventRouter::Norvo_Warned);
    connect(e, &NorvoEngine::evNoSpam, this, &EventRouter::Norvo_NoSpam);
    connect(e, &NorvoEngine::evRingUp, this, &EventRouter::Norvo_RingUp);
    connect(e, &NorvoEngine::evUpdate, this, &EventRouter::Norvo_Update);
    connect(e, &NorvoEngine::evDisconnect, this, &EventRouter::Norvo_Disconnect);
    connect(e, &NorvoEngine::evSocket, this, &EventRouter::Norvo_Socket);
    connect(e, &NorvoEngine::evError, this, &EventRouter::Norvo_Error);
}

// ---------------------------------------------------------------------------------------------
// Window look-ups

ChannelWindow* EventRouter::channel(const QString& name) const {
    // The registry stores window pointers, so find yields a pointer to a pointer, or null when the
    // name is absent. Callers must expect null, and must ask again after letting events run,
    // because the window may have been closed by then.
    ChannelWindow* const* w = m_host.windows().channels.find(name);
    return w ? *w : nullptr;
}

DialogWindow* EventRouter::dialog(const QString& nick) const {
    DialogWindow* const* w = m_host.windows().dialogs.find(nick);
    return w ? *w : nullptr;
}

// Copies the pointers out of the registry, so a window that opens or closes others while a caller
// loops cannot disturb the iteration. The list does not own the windows.
QList<ChannelWindow*> EventRouter::channelList() const {
    QList<ChannelWindow*> out;
    for (const auto& e : m_host.windows().channels)
        out << e.value;
    return out;
}

QList<DialogWindow*> EventRouter::dialogList() const {
    QList<DialogWindow*> out;
    for (const auto& e : m_host.windows().dialogs)
        out << e.value;
    return out;
}

// Creates, initialises, registers and shows a dialog, in that order. Returns null when the factory
// delivers no window or Initialize throws, and in both cases the registry is left untouched.
// Callers check for an existing dialog first and pass remote as true only when the other side's
// message opens it.
DialogWindow* EventRouter::newDialog(const QString& nick, bool remote) {
    DialogWindow* w = m_host.factory().createDialogWindow();
    if (!w)
        return nullptr;
    try {
        w->Initialize(m_engine.Username(), nick, remote);
    } catch (const NorvoError& e) {
        // A window that refuses its arguments is dropped; the error never leaves this handler.
        m_host.log(QStringLiteral("ERROR: ") + e.description());
        // deleteLater leaves the deletion to the event loop rather than destroying the widget
        // inside this handler. The window was not registered yet, so no look-up can return it in
        // the meantime.
        if (QWidget* widget = w->widget())
            widget->deleteLater();
        return nullptr;
    }
    // Registered before it is shown: an event arriving while it shows finds it.
    m_host.windows().dialogs.add(nick, w);
    m_host.showChild(w);
    return w;
}

// Builds the target for both the guestbook and the gift notices. The session URL and user name are
// read from the engine on each call, so the link fits the session at the time of the event, and
// the name is encoded because it becomes part of the path.
QString EventRouter::guestbookUrl() const {
    return m_engine.URLSession() + u"hp/" + UrlEncode(m_engine.Username(), false) + u"/guestbook";
}

// ---------------------------------------------------------------------------------------------
// Frame operations

void EventRouter::OpenDialog(const QString& rstrNick) {
    if (!NorvoEngine::IsLegalNick(rstrNick))
        return;
    // A dialog that is already open is just raised: no sound, no user query, and the reject list
    // stays as it is. The steps below apply to a newly created window only.
    if (DialogWindow* w = dialog(rstrNick)) {
        m_host.raiseChild(w);
        return;
    }
    if (!newDialog(rstrNick, false))
        return;
    m_host.playSound(3);
    m_engine.GetUserInfo(rstrNick);
    // Opening a dialog oneself lifts the reject.
    if (NorvoProfile* p = m_host.profile())
        p->RejectUsers.Remove(rstrNick);
}

// Stores what is to be set on a channel once it has been joined; Norvo_ChnJoin takes the entry out
// again and sends it. It must therefore be called before the Join request, as the automatic joins
// do.
void EventRouter::ChnQueueAdd(const QString& rstrChannel, const QString& rstrURL, const QString& rstrTopic,
                              bool bHidden) {
    // An entry needs a name and at least one thing to apply. A name with empty URL and topic is
    // dropped when bHidden is false, but kept when it is true, because hiding the channel is then
    // the work to do.
    if (rstrChannel.isEmpty() || (rstrURL.isEmpty() && rstrTopic.isEmpty() && !bHidden))
        return;
    NorvoChannel c;
    c.Name = rstrChannel;
    c.URL = rstrURL;
    c.Topic = rstrTopic;
    // Category serves as the hidden mark while the entry waits in the queue: Norvo_ChnJoin calls
    // ChnHide for a value other than 0.
    c.Category = bHidden ? 1 : 0;
    m_host.windows().chnQueue.add(rstrChannel, c); // a queued channel keeps its first entry
}

void EventRouter::TraceResult(bool bSuccess, const QString& strIP, const QString& strHost,
                              const QString& strDesc) {
    // The result goes to every open window, as nothing here records which of them asked. On
    // failure the host name is replaced by an empty string, and the description appears only in
    // the log.
    for (DialogWindow* d : dialogList())
        d->Traced(bSuccess, strIP, bSuccess ? strHost : QString());
    for (ChannelWindow* c : channelList())
        c->Traced(bSuccess, strIP, bSuccess ? strHost : QString());
    if (!bSuccess)
        m_host.log(u"Trace network failed: " + strIP + u": " + strDesc);
}

// ---------------------------------------------------------------------------------------------
// Events handled in one step

void EventRouter::Norvo_StatusMsg(const QString& strMsg) {
    if (m_host.shuttingDown())
        return;
    m_host.log(strMsg);
}

void EventRouter::Norvo_SessionID(const QString& strSID) {
    if (m_host.shuttingDown())
        return;
    m_host.log(u"Session ID is " + strSID);
    // These requests wait for the session ID rather than for the login confirmation, which sends
    // its own set. The answers come back later as separate events, so nothing is read here.
    m_engine.GetChnList();
    m_engine.GetFriendList();
    m_engine.GetMsgInfo();
}

void EventRouter::Norvo_ServerFlags() {
    m_host.setVip(m_engine.VIP());
}

void EventRouter::Norvo_AwayMsg(const QString& strNick, const QString& strMsg) {
    if (m_host.shuttingDown())
        return;
    if (DialogWindow* d = dialog(strNick))
        d->AwayMsg(strMsg);
}

void EventRouter::Norvo_ChnOpped(const QString& strChannel, const QString& strNick, const QString& strOp,
                                 bool bOpped) {
    if (m_host.shuttingDown())
        return;
    if (ChannelWindow* c = channel(strChannel))
        c->Opped(strNick, strOp, bOpped);
}

void EventRouter::Norvo_ChnLeave(const QString& strChannel, const QString& strNick, qint32 eChnRights,
                                 const QString& strLeaveMsg) {
    if (m_host.shuttingDown())
        return;
    if (ChannelWindow* c = channel(strChannel))
        c->ChnLeave(strNick, eChnRights, strLeaveMsg);
    // Stands outside the window check, so the sound for leaving is played even when the channel's
    // window has already been closed. Norvo_ChnKicked and Norvo_Warned follow the same pattern.
    if (sameNick(strNick, m_engine.Username()))
        m_host.playSound(8);
}

void EventRouter::Norvo_ChnKicked(const QString& strChannel, const QString& strNick, const QString& strOp,
                                  qint32 eMode) {
    if (m_host.shuttingDown())
        return;
    if (ChannelWindow* c = channel(strChannel))
        c->ChnKicked(strNick, strOp, eMode);
    if (sameNick(strNick, m_engine.Username()))
        m_host.playSound(10);
}

void EventRouter::Norvo_ChnBanned(const QString& strChannel, const QString& strOp, const QString& strIP,
                                  bool bBanned) {
    if (m_host.shuttingDown())
        return;
    if (ChannelWindow* c = channel(strChannel))
        c->ChnBanned(strIP, strOp, bBanned);
}

void EventRouter::Norvo_ChnMuted(const QString& strChannel, const QString& strNick, const QString& strOp,
                                 bool bMuted) {
    if (m_host.shuttingDown())
        return;
    if (ChannelWindow* c = channel(strChannel))
        c->ChnMuted(strNick, strOp, bMuted);
}

void EventRouter::Norvo_Warned(const QString& strChannel, const QString& strNick, const QString& strOp,
                               const QString& strMsg) {
    if (m_host.shuttingDown())
        return;
    if (ChannelWindow* c = channel(strChannel))
        c->Warned(strNick, strOp, strMsg);
    if (sameNick(strNick, m_engine.Username()))
        m_host.playSound(11);
}

void EventRouter::Norvo_ChnMsg(const QString& strChannel, const QString& strNick, const QString& strMsg,
                               qint32 eMsgType, qint32 eChnRights) {
    if (m_host.shuttingDown())
        return;
    if (ChannelWindow* c = channel(strChannel))
        c->ChnMsg(strNick, strMsg, eMsgType, eChnRights);
}

void EventRouter::Norvo_ChnAway(const QString& strChannel, const QString& strNick, bool bEnter) {
    if (m_host.shuttingDown())
        return;
    if (ChannelWindow* c = channel(strChannel))
        c->ChnAway(strNick, bEnter);
}

void EventRouter::Norvo_ChnBanList(const QString& strChannel, const NorvoChatUsers& colIPs) {
    if (m_host.shuttingDown())
        return;
    if (ChannelWindow* c = channel(strChannel))
        c->UpdateBanList(colIPs);
    // The collection is the event's own copy: nothing is kept after delivery.
}

void EventRouter::Norvo_ChnInfo(const QString& strChannel, qint32, const QString&, const QString&) {
    if (m_host.shuttingDown())
        return;
    if (ChannelListWindow* l = m_host.channelListWindow(false))
        l->ChnInfo(strChannel);
}

void EventRouter::Norvo_NoSuchChannel(const QString& strChannel) {
    if (m_host.shuttingDown())
        return;
    if (ChannelListWindow* l = m_host.channelListWindow(false))
        l->NoSuchChannel(strChannel);
}

void EventRouter::Norvo_NoSuchUser(const QString& strNick) {
    if (m_host.shuttingDown())
        return;
    m_host.log(u"User " + strNick + u" n/a");
    if (DialogWindow* d = dialog(strNick))
        d->UserOff();
}

void EventRouter::Norvo_Flooding(const QString& strChannel, const QString& strNick) {
    if (m_host.shuttingDown())
        return;
    const QString now = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    m_host.log(u"WARNING: Flooding detected, ignoring messages\n      channel: " + strChannel +
               u"\n      user: " + strNick + u"\n      local time: " + now);
    if (ChannelWindow* c = channel(strChannel))
        c->Flooding(strNick);
}

void EventRouter::Norvo_Ignored(const QString& strNick, bool bIgnored) {
    if (m_host.shuttingDown())
        return;
    for (ChannelWindow* c : channelList())
        c->Ignored(strNick, bIgnored);
    if (DialogWindow* d = dialog(strNick))
        d->Ignored(bIgnored);
    // Every channel window and the matching dialog hear of both changes, but the users window is
    // told only when an ignore is lifted.
    if (!bIgnored) {
        if (UsersWindow* u = m_host.usersWindow(false))
            u->UnIgnored(strNick);
    }
}

void EventRouter::Norvo_ChannelList() {
    if (m_host.shuttingDown())
        return;
    if (ChannelListWindow* l = m_host.channelListWindow(true))
        l->UpdateChannelList();
}

void EventRouter::Norvo_UserList(const NorvoChatUsers& colUsers) {
    if (m_host.shuttingDown())
        return;
    // UpdateUserList serves several lists, and its first argument selects which one is replaced or
    // refreshed. Norvo_IgnoreList and the special channel names in Norvo_ChnUserList use the same
    // method with other selectors.
    if (UsersWindow* u = m_host.usersWindow(true))
        u->UpdateUserList(UsersWindow::ChatPartners, colUsers);
}

void EventRouter::Norvo_IgnoreList(const NorvoChatUsers& colUsers) {
    if (m_host.shuttingDown())
        return;
    if (UsersWindow* u = m_host.usersWindow(true))
        u->UpdateUserList(UsersWindow::IgnoreList, colUsers);
}

void EventRouter::Norvo_ServerTime(const QDateTime& tDate) {
    // Converted to UTC before formatting so that the "UT" suffix holds whatever zone the value
    // carries: 14:30 at two hours ahead of UTC is logged as 12:30:00.
    m_host.log(u"Server time is " + QLocale().toString(tDate.toUTC(), QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
               u" UT");
}

void EventRouter::Norvo_ServerUsers(qint32 lUsers) {
    m_host.log(QString::number(lUsers) + u" users on server");
}

void EventRouter::Norvo_Module(const QString&, const QString&, const QString&, const QString&) {
    // Game module invitations are not acted on.
}

void EventRouter::Norvo_Error(qint32, const QString& strDesc, bool bShutdown) {
    // Logged in either case, and ahead of the reset, so the reason stands in the log before the
    // session is taken down. Without bShutdown an error leaves the session running.
    m_host.log(u"ERROR: " + strDesc);
    if (bShutdown)
        m_host.resetSession(true);
}

void EventRouter::Norvo_NoSpam() {
    const QString text = QStringLiteral("[SERVERWARNUNG: Hör auf zu Flooden, oder du fliegst raus]");
    // The warning names no channel or nick, so it is written into every open window, with the
    // error colour in dialogs and the kick colour in channels.
    for (DialogWindow* d : dialogList())
        d->GenericMsg(text, NorvoProfile::DiaErr);
    for (ChannelWindow* c : channelList())
        c->GenericMsg(text, NorvoProfile::ChnKick);
}

void EventRouter::Norvo_Mail(const QString& strNick) {
    m_host.log(u"Mail from " + strNick);
    m_host.setNotice(u" Du hast Mail von " + strNick, m_engine.URLMail());
    m_host.playSound(9);
}

void EventRouter::Norvo_Guestbook(const QString& strNick) {
    m_host.log(u"New guestbook entry from " + strNick);
    m_host.setNotice(u" Neuer Gästebucheintrag von " + strNick, guestbookUrl());
    m_host.playSound(9);
}

void EventRouter::Norvo_Gift(const QString& strNick) {
    m_host.log(u"New gift from " + strNick);
    m_host.setNotice(u" Neues Geschenk von " + strNick, guestbookUrl());
    m_host.playSound(9);
}

void EventRouter::Norvo_Socket(bool bRecv) {
    m_host.socketActivity(bRecv);
}

void EventRouter::Norvo_Update(qint32 lBuild, const QString& strMsg) {
    m_host.updateNotice(lBuild, strMsg);
}

// ---------------------------------------------------------------------------------------------
// Login, joins and user lists

void EventRouter::Norvo_ConfirmConnect(const QString&, bool bInvisible) {
    if (m_host.shuttingDown())
        return;
    // An invisible login ends here. It sets no login tick, so Norvo_Disconnect has no session time
    // to add from it, and it starts no minute timer, opens no tool windows and joins no
    // favourites.
    if (bInvisible) {
        m_host.log(QStringLiteral("Invisible login ok"));
        m_host.setControlState(frame::Invisible);
        return;
    }
    // Set before anything that lets events run, so that a disconnect arriving during processEvents
    // below already finds the start of the session.
    m_host.setLoginTick(m_host.tickCount());
    m_host.log(u"Login ok" + TimeSuffix());
    m_host.restartMinuteTimer();
    m_host.setControlState(frame::Connected);

    if (NorvoProfile* p = m_host.profile()) {
        if (p->ShowFriends) {
            if (FriendsWindow* f = m_host.friendsWindow(true))
                m_host.showTool(f);
        }
        if (p->ShowChannelList) {
            if (ChannelListWindow* l = m_host.channelListWindow(true))
                m_host.showTool(l);
        }
    }
    // Lets the windows just opened appear before the requests go out. Other handlers can run in
    // here, and the user may close the program, which is why the shutdown check is repeated and
    // the profile is fetched again further down instead of reusing the earlier pointer.
    m_host.processEvents();
    if (m_host.shuttingDown())
        return;
    m_host.playSound(1);
    m_engine.GetServerID();
    m_engine.GetServerUsers();
    // Sends the current tick count as the ping's text. Norvo_Ping subtracts the number it receives
    // from the tick count at that time to get the lag.
    m_engine.Ping(QString::number(m_host.tickCount()));

    // Automatic joins: the first ten favourites carrying the mark, in stored order. The profile
    // may change while windows open, so take a copy of the list first.
    NorvoProfile* p = m_host.profile();
    if (!p)
        return;
    const KeyedList<NorvoChannel> favourites = p->Favorites;
    int joined = 0;
    for (const auto& e : favourites) {
        const NorvoChannel& fav = e.value;
        // CurUsers acts as the automatic join mark for stored favourites: 0 means do not join.
        if (fav.CurUsers == 0)
            continue;
        // Tested before counting, so with twelve marked favourites the first ten are joined and
        // the loop ends at the eleventh.
        if (joined >= MaxAutoJoins)
            break;
        ++joined;
        // Queued ahead of the Join call, so the URL and topic are already waiting when the own
        // join event arrives.
        if (!fav.Topic.isEmpty() || !fav.URL.isEmpty())
            ChnQueueAdd(fav.Name, fav.URL, fav.Topic, false);
        m_engine.Join(fav.Name, QString(), QString());
    }
}

void EventRouter::Norvo_ChnJoin(const QString& strChannel, const QString& strNick, qint32 eChnRights,
                                const QString& strIP, const QString& strJoinMsg) {
    if (m_host.shuttingDown())
        return;
    const bool own = sameNick(strNick, m_engine.Username());
    ChannelWindow* w = channel(strChannel);
    if (!w) {
        // Only the own join may open a window. Someone else's join in a channel without a window
        // is dropped, which also keeps a late event from reopening a channel the user has closed.
        if (!own)
            return;
        w = m_host.factory().createChannelWindow();
        if (!w)
            return;
        try {
            w->Initialize(strChannel);
        } catch (const NorvoError& e) {
            m_host.log(QStringLiteral("ERROR: ") + e.description());
            if (QWidget* widget = w->widget())
                widget->deleteLater();
            return;
        }
        // Registered before the engine calls and processEvents below, so events for this channel
        // that arrive in between find the window instead of creating a second one.
        m_host.windows().channels.add(strChannel, w);

        if (const NorvoChannel* q = m_host.windows().chnQueue.find(strChannel)) {
            // Copied before the removal, because q points into the queue. Removing the entry first
            // also means that its settings are sent once: a later join of the same channel finds
            // nothing left to apply.
            const NorvoChannel queued = *q;
            m_host.windows().chnQueue.remove(strChannel);
            if (!queued.URL.isEmpty())
                m_engine.ChnUrl(strChannel, queued.URL);
            if (!queued.Topic.isEmpty())
                m_engine.ChnTopic(strChannel, queued.Topic);
            if (queued.Category != 0)
                m_engine.ChnHide(strChannel);
        }
        if (ChannelListWindow* l = m_host.channelListWindow(false)) {
            if (l->widget() && l->widget()->isVisible()) {
                l->widget()->hide();
                m_host.processEvents();
            }
        }
        // Comparing with w covers two cases: the window was closed and the look-up gives null, or
        // it was closed and another one now stands under the same name. In both, w must not be
        // touched again.
        if (channel(strChannel) != w)
            return; // closed while other events ran
        m_host.showChild(w);
        m_host.processEvents();
        w = channel(strChannel);
        if (!w)
            return;
    }
    // Reached for other users' joins and for the own one alike, so a newly created window also
    // receives the own user through this call.
    w->ChnJoin(strNick, eChnRights, strIP, strJoinMsg);
    if (own)
        m_host.playSound(7);
}

void EventRouter::Norvo_ChnUserList(const QString& strChannel, const NorvoChatUsers& colUsers) {
    if (m_host.shuttingDown())
        return;
    // Some names do not stand for real channels but mark the answer to a query. Each of these
    // branches returns, so such a list never reaches the channel list window or a channel window
    // below.
    if (strChannel.compare(QLatin1String("#norvo"), Qt::CaseInsensitive) == 0) {
        if (UsersWindow* u = m_host.usersWindow(false))
            u->UpdateUserList(UsersWindow::ClientUsers, colUsers);
        return;
    }
    if (strChannel.compare(QLatin1String("#search"), Qt::CaseInsensitive) == 0) {
        if (UsersWindow* u = m_host.usersWindow(false))
            u->UpdateUserList(UsersWindow::SearchResults, colUsers);
        return;
    }
    if (strChannel.compare(QLatin1String("#reject"), Qt::CaseInsensitive) == 0) {
        // Works on a copy because the view shows more than the event brought. If the event lists A
        // and B and the profile holds B and C, B is marked as on, A is added to the profile, and
        // then A, B and C are all passed to the copy. Without a profile the event's list is shown
        // unchanged.
        NorvoChatUsers shown = colUsers;
        if (NorvoProfile* p = m_host.profile()) {
            for (const auto& e : colUsers) {
                if (NorvoChatUser* stored = p->RejectUsers.Item(e.value.Name))
                    stored->IsOn = true;
                else
                    p->RejectUsers.Add(e.value, e.value.Name);
            }
            for (const auto& e : p->RejectUsers)
                shown.Add(e.value, e.value.Name);
        }
        if (UsersWindow* u = m_host.usersWindow(false))
            u->UpdateUserList(UsersWindow::RejectList, shown);
        return;
    }
    // The channel list window takes the users only while it is visible. This does not replace the
    // delivery below: an open channel window gets the same list as well.
    if (ChannelListWindow* l = m_host.channelListWindow(false)) {
        if (l->widget() && l->widget()->isVisible())
            l->UpdateUserList(strChannel, colUsers);
    }
    if (ChannelWindow* c = channel(strChannel))
        c->UpdateUserList(colUsers);
}

// ---------------------------------------------------------------------------------------------
// Dialogs

void EventRouter::Norvo_DiaMsg(const QString& strNick, const QString& strMsg, qint32 eMsgType, bool bEchoed,
                               qint32 eServerRights) {
    if (m_host.shuttingDown())
        return;
    const bool isNote = frame::IsNote(strMsg);
    DialogWindow* w = dialog(strNick);

    // Only messages from the other side are judged; echoed own ones skip this block. The facts are
    // gathered into one plain structure, so the decision itself lies in frame::DecideDialog and
    // needs no window or engine. Without a profile the profile fields keep their defaults.
    if (!bEchoed) {
        NorvoProfile* p = m_host.profile();
        frame::DiaInput in;
        in.nick = strNick;
        in.message = strMsg;
        in.serverRights = eServerRights;
        in.dialogOpen = w != nullptr;
        in.isFriend = m_engine.Friends().contains(strNick);
        // One shared channel is enough, so the search stops at the first window that knows the
        // nick.
        for (ChannelWindow* c : channelList()) {
            if (c->IsUser(strNick)) {
                in.inAnyChannel = true;
                break;
            }
        }
        for (DialogWindow* d : dialogList())
            in.remoteDialogs += d->RemoteInitiated() ? 1 : 0;
        in.ownRegistered = m_engine.Registered();
        if (p) {
            in.diaReject = p->DiaReject();
            in.maxDias = p->MaxDias;
            in.rejectMax = p->RejectMax;
            in.rejectUnreg = p->DiaRejectUnreg;
            in.inRejectUsers = p->RejectUsers.contains(strNick);
            in.rejectMsg = p->DiaRejectMsg;
            in.sendRejectMsg = p->SendDiaRejectMsg;
        }
        const frame::DiaDecision d = frame::DecideDialog(in);
        if (d.reject) {
            // An empty answer means rejecting without telling the sender; the log line is written
            // either way. The return below comes before the away window and the dialog, so neither
            // sees a rejected message.
            if (!d.answer.isEmpty())
                m_engine.DiaMsg(strNick, d.answer, 97);
            m_host.log(d.logLine);
            if (d.notice)
                m_host.setNotice(FormatArgs(QStringLiteral(" Dialog mit %1 abgelehnt"), {strNick}),
                                 u"sdia://" + strNick);
            return;
        }
    }

    // The own automatic answers are not shown.
    if (bEchoed && isNote)
        return;

    // The away window collects real incoming messages only. Automatic notes and echoed own
    // messages are left out. The message still goes on to the dialog afterwards.
    if (!isNote && m_host.away() && !bEchoed) {
        if (AwayWindow* a = m_host.awayWindow())
            a->DiaMsg(strNick, strMsg, eMsgType);
    }

    if (!w) {
        // With five dialogs open and no VIP rights, a message that needs a sixth is turned away;
        // one for an open dialog never gets here.
        if (m_host.windows().dialogs.count() >= MaxDialogsWithoutVip && !m_engine.VIP()) {
            // A note is not answered with another note, as two clients at their limit could
            // otherwise keep replying to each other.
            if (!isNote)
                m_engine.DiaMsg(strNick, frame::NoMoreDialogsNote(), 97);
            m_host.log(u"Rejected dialog: " + strNick + u" (" + strMsg +
                       u") - get VIP rights to open more than five concurrent dialogs");
            m_host.flash(true);
            return;
        }
        ChildWindow* before = m_host.activeChild();
        const QString beforeTag = before ? before->Tag() : QString();
        w = newDialog(strNick, !bEchoed);
        if (!w)
            return;
        NorvoProfile* p = m_host.profile();
        if (p && p->DiaDontPop && before && beforeTag != QLatin1String("I status")) {
            // The remembered window may have closed meanwhile: only raise it when still active-able.
            m_host.raiseChild(before);
        }
        m_host.processEvents();
        m_host.playSound(3);
        m_engine.GetUserInfo(strNick);
        // processEvents may have closed the dialog, so the pointer from newDialog is not used
        // again. If the window is gone, the message is not delivered and no desktop notice or
        // flash follows.
        w = dialog(strNick);
        if (!w)
            return;
    }
    w->DiaMsg(strMsg, eMsgType, bEchoed, eServerRights);
    // Echoed messages are passed on too, with their flag, so telling them apart is left to the
    // host.
    m_host.notifyDialogMessage(strNick, strMsg, eMsgType, bEchoed);
    m_host.flash(true);
}

void EventRouter::Norvo_FriendOnOff(const QString& strNick, bool bIsOn) {
    if (m_host.shuttingDown())
        return;
    m_host.log(u"Friend " + strNick + (bIsOn ? u" is online" : u" is offline") + TimeSuffix());
    if (FriendsWindow* f = m_host.friendsWindow(true))
        f->FriendOnOff(strNick, bIsOn);
    NorvoProfile* p = m_host.profile();
    // The setting governs only the lines in channel and dialog windows. The log, the friends
    // window, the sound and the flash call happen regardless of it.
    if (p && p->NotifyOnFriend) {
        for (ChannelWindow* c : channelList())
            c->FriendOnOff(strNick, bIsOn);
        if (DialogWindow* d = dialog(strNick))
            d->FriendOnOff(bIsOn);
    }
    m_host.playSound(bIsOn ? 5 : 6);
    if (bIsOn)
        m_host.notifyFriendOnline(strNick);
    m_host.flash(bIsOn);
}

void EventRouter::Norvo_FriendsList() {
    if (m_host.shuttingDown())
        return;
    if (FriendsWindow* f = m_host.friendsWindow(true))
        f->UpdateFriendsList();
    // The online friends are written to the log only for an invisible login. A friend counts when
    // IsOn is set, and an empty result gets a line of its own.
    if (!m_engine.Invisible())
        return;
    QString online;
    for (const auto& e : m_engine.Friends()) {
        if (e.value.IsOn)
            online += e.value.Name + u' ';
    }
    m_host.log(online.isEmpty() ? QStringLiteral("No friends online") : u"Online friends: " + online);
}

void EventRouter::Norvo_UserInfo(const QString& strNick, const QString& strHostName, const QString& strIP,
                                 const QString& strIdle) {
    if (m_host.shuttingDown())
        return;
    m_host.log(u"User information on " + strNick + u": " + strHostName + u", " + strIdle + u", " + strIP +
               TimeSuffix());
    // The host name goes to the log only. Mind the order: the dialog takes idle time before
    // address, while the other windows take nick, address, idle time. All are strings, so swapped
    // arguments would still compile.
    if (DialogWindow* d = dialog(strNick))
        d->UserInfo(strIdle, strIP);
    for (ChannelWindow* c : channelList())
        c->DisplayUserInfo(strNick, strIP, strIdle);
    if (FriendsWindow* f = m_host.friendsWindow(false))
        f->DisplayUserInfo(strNick, strIP, strIdle);
    if (ChannelListWindow* l = m_host.channelListWindow(false))
        l->DisplayUserInfo(strNick, strIP, strIdle);
    if (UsersWindow* u = m_host.usersWindow(false))
        u->DisplayUserInfo(strNick, strIP, strIdle);
}

void EventRouter::Norvo_RingUp(const QString& strNick, qint32 eMsgType) {
    QString text;
    int colour = NorvoProfile::DiaNote;
    switch (eMsgType) {
    case 65: {
        // Ringing from someone who is neither a friend nor in an open dialog is answered with 98,
        // the code logged below as a failed ring, and leaves no trace in the log or on screen.
        if (!dialog(strNick) && !m_engine.Friends().contains(strNick)) {
            m_engine.RingUp(strNick, 98);
            return;
        }
        m_host.log(u"Ringup by " + strNick + TimeSuffix());
        m_host.setNotice(FormatArgs(QStringLiteral(" %1 hat angeklingelt"), {strNick}), u"sdia://" + strNick);
        const bool rung = m_host.playSound(4);
        m_host.flash(true);
        // The answer depends on whether the sound was really played: 97 if it was, 98 if not. The
        // caller thus learns of a failed ring, although the notice and the dialog line appear here
        // in both cases.
        m_engine.RingUp(strNick, rung ? 97 : 98);
        text = QStringLiteral("[%1 hat angeklingelt]");
        break;
    }
    case 97:
        m_host.log(u"Successfully rang up " + strNick);
        text = QStringLiteral("[%1 wurde angeklingelt]");
        break;
    case 98:
        m_host.log(u"Could not ring up " + strNick);
        text = QStringLiteral("[Anklingeln bei %1 momentan nicht möglich]");
        colour = NorvoProfile::DiaErr;
        break;
    default:
        return;
    }
    if (DialogWindow* d = dialog(strNick))
        d->GenericMsg(FormatArgs(text, {strNick}), colour);
}

void EventRouter::Norvo_MsgStatus(qint32 lUnreadMails, qint32 lTotalMails, qint32 lUnreadEntries, qint32,
                                  qint32 lUnreadGifts, qint32) {
    // The wording and the choice of what to report lie in frame::MsgStatusTexts; this handler only
    // hands the results to the host. Of the totals, only the one for mails is used.
    const frame::MsgStatusResult r =
        frame::MsgStatusTexts(lUnreadMails, lTotalMails, lUnreadEntries, lUnreadGifts, m_engine.URLSession(),
                              m_engine.URLMail(), m_engine.Username());
    for (const QString& line : r.log)
        m_host.log(line);
    for (const frame::Notice& n : r.notices)
        m_host.setNotice(n.text, n.url);
}

// ---------------------------------------------------------------------------------------------
// Session end, reconnects and pings

void EventRouter::Norvo_Disconnect(const QString& strParam, qint32 eMode) {
    const QString reason = frame::DisconnectReason(eMode, strParam);
    // Shutdown silences just the log line and the sound. The online time is still added and the
    // session still reset below, so quitting while connected does not lose the time spent.
    if (!m_host.shuttingDown()) {
        m_host.log(u"Disconnected from server " + reason);
        m_host.playSound(2);
    }
    if (m_host.loginTick() > 0) {
        const qint64 seconds = frame::SessionSeconds(m_host.loginTick(), m_host.tickCount());
        if (seconds > 0) {
            if (NorvoProfile* p = m_host.profile())
                p->OnlineTime = qint32(qMin<qint64>(qint64(p->OnlineTime) + seconds, 0x7FFFFFFF));
        }
    }
    // Cleared after the time has been added, so a second disconnect event without a new login does
    // not count the same session twice.
    m_host.setLoginTick(0);
    m_host.resetSession(true);
}

void EventRouter::Norvo_Reconnect(bool bTrying) {
    // The event comes in two forms. While bTrying is true the windows are only told that the
    // connection was lost; when it is false the open channels are joined again.
    if (bTrying) {
        const QString text = QStringLiteral("[FEHLER: Verbindung verloren, es wird neu verbunden...]");
        for (ChannelWindow* c : channelList())
            c->GenericMsg(text, NorvoProfile::ChnKick);
        for (DialogWindow* d : dialogList())
            d->GenericMsg(text, NorvoProfile::ChnKick);
        return;
    }
    const QList<ChannelWindow*> open = channelList();
    if (open.isEmpty())
        return;
    m_host.log(QStringLiteral("Rejoining channels"));
    // The windows stay registered during a reconnect, so Norvo_ChnJoin finds each one by name and
    // reuses it rather than creating another.
    for (ChannelWindow* c : open)
        m_engine.Join(c->ChannelName(), QString(), QString());
}

void EventRouter::Norvo_Ping(const QString& strArgs) {
    if (m_host.shuttingDown())
        return;
    const double t = numberOf(strArgs);
    // Text without a usable number, or a value of 0 or below, sets the lag to 0 instead of
    // measuring from tick 0. With a tick count of 120500 and a text of "120000" the lag is 0.5
    // seconds.
    SetLag(t > 0 ? elapsedSeconds(m_host.tickCount(), t, 1000.0) : 0.0f);
    m_host.lagChanged();
}

void EventRouter::Norvo_PingUser(const QString& strNick, const QString& strArgs) {
    if (m_host.shuttingDown())
        return;
    const double t = numberOf(strArgs);
    if (DialogWindow* d = dialog(strNick))
        d->Ping(elapsedSeconds(m_host.tickCount(), t, 2000.0));
}
