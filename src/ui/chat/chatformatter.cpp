/*
 * Builds the coloured line for a channel message and picks links and words out of display text.
 * FormatChnMsg() chooses wording and base colour by message type, then lets HighlightColor()
 * replace the colour. FindLinks() and WordAtIndex() work on plain strings and know nothing of the
 * document, so their positions hold only for the very string passed in. The functions keep no
 * state between calls.
 */
#include "ui/chat/chatformatter.h"

#include "support/textfields.h"

ChatPalette DefaultChatPalette() {
    // Written as RGB like the profile file, stored as 0x00BBGGRR.
    static const quint32 rgb[25] = {0,        0x707070, 0x000000, 0xFFFFFF, 0x000070, 0x700037, 0x000000,
                                    0x404040, 0x737373, 0x000070, 0x000070, 0x000070, 0x000070, 0x000070,
                                    0x700070, 0x700070, 0x700037, 0xFFFFFF, 0xFFFFFF, 0x808080, 0x000000,
                                    0xFFFFFF, 0x000000, 0x000000, 0x909090};
    ChatPalette p{};
    // Swaps the outer bytes and leaves green in place: 0x700037 becomes 0x370070.
    for (int i = 0; i < 25; ++i)
        p[i] = ((rgb[i] & 0xFF) << 16) | (rgb[i] & 0xFF00) | ((rgb[i] >> 16) & 0xFF);
    return p;
}

bool MentionsOwnNick(const QString& msg, const QString& ownNick, const HighlightSettings& h) {
    return h.loginEnabled && !ownNick.isEmpty() &&
           ContainsText(msg, ownNick, h.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// Later rules overwrite earlier ones: a word beats the own nickname, which beats the sender.
// Within a list the first matching entry wins, so the order of entries matters. A user pattern has
// to equal the whole nickname, while a word only has to occur in the message. Empty patterns are
// skipped.
std::optional<quint32> HighlightColor(const QString& nick, const QString& msg, const QString& ownNick,
                                      const HighlightSettings& h) {
    const Qt::CaseSensitivity cs = h.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    std::optional<quint32> colour;
    if (h.usersEnabled) {
        for (const HighlightEntry& e : h.users) {
            if (!e.pattern.isEmpty() && e.pattern.compare(nick, cs) == 0) {
                colour = e.color;
                break;
            }
        }
    }
    if (MentionsOwnNick(msg, ownNick, h))
        colour = h.loginColor;
    if (h.wordsEnabled) {
        for (const HighlightEntry& e : h.words) {
            if (!e.pattern.isEmpty() && ContainsText(msg, e.pattern, cs)) {
                colour = e.color;
                break;
            }
        }
    }
    return colour;
}

std::optional<FormattedMessage> FormatChnMsg(const QString& nick, const QString& msg, int msgType,
                                             const QString& ownNick, const ChatPalette& palette,
                                             const HighlightSettings& highlights, bool hideButtonMsgs) {
    if (hideButtonMsgs && MsgType::FromButton(msgType))
        return std::nullopt;
    FormattedMessage out;
    switch (msgType) {
    case MsgType::Emote:
    case MsgType::ButtonEmote:
        out.line.text = nick + QLatin1Char(' ') + msg;
        out.line.color = palette[7];
        break;
    case MsgType::Echo:
    case MsgType::ButtonEcho:
        // The added space lets a "/me" at the very end of the message match the pattern, which
        // includes a space.
        out.line.text = ReplaceAll(msg + QLatin1Char(' '), QStringLiteral("/me "), nick + QLatin1Char(' '),
                                   Qt::CaseInsensitive) +
                        QStringLiteral(" (") + nick + QLatin1Char(')');
        out.line.color = palette[8];
        break;
    default:
        out.line.text = nick + QStringLiteral(": ") + msg;
        out.line.color = palette[6];
        break;
    }
    // Highlighting looks at the raw message, not the built line, so the sender's name in front
    // does not count as naming the own nickname. The mention is tested separately because the
    // colour may have come from another rule.
    if (const auto c = HighlightColor(nick, msg, ownNick, highlights)) {
        out.line.color = *c;
        out.highlighted = true;
        out.mentionsOwnNick = MentionsOwnNick(msg, ownNick, highlights);
    }
    return out;
}

namespace {

bool startsWithAt(const QString& text, qsizetype i, QLatin1String what) {
    return QStringView(text).mid(i, what.size()).compare(what, Qt::CaseInsensitive) == 0 &&
           i + what.size() <= text.size();
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool endsLink(QChar c) {
    return c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"') ||
           c.category() == QChar::Other_Control;
}

} // namespace

QList<LinkSpan> FindLinks(const QString& text) {
    static const QLatin1String schemes[] = {QLatin1String("http://"), QLatin1String("https://"),
                                            QLatin1String("ftp://"), QLatin1String("www.")};
    QList<LinkSpan> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype prefix = 0;
        // A prefix inside a longer word does not start a link.
        if (i == 0 || !isWordChar(text.at(i - 1))) {
            for (const QLatin1String& s : schemes) {
                if (startsWithAt(text, i, s)) {
                    prefix = s.size();
                    break;
                }
            }
        }
        if (prefix == 0) {
            ++i;
            continue;
        }
        qsizetype end = i + prefix;
        while (end < n && !endsLink(text.at(end)))
            ++end;
        // Punctuation that ends a sentence is not part of the address; a closing bracket only
        // when the address opened none.
        while (end > i + prefix) {
            // The end is judged again after each character dropped, so for an address followed by
            // ")." both go if it holds no "(". One that ends in "(b)" keeps its bracket. Only the
            // presence of an opening bracket counts, not the balance.
            const QChar last = text.at(end - 1);
            if (QStringLiteral(".,;:!?'").contains(last)) {
                --end;
            } else if ((last == QLatin1Char(')') &&
                        !QStringView(text).mid(i, end - i).contains(QLatin1Char('('))) ||
                       (last == QLatin1Char(']') &&
                        !QStringView(text).mid(i, end - i).contains(QLatin1Char('[')))) {
                --end;
            } else {
                break;
            }
        }
        // A bare prefix with nothing behind it is not a link.
        if (end > i + prefix)
            out.append(LinkSpan{i, end - i});
        // Going on at the end keeps the spans in order and free of overlap, which insertLines()
        // needs to copy the text between them.
        i = end > i ? end : i + 1;
    }
    return out;
}

QString WordAtIndex(const QString& snippet, qsizetype index) {
    if (snippet.isEmpty())
        return {};
    index = qBound<qsizetype>(0, index, snippet.size() - 1);
    auto isBreak = [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char(' ') ||
               c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
    };
    // In "[abc]: hi" index 2 gives an end of 5, at the colon, and a start of 0; without the
    // brackets "abc" is left. An index on a space yields the word before it. The colon stops only
    // the forward scan, so index 2 in "a:b" gives all of "a:b".
    qsizetype end = index;
    while (end < snippet.size() && !isBreak(snippet.at(end)) && snippet.at(end) != QLatin1Char(':'))
        ++end;
    qsizetype start = index;
    while (start > 0 && !isBreak(snippet.at(start - 1)))
        --start;
    if (start > end)
        start = end;
    QString word = snippet.mid(start, end - start);
    if (word.startsWith(QLatin1Char('[')))
        word.remove(0, 1);
    if (word.endsWith(QLatin1Char(']')))
        word.chop(1);
    return word;
}

QString TracedHostText(const QString& host, bool fullTracedHost) {
    // The rest keeps its leading dot: "a.b.c" becomes "?.b.c" or "(a).b.c". A host without a dot
    // is masked as a whole.
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    const QString first = dot < 0 ? host : host.left(dot);
    const QString rest = dot < 0 ? QString() : host.mid(dot);
    return (fullTracedHost ? QLatin1Char('(') + first + QLatin1Char(')') : QStringLiteral("?")) + rest;
}
