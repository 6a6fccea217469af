#pragma once

#include "server/benchmark.h"

// The crowd scenario: the target joins a channel that holds N bots, through the normal join
// path, and then sees M rounds of coming and going: each round one new bot joins and the
// oldest other bot leaves. The first bot ("crowd1") stays to send the ping.
class CrowdBenchmark : public BenchmarkRun {
    Q_OBJECT
public:
    static constexpr int MaxUsers = 20000;
    static constexpr int MaxChurn = 100000;

    explicit CrowdBenchmark(ChatServer& chat, QObject* parent = nullptr);

    // False with `error` when the run cannot start (another runs, no such user, the user is in
    // the channel already, the channel neither exists nor could be created, numbers out of range).
    bool start(const QString& target, const QByteArray& channel, int users, int churn, QByteArray& error);

protected:
    bool done() const override { return m_joined && m_round >= m_churn; }
    void produce() override;
    QByteArray report() const override;

private:
    void addCrowdUser(ChatChannel& c, const QByteArray& prefix, int number, int index);

    QList<QString> m_leavers; // oldest first
    int m_users = 0;
    int m_churn = 0;
    int m_round = 0;
    bool m_joined = false;
    qint64 m_joinMs = 0;
};
