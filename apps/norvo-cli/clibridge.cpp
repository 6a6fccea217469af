/*
 * Translates between JSON lines and calls on the engine. Construction fills a table of named
 * operations and connects the engine's signals, and both outlive the constructor. A line then goes
 * through parsing, a check of its shape, the built-in calls quit, get and set, and last the table,
 * whose argument letters are checked before the engine is called. Results, errors and events all
 * leave through the same writer, so they share one output stream. The small json() overloads turn
 * engine values into JSON, and ordered() gives records their fixed key order on the way out.
 */
#include "clibridge.h"

#include "engine/norvoengine.h"
#include "support/norvoerror.h"

#include <cmath>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The json() overloads are picked by the static type of each event argument in connectEvents, so
// an argument of a new type needs its own overload here.
QJsonValue json(const QString& v) {
    return v;
}
// A raw character pointer would also land here, because pointer to bool is a standard conversion
// and beats building a QString. Pass text as QString.
QJsonValue json(bool v) {
    return v;
}
QJsonValue json(qint32 v) {
    return v;
}
// Carries neither a zone nor milliseconds, and an invalid time becomes an empty string.
QJsonValue json(const QDateTime& v) {
    return v.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}
// The key names must also stand in the list inside ordered(). One missing there still gets
// written, but after all the listed keys.
QJsonValue json(const NorvoChatUser& u) {
    return QJsonObject{{"Name", u.Name},        {"ChnRights", u.ChnRights}, {"IsOn", u.IsOn},
                       {"Away", u.Away},        {"AwayMsg", u.AwayMsg},     {"Gender", u.Gender},
                       {"ImageUrl", u.ImageUrl}};
}
// Keeps just the value of each entry, in the container's own order. An empty list gives an empty
// array, not null.
QJsonValue json(const NorvoChatUsers& users) {
    QJsonArray a;
    for (const auto& e : users)
        a.append(json(e.value));
    return a;
}
QJsonValue json(const NorvoChannel& c) {
    return QJsonObject{{"Name", c.Name},         {"Category", c.Category}, {"MaxUsers", c.MaxUsers},
                       {"CurUsers", c.CurUsers}, {"Topic", c.Topic},       {"URL", c.URL}};
}

// Compact form holds no line feed, which keeps an answer on one output line. Keys come out sorted,
// so it suits objects with a single key; records go through ordered().
QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// JSON text with the keys of records in their documented order (QJsonObject sorts them).
QByteArray ordered(const QJsonValue& v) {
    // A key's position in this list is its rank. User and channel records share the one list,
    // which works because Name leads both.
    static const QStringList order = {"Name",      "Category", "MaxUsers", "CurUsers", "Topic",  "URL",
                                      "ChnRights", "IsOn",     "Away",     "AwayMsg",  "Gender", "ImageUrl"};
    if (v.isArray()) {
        QByteArray out = "[";
        const QJsonArray a = v.toArray();
        // Recursion carries the key order into nested records, such as the users inside an event's
        // argument list.
        for (qsizetype i = 0; i < a.size(); ++i)
            out += (i ? "," : "") + ordered(a.at(i));
        return out + ']';
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        QStringList keys = o.keys();
        // Keys arrive sorted by name, and unlisted ones all get rank 12, the list's size, so the
        // stable sort leaves those in name order at the end. For example Away, Foo, Name have
        // ranks 8, 12, 0 and come out as Name, Away, Foo.
        std::stable_sort(keys.begin(), keys.end(), [](const QString& x, const QString& y) {
            const auto rank = [](const QString& k) {
                const qsizetype i = order.indexOf(k);
                return i < 0 ? order.size() : i;
            };
            return rank(x) < rank(y);
        });
        QByteArray out = "{";
        // The key goes through ordered() as well, as a lone string, which gives it its quotes and
        // escapes.
        for (qsizetype i = 0; i < keys.size(); ++i)
            out += (i ? "," : "") + ordered(keys.at(i)) + ':' + ordered(o.value(keys.at(i)));
        return out + '}';
    }
    // A lone value: its JSON form inside a one-element array.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // Drops the two brackets: the five bytes ["a"] give the three bytes "a" with its quotes.
    return a.mid(1, a.size() - 2);
}

// Takes a number by its value, not its spelling: 5.0 passes, 5.5 fails, and 65536 fails against a
// high of 65535. Both bounds are included. The range check matters because n() later casts the
// double to qint32, which is undefined for values that don't fit.
bool isInteger(const QJsonValue& v, double low, double high) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::floor(d) == d && d >= low && d <= high;
}

// Wording for the error when fits() refuses an argument. The letters and ranges here must stay in
// step with fits().
QString kindName(QChar k) {
    switch (k.unicode()) {
    case 's':
        return QStringLiteral("a string");
    case 'b':
        return QStringLiteral("a boolean");
    case 'p':
        return QStringLiteral("an integer from 0 to 65535");
    default:
        return QStringLiteral("a 32-bit integer");
    }
}

// The letter i has no case of its own and takes the default, as would a letter not listed here.
bool fits(QChar k, const QJsonValue& v) {
    switch (k.unicode()) {
    case 's':
        return v.isString();
    case 'b':
        return v.isBool();
    case 'p':
        return isInteger(v, 0, 65535);
    default:
        return isInteger(v, -2147483648.0, 2147483647.0);
    }
}

// These three readers don't report a wrong type: it would quietly give an empty string, false or
// 0. They rely on handleLine having checked count and kinds against the operation's letters first.
QString s(const QJsonArray& a, int i) {
    return a.at(i).toString();
}
bool b(const QJsonArray& a, int i) {
    return a.at(i).toBool();
}
qint32 n(const QJsonArray& a, int i) {
    return qint32(a.at(i).toDouble());
}

} // namespace

// The engine is held by reference and has to outlive the bridge. Signals it emitted before this
// point produce no event lines.
CliBridge::CliBridge(NorvoEngine& engine, Writer writer, QObject* parent)
    : QObject(parent), m_engine(engine), m_write(std::move(writer)) {
    addOps();
    connectEvents();
}

// QJsonObject sorts its keys; these lines keep the documented order instead.
void CliBridge::writeEvent(const char* name, const QJsonArray& args) {
    // The name is inserted without escaping, which works because it is always a C++ identifier
    // from the macro in connectEvents. With no arguments the line ends in "args":[].
    m_write("{\"event\":\"" + QByteArray(name) + "\",\"args\":" + ordered(args) + '}');
}

// Built by hand so that number comes first; a QJsonObject would put description there. Text is
// escaped, so a line feed inside a description can't split the output line. Errors raised by the
// bridge itself use number 5 and source norvo-cli.
void CliBridge::error(qint32 number, const QString& source, const QString& description) {
    // A one-element array gives the JSON form of a lone string.
    auto str = [](const QString& v) {
        const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return a.mid(1, a.size() - 2);
    };
    m_write("{\"error\":{\"number\":" + QByteArray::number(number) + ",\"source\":" + str(source) +
            ",\"description\":" + str(description) + "}}");
}

void CliBridge::reportInputError(const QString& description) {
    error(5, QStringLiteral("norvo-cli"), description);
}

void CliBridge::connectEvents() {
    NorvoEngine* e = &m_engine;
// One name serves twice: NORVO_CLI_EVENT(Ping) connects the signal evPing and writes the event
// name "Ping". The generic lambda takes whatever arguments the signal has and converts each with
// json(). A list argument stays one element, so a user list arrives as an array inside args.
#define NORVO_CLI_EVENT(Name)                                                                                \
    connect(e, &NorvoEngine::ev##Name, this,                                                                 \
            [this](const auto&... args) { writeEvent(#Name, QJsonArray{json(args)...}); })
    // An engine signal without a line in this list never reaches the output.
    NORVO_CLI_EVENT(StatusMsg);
    NORVO_CLI_EVENT(SessionID);
    NORVO_CLI_EVENT(ConfirmConnect);
    NORVO_CLI_EVENT(Reconnect);
    NORVO_CLI_EVENT(ServerFlags);
    NORVO_CLI_EVENT(DiaMsg);
    NORVO_CLI_EVENT(AwayMsg);
    NORVO_CLI_EVENT(ChnMsg);
    NORVO_CLI_EVENT(ChnAway);
    NORVO_CLI_EVENT(ChnJoin);
    NORVO_CLI_EVENT(ChnOpped);
    NORVO_CLI_EVENT(ChnLeave);
    NORVO_CLI_EVENT(ChnKicked);
    NORVO_CLI_EVENT(ChnBanned);
    NORVO_CLI_EVENT(ChnMuted);
    NORVO_CLI_EVENT(ChnUserList);
    NORVO_CLI_EVENT(ChnBanList);
    NORVO_CLI_EVENT(ChnInfo);
    NORVO_CLI_EVENT(Flooding);
    NORVO_CLI_EVENT(ServerTime);
    NORVO_CLI_EVENT(ServerUsers);
    NORVO_CLI_EVENT(Ping);
    NORVO_CLI_EVENT(PingUser);
    NORVO_CLI_EVENT(Module);
    NORVO_CLI_EVENT(UserInfo);
    NORVO_CLI_EVENT(NoSuchUser);
    NORVO_CLI_EVENT(NoSuchChannel);
    NORVO_CLI_EVENT(Ignored);
    NORVO_CLI_EVENT(FriendOnOff);
    NORVO_CLI_EVENT(ChannelList);
    NORVO_CLI_EVENT(UserList);
    NORVO_CLI_EVENT(IgnoreList);
    NORVO_CLI_EVENT(FriendsList);
    NORVO_CLI_EVENT(Mail);
    NORVO_CLI_EVENT(MsgStatus);
    NORVO_CLI_EVENT(Guestbook);
    NORVO_CLI_EVENT(Gift);
    NORVO_CLI_EVENT(Warned);
    NORVO_CLI_EVENT(NoSpam);
    NORVO_CLI_EVENT(RingUp);
    NORVO_CLI_EVENT(Update);
    NORVO_CLI_EVENT(Disconnect);
    NORVO_CLI_EVENT(Socket);
    NORVO_CLI_EVENT(Error);
#undef NORVO_CLI_EVENT
}

void CliBridge::addOps() {
    NorvoEngine& e = m_engine;
    // Captured by copy, like the member pointers below, because the stored functions run long
    // after addOps has returned.
    const QJsonValue none = QJsonValue::Null;
    // The number of letters in kinds is the number of arguments a caller must send, and letter i
    // describes argument i. A function reading s(a, 2) therefore needs at least three letters.
    // Adding the same name twice replaces the earlier entry.
    auto add = [this](const char* name, const char* kinds, std::function<QJsonValue(const QJsonArray&)> run) {
        m_ops[QString::fromLatin1(name)] = Op{QString::fromLatin1(kinds), std::move(run)};
    };
    // Operations with no result, by argument shape.
    auto text1 = [&](const char* name, void (NorvoEngine::*f)(const QString&)) {
        add(name, "s", [&e, f, none](const QJsonArray& a) {
            (e.*f)(s(a, 0));
            return none;
        });
    };
    auto text2 = [&](const char* name, void (NorvoEngine::*f)(const QString&, const QString&)) {
        add(name, "ss", [&e, f, none](const QJsonArray& a) {
            (e.*f)(s(a, 0), s(a, 1));
            return none;
        });
    };
    auto plain = [&](const char* name, void (NorvoEngine::*f)()) {
        // Empty kinds means that a call with any argument is refused.
        add(name, "", [&e, f, none](const QJsonArray&) {
            (e.*f)();
            return none;
        });
    };

    // The two literals join into the seven letters ssssp and ss. The p at index 4 limits that
    // argument to 0 to 65535, so the cast to quint16 loses nothing. Unlike most entries, this one
    // returns the engine's answer.
    add("Initialize",
        "ssssp"
        "ss",
        [&e](const QJsonArray& a) {
            return QJsonValue(
                e.Initialize(s(a, 0), s(a, 1), s(a, 2), s(a, 3), quint16(n(a, 4)), s(a, 5), s(a, 6)));
        });
    add("Connect", "b", [&e, none](const QJsonArray& a) {
        e.Connect(b(a, 0));
        return none;
    });
    plain("Reconnect", &NorvoEngine::Reconnect);
    add("Disconnect", "bbb", [&e, none](const QJsonArray& a) {
        e.Disconnect(b(a, 0), b(a, 1), b(a, 2));
        return none;
    });
    plain("PingPong", &NorvoEngine::PingPong);

    add("ChnMsg", "ssi", [&e, none](const QJsonArray& a) {
        e.ChnMsg(s(a, 0), s(a, 1), n(a, 2));
        return none;
    });
    add("DiaMsg", "ssi", [&e, none](const QJsonArray& a) {
        e.DiaMsg(s(a, 0), s(a, 1), n(a, 2));
        return none;
    });
    add("Away", "bs", [&e, none](const QJsonArray& a) {
        e.Away(b(a, 0), s(a, 1));
        return none;
    });
    // The text comes first here, while Away takes its boolean first. Letters, indexes and the
    // engine's parameters must follow the same order.
    add("ChnAway", "sb", [&e, none](const QJsonArray& a) {
        e.ChnAway(s(a, 0), b(a, 1));
        return none;
    });
    add("Join", "sss", [&e, none](const QJsonArray& a) {
        e.Join(s(a, 0), s(a, 1), s(a, 2));
        return none;
    });
    text2("Leave", &NorvoEngine::Leave);
    text2("Op", &NorvoEngine::Op);
    text2("DeOp", &NorvoEngine::DeOp);
    text2("Mute", &NorvoEngine::Mute);
    text2("UnMute", &NorvoEngine::UnMute);
    text2("Ban", &NorvoEngine::Ban);
    text2("UnBan", &NorvoEngine::UnBan);
    text2("Kick", &NorvoEngine::Kick);
    text2("KickBan", &NorvoEngine::KickBan);
    text2("ChnTopic", &NorvoEngine::ChnTopic);
    text2("ChnUrl", &NorvoEngine::ChnUrl);
    text1("ChnHide", &NorvoEngine::ChnHide);
    text1("GetChnBanList", &NorvoEngine::GetChnBanList);
    text1("GetChnUserList", &NorvoEngine::GetChnUserList);
    text1("GetChnInfo", &NorvoEngine::GetChnInfo);
    text1("Ignore", &NorvoEngine::Ignore);
    text1("UnIgnore", &NorvoEngine::UnIgnore);
    plain("GetIgnoreList", &NorvoEngine::GetIgnoreList);
    text1("GetUserInfo", &NorvoEngine::GetUserInfo);
    plain("GetServerTime", &NorvoEngine::GetServerTime);
    plain("GetServerID", &NorvoEngine::GetServerID);
    plain("GetServerUsers", &NorvoEngine::GetServerUsers);
    text1("Ping", &NorvoEngine::Ping);
    text2("SendC2C", &NorvoEngine::SendC2C);
    text2("PingUser", &NorvoEngine::PingUser);
    add("RingUp", "si", [&e, none](const QJsonArray& a) {
        e.RingUp(s(a, 0), n(a, 1));
        return none;
    });
    add("ModuleMsg", "ssi", [&e, none](const QJsonArray& a) {
        e.ModuleMsg(s(a, 0), s(a, 1), n(a, 2));
        return none;
    });
    add("Warn", "sss", [&e, none](const QJsonArray& a) {
        e.Warn(s(a, 0), s(a, 1), s(a, 2));
        return none;
    });
    text1("SrvKick", &NorvoEngine::SrvKick);
    text1("SrvKickBan", &NorvoEngine::SrvKickBan);
    text1("SrvMute", &NorvoEngine::SrvMute);

    plain("GetChnList", &NorvoEngine::GetChnList);
    plain("GetFriendList", &NorvoEngine::GetFriendList);
    plain("GetMsgInfo", &NorvoEngine::GetMsgInfo);
    plain("SIDPing", &NorvoEngine::SIDPing);
    plain("UpdateGames", &NorvoEngine::UpdateGames);
    plain("GetNorvoUserList", &NorvoEngine::GetNorvoUserList);
    plain("GetUserList", &NorvoEngine::GetUserList);
    plain("GetStaticRejectList", &NorvoEngine::GetStaticRejectList);
    add("UserSearch", "is", [&e, none](const QJsonArray& a) {
        e.UserSearch(n(a, 0), s(a, 1));
        return none;
    });
    text1("FriendAdd", &NorvoEngine::FriendAdd);
    text1("FriendRemove", &NorvoEngine::FriendRemove);
    // This and IsLegalChn call static functions, so they need no captured engine, and their answer
    // becomes the result.
    add("IsLegalNick", "s",
        [](const QJsonArray& a) { return QJsonValue(NorvoEngine::IsLegalNick(s(a, 0))); });
    add("IsLegalChn", "s", [](const QJsonArray& a) { return QJsonValue(NorvoEngine::IsLegalChn(s(a, 0))); });
}

// The flag known tells an unknown name from a property's value, so the caller needn't read meaning
// into a null. Names are compared with case. UserListMode can be set but isn't readable here.
QJsonValue CliBridge::getProperty(const QString& name, bool& known) const {
    const NorvoEngine& e = m_engine;
    known = true;
    if (name == u"Username")
        return e.Username();
    if (name == u"Password")
        return e.Password();
    if (name == u"ServerName")
        return e.ServerName();
    if (name == u"HTTPServer")
        return e.HTTPServer();
    if (name == u"RemotePort")
        return int(e.RemotePort());
    if (name == u"SID")
        return e.SID();
    if (name == u"Invisible")
        return e.Invisible();
    if (name == u"Connected")
        return e.Connected();
    if (name == u"Registered")
        return e.Registered();
    if (name == u"VIP")
        return e.VIP();
    if (name == u"ServerRights")
        return e.ServerRights();
    if (name == u"ServerAlias")
        return e.ServerAlias();
    if (name == u"LocalIP")
        return e.LocalIP();
    if (name == u"URLSession")
        return e.URLSession();
    if (name == u"URLMail")
        return e.URLMail();
    if (name == u"AutoJoinMsg")
        return e.AutoJoinMsg();
    if (name == u"AutoLeaveMsg")
        return e.AutoLeaveMsg();
    if (name == u"ClientName")
        return NorvoEngine::ClientName();
    if (name == u"ClientVersion")
        return NorvoEngine::ClientVersion();
    if (name == u"ClientPlatform")
        return NorvoEngine::ClientPlatform();
    if (name == u"ClientBuildID")
        return NorvoEngine::ClientBuildID();
    if (name == u"ClientLangID")
        return NorvoEngine::ClientLangID();
    if (name == u"ClientID")
        return NorvoEngine::ClientID();
    if (name == u"Friends")
        return json(e.Friends());
    // Gives an array of channel records without their container keys.
    if (name == u"Channels") {
        QJsonArray a;
        for (const auto& entry : e.Channels())
            a.append(json(entry.value));
        return a;
    }
    known = false;
    return QJsonValue::Null;
}

// Sets problem exactly when it returns false, and then the engine is left unchanged. The caller
// writes the error line.
bool CliBridge::setProperty(const QString& name, const QJsonValue& value, QString& problem) {
    // Both names share the type check, then the inner test picks the setter. Setting AutoJoinMsg
    // to 5 fails with "AutoJoinMsg takes a string".
    if (name == u"AutoJoinMsg" || name == u"AutoLeaveMsg") {
        if (!value.isString()) {
            problem = name + u" takes a string";
            return false;
        }
        if (name == u"AutoJoinMsg")
            m_engine.setAutoJoinMsg(value.toString());
        else
            m_engine.setAutoLeaveMsg(value.toString());
        return true;
    }
    if (name == u"UserListMode") {
        if (!value.isBool()) {
            problem = name + u" takes a boolean";
            return false;
        }
        m_engine.setUserListMode(value.toBool());
        return true;
    }
    // Names that can only be read, such as SID, end here too.
    problem = u"no writable property " + name;
    return false;
}

// Each failed check writes its error and returns, so later steps can count on the earlier ones.
void CliBridge::handleLine(const QByteArray& line) {
    const QString cli = QStringLiteral("norvo-cli");
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error(5, cli, u"not valid JSON: " + parseError.errorString());
        return;
    }
    // A top-level array is valid JSON and gets past the parser, so it has to be refused here.
    if (!doc.isObject() || !doc.object().value(u"call").isString()) {
        error(5, cli, QStringLiteral("expected an object with a \"call\" string"));
        return;
    }
    const QJsonObject o = doc.object();
    const QString call = o.value(u"call").toString();
    const QJsonValue argsValue = o.value(u"args");
    // Leaving args out is the same as sending an empty array, since toArray() on an undefined
    // value gives one. An explicit null is not undefined and is refused.
    if (!argsValue.isUndefined() && !argsValue.isArray()) {
        error(5, cli, QStringLiteral("\"args\" must be an array"));
        return;
    }
    const QJsonArray args = argsValue.toArray();
    try {
        // Any arguments are ignored. The answer is written before the signal, so it is out before
        // the receiver starts to shut down.
        if (call == u"quit") {
            m_write(compact(QJsonObject{{"result", QJsonValue::Null}}));
            emit quitRequested();
            return;
        }
        if (call == u"get" || call == u"set") {
            // Just the count and the name's type are checked here; setProperty judges the value,
            // whose type depends on the property.
            const qsizetype want = call == u"get" ? 1 : 2;
            if (args.size() != want || !args.at(0).isString()) {
                error(5, cli,
                      call + u" takes " + (want == 1 ? u"a property name" : u"a property name and a value"));
                return;
            }
            if (call == u"get") {
                bool known = false;
                // The value may hold user or channel records, hence ordered() below instead of
                // compact().
                const QJsonValue v = getProperty(args.at(0).toString(), known);
                if (!known)
                    error(5, cli, u"no readable property " + args.at(0).toString());
                else
                    m_write("{\"result\":" + ordered(v) + '}');
            } else {
                QString problem;
                if (setProperty(args.at(0).toString(), args.at(1), problem))
                    m_write(compact(QJsonObject{{"result", QJsonValue::Null}}));
                else
                    error(5, cli, problem);
            }
            return;
        }
        const auto it = m_ops.find(call);
        if (it == m_ops.end()) {
            error(5, cli, u"unknown operation " + call);
            return;
        }
        const Op& op = it->second;
        if (args.size() != op.kinds.size()) {
            error(5, cli,
                  call + u" takes " + QString::number(op.kinds.size()) + u" arguments, got " +
                      QString::number(args.size()));
            return;
        }
        // All arguments are checked before the engine is touched, so a bad one has no partial
        // effect. Positions are reported from 1: text as the port of Initialize gives "Initialize:
        // argument 5 must be an integer from 0 to 65535".
        for (int i = 0; i < op.kinds.size(); ++i) {
            if (!fits(op.kinds.at(i), args.at(i))) {
                error(5, cli,
                      call + u": argument " + QString::number(i + 1) + u" must be " +
                          kindName(op.kinds.at(i)));
                return;
            }
        }
        // An event the engine emits in this thread during the call is written before the result,
        // because the connection runs at once. If the call throws, an error line takes the place
        // of the result.
        const QJsonValue result = op.run(args);
        m_write(compact(QJsonObject{{"result", result}}));
    } catch (const NorvoError& e) {
        // Keeps the engine's own number and source; other standard exceptions get the bridge's.
        error(e.number(), e.source(), e.description());
    } catch (const std::exception& e) {
        error(5, cli, QString::fromLocal8Bit(e.what()));
    }
}
