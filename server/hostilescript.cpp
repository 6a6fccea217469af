/*
 * Produces a long stream of chat-server lines with malformed, oversized and unusual fields, to be
 * fed to one client. The constructor queues stages in sending order, and next() runs them one
 * after another, each adding to the piece until it reports that it is finished. Progress lives in
 * counters shared with the stage functions, so the stream is made in portions. The stages capture
 * `this`, so the object must stay at its address while they are in use. Random bytes and crowd
 * nicks both depend on the seed in Sizes.
 */
#include "server/hostilescript.h"

#include <memory>

namespace {

// Every byte may begin a line except the line feed and "e" (the end of the session).
QList<char> commandLetters() {
    QList<char> out;
    // The counter is an int because a char could never reach 256 and the loop would not end. The
    // result has 254 letters.
    for (int c = 0; c < 256; ++c) {
        if (c != '\n' && c != 'e')
            out << char(c);
    }
    return out;
}

// Empty fields keep their separator: "a", "" and "b" give "a##b".
QByteArray joined(const QList<QByteArray>& fields) {
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i)
        out += (i ? "#" : "") + fields[i];
    return out;
}

// A bijection on 32 bits, so that distinct numbers give distinct nicks in a scrambled order.
quint32 scramble(quint32 x) {
    // Each step can be undone: a right shift xored in loses nothing, and multiplying by an odd
    // number is reversible modulo 2^32. An even multiplier would let two inputs collide.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

} // namespace

// The text with a NUL needs its explicit length, as a plain literal would end at the NUL. "bom" is
// a separate literal because its "b" is a hex digit and would be read as part of the escape before
// it. No text contains a line feed, so each stays within one line.
QList<QByteArray> HostileScript::hostileTexts() {
    return {
        "\xC3\x28",                 // a broken two-byte sequence
        "abc\xE2\x82",              // a sequence cut off at the end
        "\xED\xA0\x80\xED\xB0\x80", // a surrogate pair encoded as two characters
        "\xF4\x90\x80\x80",         // beyond U+10FFFF
        "\xC0\xAF\xE0\x80\xAF",     // over-long forms of "/"
        "\xFF\xFE\xFD\xFC",         // bytes that never occur in UTF-8
        "\xEF\xBB\xBF"
        "bom",                 // a byte order mark
        QByteArray("a\0b", 3), // NUL
        "\x01\x02\x03\x07\x08\x0B\x0C\x1B[31mrot\x1B[0m",
        "vor\rnach",
        "\x7F\x7F",
        "\xE2\x80\xAE"
        "gnirts\xE2\x80\xAC", // right-to-left override
        "%1 %2 %s %n %%",
        "&lt;b&gt; &amp; &#0; &#x202E;",
        "<img src=\"file:///etc/passwd\">",
        "<b>fett</b><a href=\"javascript:alert(1)\">klick</a>",
        "<table><tr><td>zelle",
        "<style>body{display:none}</style>",
        "<script>alert(1)</script>",
        "\"'>\\",
        "a#b#c",
        QByteArray(5000, 'W'),
        "http://" + QByteArray(3000, 'a') + ".example.org",
        "www.<img src=x>.org mailto:<b>x</b>",
    };
}

// None of these contains "#", so each remains a single field. "a:b:c" carries the separator used
// inside user-list entries, and "CON" is a reserved device name on Windows.
QList<QByteArray> HostileScript::hostileNames() {
    return {
        "<img src=x>",
        "<b>Bob</b>",
        "\xC3\x28nick",
        "ni\x01\x1B"
        "ck",
        "../../etc",
        "..%2F..%2Fetc",
        "a:b:c",
        "CON",
        QByteArray(300, 'N'),
    };
}

// Values at and beyond the integer limits, plus odd notations. Cut to 32 bits, 4294967296 becomes
// 0 and 4294967297 becomes 1, so a wrapped number can pass for a plausible one.
QList<QByteArray> HostileScript::hostileNumbers() {
    return {
        "4294967296",
        "4294967297",
        "2147483648",
        "-2147483649",
        "18446744073709551616",
        "99999999999999999999999999999",
        "-0",
        "1e308",
        "0x7FFFFFFF",
        "+5",
        " 7",
        "NaN",
    };
}

// The order of the calls is the order on the wire. The user list comes before the rights changes
// because those pick most of their nicks from the same numbering.
HostileScript::HostileScript(const QByteArray& target, const QByteArray& channel, const QByteArray& partner,
                             const Sizes& sizes)
    : m_target(target), m_channel(channel), m_partner(partner), m_sizes(sizes), m_random(sizes.seed) {
    // A line feed first: the client's previous line stays whole.
    addLines({QByteArray()});
    addRandomBytes(sizes.randomBytes);
    addLongLine(sizes.longLine);
    addFieldLines();
    addLetterLines();
    addJoinsAndLeaves(sizes.joins);
    addUserList(sizes.listNames);
    addRightsStorm(sizes.rightsChanges);
    addOpeners(sizes.openers);
}

// A finished stage adds nothing and the next one continues in the same piece. PieceBytes is a
// threshold and not a maximum: a stage that starts just below it still appends its whole portion.
// False means that all stages are used up.
bool HostileScript::next(QByteArray& piece) {
    piece.clear();
    while (m_stage < m_stages.size() && piece.size() < PieceBytes) {
        if (!m_stages[m_stage](piece))
            ++m_stage;
    }
    return !piece.isEmpty();
}

// The position sits behind a shared pointer because a lambda's captured values are const, and so
// that copies of the stage share one position. An empty entry sends a bare line feed.
void HostileScript::addLines(QList<QByteArray> lines) {
    auto pos = std::make_shared<qsizetype>(0);
    m_stages << [this, lines = std::move(lines), pos](QByteArray& piece) {
        if (*pos >= lines.size())
            return false;
        piece += lines[(*pos)++] + '\n';
        ++m_lines;
        return true;
    };
}

void HostileScript::addRandomBytes(qint64 count) {
    auto left = std::make_shared<qint64>(count);
    auto lineStart = std::make_shared<bool>(true);
    // `lineStart` outlives the call, so an "e" that opens a piece is still caught when the piece
    // before it ended with a line feed.
    m_stages << [this, left, lineStart](QByteArray& piece) {
        if (*left <= 0)
            return false;
        const qsizetype n = qsizetype(qMin<qint64>(*left, PieceBytes));
        const qsizetype at = piece.size();
        piece.resize(at + n);
        for (qsizetype i = 0; i < n; ++i) {
            char c = char(m_random.bounded(256));
            if (c == 'e' && *lineStart)
                c = 'E'; // a line "e…" would end the session
            *lineStart = c == '\n';
            piece[at + i] = c;
        }
        *left -= n;
        return true;
    };
    addLines({QByteArray()}); // ends the last random line
}

void HostileScript::addLongLine(qint64 count) {
    // It looks like a channel message, so a client without a cap would show it.
    const QByteArray start = 'g' + m_channel + '#' + m_partner + "#1#a#";
    auto left = std::make_shared<qint64>(count);
    m_stages << [start, count, left](QByteArray& piece) {
        if (*left <= 0)
            return false;
        QByteArray part(qsizetype(qMin<qint64>(*left, PieceBytes)), 'L');
        // Only the first portion has the full count left, so only it gets the message header. The
        // limits on both lengths matter for tiny counts: with 3, just the first three bytes of the
        // header are sent.
        if (*left == count)
            part.replace(0, qMin(start.size(), part.size()), start.left(part.size()));
        *left -= part.size();
        piece += part;
        return true;
    };
}

void HostileScript::addFieldLines() {
    // "{}" is the field under attack; every other field holds a plausible value.
    const QByteArray c = m_channel, p = m_partner;
    const QList<QByteArray> templates{
        'g' + c + "#Bob#1#a#{}",
        'g' + c + "#{}#1#a#Hallo",
        'g' + c + "#Bob#{}#a#Hallo",
        'g' + c + "#Bob#4#0#warn#{}#Benimm dich",
        'g' + c + "#Bob#4#0#warn#Gast#{}",
        'g' + c + "#{}#1#0#away#1",
        'h' + p + "#0#0#a#{}",
        'h' + p + "#0#{}#a#Hallo",
        'h' + p + "#0#0#0#away#{}",
        'h' + p + "#0#0#0#pong{}",
        'h' + p + "#0#0#0#startmod{}",
        'h' + p + "#0#0#0#ringup#{}",
        "h{}#0#0#a#Hallo",
        "+" + c + "#a#{}#x#3#Hallo#127.0.0.1",
        "+" + c + "#a#Gast#x#{}#Hallo#127.0.0.1",
        "+" + c + "#a#Gast#x#3#{}#127.0.0.1",
        "+" + c + "#a#Gast2#x#3#Hi#{}",
        "+" + c + "#A#{}#x#3#Tschuess#",
        "+" + c + "#B#{}#Bob#3##",
        "+" + c + "#B#Gast#{}#3##",
        "+{}#D#x#x#0##",
        'o' + c + "#5#{}#http://example.org",
        'o' + c + "#5#Thema#{}",
        'o' + c + "#{}#Thema#http://example.org",
        'j' + c + "#{}:1:#Gast:3:a",
        'j' + c + "#Gast:{}:a",
        "k{}#srv#127.0.0.1#x#5",
        "kBob#{}#127.0.0.1#x#5",
        "kBob#srv#{}#x#5",
        "kBob#srv#127.0.0.1#x#{}",
        '|' + c + "#a#{}#Bob",
        '|' + c + "#B#Gast#{}",
        'n' + c + "#1#{}#1700000000",
        'n' + c + "#1#1.2.3.4#{}",
        'n' + c + "#e#{}#1.2.3.4",
        'n' + c + "#E#Bob#{}",
        'n' + c + "#{}",
        "=g#{}",
        "=h#{}",
        ">a#{}",
        ">b#{}",
        ">c#{}",
        "x{}",
        "v{}",
        "L{}#Bob",
        "P{}",
        "O{}",
        ":{}",
        "p{}",
        "!{}",
        ",{}",
        "J{}",
        "b{}",
        ";{}",
        "s{}",
        "~a#{}#1#2#3#4",
        "~a#1#2#3#4#{}",
    };
    // 24 texts, 9 names and 12 numbers, with the empty value added below, make 46 lines for each
    // template.
    QList<QByteArray> values = hostileTexts() + hostileNames() + hostileNumbers();
    values << QByteArray();
    QList<QByteArray> lines;
    for (const QByteArray& t : templates) {
        // replace() changes its object, so each value starts from a fresh copy of the template.
        // The value "a#b#c" also moves the fields behind it by two places.
        for (const QByteArray& v : values)
            lines << QByteArray(t).replace("{}", v);
    }
    // The target joins channels with hostile names: each opens a window and a log.
    for (const QByteArray& name : hostileNames())
        lines << '+' + name + "#a#" + m_target + "#x#1##127.0.0.1";
    addLines(lines);
}

void HostileScript::addLetterLines() {
    const QList<QByteArray> plausible{m_channel, m_partner, "5", "a", "Hallo", "x", "127.0.0.1"};
    const QList<QByteArray> values = hostileNumbers() + hostileTexts();
    const QList<char> letters = commandLetters();
    auto index = std::make_shared<qsizetype>(0);
    // One letter's lines at a time: the oversized ones are large.
    m_stages << [this, plausible, values, letters, index](QByteArray& piece) {
        if (*index >= letters.size())
            return false;
        const QByteArray l(1, letters[(*index)++]);
        // First the letter with nothing but separators, up to more of them than the seven
        // plausible fields need.
        QList<QByteArray> lines{l, l + '#', l + "##", l + "#######"};
        for (qsizetype n = 1; n <= plausible.size(); ++n)
            lines << l + joined(plausible.first(n)); // fields missing at the end
        // The fields are copied afresh for each position, so just one is wrong at a time. With 36
        // values, a letter gets 4 + 7 + 7 * 37 + 1 = 271 lines.
        for (qsizetype i = 0; i < plausible.size(); ++i) {
            QList<QByteArray> fields = plausible;
            fields[i].clear(); // one empty field
            lines << l + joined(fields);
            for (const QByteArray& v : values) {
                fields[i] = v;
                lines << l + joined(fields);
            }
        }
        // Each field is filled with its own letter, "A" to "G", so the output shows which field a
        // long run came from.
        QList<QByteArray> oversized;
        for (qsizetype i = 0; i < plausible.size(); ++i)
            oversized << QByteArray(5000, char('A' + i));
        lines << l + joined(oversized);
        for (const QByteArray& line : std::as_const(lines))
            piece += line + '\n';
        m_lines += lines.size();
        return true;
    };
}

// Distinct numbers give distinct nicks, and the same number always gives the same one. That lets a
// leave line match its join, and a rights change match a listed user. In base 36 a nick has at
// most eight characters, including the "u".
QByteArray HostileScript::crowdNick(int i) const {
    return "u" + QByteArray::number(scramble(quint32(i) ^ m_sizes.seed), 36);
}

void HostileScript::addJoinsAndLeaves(int count) {
    auto step = std::make_shared<qint64>(0);
    const QByteArray join = '+' + m_channel + "#a#";
    const QByteArray leave = '+' + m_channel + "#A#";
    m_stages << [this, step, count, join, leave](QByteArray& piece) {
        // Doubled in 64 bits, so that a large count cannot overflow an int.
        if (*step >= 2 * qint64(count))
            return false;
        // With a count of 3, steps 0 to 5 give i = 0, 1, 2, 2, 1, 0.
        const qint64 s = (*step)++;
        // All join, then all leave in the reverse order: both land all over the sorted list.
        const int i = s < count ? int(s) : int(2 * qint64(count) - 1 - s);
        // Computed from i alone, so a user leaves with the rights it joined with: 96 gives 1, and
        // 97 gives 1 | 2 | 4 = 7.
        const QByteArray rights = QByteArray::number(1 | (i % 2 ? 2 : 0) | (i % 97 == 0 ? 4 : 0));
        piece += (s < count ? join : leave) + crowdNick(i) + "#x#" + rights +
                 (s < count ? "#hi#127.0.0." + QByteArray::number(i % 256) : QByteArray("#bye#")) + '\n';
        ++m_lines;
        return true;
    };
}

void HostileScript::addUserList(int count) {
    // The whole list is one line, built in the constructor, so its full length is in memory before
    // the first piece is requested.
    QByteArray line = 'j' + m_channel;
    const QList<QByteArray> names = hostileNames();
    for (int i = 0; i < count; ++i) {
        line += '#';
        // The hostile names take turns at these places: entry 1 gets the first, 1001 the second,
        // and 9001 starts again with the first.
        if (i % 1000 == 1)
            line += names[(i / 1000) % names.size()] + ":3:"; // markup and broken bytes
        else if (i % 1000 == 2)
            line += crowdNick(i - 1) + ":1:a"; // a second entry under a name already listed
        else if (i % 1000 == 3)
            line += crowdNick(i) + ":1"; // no flags part
        else
            line += crowdNick(i) + ':' + QByteArray::number(1 | (i % 3 ? 2 : 0)) + (i % 5 ? ":" : ":a");
    }
    addLines({line});
}

void HostileScript::addRightsStorm(int count) {
    auto done = std::make_shared<int>(0);
    const QByteArray start = '|' + m_channel + '#';
    // Static, so the stage can use it after this method has returned, without capturing it.
    static const char modes[] = {'a', 'A', 'B', 'b'};
    m_stages << [this, done, count, start](QByteArray& piece) {
        if (*done >= count)
            return false;
        // For multiples of 50, i % 4 is 0 or 2, so the target itself receives only "a" and "B".
        // The lower bound of 1 on listNames prevents a division by zero when the list is empty.
        const int i = (*done)++;
        // The listed users, the target itself every 50th change, now and then someone unknown.
        const QByteArray nick =
            i % 50 == 0  ? m_target
            : i % 7 == 0 ? "nobody" + QByteArray::number(i)
                         : crowdNick(int(scramble(quint32(i)) % quint32(qMax(1, m_sizes.listNames))));
        piece += start + modes[i % 4] + '#' + nick + "#Op" + QByteArray::number(i % 3) + '\n';
        ++m_lines;
        return true;
    };
}

void HostileScript::addOpeners(int count) {
    auto done = std::make_shared<int>(0);
    m_stages << [this, done, count](QByteArray& piece) {
        if (*done >= count)
            return false;
        // Counts from 1 and puts the number into the nick, so each message comes from a new
        // sender. Even numbers carry 0x800, the value of RightUnregistered, sent in decimal as
        // 2048; odd ones carry 0.
        const int i = ++*done;
        piece += "hopener" + QByteArray::number(i) + "#0#" + QByteArray::number(i % 2 ? 0 : 0x800) +
                 "#a#Hallo <img src=\"file:///etc/passwd\"> " + QByteArray::number(i) + '\n';
        ++m_lines;
        return true;
    };
}
