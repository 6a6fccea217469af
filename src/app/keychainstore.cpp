#include "app/keychainstore.h"

#include <memory>
#include <qt6keychain/keychain.h>
#include <QTimer>

KeychainStore::KeychainStore(const QString& service, int timeoutMs)
    : m_service(service), m_timeoutMs(timeoutMs) {}

void KeychainStore::answerLater(std::function<void()> answer) {
    QTimer::singleShot(0, this, std::move(answer));
}

void KeychainStore::run(QKeychain::Job* job, std::function<void(Outcome, const QString&)> finish) {
    // Whichever comes first, the job's answer or the time-out, answers; the other is ignored.
    auto pending = std::make_shared<std::function<void(Outcome, const QString&)>>(std::move(finish));
    auto answer = [this, pending](Outcome outcome, const QString& text) {
        if (!*pending)
            return;
        const auto finishNow = std::move(*pending);
        *pending = nullptr;
        if (outcome == Outcome::Failed)
            m_unavailable = true;
        finishNow(outcome, text);
    };
    // The job deletes itself when it finishes. One that never finishes is left behind (once per
    // session, since the store gives up after it).
    job->setAutoDelete(true);
    connect(job, &QKeychain::Job::finished, this, [answer](QKeychain::Job* done) {
        QString text;
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            text = read->textData();
        switch (done->error()) {
        case QKeychain::NoError:
            answer(Outcome::Done, text);
            break;
        case QKeychain::EntryNotFound:
            answer(Outcome::NotFound, QString());
            break;
        default:
            answer(Outcome::Failed, QString());
            break;
        }
    });
    QTimer::singleShot(m_timeoutMs, this, [answer] { answer(Outcome::Failed, QString()); });
    // Started from the event loop, so that not even a job that fails at once answers inside the
    // caller's request.
    QTimer::singleShot(0, job, [job] { job->start(); });
}

void KeychainStore::WritePassword(const QString& account, const QString& password,
                                  std::function<void(bool)> done) {
    if (m_unavailable) {
        answerLater([done] { done(false); });
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(account);
    job->setTextData(password);
    run(job, [done](Outcome o, const QString&) { done(o == Outcome::Done); });
}

void KeychainStore::ReadPassword(const QString& account, std::function<void(std::optional<QString>)> done) {
    if (m_unavailable) {
        answerLater([done] { done(std::nullopt); });
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(account);
    run(job, [done](Outcome o, const QString& text) {
        done(o == Outcome::Done ? std::optional<QString>(text) : std::nullopt);
    });
}

void KeychainStore::DeletePassword(const QString& account, std::function<void(bool)> done) {
    if (m_unavailable) {
        answerLater([done] { done(false); });
        return;
    }
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(account);
    run(job, [done](Outcome o, const QString&) { done(o != Outcome::Failed); });
}
