// The installation settings (global.xml) and the profile files loaded into the application
// object, saved, and loaded again.
//
// Input: the text of global.xml, then up to three profile files, separated by lines "=====".
//
// Oracles: what one start reads and saves, the next start reads back to the same state: every
// file the second start saves is byte for byte the file the first start saved (the one exception
// being the installation identifier a start without a readable global.xml leaves empty and the
// next one creates); the same profiles load, and the same one is current; no profile name is
// empty or illegal as a nickname; games have an ID, a class and a name.
#include "app/norvoapplication.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

[[noreturn]] void fail(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "oracle failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

QTemporaryDir* scratch = nullptr;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        fail("cannot write the input files", path);
}

// Every settings file of the data folder, by name.
QMap<QString, QByteArray> settingsFiles(const QString& folder) {
    QMap<QString, QByteArray> out;
    const QStringList names =
        QDir(folder + QStringLiteral("/profiles")).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        QFile f(folder + QStringLiteral("/profiles/") + name);
        if (f.open(QIODevice::ReadOnly))
            out.insert(QStringLiteral("profiles/") + name, f.readAll());
    }
    QFile global(folder + QStringLiteral("/global.xml"));
    if (global.open(QIODevice::ReadOnly))
        out.insert(QStringLiteral("global.xml"), global.readAll());
    return out;
}

struct Start {
    QStringList profiles;
    QString current;
    QString uuid;
    QMap<QString, QByteArray> saved;
};

bool legalNick(const QString& nick) {
    return !nick.isEmpty() && !nick.contains(u' ') && !nick.contains(u'#') && !nick.contains(u'\r') &&
           !nick.contains(u'\n');
}

// One start of the program on the folder: initialise, save every profile and global.xml.
Start startAndSave(const QString& folder) {
    NorvoApplication app(folder);
    app.SetSecretStore(nullptr);
    app.SetShippedThemesFolder(QString());
    app.Initialize();
    Start s;
    for (const auto& e : app.Profiles) {
        if (!legalNick(e.value->Name()) || e.key != e.value->Name())
            fail("profile name", e.value->Name());
        s.profiles << e.key;
        e.value->Save();
    }
    for (const auto& e : app.Games) {
        if (e.value.ID.isEmpty() || e.value.JavaClass.isEmpty() || e.value.Name.isEmpty() ||
            e.key != e.value.ID)
            fail("game record", e.key);
    }
    if (app.CurrentProfile())
        s.current = app.CurrentProfile()->Name();
    s.uuid = app.UUID();
    if (!s.uuid.isEmpty() && s.uuid.size() != 38)
        fail("installation identifier", s.uuid);
    app.Save();
    s.saved = settingsFiles(folder);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argc > 0) ? (*argv)[0] : const_cast<char*>("fuzz_app_settings"), nullptr};
    static QCoreApplication app(qtArgc, qtArgv);
    // A RAM-backed folder where there is one: every input writes and reads a handful of files.
    // Named by the process, so that the folders of runs that ended on a finding (no clean-up
    // then) are found and removed by the next run.
    const QString shm = QStringLiteral("/dev/shm");
    const QString base = QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
    for (const QString& name : QDir(base).entryList({QStringLiteral("norvo-fuzz-*")}, QDir::Dirs)) {
        if (!QFileInfo::exists(QStringLiteral("/proc/") + name.section(u'-', 2, 2)))
            QDir(base + u'/' + name).removeRecursively();
    }
    static QTemporaryDir folder(base + QStringLiteral("/norvo-fuzz-") +
                                QString::number(QCoreApplication::applicationPid()) +
                                QStringLiteral("-XXXXXX"));
    scratch = &folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> files;
    qsizetype from = 0;
    for (qsizetype sep; files.size() < 3 && (sep = input.indexOf("\n=====\n", from)) >= 0; from = sep + 7)
        files << input.mid(from, sep - from);
    files << input.mid(from);

    const QString folder = scratch->path() + QStringLiteral("/data");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/profiles"));
    if (!files[0].isEmpty())
        writeFile(folder + QStringLiteral("/global.xml"), files[0]);
    for (qsizetype i = 1; i < files.size(); ++i)
        writeFile(folder + QStringLiteral("/profiles/p%1.xml").arg(i), files[i]);

    const Start first = startAndSave(folder);
    Start second = startAndSave(folder);
    if (first.uuid.isEmpty() && !second.uuid.isEmpty())
        second.saved[QStringLiteral("global.xml")].replace(second.uuid.toLatin1(), QByteArray());

    if (first.profiles != second.profiles)
        fail("other profiles after a save", first.profiles.join(u',') + u" / " + second.profiles.join(u','));
    if (first.current != second.current)
        fail("another current profile after a save", first.current + u" / " + second.current);
    if (first.saved.keys() != second.saved.keys())
        fail("other files after a save",
             first.saved.keys().join(u',') + u" / " + second.saved.keys().join(u','));
    for (auto it = first.saved.cbegin(); it != first.saved.cend(); ++it) {
        if (second.saved.value(it.key()) != it.value())
            fail("a saved file reads back differently",
                 it.key() + u"\n" + QString::fromLatin1(it.value()) + u"\n---\n" +
                     QString::fromLatin1(second.saved.value(it.key())));
    }
    return 0;
}
