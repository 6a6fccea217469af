#pragma once

#include "server/benchmark.h"
#include "server/hostilescript.h"

#include <memory>

// The hostile-server scenario: the target gets the bytes of a HostileScript, paced by its socket
// like a benchmark flood, then the true user list of its channel and the dialog ping. The pong
// proves that the client came through all of it and still answers.
class Barrage : public BenchmarkRun {
    Q_OBJECT
public:
    explicit Barrage(ChatServer& chat, QObject* parent = nullptr);

    // False with `error` when the run cannot start (another runs, no such user, the user is not
    // in that channel).
    bool start(const QString& target, const QString& channel, const QByteArray& partner,
               const HostileScript::Sizes& sizes, QByteArray& error);

protected:
    bool done() const override { return !m_script; }
    void produce() override;
    QByteArray report() const override;

private:
    std::unique_ptr<HostileScript> m_script;
    QString m_channelKey;
    qint64 m_lines = 0;
};
