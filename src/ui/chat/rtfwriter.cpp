/*
 * Converts a chat document to RTF in two steps: RtfParagraphs reads the text blocks into runs of
 * one colour and weight, and WriteRtf turns such runs into bytes. The writer goes over the runs
 * twice, since the colour table has to stand before the text that refers to it by index. Font name
 * and text both pass through appendText, which escapes them.
 */
#include "ui/chat/rtfwriter.h"

#include "support/encoding.h"
#include "ui/chat/chatcolor.h"

#include <QTextBlock>
#include <QTextDocument>

QList<RtfParagraph> RtfParagraphs(const QTextDocument& doc) {
    QList<RtfParagraph> out;
    // An empty QTextDocument still has one block, which would otherwise come out as an empty
    // paragraph.
    if (doc.isEmpty())
        return out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        RtfParagraph p;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat fmt = f.charFormat();
            const quint32 colour = FromQColor(fmt.foreground().color());
            const bool bold = fmt.fontWeight() >= QFont::Bold;
            // Qt starts a new fragment at each change of format, also for attributes not kept
            // here, such as links. Joining equal neighbours avoids needless runs.
            if (!p.isEmpty() && p.last().color == colour && p.last().bold == bold)
                p.last().text += f.text();
            else
                p.append(RtfRun{f.text(), colour, bold});
        }
        out.append(p);
    }
    return out;
}

namespace {

void appendText(QByteArray& out, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            // The space ends the control word and is not shown; without it, letters that follow
            // would be read as part of the word.
            out += "\\tab ";
        } else if (u == '\n' || u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u == '\r') {
            continue;
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u < 0x20) {
            continue;
        } else if (const uchar a = AnsiCode(c); a != '?') {
            // "é" has the code 0xE9 and becomes \'e9. A result of "?" means there is no such code;
            // a real question mark was already written by the ASCII branch.
            out += "\\'" + QByteArray::number(a, 16).rightJustified(2, '0');
        } else {
            // Signed 16-bit code units; a reader without Unicode shows the "?".
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}

} // namespace

QByteArray WriteRtf(const QList<RtfParagraph>& paragraphs, const QString& fontName, double pointSize) {
    QList<quint32> colours;
    for (const RtfParagraph& p : paragraphs)
        for (const RtfRun& r : p)
            if (!colours.contains(r.color))
                colours.append(r.color);

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 ";
    appendText(out, fontName);
    // The lone ";" is entry 0, the reader's automatic colour. The collected colours therefore
    // start at 1, which is why the runs below use indexOf + 1.
    out += ";}}\r\n{\\colortbl ;";
    for (quint32 c : colours) {
        // Red is the lowest byte: 0x6F6F00 becomes \red0\green111\blue111.
        out += "\\red" + QByteArray::number(c & 0xFF) + "\\green" + QByteArray::number((c >> 8) & 0xFF) +
               "\\blue" + QByteArray::number((c >> 16) & 0xFF) + ';';
    }
    out += "}\r\n\\viewkind4\\uc1\\pard\\f0\\fs" + QByteArray::number(qRound(pointSize * 2)) + ' ';
    for (const RtfParagraph& p : paragraphs) {
        for (const RtfRun& r : p) {
            // Weight carries over from run to run in RTF, so a normal run has to switch bold off
            // explicitly.
            out += "\\cf" + QByteArray::number(colours.indexOf(r.color) + 1) + (r.bold ? "\\b " : "\\b0 ");
            appendText(out, r.text);
        }
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}
