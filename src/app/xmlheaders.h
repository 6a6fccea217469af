#pragma once

#include <QString>

// Shared helpers of the settings XML library: the small escaping, blank and name rules that the
// parser and the serialiser agree on.

// "true" or "false": every boolean written into XML goes through here.
QString XMLBoolText(bool b);

// The text contains "<" or ">".
bool HasAngleBracket(const QString& s);

// The text contains neither `quote`, nor "<", nor ">".
bool IsLegalAttrValue(const QString& s, QChar quote);

// Removes every line feed and carriage return, trims spaces, removes every space.
QString StripBlanks(const QString& s);

// Line feeds and carriage returns become spaces, spaces are trimmed, runs of spaces collapse.
QString SquashBlanks(const QString& s);

// A run of spaces, carriage returns and line feeds only (a tab is not blank).
bool IsBlank(const QString& s);

// Trims spaces only (tabs and line breaks are content in this dialect).
QString TrimSpaces(const QString& s);

// "&apos;", "&quot;", "&gt;", "&lt;" and last "&amp;"; numeric references stay as they are.
QString XMLUnescape(const QString& s);

// "&" first, then "<", ">", double quote and apostrophe.
QString XMLEscape(const QString& s);

// Non-empty and free of space, line feed, carriage return, "/", double quote, "&", "<", ">"
// and apostrophe.
bool IsLegalXMLName(const QString& s);
