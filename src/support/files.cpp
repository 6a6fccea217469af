#include "support/files.h"

#include <QFileInfo>

namespace {
const QString kIllegal = QStringLiteral("\\/:*?\"<>|");
}

bool IsLegalFileName(const QString& name) {
    for (QChar c : name)
        if (kIllegal.contains(c))
            return false;
    return true;
}

QString SafeFileName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        if (!kIllegal.contains(c))
            out += c;
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString UniqueFileName(const QString& folder, const QString& name, const QString& extension) {
    const QString base = IsLegalFileName(name) ? name : SafeFileName(name);
    QString candidate = base + extension;
    if (!QFileInfo::exists(folder + candidate))
        return candidate;
    for (int i = 0; i < 1000; ++i) {
        candidate = base + QLatin1Char('-') + QString::number(i) + extension;
        if (!QFileInfo::exists(folder + candidate))
            return candidate;
    }
    return candidate;
}

bool FileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}
