#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QTextDocument;

// A piece of a paragraph in one colour (0x00BBGGRR) and weight.
struct RtfRun {
    QString text;
    quint32 color = 0;
    bool bold = false;
};
using RtfParagraph = QList<RtfRun>;

// The paragraphs of a chat display's document, with their colours and bold pieces.
QList<RtfParagraph> RtfParagraphs(const QTextDocument& doc);

// A small RTF document: one font, a colour table, coloured and bold runs, one paragraph per line.
// The result is plain ASCII: Windows-1252 characters as \'hh, all others as \uN with "?".
QByteArray WriteRtf(const QList<RtfParagraph>& paragraphs, const QString& fontName, double pointSize);
