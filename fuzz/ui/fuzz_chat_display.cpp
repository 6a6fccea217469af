// The channel window's text path with hostile names and messages: the line formatter, the
// display appender, the text and HTML logs (file naming included) and the RTF writer.
//
// Input: two flag bytes, then the fields channel, nick, message, own nick and highlight word,
// each ended by a backslash followed by any other byte ("\\\\" is one backslash). The flags pick
// how the fields are decoded (strict UTF-8, Windows-1252, raw UTF-16 or Qt's lossy UTF-8), the
// message type, the log kind, highlighting, the line limit and how often the line is appended.
//
// Oracles:
//  - the formatted line is nick and message put together as the message type says, in the
//    palette or highlight colour that the precedence word > login name > user gives;
//  - the display holds exactly the expected lines, each the line's text with line breaks as soft
//    breaks and document structure characters as U+FFFD; every fragment has the line's colour
//    and weight; anchors are web addresses (http, https, ftp, www) and nothing else is; no
//    image, object or frame; the exported HTML has no tag beyond paragraphs, spans, breaks and
//    web anchors; the document loads no resource;
//  - the logs open for every name, inside their folder, named from the name's legal characters;
//    the text log holds the line in UTF-8, the HTML log holds it escaped (no "<" or ">" from
//    the input) and unescapes back to the line;
//  - the RTF is 7-bit ASCII with balanced groups, and reading it back gives the document's text,
//    colours and weight.
#include "support/encoding.h"
#include "ui/chat/chatcolor.h"
#include "ui/chat/chatdisplay.h"
#include "ui/chat/chatformatter.h"
#include "ui/chat/chatlog.h"
#include "ui/chat/rtfwriter.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

namespace {

// Logs are removed after this many inputs, so the disk never fills and numbered names stay few.
constexpr int kCleanEvery = 32;
const QDate kDate(2026, 12, 15);
const QString kDateText = QStringLiteral("20261215");

struct Context {
    // Never deleted: at exit Qt's own globals may already be gone.
    QGuiApplication* app = nullptr;
    std::unique_ptr<QTemporaryDir> holder;
    QString root;    // the chatlog folder
    QString saveDir; // where displays are saved
    int runs = 0;
};

Context& context() {
    static Context ctx;
    return ctx;
}

[[noreturn]] void fail(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "oracle failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

// The detail is built only when the check fails.
#define CHECK(ok, what, ...)                                                                                 \
    do {                                                                                                     \
        if (!(ok))                                                                                           \
            fail(what __VA_OPT__(, ) __VA_ARGS__);                                                           \
    } while (false)

QString show(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    return out;
}

// Cuts the input like libFuzzer's FuzzedDataProvider cuts strings: a backslash followed by
// another backslash is one backslash, followed by anything else it ends the field.
QByteArray nextField(const uint8_t*& p, const uint8_t* end) {
    QByteArray out;
    while (p < end) {
        const char c = char(*p++);
        if (c == '\\' && p < end) {
            if (*p != '\\') {
                ++p;
                break;
            }
            ++p;
        }
        out += c;
    }
    return out;
}

QString decode(const QByteArray& b, int mode) {
    switch (mode) {
    case 0:
        return Utf8ToText(b);
    case 1:
        return FromAnsi(b);
    case 2: {
        QString s;
        for (qsizetype i = 0; i + 1 < b.size(); i += 2)
            s += QChar(char16_t(uchar(b[i]) | (uchar(b[i + 1]) << 8)));
        return s;
    }
    default:
        return QString::fromUtf8(b);
    }
}

// Unpaired surrogates replaced: Qt's UTF-8 encoder writes "?", HtmlEscape a reference to U+FFFD.
QString pairedOnly(const QString& s, QChar replacement) {
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            out[i] = replacement;
    }
    return out;
}

// "/me " in any case, left to right, never searched again inside a replacement. No character
// outside ASCII folds to these letters, so a byte-wise comparison is exact.
QString replaceMe(const QString& text, const QString& with) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (i + 4 <= text.size() && text[i] == QLatin1Char('/') &&
            text[i + 1].toLower() == QLatin1Char('m') && text[i + 2].toLower() == QLatin1Char('e') &&
            text[i + 3] == QLatin1Char(' ') && text[i + 1].unicode() < 0x80 && text[i + 2].unicode() < 0x80) {
            out += with;
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Characters that QTextDocument reads as its own structure.
bool isStructure(char16_t u) {
    return u == 0xFDD0 || u == 0xFDD1 || u == 0xFFFC || u == 0x2029;
}

// The display's text of one line: every line break one soft break; a structure character may
// be shown as U+FFFD (U+0000 too), and nothing else may change.
bool displayMatches(const QString& shown, const QString& text) {
    QString expected;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == '\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue; // the \n that follows makes the one break
        if (u == '\r' || u == '\n' || u == 0x2029)
            expected += QChar::LineSeparator;
        else
            expected += text[i];
    }
    if (shown.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t s = shown[i].unicode();
        const char16_t e = expected[i].unicode();
        if (isStructure(s))
            return false;
        if (s != e && !(s == 0xFFFD && (isStructure(e) || e == 0)))
            return false;
    }
    return true;
}

bool isWebAddress(const QString& href) {
    for (const char* scheme : {"http://", "https://", "ftp://", "www."}) {
        const QLatin1String s(scheme);
        if (href.startsWith(s, Qt::CaseInsensitive) && href.size() > s.size())
            return true;
    }
    return false;
}

QString htmlUnescape(const QString& s, bool* ok) {
    QString out;
    *ok = true;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('&')) {
            out += s[i];
            continue;
        }
        const qsizetype semi = s.indexOf(QLatin1Char(';'), i);
        if (semi < 0) {
            *ok = false;
            return out;
        }
        const QString name = s.mid(i + 1, semi - i - 1);
        if (name == QLatin1String("amp"))
            out += QLatin1Char('&');
        else if (name == QLatin1String("lt"))
            out += QLatin1Char('<');
        else if (name == QLatin1String("gt"))
            out += QLatin1Char('>');
        else if (name == QLatin1String("quot"))
            out += QLatin1Char('"');
        else if (name == QLatin1String("apos"))
            out += QLatin1Char('\'');
        else if (name.startsWith(QLatin1Char('#'))) {
            bool num = false;
            const uint cp = name.mid(1).toUInt(&num);
            if (!num || cp > 0x10FFFF) {
                *ok = false;
                return out;
            }
            // Not QString::fromUcs4: it drops a byte order mark.
            if (cp >= 0x10000) {
                out += QChar(QChar::highSurrogate(cp));
                out += QChar(QChar::lowSurrogate(cp));
            } else {
                out += QChar(char16_t(cp));
            }
        } else {
            *ok = false;
            return out;
        }
        i = semi;
    }
    return out;
}

// UTF-8 with a leading byte order mark kept: QString::fromUtf8 drops it.
QString utf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail("log file unreadable", path);
    return f.readAll();
}

QString hexColour(quint32 bgr) {
    return QStringLiteral("%1%2%3")
        .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The name a log file may have: the name's characters without control characters, unpaired
// surrogates and \ / : * ? " < > |.
QString legalName(const QString& name) {
    static const QString illegal = QStringLiteral("\\/:*?\"<>|");
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            out += c;
            out += name[++i];
            continue;
        }
        if (c.isSurrogate() || c.unicode() < 0x20 || c.category() == QChar::Other_Control ||
            illegal.contains(c))
            continue;
        out += c;
    }
    return out;
}

// Opens, writes and closes one log; checks where it went and what it holds. Returns its path.
QString checkLog(const QString& root, ChatLog::Kind kind, const QString& name, bool html,
                 const ChatLine& line) {
    const LogStyle style;
    ChatLog log;
    CHECK(log.open(root, kind, name, html, style, kDate), "log does not open",
          show(name) + QStringLiteral(" -> ") + log.errorString());
    const QString path = log.filePath();
    CHECK(!path.isEmpty(), "empty log path");
    const QString folder = QDir(root).filePath(kind == ChatLog::Channel ? QStringLiteral("channels")
                                                                        : QStringLiteral("dialogs"));
    const QFileInfo info(path);
    CHECK(info.exists() && info.isFile() && !info.isSymLink(), "log is no plain file", path);
    CHECK(info.canonicalPath() == QFileInfo(folder).canonicalFilePath(), "log outside its folder", path);
    const QString file = info.fileName();
    CHECK(file.toUtf8().size() <= 255, "log name longer than 255 bytes", show(file));

    static const QRegularExpression shape(
        QStringLiteral("\\A(.*)_%1(-[0-9]{1,3})?\\.(txt|html)\\z").arg(kDateText),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = shape.match(file);
    CHECK(m.hasMatch(), "log name shape", show(file));
    CHECK(m.captured(3) == (html ? QLatin1String("html") : QLatin1String("txt")), "log extension",
          show(file));
    const QString stem = m.captured(1);
    const QString legal = legalName(name);
    CHECK(stem.isEmpty() || legal.startsWith(stem), "log name is not the channel's legal characters",
          show(name) + QStringLiteral(" -> ") + show(file));
    // Only a name too long for a file name may be cut.
    if (name.toUtf8().size() <= 200)
        CHECK(stem == legal, "short log name changed", show(name) + QStringLiteral(" -> ") + show(file));

    log.write(line);
    log.close();
    const QByteArray bytes = readFile(path);
    if (!html) {
        const QString text = pairedOnly(line.text, QLatin1Char('?'));
        CHECK(bytes == text.toUtf8() + "\r\n", "text log line", show(line.text));
        return path;
    }
    const QByteArray header = ChatLog::HeaderBytes(kind, style);
    CHECK(bytes.startsWith(header), "HTML log header");
    QByteArray body = bytes.mid(header.size());
    QByteArray open, close;
    if (kind == ChatLog::Channel) {
        CHECK(body.endsWith("</body>"), "HTML log trailer");
        body.chop(7);
        if (line.text.isEmpty()) {
            CHECK(body.isEmpty(), "empty line written");
            return path;
        }
        open = "<p style=\"color:#" + hexColour(line.color).toLatin1() + ";\">";
        close = "</p>";
    } else {
        open = "<span style=\"color:#" + hexColour(line.color).toLatin1() + ";\">";
        close = "</span><br>\r\n";
    }
    CHECK(body.startsWith(open) && body.endsWith(close), "HTML log line frame", QString::fromLatin1(body));
    const QByteArray inner = body.mid(open.size(), body.size() - open.size() - close.size());
    // Nothing from the input may become markup: no "<img", "<a ", "<script", "<style", no tag.
    CHECK(!inner.contains('<') && !inner.contains('>'), "markup in HTML log line",
          QString::fromLatin1(inner));
    bool ok = false;
    const QString back = htmlUnescape(kind == ChatLog::Channel ? utf8(inner) : FromAnsi(inner), &ok);
    CHECK(ok, "bad entity in HTML log line", QString::fromLatin1(inner));
    QString expected =
        pairedOnly(line.text, kind == ChatLog::Channel ? QChar(u'?') : QChar::ReplacementCharacter);
    if (kind == ChatLog::Dialog) {
        // The dialog log is Windows-1252 with references from U+0100 up; the C1 controls that
        // 1252 has no byte for are below that and come out as "?".
        for (QChar& c : expected)
            if (c.unicode() >= 0x80 && c.unicode() < 0xA0 && AnsiCode(c) == '?')
                c = QLatin1Char('?');
    }
    CHECK(back == expected, "HTML log line does not read back",
          show(line.text) + QStringLiteral("\n") + show(back));
    return path;
}

// The exported HTML of the display: from <body> on only paragraphs, spans, breaks and anchors
// to web addresses.
void checkExportedHtml(const QTextDocument& doc) {
    const QString html = doc.toHtml();
    const qsizetype body = html.indexOf(QLatin1String("<body"));
    CHECK(body >= 0, "no body in exported HTML");
    static const QStringList allowed = {QStringLiteral("body"), QStringLiteral("html"), QStringLiteral("p"),
                                        QStringLiteral("span"), QStringLiteral("br"),   QStringLiteral("a")};
    for (qsizetype pos = html.indexOf(QLatin1Char('<'), body); pos >= 0;
         pos = html.indexOf(QLatin1Char('<'), pos + 1)) {
        const qsizetype close = html.indexOf(QLatin1Char('>'), pos);
        CHECK(close > pos, "unclosed tag in exported HTML", show(html.mid(pos, 80)));
        const QString tag = html.mid(pos + 1, close - pos - 1);
        const bool closing = tag.startsWith(QLatin1Char('/'));
        qsizetype n = closing ? 1 : 0;
        while (n < tag.size() && tag[n].isLetter() && tag[n].unicode() < 0x80)
            ++n;
        const QString name = tag.mid(closing ? 1 : 0, n - (closing ? 1 : 0)).toLower();
        CHECK(allowed.contains(name), "unexpected tag in exported HTML", show(tag));
        if (name == QLatin1String("a") && !closing) {
            const QString rest = tag.mid(n);
            const QLatin1String open(" href=\"");
            CHECK(rest.startsWith(open) && rest.endsWith(QLatin1Char('"')) &&
                      rest.indexOf(QLatin1Char('"'), open.size()) == rest.size() - 1,
                  "anchor without one href", show(tag));
            bool ok = false;
            const QString target = htmlUnescape(rest.mid(open.size(), rest.size() - open.size() - 1), &ok);
            CHECK(ok && isWebAddress(target), "anchor to something else than a web address", show(target));
        }
        pos = close;
    }
}

struct RtfChar {
    QChar c;
    int colour; // colour table index
    bool bold;
};

// Reads the RTF back: text of each paragraph with the colour and weight of every character.
// Fails on anything but 7-bit ASCII and on unbalanced groups.
void readRtf(const QByteArray& rtf, QList<QList<RtfChar>>& paragraphs, QList<quint32>& colours) {
    int depth = 0;
    int cf = 0;
    bool bold = false;
    bool inColours = false;
    bool colourSet = false;
    quint32 rgb = 0;
    QList<RtfChar> current;
    int skip = 0; // fallback characters after \uN
    auto text = [&](QChar c) {
        if (skip > 0) {
            --skip;
            return;
        }
        if (inColours) {
            CHECK(c == QLatin1Char(';'), "text in the colour table");
            colours.append(colourSet ? rgb : 0xFFFFFFFFu);
            rgb = 0;
            colourSet = false;
        } else if (depth == 1) {
            current.append({c, cf, bold});
        } else if (depth == 0) {
            fail("text after the document");
        }
    };
    CHECK(rtf.startsWith("{\\rtf1"), "RTF does not start with {\\rtf1");
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const uchar b = uchar(rtf[i]);
        CHECK(b < 0x80, "RTF byte outside 7-bit ASCII", QString::number(i));
        if (b == '{') {
            CHECK(depth > 0 || i == 0, "second top-level group in RTF");
            ++depth;
        } else if (b == '}') {
            CHECK(depth > 0, "unbalanced } in RTF");
            if (depth == 2)
                inColours = false;
            --depth;
        } else if (b == '\r' || b == '\n') {
            continue;
        } else if (b == '\\') {
            CHECK(i + 1 < rtf.size(), "RTF ends in a backslash");
            const char n = rtf[++i];
            if (n == '\\' || n == '{' || n == '}') {
                text(QLatin1Char(n));
            } else if (n == '\'') {
                CHECK(i + 2 < rtf.size(), "cut \\' escape");
                bool ok = false;
                const uint v = rtf.mid(i + 1, 2).toUInt(&ok, 16);
                CHECK(ok, "bad \\' escape");
                text(FromAnsi(QByteArray(1, char(v))).at(0));
                i += 2;
            } else if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
                qsizetype j = i;
                while (j < rtf.size() && std::isalpha(uchar(rtf[j])))
                    ++j;
                const QByteArray word = rtf.mid(i, j - i);
                qsizetype k = j;
                if (k < rtf.size() && rtf[k] == '-')
                    ++k;
                while (k < rtf.size() && std::isdigit(uchar(rtf[k])))
                    ++k;
                const bool hasNum = k > j;
                const int num = hasNum ? rtf.mid(j, k - j).toInt() : 0;
                if (k < rtf.size() && rtf[k] == ' ')
                    ++k;
                i = k - 1;
                if (word == "colortbl") {
                    inColours = true;
                } else if (inColours && (word == "red" || word == "green" || word == "blue")) {
                    CHECK(num >= 0 && num <= 255, "colour value");
                    const int shift = word == "red" ? 0 : word == "green" ? 8 : 16;
                    rgb |= quint32(num) << shift;
                    colourSet = true;
                } else if (depth == 1) {
                    if (word == "par") {
                        paragraphs.append(current);
                        current.clear();
                    } else if (word == "line") {
                        text(QLatin1Char('\n'));
                    } else if (word == "tab") {
                        text(QLatin1Char('\t'));
                    } else if (word == "u") {
                        CHECK(hasNum && num >= -32768 && num <= 32767, "\\u value");
                        text(QChar(char16_t(qint16(num))));
                        skip = 1;
                    } else if (word == "cf") {
                        cf = num;
                    } else if (word == "b") {
                        bold = !hasNum || num != 0;
                    }
                }
            } else {
                fail("unknown RTF control symbol", QString(QLatin1Char(n)));
            }
        } else {
            text(QLatin1Char(char(b)));
        }
    }
    CHECK(depth == 0, "unbalanced { in RTF");
    CHECK(current.isEmpty() && skip == 0, "RTF text after the last paragraph");
}

void checkRtf(const QTextDocument& doc, const ChatLine& line, const QString& fontName) {
    const QByteArray rtf = WriteRtf(RtfParagraphs(doc), fontName, 8.25);
    QList<QList<RtfChar>> paragraphs;
    QList<quint32> colours;
    readRtf(rtf, paragraphs, colours);
    CHECK(paragraphs.size() == (doc.isEmpty() ? 0 : doc.blockCount()), "RTF paragraph count");
    int i = 0;
    for (QTextBlock b = doc.begin(); b.isValid() && i < paragraphs.size(); b = b.next(), ++i) {
        QString expected;
        for (QChar c : b.text()) {
            if (c == QChar::LineSeparator || c == QLatin1Char('\n'))
                expected += QLatin1Char('\n');
            else if (c == QLatin1Char('\t') || c.unicode() >= 0x20)
                expected += c;
        }
        QString got;
        for (const RtfChar& rc : paragraphs[i]) {
            got += rc.c;
            CHECK(rc.colour >= 1 && rc.colour < colours.size() && colours[rc.colour] == line.color,
                  "RTF colour of a character");
            CHECK(rc.bold == line.bold, "RTF weight of a character");
        }
        CHECK(got == expected, "RTF text does not read back",
              show(expected) + QStringLiteral("\n") + show(got));
    }
}

void checkDisplay(const ChatLine& line, int limit, int repeat, const QString& probe, const QString& logFile) {
    ChatDisplay d;
    d.setLineLimit(limit);
    d.setHangingIndent(limit ? 20 : 0);
    for (int i = 0; i < repeat; ++i)
        d.append(line);
    d.flush();
    const int lines = limit > 0 ? qMin(limit, repeat) : repeat;
    CHECK(d.pendingCount() == 0, "lines left in the queue");
    CHECK(d.lineCount() == lines, "display line count");
    const QTextDocument& doc = *d.document();
    CHECK(doc.blockCount() == lines, "document block count", QString::number(doc.blockCount()));
    CHECK(doc.rootFrame()->childFrames().isEmpty(), "frame in the document");
    const QColor colour = ToQColor(line.color);
    int i = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++i) {
        CHECK(displayMatches(b.text(), line.text), "display text",
              show(line.text) + QStringLiteral("\n") + show(b.text()));
        QString lt = b.text();
        lt.replace(QChar::LineSeparator, QLatin1Char('\n'));
        CHECK(d.lineText(i) == lt, "lineText");
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat fmt = f.charFormat();
            CHECK(!fmt.isImageFormat() && fmt.objectType() == QTextFormat::NoObject,
                  "object in the document");
            CHECK(fmt.foreground().color() == colour, "fragment colour");
            CHECK((fmt.fontWeight() >= QFont::Bold) == line.bold, "fragment weight");
            if (fmt.isAnchor()) {
                CHECK(fmt.anchorHref() == f.text(), "anchor text is not its address", show(f.text()));
                CHECK(isWebAddress(fmt.anchorHref()), "anchor to something else than a web address",
                      show(fmt.anchorHref()));
            } else {
                CHECK(fmt.anchorHref().isEmpty(), "href outside an anchor");
            }
        }
    }
    checkExportedHtml(doc);
    // The document reads no file and no address, whatever the text names.
    QTextDocument& mutableDoc = *d.document();
    CHECK(!mutableDoc.resource(QTextDocument::ImageResource, QUrl::fromLocalFile(logFile)).isValid(),
          "document loaded a file");
    CHECK(!mutableDoc.resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(logFile)).isValid(),
          "document loaded a style sheet");
    CHECK(!mutableDoc.resource(QTextDocument::ImageResource, QUrl(probe)).isValid(),
          "document loaded a resource", show(probe));
    checkRtf(doc, line, probe.left(64));

    // Saving gives the same bytes as the writers.
    const QString saved = QDir(context().saveDir).filePath(QStringLiteral("chat.txt"));
    CHECK(SaveChatDisplay(d, saved, false, QStringLiteral("Tahoma"), 8), "save as text");
    CHECK(readFile(saved) == TextToUtf8(d.plainText()), "saved text");
}

// Every log so far must be a plain file directly in one of the two log folders, and nothing
// else may have appeared beside them; then the logs go.
void checkAndCleanLogs() {
    const Context& ctx = context();
    const auto entries = [](const QString& dir) {
        return QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    for (const QFileInfo& e : entries(ctx.holder->path()))
        CHECK(e.fileName() == QLatin1String("chatlog") || e.fileName() == QLatin1String("save"),
              "stray entry beside chatlog", show(e.fileName()));
    for (const QFileInfo& e : entries(ctx.root)) {
        CHECK(e.fileName() == QLatin1String("channels") || e.fileName() == QLatin1String("dialogs"),
              "stray entry in chatlog", show(e.fileName()));
        for (const QFileInfo& log : entries(e.filePath()))
            CHECK(log.isFile() && !log.isSymLink(), "log folder holds something else than files",
                  show(log.fileName()));
        QDir(e.filePath()).removeRecursively();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Context& ctx = context();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_chat_display";
    static char* argv[] = {name, nullptr};
    ctx.app = new QGuiApplication(argc, argv);
    // A file system in memory where there is one: the logs are opened and closed on every input.
    const QString shm = QStringLiteral("/dev/shm");
    if (QFileInfo(shm).isDir() && QFileInfo(shm).isWritable())
        ctx.holder = std::make_unique<QTemporaryDir>(shm + QStringLiteral("/fuzz_chat_display-XXXXXX"));
    if (!ctx.holder || !ctx.holder->isValid())
        ctx.holder = std::make_unique<QTemporaryDir>();
    if (!ctx.holder->isValid())
        fail("no temporary folder");
    ctx.root = ctx.holder->filePath(QStringLiteral("chatlog"));
    ctx.saveDir = ctx.holder->filePath(QStringLiteral("save"));
    QDir().mkpath(ctx.saveDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    Context& ctx = context();
    if (!ctx.app) {
        int argc = 0;
        LLVMFuzzerInitialize(&argc, nullptr);
    }
    if (++ctx.runs % kCleanEvery == 0)
        checkAndCleanLogs();

    const uint8_t a = data[0];
    const uint8_t b = data[1];
    static const int types[8] = {97, 98, 99, 100, 101, 102, 0, 103};
    const int type = types[a & 7];
    const int encoding = (a >> 3) & 3;
    const ChatLog::Kind kind = (a & 0x20) ? ChatLog::Dialog : ChatLog::Channel;
    const bool hide = a & 0x40;
    const bool bold = a & 0x80;
    const int limit = b & 3;
    const int repeat = 1 + ((b >> 2) & 3);

    const uint8_t* p = data + 2;
    const uint8_t* end = data + size;
    const QString channel = decode(nextField(p, end), encoding);
    const QString nick = decode(nextField(p, end), encoding);
    const QString msg = decode(nextField(p, end), encoding);
    const QString ownNick = decode(nextField(p, end), encoding);
    const QString word = decode(nextField(p, end), encoding);

    HighlightSettings h;
    h.caseSensitive = b & 0x10;
    h.usersEnabled = b & 0x20;
    h.loginEnabled = b & 0x40;
    h.wordsEnabled = b & 0x80;
    h.loginColor = 0x222222;
    h.users = {{word, 0x111111}};
    h.words = {{QString(), 0x555555}, {word, 0x333333}};
    const ChatPalette palette = DefaultChatPalette();

    const auto formatted = FormatChnMsg(nick, msg, type, ownNick, palette, h, hide);
    const bool button = type == 98 || type == 100 || type == 102;
    CHECK(formatted.has_value() == !(hide && button), "hidden button message");

    ChatLine line;
    if (formatted) {
        QString text;
        quint32 colour;
        if (type == 99 || type == 100) {
            text = nick + QLatin1Char(' ') + msg;
            colour = palette[7];
        } else if (type == 101 || type == 102) {
            text = replaceMe(msg + QLatin1Char(' '), nick + QLatin1Char(' ')) + QStringLiteral(" (") + nick +
                   QLatin1Char(')');
            colour = palette[8];
        } else {
            text = nick + QStringLiteral(": ") + msg;
            colour = palette[6];
        }
        CHECK(formatted->line.text == text, "formatted text",
              show(text) + QStringLiteral("\n") + show(formatted->line.text));
        const Qt::CaseSensitivity cs = h.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // The last that matches wins: user, then login name, then word.
        std::optional<quint32> highlight;
        if (h.usersEnabled && !word.isEmpty() && word.compare(nick, cs) == 0)
            highlight = 0x111111;
        if (h.loginEnabled && !ownNick.isEmpty() && msg.contains(ownNick, cs))
            highlight = 0x222222;
        if (h.wordsEnabled && !word.isEmpty() && msg.contains(word, cs))
            highlight = 0x333333;
        CHECK(formatted->highlighted == highlight.has_value(), "highlighted");
        CHECK(formatted->line.color == highlight.value_or(colour), "line colour");
        line = formatted->line;
    } else {
        // A hidden message shows nothing; the message alone still goes through the rest.
        line.text = msg;
        line.color = 0x0000FF;
    }
    line.bold = bold;

    const QString textLog = checkLog(ctx.root, kind, channel, false, line);
    checkLog(ctx.root, kind, channel, true, line);
    checkDisplay(line, limit, repeat, msg, textLog);
    return 0;
}
