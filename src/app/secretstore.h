#pragma once

#include <optional>
#include <QString>

// Where stored passwords go when the system has a keyring. Every call may fail (no keyring, no
// session bus, a keyring that does not answer in time); the profile then falls back to its own
// scrambled entry.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // True when the keyring holds the password afterwards.
    virtual bool WritePassword(const QString& account, const QString& password) = 0;
    // The stored password; nullopt when the keyring did not answer or holds none.
    virtual std::optional<QString> ReadPassword(const QString& account) = 0;
    // True when the keyring holds no password for the account afterwards.
    virtual bool DeletePassword(const QString& account) = 0;
};
