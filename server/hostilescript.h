#pragma once

#include <functional>
#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

// What a broken or hostile chat server sends one client, as bytes in pieces of about PieceBytes.
// The same sizes and seed give the same bytes. In order:
//   1. random bytes (line feeds among them at random);
//   2. one over-long line without a line feed (closed by the next stage's line feed);
//   3. every text field of every line the client reads, filled with invalid UTF-8, control
//      characters, markup and <img> tags, in names, topics, URLs and messages;
//   4. every command letter but "e" with missing, empty and oversized fields and numbers beyond
//      32 bits;
//   5. joins of many distinct nicks to the channel, then their leaves (in another order);
//   6. one user list of the channel with many names;
//   7. a storm of operator and mute changes, the target's own among them;
//   8. dialog openers: one first dialog line from each of many nicks.
// Lines never name the target as the one who leaves or is kicked, so the channel stays joined;
// "e" (the end of the session) is left out for the same reason. The caller sends the channel's
// true user list afterwards.
class HostileScript {
public:
    static constexpr qsizetype PieceBytes = 64 * 1024;

    struct Sizes {
        qint64 randomBytes = 1024 * 1024;
        qint64 longLine = 8 * 1024 * 1024;
        int joins = 100000;
        int listNames = 50000;
        int rightsChanges = 100000;
        int openers = 1000;
        quint32 seed = 1;
    };

    // target: the client's nick; channel: one it is in; partner: a nick it has a dialog with.
    HostileScript(const QByteArray& target, const QByteArray& channel, const QByteArray& partner,
                  const Sizes& sizes);

    // The next piece; false when the script is done.
    bool next(QByteArray& piece);
    qint64 lines() const { return m_lines; }

    // Values that break a text field (each a few bytes) and names with markup or broken bytes.
    static QList<QByteArray> hostileTexts();
    static QList<QByteArray> hostileNames();
    // Numbers that do not fit in 32 bits, or are no numbers.
    static QList<QByteArray> hostileNumbers();

private:
    // A stage appends to the piece and returns false when it has nothing more.
    using Stage = std::function<bool(QByteArray& piece)>;

    void addLines(QList<QByteArray> lines);
    void addRandomBytes(qint64 count);
    void addLongLine(qint64 count);
    void addFieldLines();
    void addLetterLines();
    void addJoinsAndLeaves(int count);
    void addUserList(int count);
    void addRightsStorm(int count);
    void addOpeners(int count);
    QByteArray crowdNick(int i) const;

    QByteArray m_target, m_channel, m_partner;
    Sizes m_sizes;
    QRandomGenerator m_random;
    QList<Stage> m_stages;
    qsizetype m_stage = 0;
    qint64 m_lines = 0;
};
