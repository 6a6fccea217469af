/*
 * Turns JSON text into a ServerConfig and back, and builds the demo configuration in code.
 * loadConfig reads a file and passes its bytes to parseConfig, which fills a local ServerConfig
 * that starts from the header's defaults and copies it to the caller only after the last check, so
 * a failed load leaves the caller's configuration as it was. configToJson writes the keys that
 * parseConfig reads, so its output can be loaded again. The two share no table of keys: a setting
 * added to one must be added to the other, or it is lost on the round trip.
 */
#include "server/config.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Sets only what differs between the demo accounts; rights, bans and message counts keep the
// defaults of AccountConfig. The list is taken by value so that it can be moved into place.
AccountConfig account(const QString& name, const QString& password, bool vip, QStringList friends) {
    AccountConfig a;
    a.name = name;
    a.password = password;
    a.vip = vip;
    a.friends = std::move(friends);
    return a;
}

// Like account(), leaves the remaining fields at their defaults (100 users, no flags, no URL), and
// demoConfig() sets the exceptions afterwards.
ChannelConfig channel(const QString& name, int category, const QString& topic, QStringList ops) {
    ChannelConfig c;
    c.name = name;
    c.category = category;
    c.topic = topic;
    c.operators = std::move(ops);
    return c;
}

// A missing key or a value that is no array gives an empty list. Items that are not strings keep
// their place as empty strings: ["Anna", 5] becomes "Anna" and "".
QStringList toStringList(const QJsonValue& v) {
    QStringList out;
    const QJsonArray arr = v.toArray();
    for (const QJsonValue& item : arr)
        out << item.toString();
    return out;
}

QJsonArray fromStringList(const QStringList& list) {
    QJsonArray arr;
    for (const QString& s : list)
        arr.append(s);
    return arr;
}

// Reads one port. A missing key keeps the fallback, while a present but unusable value clears
// `ok`. The flag is never set to true here, so the caller must start it as true and can then
// collect the outcome of several calls in it. Port 0 passes, as it stands for any free port.
quint16 port(const QJsonValue& v, quint16 fallback, bool& ok) {
    if (v.isUndefined())
        return fallback;
    // toInt() returns its default for everything that is not a whole number in int range, so
    // "8080" in quotes, null and 80.5 all become -1 and count as errors.
    const int p = v.toInt(-1);
    if (p < 0 || p > 65535)
        ok = false;
    // Clamping comes before the narrowing cast, which would otherwise wrap: 70000 would turn into
    // 4464.
    return quint16(qBound(0, p, 65535));
}

} // namespace

// Some entries are adjusted by index after the lists are filled, so inserting an account or a
// channel further up means correcting those indexes.
ServerConfig demoConfig() {
    ServerConfig c;
    c.accounts << account(QStringLiteral("Anna"), QStringLiteral("anna"), true, {QStringLiteral("Bob")})
               << account(QStringLiteral("Bob"), QStringLiteral("bob"), false,
                          {QStringLiteral("Anna"), QStringLiteral("Carl")})
               << account(QStringLiteral("Carl"), QStringLiteral("carl"), false, {QStringLiteral("Anna")})
               << account(QStringLiteral("Dora"), QStringLiteral("dora"), true, {})
               << account(QStringLiteral("Test"), QStringLiteral("test"), false, {})
               // Every state of a friends list: online, away, offline, and a name without an
               // account (not on the watch list).
               << account(QStringLiteral("Eva"), QStringLiteral("eva"), false,
                          {QStringLiteral("Anna"), QStringLiteral("Bob"), QStringLiteral("Carl"),
                           QStringLiteral("Dora"), QStringLiteral("Zoe")});
    // Index 0 is Anna. The values follow the member order of MsgCounts: 2 of 10 mails unread, 0 of
    // 5 entries unread, 1 of 3 gifts pending.
    c.accounts[0].counts = MsgCounts{2, 10, 0, 5, 1, 3};
    // Index 3 is Dora, who is a VIP too, so Directory::serverRights() gives 0x101 for her.
    c.accounts[3].rights = 0x1; // server operator
    c.channels << channel(QStringLiteral("Lobby"), 10, QStringLiteral("Willkommen in der Lobby"),
                          {QStringLiteral("Anna")})
               << channel(QStringLiteral("Treff Punkt"), 11, QStringLiteral("Hallo"), {})
               << channel(QStringLiteral("Spielhalle"), 12, QStringLiteral("Spiele und Raetsel"), {})
               << channel(QStringLiteral("Musik"), 18, QStringLiteral("Was laeuft gerade?"), {});
    // Index 2 is "Spielhalle". The URL is fixed text that matches the default webPort of 8080; it
    // does not follow a different web port.
    c.channels[2].url = QStringLiteral("http://127.0.0.1:8080/spiele");
    // This channel and the next need flags or a password, so they are completed as variables first
    // and appended together, at indexes 4 and 5.
    ChannelConfig vip = channel(QStringLiteral("VIP Lounge"), 10, QStringLiteral("Nur fuer VIPs"), {});
    vip.vipOnly = true;
    ChannelConfig hidden = channel(QStringLiteral("Hinterzimmer"), 10, QString(), {QStringLiteral("Dora")});
    hidden.hidden = true;
    hidden.password = QStringLiteral("geheim");
    c.channels << vip << hidden;
    // More categories and two temporary channels (category 0) for the channel list.
    c.channels << channel(QStringLiteral("Plauderecke"), 0, QStringLiteral("Einfach quatschen"), {})
               << channel(QStringLiteral("Nachtcafe"), 0, QString(), {})
               << channel(QStringLiteral("Technik Talk"), 17, QStringLiteral("Rechner, Netze, Basteln"), {})
               << channel(QStringLiteral("Flirtzone"), 14, QString(), {})
               << channel(QStringLiteral("Sportecke"), 13, QStringLiteral("Fussball und mehr"), {})
               << channel(QStringLiteral("Kinoabend"), 19, QStringLiteral("Was laeuft im Kino?"), {});
    // The index counts across all the appends: four channels, then the two special ones, so 6 is
    // "Plauderecke" and 7 is "Nachtcafe".
    c.channels[7].url = QStringLiteral("www.example.org/nachtcafe");
    c.games << GameConfig{QStringLiteral("Schach"), QStringLiteral("chess001"),
                          QStringLiteral("de.norvo.Chess")}
            << GameConfig{QStringLiteral("Vier gewinnt"), QStringLiteral("four0001"),
                          QStringLiteral("de.norvo.FourInARow")};
    return c;
}

// Strict about only a few things: the JSON syntax, the ports, the output queue limit, and the
// names of accounts and channels. Elsewhere a value of the wrong type counts as missing and gives
// the default, and unknown keys are ignored. `error` is written only on failure.
bool parseConfig(const QByteArray& json, ServerConfig& out, QString& error) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // Text such as "[]" is valid JSON but no object. The parser reports no error for it, so that
    // case needs a message of its own.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        error = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject o = doc.object();
    ServerConfig c;
    bool portsOk = true;
    // Without a "ports" object this is empty, each lookup in it is undefined, and port() keeps the
    // defaults.
    const QJsonObject ports = o.value(QLatin1String("ports")).toObject();
    c.webPort = port(ports.value(QLatin1String("web")), c.webPort, portsOk);
    c.makerPort = port(ports.value(QLatin1String("maker")), c.makerPort, portsOk);
    c.adminPort = port(ports.value(QLatin1String("admin")), c.adminPort, portsOk);
    // The key is tested first so that leaving it out keeps the three default ports. If it is there
    // but is no array, such as 3001, toArray() gives an empty array and the size check refuses it.
    if (ports.contains(QLatin1String("chat"))) {
        const QJsonArray chat = ports.value(QLatin1String("chat")).toArray();
        if (chat.size() != 3) {
            error = QStringLiteral("ports.chat needs three ports (servers 1, 3 and 4)");
            return false;
        }
        // The default list already holds three ports; without clearing it, the configured ones
        // would be added behind them and make six.
        c.chatPorts.clear();
        for (const QJsonValue& v : chat)
            c.chatPorts << port(v, 0, portsOk);
    }
    // Tested once after all the port reads, so the message cannot tell which port was wrong.
    if (!portsOk) {
        error = QStringLiteral("a port is outside 0-65535");
        return false;
    }
    // Each call passes the field's present value as the default, which keeps the initial values in
    // ServerConfig as the single place where defaults are defined.
    c.serverName = o.value(QLatin1String("serverName")).toString(c.serverName);
    c.challenge = o.value(QLatin1String("challenge")).toBool(c.challenge);
    c.allowGuests = o.value(QLatin1String("allowGuests")).toBool(c.allowGuests);
    c.allowChannelCreation = o.value(QLatin1String("allowChannelCreation")).toBool(c.allowChannelCreation);
    c.maxUsers = o.value(QLatin1String("maxUsers")).toInt(c.maxUsers);
    c.maxChannelsPerUser = o.value(QLatin1String("maxChannelsPerUser")).toInt(c.maxChannelsPerUser);
    c.maxChannelsPerVip = o.value(QLatin1String("maxChannelsPerVip")).toInt(c.maxChannelsPerVip);
    c.maxFriends = o.value(QLatin1String("maxFriends")).toInt(c.maxFriends);
    // toInteger() reads 64 bits. A limit of 3 GiB (3221225472) does not fit an int, and toInt()
    // would quietly return the default for it.
    c.outputQueueLimit = o.value(QLatin1String("outputQueueLimit")).toInteger(c.outputQueueLimit);
    c.refusalLingerMs = o.value(QLatin1String("refusalLingerMs")).toInt(c.refusalLingerMs);
    c.latestBuild = o.value(QLatin1String("latestBuild")).toInt(c.latestBuild);
    c.updateText = o.value(QLatin1String("updateText")).toString();
    // Runs after the default was applied, so a missing or non-numeric limit passes with 4 MiB and
    // only an explicit small number is refused.
    if (c.outputQueueLimit < 1024) {
        error = QStringLiteral("outputQueueLimit must be at least 1024");
        return false;
    }

    const QJsonArray accounts = o.value(QLatin1String("accounts")).toArray();
    for (const QJsonValue& v : accounts) {
        // An entry that is no object turns into an empty one, so it fails the name check below.
        const QJsonObject a = v.toObject();
        AccountConfig ac;
        ac.name = a.value(QLatin1String("name")).toString();
        if (ac.name.isEmpty()) {
            error = QStringLiteral("an account has no name");
            return false;
        }
        ac.password = a.value(QLatin1String("password")).toString();
        // Read as 64 bits because a mask with the top bit set, 0x80000000 = 2147483648, is too
        // large for toInt().
        ac.rights = quint32(a.value(QLatin1String("rights")).toInteger(0));
        ac.vip = a.value(QLatin1String("vip")).toBool();
        ac.webBanned = a.value(QLatin1String("webBanned")).toBool();
        ac.chatBanned = a.value(QLatin1String("chatBanned")).toBool();
        ac.clientBanned = a.value(QLatin1String("clientBanned")).toBool();
        ac.only = a.value(QLatin1String("only")).toString();
        ac.address = a.value(QLatin1String("address")).toString();
        ac.imageUrl = a.value(QLatin1String("imageUrl")).toString();
        ac.friends = toStringList(a.value(QLatin1String("friends")));
        // Without "messages" all six counts are 0. The initializer goes by position, so its order
        // must stay that of the members of MsgCounts.
        const QJsonObject m = a.value(QLatin1String("messages")).toObject();
        ac.counts = MsgCounts{m.value(QLatin1String("unreadmails")).toInt(),
                              m.value(QLatin1String("totalmails")).toInt(),
                              m.value(QLatin1String("unreadgbentries")).toInt(),
                              m.value(QLatin1String("totalgbentries")).toInt(),
                              m.value(QLatin1String("pendinggifts")).toInt(),
                              m.value(QLatin1String("totalgifts")).toInt()};
        c.accounts << ac;
    }
    const QJsonArray channels = o.value(QLatin1String("channels")).toArray();
    for (const QJsonValue& v : channels) {
        const QJsonObject ch = v.toObject();
        ChannelConfig cc;
        cc.name = ch.value(QLatin1String("name")).toString();
        // "#" separates the fields of a chat line, for example in the join that CrowdBenchmark
        // sends, so a name containing it would be read as two fields.
        if (cc.name.isEmpty() || cc.name.contains(QLatin1Char('#'))) {
            error = QStringLiteral("a channel has no name or a name with \"#\"");
            return false;
        }
        cc.category = ch.value(QLatin1String("category")).toInt(cc.category);
        cc.maxUsers = ch.value(QLatin1String("maxUsers")).toInt(cc.maxUsers);
        cc.topic = ch.value(QLatin1String("topic")).toString();
        cc.url = ch.value(QLatin1String("url")).toString();
        cc.password = ch.value(QLatin1String("password")).toString();
        cc.hidden = ch.value(QLatin1String("hidden")).toBool();
        cc.registeredOnly = ch.value(QLatin1String("registeredOnly")).toBool();
        cc.vipOnly = ch.value(QLatin1String("vipOnly")).toBool();
        cc.operators = toStringList(ch.value(QLatin1String("operators")));
        // A negative number is raised to 0 instead of being refused.
        cc.otherUsers = qMax(0, ch.value(QLatin1String("otherUsers")).toInt(0));
        c.channels << cc;
    }
    const QJsonArray games = o.value(QLatin1String("games")).toArray();
    for (const QJsonValue& v : games) {
        const QJsonObject g = v.toObject();
        c.games << GameConfig{g.value(QLatin1String("name")).toString(),
                              g.value(QLatin1String("id")).toString(),
                              g.value(QLatin1String("class")).toString()};
    }
    out = c;
    return true;
}

// Checks the size before readAll(), so an oversized file is refused without being loaded into
// memory.
bool loadConfig(const QString& path, ServerConfig& out, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    // A configuration is small; anything this large is a mistake.
    if (f.size() > 16 * 1024 * 1024) {
        error = path + QStringLiteral(": file too large");
        return false;
    }
    if (!parseConfig(f.readAll(), out, error)) {
        // parseConfig() knows no file name, so the path is put in front here, giving for example
        // "my.json: a port is outside 0-65535".
        error = path + QStringLiteral(": ") + error;
        return false;
    }
    return true;
}

// Leaves out account flags that are off and optional account texts that are empty. That loses
// nothing, because parseConfig() reads a missing key as false or empty.
QByteArray configToJson(const ServerConfig& c) {
    QJsonObject o;
    QJsonArray chat;
    // Written in list order, which is also the order parseConfig() assigns them in. It accepts
    // exactly three, so a list of another length gives JSON that cannot be loaded again.
    for (quint16 p : c.chatPorts)
        chat.append(p);
    o.insert(QLatin1String("ports"), QJsonObject{{QLatin1String("web"), c.webPort},
                                                 {QLatin1String("maker"), c.makerPort},
                                                 {QLatin1String("chat"), chat},
                                                 {QLatin1String("admin"), c.adminPort}});
    o.insert(QLatin1String("serverName"), c.serverName);
    o.insert(QLatin1String("challenge"), c.challenge);
    o.insert(QLatin1String("allowGuests"), c.allowGuests);
    o.insert(QLatin1String("allowChannelCreation"), c.allowChannelCreation);
    o.insert(QLatin1String("maxUsers"), c.maxUsers);
    o.insert(QLatin1String("maxChannelsPerUser"), c.maxChannelsPerUser);
    o.insert(QLatin1String("maxChannelsPerVip"), c.maxChannelsPerVip);
    o.insert(QLatin1String("maxFriends"), c.maxFriends);
    o.insert(QLatin1String("outputQueueLimit"), c.outputQueueLimit);
    o.insert(QLatin1String("refusalLingerMs"), c.refusalLingerMs);
    o.insert(QLatin1String("latestBuild"), c.latestBuild);
    o.insert(QLatin1String("updateText"), c.updateText);
    QJsonArray accounts;
    for (const AccountConfig& a : c.accounts) {
        QJsonObject ao{{QLatin1String("name"), a.name}, {QLatin1String("password"), a.password}};
        // QJsonValue has no constructor for an unsigned 32-bit number; the cast to qint64 selects
        // one and keeps masks above 2147483647 positive.
        if (a.rights)
            ao.insert(QLatin1String("rights"), qint64(a.rights));
        if (a.vip)
            ao.insert(QLatin1String("vip"), true);
        if (a.webBanned)
            ao.insert(QLatin1String("webBanned"), true);
        if (a.chatBanned)
            ao.insert(QLatin1String("chatBanned"), true);
        if (a.clientBanned)
            ao.insert(QLatin1String("clientBanned"), true);
        if (!a.only.isEmpty())
            ao.insert(QLatin1String("only"), a.only);
        if (!a.address.isEmpty())
            ao.insert(QLatin1String("address"), a.address);
        if (!a.imageUrl.isEmpty())
            ao.insert(QLatin1String("imageUrl"), a.imageUrl);
        ao.insert(QLatin1String("friends"), fromStringList(a.friends));
        ao.insert(QLatin1String("messages"),
                  QJsonObject{{QLatin1String("unreadmails"), a.counts.unreadMails},
                              {QLatin1String("totalmails"), a.counts.totalMails},
                              {QLatin1String("unreadgbentries"), a.counts.unreadEntries},
                              {QLatin1String("totalgbentries"), a.counts.totalEntries},
                              {QLatin1String("pendinggifts"), a.counts.pendingGifts},
                              {QLatin1String("totalgifts"), a.counts.totalGifts}});
        accounts.append(ao);
    }
    o.insert(QLatin1String("accounts"), accounts);
    QJsonArray channels;
    for (const ChannelConfig& ch : c.channels) {
        // Category and user limit are written even at their default values, because those are not
        // zero: leaving out a 0 would bring back 10 or 100 on loading.
        QJsonObject co{{QLatin1String("name"), ch.name},
                       {QLatin1String("category"), ch.category},
                       {QLatin1String("maxUsers"), ch.maxUsers},
                       {QLatin1String("topic"), ch.topic},
                       {QLatin1String("url"), ch.url},
                       {QLatin1String("operators"), fromStringList(ch.operators)}};
        if (!ch.password.isEmpty())
            co.insert(QLatin1String("password"), ch.password);
        if (ch.hidden)
            co.insert(QLatin1String("hidden"), true);
        if (ch.registeredOnly)
            co.insert(QLatin1String("registeredOnly"), true);
        if (ch.vipOnly)
            co.insert(QLatin1String("vipOnly"), true);
        if (ch.otherUsers > 0)
            co.insert(QLatin1String("otherUsers"), ch.otherUsers);
        channels.append(co);
    }
    o.insert(QLatin1String("channels"), channels);
    // The member javaClass is stored under the key "class", which is where parseConfig() looks for
    // it.
    QJsonArray games;
    for (const GameConfig& g : c.games)
        games.append(QJsonObject{{QLatin1String("name"), g.name},
                                 {QLatin1String("id"), g.id},
                                 {QLatin1String("class"), g.javaClass}});
    o.insert(QLatin1String("games"), games);
    // QJsonObject keeps its keys sorted, so the text lists them alphabetically and not in the
    // order of the insertions above.
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}
