// The installation settings (global.xml) and the profile files loaded into the application
// object, saved, and loaded again.
//
// Input, raw: the text of global.xml, then up to three profile files, separated by lines
// "=====". Input starting with byte 1, built: the rest picks entries of the two formats and their
// values from tables (numbers at and beyond the ranges, odd booleans, names with spaces, markup
// and escapes), so that a value-dependent fault is one byte away instead of one exact edit.
//
// Oracles: what one start reads and saves, the next start reads back to the same state: every
// file the second start saves is byte for byte the file the first start saved (the one exception
// being the installation identifier a start without a readable global.xml leaves empty and the
// next one creates); the same profiles load, and the same one is current; no profile name is
// empty or illegal as a nickname; games have an ID, a class and a name.
#include "app/norvoapplication.h"

#include <algorithm>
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

// ---- built input: entries of global.xml and of a profile, filled from a table of values

const char* const Values[] = {"",
                              "true",
                              "false",
                              "TRUE",
                              " false ",
                              "0",
                              "1",
                              "-1",
                              "2",
                              "3",
                              "4",
                              "7",
                              "9",
                              "10",
                              "99",
                              "255",
                              "2147483647",
                              "2147483648",
                              "-2147483649",
                              "1e10",
                              "-1e10",
                              "1.5",
                              "-0.5",
                              "0.49",
                              "1e-9",
                              "NaN",
                              "inf",
                              " 8",
                              "-7.25pt",
                              "FFFFFF",
                              "000000",
                              "6F6F00",
                              "123",
                              "12345678",
                              "GGG",
                              "Anna",
                              "anna",
                              "Bob Test",
                              "Carl",
                              "a#b",
                              "&amp;",
                              "&lt;b&gt;x&lt;/b&gt;",
                              "&#x263A;",
                              "&#xE4;",
                              "&#0;",
                              "&quot;'",
                              "x\ty",
                              "  spaced  ",
                              "\xC3\xA4",
                              "\xE4",
                              "@CHANNEL@",
                              "/me",
                              "R0",
                              "de",
                              "chess001",
                              "de.norvo.Chess",
                              "]]>",
                              "41424344",
                              "{12345678-ABCD-ABCD-ABCD-123456789ABC}",
                              "12345678-ABCD-ABCD-ABCD-123456789ABC",
                              "international",
                              "erotic"};
constexpr int ValueCount = int(sizeof Values / sizeof *Values);

struct Entry {
    const char* parent; // the element it goes into ("" at the top)
    const char* text;   // %1 ... %5 take the next values
};

const Entry ProfileEntries[] = {
    {"", "<prop ID=\"server\">%1</prop>"},
    {"", "<prop ID=\"password\" encoding=\"norvo\">%1</prop>"},
    {"", "<prop ID=\"password\" encoding=\"norvo\" keyring=\"%1\"></prop>"},
    {"", "<prop ID=\"playsounds\" value=\"%1\"/>"},
    {"", "<prop ID=\"keepsid\" value=\"%1\"/>"},
    {"", "<prop ID=\"limittext\" value=\"%1\"/>"},
    {"", "<prop ID=\"onlinetime\" value=\"%1\"/>"},
    {"", "<prop ID=\"reject\" mode=\"%1\" limit=\"%2\" enablelimit=\"%3\" rejectunreg=\"%4\"/>"},
    {"", "<window ID=\"friends\" value=\"%1\" left=\"%2\" top=\"%3\" width=\"%4\" height=\"%5\"/>"},
    {"", "<window ID=\"channellist\" value=\"%1\"/>"},
    {"", "<notepad><![CDATA[%1]]></notepad>"},
    {"", "<notepad>%1</notepad>"},
    {"away", "<msg ID=\"away\" value=\"%1\">%2</msg>"},
    {"away", "<msg ID=\"chnre\" value=\"%1\">%2</msg>"},
    {"messages", "<msg ID=\"join\" value=\"%1\">%2</msg>"},
    {"messages", "<msg ID=\"warning\">%1</msg>"},
    {"view", "<prop ID=\"level%1\" value=\"%2\"/>"},
    {"colors", "<color ID=\"chnback\" value=\"%1\"/>"},
    {"colors", "<color ID=\"diasend\" value=\"%1\"/>"},
    {"fonts", "<font ID=\"default\" family=\"%1\" size=\"%2\" bold=\"%3\" italic=\"%4\"/>"},
    {"highlights", "<user color=\"%1\">%2</user>"},
    {"highlights", "<word color=\"%1\">%2</word>"},
    {"favorites", "<favorite ID=\"%1\" set=\"%2\" autojoin=\"%3\" topic=\"%4\" url=\"%5\"/>"},
    {"buttonsets",
     "<buttonset ID=\"%1\"><button ID=\"B%2\" caption=\"%3\" cmd=\"%4\">%5</button></buttonset>"},
    {"rules", "<rule value=\"%1\" action=\"%2\" condition=\"%3\" channel=\"%4\">%5</rule>"},
};
const Entry GlobalEntries[] = {
    {"", "<prop ID=\"lastuser\">%1</prop>"},
    {"", "<prop ID=\"autoshowlogin\" value=\"%1\"/>"},
    {"", "<window ID=\"main\" left=\"%1\" top=\"%2\" width=\"%3\" height=\"%4\"/>"},
    {"games", "<game ID=\"%1\" class=\"%2\">%3</game>"},
    {"tips", "<tip>%1</tip>"},
};
// The attributes of the elements that hold entries.
const char* containerOpen(const QByteArray& name) {
    if (name == "highlights")
        return "<highlights case=\"true\" users=\"true\" words=\"false\" login=\"true\" color=\"FF00FF\">";
    if (name == "rules")
        return "<rules value=\"true\" antiflood=\"false\">";
    if (name == "tips")
        return "<tips value=\"true\">";
    return nullptr;
}

QByteArray build(const char* top, const QByteArray& topId, const Entry* entries, int count,
                 QByteArrayView& in) {
    QByteArray direct;
    QList<QPair<QByteArray, QByteArray>> containers;
    // One byte for how many entries, then an entry byte and its values.
    int n = in.isEmpty() ? 0 : quint8(in[0]) % 12;
    in = in.sliced(qMin<qsizetype>(1, in.size()));
    auto next = [&in]() -> QByteArray {
        if (in.isEmpty())
            return QByteArray();
        const QByteArray v = Values[quint8(in[0]) % ValueCount];
        in = in.sliced(1);
        return v;
    };
    for (; n > 0 && !in.isEmpty(); --n) {
        const Entry& e = entries[quint8(in[0]) % count];
        in = in.sliced(1);
        QByteArray text = e.text;
        for (char k = '1'; k <= '5'; ++k) {
            const QByteArray placeholder = QByteArray("%") + QByteArray(1, k);
            if (text.contains(placeholder))
                text.replace(placeholder, next());
        }
        const QByteArray parent = e.parent;
        if (parent.isEmpty()) {
            direct += "  " + text + '\n';
            continue;
        }
        auto it = std::find_if(containers.begin(), containers.end(),
                               [&](const auto& c) { return c.first == parent; });
        if (it == containers.end())
            containers.append({parent, "    " + text + '\n'});
        else
            it->second += "    " + text + '\n';
    }
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + QByteArray(top) + " ID=\"" + topId +
                     "\">\n" + direct;
    for (const auto& [name, children] : containers) {
        const char* open = containerOpen(name);
        out += "  " + (open ? QByteArray(open) : QByteArray('<' + name + '>')) + '\n' + children + "  </" +
               name + ">\n";
    }
    return out + "</" + QByteArray(top) + ">\n";
}

// Byte 1 was the marker; then global.xml, then up to three profiles, each named by a value.
QList<QByteArray> builtFiles(QByteArrayView in) {
    QList<QByteArray> files;
    const QByteArray uuid = in.isEmpty() ? QByteArray() : QByteArray(Values[quint8(in[0]) % ValueCount]);
    in = in.sliced(qMin<qsizetype>(1, in.size()));
    files << build("global", uuid, GlobalEntries, int(sizeof GlobalEntries / sizeof *GlobalEntries), in);
    while (!in.isEmpty() && files.size() < 4) {
        const QByteArray name = Values[quint8(in[0]) % ValueCount];
        in = in.sliced(1);
        files << build("profile", name, ProfileEntries, int(sizeof ProfileEntries / sizeof *ProfileEntries),
                       in);
    }
    return files;
}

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
    if (input.startsWith('\x01')) {
        files = builtFiles(QByteArrayView(input).sliced(1));
    } else {
        qsizetype from = 0;
        for (qsizetype sep; files.size() < 3 && (sep = input.indexOf("\n=====\n", from)) >= 0; from = sep + 7)
            files << input.mid(from, sep - from);
        files << input.mid(from);
    }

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
