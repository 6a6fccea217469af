// Fuzz target for the settings XML parser and serialiser.
//
// Oracle: whatever LoadXML accepts must serialise to text that LoadXML accepts again and that
// gives the same tree. Text nodes of mixed content are compared without trailing spaces: the
// serialiser puts the next line's indent right behind them, so they gain spaces on every save.
// Without such text nodes the second serialisation must equal the first byte for byte.
#include "app/xmldocument.h"
#include "support/encoding.h"
#include "support/norvoerror.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString trimTrailingSpaces(QString s) {
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

void signature(const XMLNodes& nodes, QString& out, bool& hasText) {
    for (const XMLNodePtr& node : nodes) {
        const qint32 kind = node->NodeType();
        out += QString::number(kind) + QLatin1Char('<');
        if (kind == XMLElement || kind == XMLEmptyElement || kind == XMLProcInstr)
            out += node->Name();
        for (const XMLAttributePtr& attr : node->Attributes().NewEnum())
            out += QLatin1Char('|') + attr->ID() + QLatin1Char('=') + attr->Value();
        out += QLatin1Char('[');
        if (kind == XMLText) {
            hasText = true;
            out += trimTrailingSpaces(node->Text());
        } else {
            out += node->Text();
        }
        out += QLatin1Char(']');
        signature(node->Children(), out, hasText);
        out += QLatin1Char('>');
    }
}

[[noreturn]] void failOracle(const char* what, const QString& detail) {
    std::fprintf(stderr, "oracle failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = BytesToText(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    XMLDocument first;
    try {
        first.LoadXML(text);
    } catch (const NorvoError&) {
        return 0;
    }
    const QString saved = first.XML();
    XMLDocument second;
    try {
        second.LoadXML(saved);
    } catch (const NorvoError& e) {
        failOracle("saved text does not load", e.source() + QLatin1String(": ") + e.description());
    }
    QString sig1;
    QString sig2;
    bool hasText = false;
    bool ignored = false;
    signature(first.Children(), sig1, hasText);
    signature(second.Children(), sig2, ignored);
    if (sig1 != sig2)
        failOracle("tree changed by save and load", sig1 + QLatin1String("\n---\n") + sig2);
    if (first.Depth() != second.Depth() || first.Length() != second.Length())
        failOracle("depth or length changed", saved);
    if (!hasText && second.XML() != saved)
        failOracle("second save differs", saved);
    return 0;
}
