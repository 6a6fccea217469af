/*
 * Finds modules by trying fixed folders in order, and resolves their entry points by name. Reasons
 * for failure pile up in one text, which the callers print or hand on. LoadNetModule goes a step
 * further: it calls the entry and keeps the outcome for the whole run.
 */
#include "platform/modules.h"
#include "platform/netmodule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace {

QStringList modulePlaces() {
    const QString here = QCoreApplication::applicationDirPath();
    return {here, here + QStringLiteral("/../" NORVO_MODULE_DIR), here + QStringLiteral("/../bin")};
}

} // namespace

void* LoadModuleEntry(const QString& name, const char* entry, QString* why) {
    for (const QString& place : modulePlaces()) {
        // Destroying a QLibrary does not unload the library, so the returned function stays valid
        // after this local object is gone.
        QLibrary module(place + u'/' + name);
        if (!module.load()) {
            *why += u'\n' + module.errorString();
            continue;
        }
        // A library that loads but lacks the entry does not end the search; the next folder is
        // still tried.
        if (QFunctionPointer function = module.resolve(entry))
            return reinterpret_cast<void*>(function);
        *why += u'\n' + module.errorString();
    }
    return nullptr;
}

void* LoadOptionalModuleEntry(const QString& name, const char* entry, const char* without) {
    QString why;
    void* found = LoadModuleEntry(name, entry, &why);
    if (!found)
        qDebug().noquote() << without << why;
    return found;
}

QString ModuleFile(const QString& name) {
    for (const QString& place : modulePlaces()) {
        const QFileInfo file(place + u'/' + name + QStringLiteral(".so"));
        if (file.isFile())
            return file.canonicalFilePath();
    }
    return QString();
}

NetModule* LoadNetModule(QString* why) {
    struct Loaded {
        NetModule* module = nullptr;
        QString why;
    };
    // Initialised by the first call only. A failure is kept as well, so later calls get the same
    // null and reasons without searching again.
    static const Loaded loaded = [] {
        Loaded l;
        if (auto entry = reinterpret_cast<NetModuleEntry>(
                LoadModuleEntry(QStringLiteral("norvo-net"), NORVO_NET_ENTRY, &l.why)))
            l.module = entry();
        if (!l.module)
            qDebug().noquote() << "no network module, no connection can be made:" << l.why;
        return l;
    }();
    if (why)
        *why = loaded.why;
    return loaded.module;
}
