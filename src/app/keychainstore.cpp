#include "app/keychainstore.h"

#include <memory>
#include <QEventLoop>
#include <qt6keychain/keychain.h>
#include <QTimer>

KeychainStore::KeychainStore(const QString& service, int timeoutMs)
    : m_service(service), m_timeoutMs(timeoutMs) {}

KeychainStore::Outcome KeychainStore::run(QKeychain::Job* job, QString* text) {
    struct State {
        bool finished = false;
        QKeychain::Error error = QKeychain::NoError;
        QString text;
    };
    auto state = std::make_shared<State>();
    // The job deletes itself when it finishes. One that never finishes is left behind (once per
    // session, since the store gives up after it).
    job->setAutoDelete(true);

    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [state, &loop](QKeychain::Job* done) {
        state->finished = true;
        state->error = done->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            state->text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!state->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!state->finished) {
        m_unavailable = true;
        return Outcome::Failed;
    }
    switch (state->error) {
    case QKeychain::NoError:
        if (text)
            *text = state->text;
        return Outcome::Done;
    case QKeychain::EntryNotFound:
        return Outcome::NotFound;
    default:
        m_unavailable = true;
        return Outcome::Failed;
    }
}

bool KeychainStore::WritePassword(const QString& account, const QString& password) {
    if (m_unavailable)
        return false;
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(account);
    job->setTextData(password);
    return run(job) == Outcome::Done;
}

std::optional<QString> KeychainStore::ReadPassword(const QString& account) {
    if (m_unavailable)
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(account);
    QString text;
    if (run(job, &text) != Outcome::Done)
        return std::nullopt;
    return text;
}

bool KeychainStore::DeletePassword(const QString& account) {
    if (m_unavailable)
        return false;
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(account);
    return run(job) != Outcome::Failed;
}
