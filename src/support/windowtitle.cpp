/*
 * Doubles the "[*]" mark in outside text and turns it back again: "a[*]b" becomes "a[*][*]b" in
 * the title.
 */
#include "support/windowtitle.h"

namespace {

const QLatin1String kMark("[*]");
const QLatin1String kLiteralMark("[*][*]");

} // namespace

QString LiteralWindowTitle(const QString& text) {
    QString title = text;
    return title.replace(kMark, kLiteralMark);
}

QString WindowTitleText(const QString& title) {
    QString text = title;
    return text.replace(kLiteralMark, kMark);
}
