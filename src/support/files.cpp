/*
 * Builds file names free of forbidden characters and cuts the permissions of files and folders
 * down to their owner. The name helpers test and filter against one shared character set, and the
 * unique-name search then probes the disk for a free candidate. The permission functions look at
 * the current rights first and write only where something must change. The tree walk combines the
 * folder and file helpers and reports their joint result.
 */
#include "support/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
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
    // "a:b" becomes "ab", so a name changed here can meet an existing file and get a number like
    // any other.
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

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The User flags stay out: Qt reports the current user's own rights there, which would make an
// owner-only file look shared.
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther;

bool makeFilePrivate(const QString& path) {
    const QFileDevice::Permissions p = QFile::permissions(path);
    // Only surplus rights trigger a write: 0644 becomes 0600, while 0400 stays as it is.
    return !(p & (kOthers | QFileDevice::ExeOwner)) || QFile::setPermissions(path, kOwnerFile);
}

} // namespace

bool MakeFilesPrivate(const QString& folder) {
    bool ok = true;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (it.hasNext())
        ok = makeFilePrivate(it.next()) && ok;
    return ok;
}

bool MakePrivateTree(const QString& path) {
    bool ok = MakePrivateFolder(path);
    QDirIterator it(path,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        // The call stands left of "&& ok", so one failure does not keep later entries from being
        // tightened.
        ok = (it.fileInfo().isDir() ? MakePrivateFolder(entry) : makeFilePrivate(entry)) && ok;
    }
    return ok;
}

bool MakePrivateFolder(const QString& path) {
    constexpr QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Without a trailing slash, dir() below yields the real parent; for "a/b/" it would yield
    // "a/b" again.
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (!info.exists()) {
        // Missing parents are created by recursion, outermost first; a parent that already exists
        // keeps its rights.
        const QString parent = info.dir().path();
        if (!QFileInfo(parent).isDir() && !MakePrivateFolder(parent))
            return false;
        // Created with the final rights, so there is no moment in which others may look in.
        if (!QDir().mkdir(clean, ownerOnly))
            return QFileInfo(clean).isDir() && MakePrivateFolder(clean);
        return true;
    }
    if (!info.isDir())
        return false;
    // Folders made by earlier versions with 0755: their file names (partners, dates) are private too.
    if ((QFile::permissions(clean) &
         ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) != 0)
        return QFile::setPermissions(clean, ownerOnly);
    return true;
}
