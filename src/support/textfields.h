#pragma once

#include <QString>
#include <QStringList>

// Field extraction and text utilities for the '#'-separated chat protocol and the windows.
// Positions are 1-based where the protocol speaks of positions, as in the rest of the system.

// The text from position start + 1 up to (not including) the first separator at or after it.
// No separator: the rest of the text from start + 1 when toEnd, else the empty text.
QString GetField(const QString& text, const QString& separator, int start, bool toEnd);

// The text after the first separator at or after position start + 1.
// No separator: the whole text when wholeIfMissing, else the empty text.
QString AfterFirst(const QString& text, const QString& separator, int start, bool wholeIfMissing);

// The protocol's field splitter: fields from position start + 1, at most maxFields of them
// (the last one then holds the rest, separators included; maxFields <= 0 means no limit).
// A trailing separator produces no empty last field. `out` is replaced only when the result is > 0.
int SplitFields(int start, const QString& text, QStringList& out, const QString& separator, int maxFields);

// QString::indexOf, with ASCII text and an ASCII search term compared case-insensitively without
// the Unicode case tables (a chat line is searched for the own nick and every highlight word);
// any other text takes Qt's search. -1 when absent.
qsizetype IndexOfText(QStringView text, QStringView what, Qt::CaseSensitivity cs, qsizetype from = 0);
inline bool ContainsText(QStringView text, QStringView what, Qt::CaseSensitivity cs) {
    return IndexOfText(text, what, cs) >= 0;
}

// Replaces every occurrence left to right; a replacement is never searched again.
QString ReplaceAll(const QString& text, const QString& find, const QString& replacement,
                   Qt::CaseSensitivity cs = Qt::CaseSensitive);

// Replaces "%1", "%2", ... by the values, all in one pass: a value containing "%2" is never
// substituted again. "%1" followed by a digit that makes a larger existing number ("%12")
// is read as that larger placeholder.
QString FormatArgs(const QString& format, const QStringList& values);

// Sorts items[first..last] (0-based, inclusive) ascending, case-insensitively; stable.
void SortStrings(QStringList& items, int first, int last);

// Line feeds and carriage returns to spaces, trimmed, runs of spaces to one.
QString SquashSpaces(const QString& text);

// Words of the squashed text: 0 when empty, else spaces + 1.
int WordCount(const QString& text);

// n random letters, each upper or lower case.
QString RandomLetters(int n);

QString ReverseText(const QString& text);
