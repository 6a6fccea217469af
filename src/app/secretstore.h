#pragma once

#include <functional>
#include <optional>
#include <QString>

// Where stored passwords go when the system has a keyring. Every request is answered later, from
// the event loop and never inside the call, so that no caller (a profile being loaded or saved
// during a login) runs a nested event loop. Every request may fail (no keyring, no session bus, a
// keyring that does not answer in time); the profile then falls back to its own scrambled entry.
// A store that goes away answers nothing more.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // `done` (true: the keyring holds the password afterwards).
    virtual void WritePassword(const QString& account, const QString& password,
                               std::function<void(bool stored)> done) = 0;
    // `done` with the stored password; nullopt when the keyring did not answer or holds none.
    virtual void ReadPassword(const QString& account,
                              std::function<void(std::optional<QString> password)> done) = 0;
    // `done` (true: the keyring holds no password for the account afterwards).
    virtual void DeletePassword(const QString& account, std::function<void(bool gone)> done) = 0;

    // False once the store knows that requests fail (they are then answered "no" without trying).
    virtual bool Available() const = 0;
};
