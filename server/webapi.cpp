/*
 * Answers the HTTP requests of two hosts. service() and maker() compare the path with a fixed list
 * and hand the request to a handler, or answer 404. Handlers that act for a user take a session ID
 * from the request and look it up in the directory; login() is where such an ID is first given
 * out, and setSession() puts an existing one into the browser's cookie. Accounts and sessions come
 * from the directory, channels and users online from the chat server, limits, games and update
 * data from the configuration.
 */
#include "server/webapi.h"

#include "server/chatserver.h"
#include "server/directory.h"
#include "support/encoding.h"

#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Both strings are escaped here, so callers pass plain text. That matters for service(), which
// puts the request path and a session's name into the page.
WebResponse page(const QString& title, const QString& text) {
    WebResponse r;
    r.contentType = "text/html; charset=UTF-8";
    r.body = "<!DOCTYPE html><html><head><title>" + title.toHtmlEscaped().toUtf8() +
             "</title></head><body><h1>" + title.toHtmlEscaped().toUtf8() + "</h1><p>" +
             text.toHtmlEscaped().toUtf8() + "</p></body></html>\n";
    return r;
}

} // namespace

WebApi::WebApi(const ServerConfig& config, Directory& directory, ChatServer& chat)
    : m_config(config), m_directory(directory), m_chat(chat) {}

// An ID in the query wins over the cookie, even when it is no longer valid: the cookie is read
// only if the parameter is missing or empty.
QString WebApi::sessionOf(const WebRequest& req) const {
    const QString q = req.queryParam("session");
    return q.isEmpty() ? QString::fromLatin1(req.cookie("session1")) : q;
}

WebResponse WebApi::service(const WebRequest& req) {
    // HEAD takes the same way as GET from here on, so a handler builds its full body for it too.
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST")
        return WebResponse::text("Method not allowed", 405);
    const QByteArray& p = req.path;
    if (p == "/api/login")
        return login(req);
    if (p == "/api/rooms")
        return rooms(req);
    if (p == "/api/friends")
        return friends(req);
    if (p == "/api/msginfo")
        return msgInfo(req);
    // An unknown session is reported by the word in the body, as in the other API calls.
    if (p == "/api/ping")
        return WebResponse::text(m_directory.session(sessionOf(req)) ? "OK" : "invalidlogin");
    if (p == "/login/setsession")
        return setSession(req);
    if (p == "/logout") {
        // The result is not looked at: the same page is shown whether or not there was a session
        // to end.
        m_directory.endSession(sessionOf(req));
        return page(QStringLiteral("Abgemeldet"), QStringLiteral("Die Sitzung ist beendet."));
    }
    if (p.startsWith("/session/"))
        return sessionPath(req);
    // These are prefix tests, so "/mail/inbox" gets the placeholder page as well. They come after
    // the exact paths and "/session/", which have handlers of their own.
    if (p == "/" || p.startsWith("/mail") || p.startsWith("/hp/") || p.startsWith("/client") ||
        p.startsWith("/spiele") || p.startsWith("/lookup/")) {
        const WebSession* s = m_directory.session(sessionOf(req));
        return page(QStringLiteral("Norvo (lokal)"),
                    QStringLiteral("Seite %1 %2")
                        .arg(QString::fromLatin1(p),
                             s ? QStringLiteral("für ") + s->name : QStringLiteral("ohne Sitzung")));
    }
    return WebResponse::text("Not found", 404);
}

// "OK " + session ID, or one of the refusal words.
WebResponse WebApi::login(const WebRequest& req) {
    const QString name = req.queryParam("login");
    const QString password = req.queryParam("pw");
    // A missing or non-numeric "server" parameter becomes port 0 here, and the lookup decides what
    // that means.
    const int server = m_chat.serverNumberForPort(quint16(req.queryParam("server").toUInt()));
    const WebLoginResult r = m_directory.webLogin(name, password, server);
    if (!r.session)
        return WebResponse::text(r.refusal);
    // The ID goes out twice: in the body for a client that passes it on as the "session"
    // parameter, and as the cookie that sessionOf() falls back to.
    WebResponse resp = WebResponse::text("OK " + r.session->sid.toLatin1() + "\n");
    resp.headers.append({"Set-Cookie", "session1=" + r.session->sid.toLatin1() + "; path=/"});
    return resp;
}

// One line per channel: name (percent-encoded), channel number, locked flag, category, maximum
// users, current users, topic, URL. The session form (staff) also lists hidden channels.
WebResponse WebApi::rooms(const WebRequest& req) {
    // Only the query counts here, not the cookie, so a logged-in browser that gives no session
    // gets the public list.
    const QString sid = req.queryParam("session");
    // Staff means having a right besides the two masked out. An account with only RightVip is left
    // with 0 and is not staff; one more bit makes the value non-zero. The session is tested first
    // because its name is read next.
    const bool staff =
        !sid.isEmpty() && m_directory.session(sid) &&
        (m_directory.serverRights(m_directory.session(sid)->name) & ~(RightVip | RightUnregistered));
    // No session at all is fine and gives the public list, but one that is given must exist.
    if (!sid.isEmpty() && !m_directory.session(sid))
        return WebResponse::text("invalidlogin");
    QByteArray body;
    int number = 0;
    for (const auto& e : m_chat.channels()) {
        const ChatChannel& c = *e.value;
        // Counted before hidden channels are skipped, so a channel has the same number for staff
        // and for others. If the second of three is hidden, the public list shows 1 and 3.
        ++number;
        if (c.hidden && !staff)
            continue;
        body += UrlEncode(QString::fromLatin1(c.name), false).toLatin1() + '#' + QByteArray::number(number) +
                '#' + (c.password.isEmpty() ? "0" : "1") + '#' + QByteArray::number(c.category) + '#' +
                QByteArray::number(c.maxUsers) + '#' + QByteArray::number(c.listedUsers()) + '#' + c.topic +
                '#' + c.url + '\n';
    }
    return WebResponse::text(body);
}

// [id, name, online, away text, last seen, picture, registered "y"/"n"] per friend.
WebResponse WebApi::friends(const WebRequest& req) {
    const WebSession* s = m_directory.session(sessionOf(req));
    const AccountConfig* a = s ? m_directory.account(s->name) : nullptr;
    if (!s)
        return WebResponse::text("invalidlogin");
    WebResponse resp;
    resp.contentType = "application/json; charset=UTF-8";
    // A session can exist without an account. It is a valid login with no friends, hence an empty
    // array and not "invalidlogin".
    if (!a) {
        resp.body = "[]";
        return resp;
    }
    // Too long a list is refused as a whole, not cut. Exactly maxFriends entries still pass.
    if (a->friends.size() > m_config.maxFriends)
        return WebResponse::text("toomanyfriends");
    QJsonArray list;
    int id = 0;
    for (const QString& name : a->friends) {
        // The ID is only the position in this account's list, from 1, so it changes when an
        // earlier friend is removed.
        ++id;
        const AccountConfig* f = m_directory.account(name);
        const ChatUser* u = m_chat.user(name);
        // The ID is a string but the online flag a number. A first friend "Bob" who has no account
        // and is offline gives ["1","Bob",0,"","","","n"]. The last-seen field is always sent
        // empty, which keeps the later fields in place.
        list.append(QJsonArray{QString::number(id), f ? f->name : name, u ? 1 : 0,
                               u && u->away ? QString::fromUtf8(u->awayText) : QString(), QString(),
                               f ? f->imageUrl : QString(), f ? QStringLiteral("y") : QStringLiteral("n")});
    }
    resp.body = QJsonDocument(list).toJson(QJsonDocument::Compact);
    return resp;
}

WebResponse WebApi::msgInfo(const WebRequest& req) {
    const WebSession* s = m_directory.session(sessionOf(req));
    if (!s)
        return WebResponse::text("invalidlogin");
    const AccountConfig* a = m_directory.account(s->name);
    // Without an account the counts are those of a default MsgCounts, so the reply has the same
    // keys either way.
    const MsgCounts c = a ? a->counts : MsgCounts{};
    WebResponse resp;
    resp.contentType = "application/json";
    // Put together by hand, which works because the values are plain numbers and need no JSON
    // escaping.
    resp.body = "{\"unreadmails\":" + QByteArray::number(c.unreadMails) +
                ",\"totalmails\":" + QByteArray::number(c.totalMails) +
                ",\"unreadgbentries\":" + QByteArray::number(c.unreadEntries) +
                ",\"totalgbentries\":" + QByteArray::number(c.totalEntries) +
                ",\"pendinggifts\":" + QByteArray::number(c.pendingGifts) +
                ",\"totalgifts\":" + QByteArray::number(c.totalGifts) + "}";
    return resp;
}

// "/login/setsession?session=SID;target=/path": sets the cookie and sends the browser on; the
// target "/logout" ends the session (the client's web logout).
WebResponse WebApi::setSession(const WebRequest& req) {
    const QString sid = req.queryParam("session");
    QString target = req.queryParam("target");
    // A path on this host, and one that cannot end the Location header early: a decoded line
    // break would let the link add headers (or a body) of its own to the response.
    const bool control = std::any_of(target.cbegin(), target.cend(),
                                     [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    // A target that fails the test, a missing one included, does not end the request: it becomes
    // "/". Two leading slashes are refused because a browser reads "//name/x" as a path on another
    // host.
    if (!target.startsWith(QLatin1Char('/')) || target.startsWith(QLatin1String("//")) || control)
        target = QStringLiteral("/");
    // Handled before the session check below, since its answer is a plain word and neither a page
    // nor a redirect.
    if (target == QLatin1String("/logout")) {
        const bool ended = m_directory.endSession(sid);
        return WebResponse::text(ended ? "OK" : "invalidlogin");
    }
    // The cookie is set only after this check, so an unknown ID never replaces the one the browser
    // has.
    if (!m_directory.session(sid))
        return page(QStringLiteral("Norvo (lokal)"), QStringLiteral("Ungültige Sitzung."));
    WebResponse r = WebResponse::redirect(target.toLatin1());
    r.headers.append({"Set-Cookie", "session1=" + sid.toLatin1() + "; path=/"});
    return r;
}

// "/session/prop-de.txt" (games) and "/session/<sid>/prefs/invis?i=y|n".
WebResponse WebApi::sessionPath(const WebRequest& req) {
    // Needs no session, and the part between "prop-" and ".txt" is ignored: each language gets the
    // same list.
    if (req.path.startsWith("/session/prop-") && req.path.endsWith(".txt")) {
        QByteArray body;
        int n = 0;
        // Numbers run from 1 without gaps because NorvoApplication::UpdateProperties stops at the
        // first one it does not find. It also expects this field order, as in
        // "mod1=Chess:chess:ChessApplet": name, ID, class.
        for (const GameConfig& g : m_config.games)
            body += "mod" + QByteArray::number(++n) + '=' + g.name.toLatin1() + ':' + g.id.toLatin1() + ':' +
                    g.javaClass.toLatin1() + '\n';
        return WebResponse::text(body);
    }
    const QList<QByteArray> parts = req.path.split('/'); // "", "session", sid, "prefs", "invis"
    // Exactly five parts: a trailing slash would add an empty sixth and lead to the 404 below.
    if (parts.size() == 5 && parts[3] == "prefs" && parts[4] == "invis") {
        // The session comes from the path alone; query and cookie are not consulted.
        WebSession* s = m_directory.session(QString::fromLatin1(parts[2]));
        if (!s)
            return WebResponse::text("invalidlogin");
        // Anything but "y", a missing parameter included, makes the user visible again.
        s->hiddenFromPartnerList = req.queryParam("i") == QLatin1String("y");
        return WebResponse::text("OK");
    }
    return WebResponse::text("Not found", 404);
}

WebResponse WebApi::maker(const WebRequest& req) {
    if (req.path == "/client/login")
        return clientLogin(req);
    // Nothing is recorded at login, so there is nothing to undo here.
    if (req.path == "/client/logout")
        return WebResponse::text("OK");
    if (req.path == "/client/userlist")
        return clientUserList(req);
    return WebResponse::text("Not found", 404);
}

// The update check: the WAN address as a header, "OK#" + latest build + "#" + text, or
// "BANNED#0#" for accounts barred from the client.
WebResponse WebApi::clientLogin(const WebRequest& req) {
    // The form field has precedence; the query is used when it is missing or empty.
    const QString name = req.formParam("n").isEmpty() ? req.queryParam("n") : req.formParam("n");
    const AccountConfig* a = m_directory.account(name);
    WebResponse r;
    // A name without an account is not barred and gets the normal update answer.
    if (a && a->clientBanned) {
        r.body = "BANNED#0#";
    } else {
        r.body = "OK#" + QByteArray::number(m_config.latestBuild) + '#' + m_config.updateText.toUtf8();
    }
    if (!name.isEmpty())
        r.headers.append({"X-Norvo-WAN-IP", m_directory.addressOf(name).toLatin1()});
    return r;
}

// Users of this client on one server: "nick 1" for registered users, "nick 0" for guests.
WebResponse WebApi::clientUserList(const WebRequest& req) {
    const QString s = req.queryParam("s");
    // A missing or non-numeric value gives 0, which skips the translation below and later means
    // users of all servers. A value of 42000 stands for port 45000 and is translated only if the
    // chat server has that port.
    int server = s.toInt();
    // The client names its server as chat port - 3000; on other ports than 3001, 3003 and 3004
    // (free ports in tests) that is the port of one of the three servers.
    if (server > 0 && server != 1 && server != 3 && server != 4 && server + 3000 <= 65535 &&
        m_chat.ports().contains(quint16(server + 3000)))
        server = m_chat.serverNumberForPort(quint16(server + 3000));
    QByteArray body;
    for (const auto& e : m_chat.users()) {
        const ChatUser& u = *e.value;
        // Leaves out entries with no connection and those that gave no client ID, then applies the
        // server filter unless it is 0.
        if (!u.conn || u.clientId.isEmpty() || (server && u.serverNumber != server))
            continue;
        body += u.nick + ' ' + (u.registered() ? '1' : '0') + '\n';
    }
    return WebResponse::text(body);
}
