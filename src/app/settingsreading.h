#pragma once

#include "app/xmldocument.h"

#include <optional>
#include <QString>

// Lookups for reading settings files: every one yields nothing instead of failing, so each
// setting is read on its own and a missing or malformed one keeps its default.
namespace settingsreading {

// The first child element of that name, or the one with that ID when an ID is given.
inline XMLNodePtr child(const XMLNodePtr& parent, const QString& name, const QString& id = QString()) {
    if (!parent)
        return nullptr;
    if (id.isEmpty())
        return parent->First(name);
    return parent->Children().IsElement(name, id) ? parent->Children().Item(name, id) : nullptr;
}

inline std::optional<QString> attr(const XMLNodePtr& node, const QString& name) {
    if (!node || !node->Attributes().IsElement(name))
        return std::nullopt;
    return node->Attributes().Item(name)->Value();
}

// "true"/"false" in any case, or a number (non-zero is true).
inline std::optional<bool> toBool(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number != 0.0;
}

} // namespace settingsreading
