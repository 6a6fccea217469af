#pragma once

#include "server/config.h"
#include "support/keyedlist.h"

#include <memory>
#include <QByteArray>
#include <QString>

// Accounts and web sessions, shared by the web API, the maker's endpoints and the chat server.
// Accounts come from the configuration; guests (unknown names, no password) get a session and
// unregistered rights but no account.

// Server rights bits.
constexpr quint32 RightServerOp = 0x1; // may kick, ban and mute server-wide
constexpr quint32 RightVip = 0x100;
constexpr quint32 RightUnregistered = 0x800;

struct WebSession {
    QString sid;
    QString name; // the account's spelling, or the guest's name as given
    bool guest = false;
    bool hiddenFromPartnerList = false; // the "/prefs/invis" switch
};

// Outcome of a web login: an "OK " session or one of the service's refusal words.
struct WebLoginResult {
    QByteArray refusal; // empty on success
    const WebSession* session = nullptr;
};

class Directory {
public:
    explicit Directory(const ServerConfig& config);

    AccountConfig* account(const QString& name) { return m_accounts.find(name); }
    const KeyedList<AccountConfig>& accounts() const { return m_accounts; }

    // Server number 1, 3 or 4 (4 is the erotic server).
    WebLoginResult webLogin(const QString& name, const QString& password, int serverNumber);
    const WebSession* session(const QString& sid) const { return m_sessions.find(sid); }
    WebSession* session(const QString& sid) { return m_sessions.find(sid); }
    bool endSession(const QString& sid) { return m_sessions.remove(sid); }

    // Server rights of a name: the account's bits and VIP, or unregistered for guests.
    quint32 serverRights(const QString& name) const;
    // The address others see for a user. Everyone here comes from 127.0.0.1, so a ban by
    // address would lock out every local user; each name gets its own stable address instead.
    QString addressOf(const QString& name) const;

    // Accounts whose friends list holds `name`.
    QStringList accountsListing(const QString& name) const;

    static bool isLegalName(const QString& name);

private:
    const ServerConfig& m_config;
    KeyedList<AccountConfig> m_accounts;
    KeyedList<WebSession> m_sessions;
};
