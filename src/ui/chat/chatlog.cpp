#include "ui/chat/chatlog.h"

#include "app/xmlheaders.h"
#include "support/encoding.h"
#include "support/files.h"
#include "support/formatting.h"
#include "ui/chat/chatdisplay.h"
#include "ui/chat/rtfwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Above this the buffer is written at once, whatever the caller's flush rhythm (each write opens
// and closes the file).
constexpr qsizetype kFlushAt = 256 * 1024;
// A disk that takes nothing: the oldest unwritten lines go rather than memory.
constexpr qsizetype kBufferCap = 4 * 1024 * 1024;

constexpr QFileDevice::Permissions kFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString digits(quint32 colour) {
    return HexPad(qint32(SwapRedBlue(colour)), 6);
}

QString sizeText(double size) {
    return QString::number(qint64(size));
}

bool ensureFolder(const QString& path) {
    QDir dir(path);
    if (dir.exists())
        return true;
    QDir parent = QFileInfo(QDir::cleanPath(path)).dir();
    if (!parent.exists() && !QDir().mkpath(parent.path()))
        return false;
    return parent.mkdir(QFileInfo(QDir::cleanPath(path)).fileName(), kFolderMode);
}

} // namespace

ChatLog::~ChatLog() {
    close();
}

QString ChatLog::BaseName(const QString& name, const QDate& date) {
    // Room for "_yyyymmdd", "-999" and ".html" within the 255 bytes of a file name.
    constexpr qsizetype maxNameBytes = 255 - 9 - 4 - 5;
    QString clean;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            continue;
        const bool pair = c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
        if (c.isSurrogate() && !pair)
            continue;
        const QString ch = pair ? name.mid(i, 2) : QString(c);
        const qsizetype n = ch.toUtf8().size();
        if (bytes + n > maxNameBytes)
            break;
        clean += ch;
        bytes += n;
        if (pair)
            ++i;
    }
    return SafeFileName(clean + QLatin1Char('_') + date.toString(QStringLiteral("yyyyMMdd")));
}

QByteArray ChatLog::HeaderBytes(Kind kind, const LogStyle& style) {
    if (kind == Dialog) {
        return ToAnsi(QString(QStringLiteral("<html><body bgcolor=#") + digits(style.background) +
                              QStringLiteral(" style=\"font-family: ") + style.fontName +
                              QStringLiteral("; font-size: ") + sizeText(style.fontSize) +
                              QStringLiteral("pt;\">\r\n")));
    }
    // The header declares UTF-8, so the font name is written in UTF-8 too.
    return QByteArrayLiteral("<html>\r\n<head>\r\n"
                             "<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\r\n"
                             "<style type=\"text/css\">\r\n") +
           (QStringLiteral("body {font-family: ") + style.fontName + QStringLiteral("; font-size: ") +
            sizeText(style.fontSize) + QStringLiteral("pt; background-color: #") + digits(style.background) +
            QStringLiteral("; color: #") + digits(style.text) + QStringLiteral("; }\r\n"))
               .toUtf8() +
           QByteArrayLiteral("p { margin:0em 0em 0.3ex 2em; text-indent:-2em; }\r\n"
                             "</style>\r\n</head>\r\n<body>\r\n");
}

QByteArray ChatLog::LineBytes(Kind kind, bool html, const ChatLine& line) {
    if (!html)
        return TextToUtf8(line.text) + QByteArrayLiteral("\r\n");
    if (kind == Channel) {
        if (line.text.isEmpty())
            return {};
        return QByteArrayLiteral("<p style=\"color:#") + digits(line.color).toLatin1() +
               QByteArrayLiteral(";\">") + TextToUtf8(XMLEscape(line.text)) + QByteArrayLiteral("</p>");
    }
    return ToAnsi(QString(QStringLiteral("<span style=\"color:#") + digits(line.color) +
                          QStringLiteral(";\">") + HtmlEscape(line.text) +
                          QStringLiteral("</span><br>\r\n")));
}

bool ChatLog::open(const QString& chatlogRoot, Kind kind, const QString& name, bool html,
                   const LogStyle& style, const QDate& date) {
    close();
    m_error.clear();
    m_kind = kind;
    m_html = html;
    const QString root = QDir::cleanPath(chatlogRoot);
    const QString folder =
        root + (kind == Channel ? QStringLiteral("/channels") : QStringLiteral("/dialogs"));
    if (!ensureFolder(root) || !ensureFolder(folder)) {
        m_error = QStringLiteral("cannot create folder ") + folder;
        return false;
    }
    const QString ext = html ? QStringLiteral(".html") : QStringLiteral(".txt");
    const QString file = UniqueFileName(folder + QLatin1Char('/'), BaseName(name, date), ext);
    const QString path = folder + QLatin1Char('/') + file;
    // A log never leaves its folder, whatever the channel or nick was called.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (file.contains(QLatin1Char('/')) ||
        QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath() || canonicalFolder.isEmpty()) {
        m_error = QStringLiteral("refused log name ") + file;
        return false;
    }
    QFile f(canonicalFolder + QLatin1Char('/') + file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFileMode)) {
        m_error = f.errorString();
        return false;
    }
    f.close();
    m_path = f.fileName();
    m_open = true;
    m_failing = false;
    if (html)
        m_buffer = HeaderBytes(kind, style);
    flush();
    return true;
}

// The UTF-8 of the text and a line end, appended in place: a flooded channel logs every line,
// and most are ASCII.
static void appendTextLine(QByteArray& to, QStringView text) {
    const qsizetype at = to.size();
    to.resize(at + text.size() + 2);
    char* out = to.data() + at;
    const char16_t* in = text.utf16();
    qsizetype i = 0;
#ifdef __SSE2__
    // Sixteen characters at a time while all are ASCII.
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
        const __m128i beyond = _mm_and_si128(_mm_or_si128(a, b), high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < text.size(); ++i) {
        const char16_t c = in[i];
        if (c >= 0x80) {
            to.truncate(at + i);
            to += text.sliced(i).toUtf8();
            to += "\r\n";
            return;
        }
        out[i] = char(c);
    }
    out[text.size()] = '\r';
    out[text.size() + 1] = '\n';
}

void ChatLog::write(const ChatLine& line) {
    if (!m_open)
        return;
    if (m_html)
        m_buffer += LineBytes(m_kind, m_html, line);
    else
        appendTextLine(m_buffer, line.text);
    if (m_buffer.size() > kBufferCap)
        m_buffer.clear();
    else if (m_buffer.size() >= kFlushAt)
        writeOut(true);
}

void ChatLog::flush() {
    writeOut(false);
}

void ChatLog::writeOut(bool keepRoom) {
    if (!m_open || m_buffer.isEmpty())
        return;
    // Unbuffered: a full disk shows in the write's result, not later in a close.
    QFile f(m_path);
    bool written =
        f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered);
    // A disk that fills up takes part of the bytes first; the next write then says why not more.
    for (qsizetype done = 0; written && done < m_buffer.size();) {
        const qint64 n = f.write(m_buffer.constData() + done, m_buffer.size() - done);
        written = n > 0;
        done += qMax<qint64>(n, 0);
    }
    const QString why = f.errorString();
    f.close();
    // Whatever was not taken is lost: a failing disk costs log lines, never the window.
    if (keepRoom)
        m_buffer.resize(0);
    else
        m_buffer.clear();
    if (written) {
        m_failing = false;
        return;
    }
    if (!std::exchange(m_failing, true) && m_report)
        m_report(why);
}

void ChatLog::close() {
    if (!m_open)
        return;
    if (m_html && m_kind == Channel)
        m_buffer += QByteArrayLiteral("</body>");
    flush();
    m_open = false;
}

bool SaveChatDisplay(const ChatDisplay& display, const QString& path, bool rtf, const QString& fontName,
                     double fontSize) {
    // As the settings files: every write is seen to reach the disk before the commit.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray data = rtf ? WriteRtf(RtfParagraphs(*display.document()), fontName, fontSize)
                                : TextToUtf8(display.plainText());
    if (f.write(data) != data.size() || !f.flush() || f.error() != QFileDevice::NoError) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
