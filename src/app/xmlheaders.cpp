/*
 * Text rules of the settings XML dialect, written as pure functions: each takes a string and gives
 * back a new string or a yes/no answer, with no state between calls. Blank removal and blank tests
 * work on space, line feed and carriage return, so a tab counts as content. Escaping and
 * unescaping mirror each other over five entities, and the name check refuses those five
 * characters as well as the blanks and the slash.
 */
#include "app/xmlheaders.h"

QString XMLBoolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

bool HasAngleBracket(const QString& s) {
    return s.contains(QLatin1Char('<')) || s.contains(QLatin1Char('>'));
}

// Of the two quote characters only the one passed in is refused: with a double quote as `quote`,
// the value it's passes.
bool IsLegalAttrValue(const QString& s, QChar quote) {
    return !s.contains(quote) && !HasAngleBracket(s);
}

// Two indexes close in from both ends. For a text of spaces only, `begin` reaches `end`, the
// second loop does not run and the result is empty.
QString TrimSpaces(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && s.at(end - 1) == QLatin1Char(' '))
        --end;
    return s.mid(begin, end - begin);
}

QString StripBlanks(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char(' '))
            out.append(c);
    }
    return out;
}

bool IsBlank(const QString& s) {
    for (QChar c : s) {
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

// Line breaks become spaces before the trim, so breaks at either end disappear too: "\n a \r\n b "
// gives "a b".
QString SquashBlanks(const QString& s) {
    QString spaced = s;
    spaced.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    spaced = TrimSpaces(spaced);
    QString out;
    out.reserve(spaced.size());
    for (QChar c : spaced) {
        // The test looks at the output, not the input, so the first space of a run is kept and the
        // rest are skipped.
        if (c == QLatin1Char(' ') && out.endsWith(QLatin1Char(' ')))
            continue;
        out.append(c);
    }
    return out;
}

QString XMLUnescape(const QString& s) {
    if (!s.contains(QLatin1Char('&')))
        return s;
    QString out = s;
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    // Last, so that "&amp;lt;" yields "&lt;" and not "<".
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

// A single pass looks at each input character once, so the "&" of an entity just written is not
// escaped again: a<b&c gives a&lt;b&amp;c.
QString XMLEscape(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool IsLegalXMLName(const QString& s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        switch (c.unicode()) {
        case ' ':
        case '\n':
        case '\r':
        case '/':
        case '"':
        case '&':
        case '<':
        case '>':
        case '\'':
            return false;
        default:
            break;
        }
    }
    return true;
}
