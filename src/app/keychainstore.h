#pragma once

#include "app/secretstore.h"

#include <QString>

namespace QKeychain {
class Job;
}

// Passwords in the system keyring (Secret Service, KWallet, the Windows credential store or the
// macOS keychain) through QtKeychain. Each request waits at most `timeoutMs` in a local event
// loop: some keyrings never answer when they cannot start (a wallet waiting for a prompt). After
// the first failure or time-out the store answers "no" at once for the rest of the session, so
// a missing keyring costs one wait, not one per profile.
class KeychainStore : public SecretStore {
public:
    explicit KeychainStore(const QString& service = QStringLiteral("norvo-client"), int timeoutMs = 2000);

    bool WritePassword(const QString& account, const QString& password) override;
    std::optional<QString> ReadPassword(const QString& account) override;
    bool DeletePassword(const QString& account) override;

    // False once a request failed or timed out.
    bool Available() const { return !m_unavailable; }

private:
    enum class Outcome { Done, NotFound, Failed };
    Outcome run(QKeychain::Job* job, QString* text = nullptr);

    QString m_service;
    int m_timeoutMs;
    bool m_unavailable = false;
};
