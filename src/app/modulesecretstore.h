#pragma once

#include "app/secretstore.h"

#include <memory>
#include <QObject>
#include <QString>

// The system keyring through the keychain module (norvo-keychain, KeychainStore over QtKeychain),
// loaded at the first request: a client that never saves or reads a password does not map
// QtKeychain. Without the module every request is answered "no", later, like a keyring that is
// not there, and the profile keeps its own scrambled entry.
class ModuleSecretStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    explicit ModuleSecretStore(QString service = QStringLiteral("norvo-client"), int timeoutMs = 2000);
    ~ModuleSecretStore() override;

    void WritePassword(const QString& account, const QString& password,
                       std::function<void(bool)> done) override;
    void ReadPassword(const QString& account, std::function<void(std::optional<QString>)> done) override;
    void DeletePassword(const QString& account, std::function<void(bool)> done) override;
    bool Available() const override;

private:
    // The module's store, made at the first call; null without the module.
    SecretStore* store();

    QString m_service;
    int m_timeoutMs;
    bool m_tried = false;
    std::unique_ptr<SecretStore> m_store;
};

// The module's one entry point: a new store for `service`, with the time a request may take.
#define NORVO_KEYCHAIN_ENTRY "norvoCreateKeychainStore"
using CreateKeychainStore = SecretStore* (*)(const QString& service, int timeoutMs);
