#pragma once

#include "app/secretstore.h"

#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

// Passwords in the system keyring (Secret Service, KWallet, the Windows credential store or the
// macOS keychain) through QtKeychain's asynchronous jobs. A request not answered within
// `timeoutMs` counts as failed: some keyrings never answer when they cannot start (a wallet
// waiting for a prompt). After the first failure or time-out the store answers "no" for the rest
// of the session without asking, so a missing keyring costs one wait, not one per profile.
class KeychainStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    explicit KeychainStore(const QString& service = QStringLiteral("norvo-client"), int timeoutMs = 2000);

    void WritePassword(const QString& account, const QString& password,
                       std::function<void(bool)> done) override;
    void ReadPassword(const QString& account, std::function<void(std::optional<QString>)> done) override;
    void DeletePassword(const QString& account, std::function<void(bool)> done) override;
    bool Available() const override { return !m_unavailable; }

private:
    enum class Outcome { Done, NotFound, Failed };
    // Starts the job; `finish` runs once, later, with the outcome and the text read.
    void run(QKeychain::Job* job, std::function<void(Outcome, const QString&)> finish);
    // Answers from the event loop without asking the keyring.
    void answerLater(std::function<void()> answer);

    QString m_service;
    int m_timeoutMs;
    bool m_unavailable = false;
};
