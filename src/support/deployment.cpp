/*
 * Finds the deployment file, reads it over the built-in defaults and holds the one set of settings
 * in force for the whole program. On first use current() loads them by way of load(),
 * fromProgramFolder(), fileIn() and fromFile(); setCurrent() puts others in their place.
 * fromFile() looks keys up in two tables, one for texts and one for ports.
 */
#include "support/deployment.h"

#include <optional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// A deployment file is a few lines; anything much larger is not one.
constexpr qint64 kMaxFileSize = 256 * 1024;

// Returns a pointer into `d`, valid only as long as `d` is, or null for an unknown name. Case does
// not matter, so "MAKERHOST" finds makerHost. A new text setting needs a row in this table before
// a file can set it.
QString* field(Deployment& d, const QString& key) {
    struct Entry {
        const char* name;
        QString Deployment::*member;
    };
    static const Entry entries[] = {
        {"germanChatHost", &Deployment::germanChatHost},
        {"germanWebHost", &Deployment::germanWebHost},
        {"internationalChatHost", &Deployment::internationalChatHost},
        {"internationalWebHost", &Deployment::internationalWebHost},
        {"makerHost", &Deployment::makerHost},
        {"productUrl", &Deployment::productUrl},
        {"faqUrl", &Deployment::faqUrl},
        {"whoisUrl", &Deployment::whoisUrl},
        {"traceUrl", &Deployment::traceUrl},
        {"communityUrl", &Deployment::communityUrl},
        {"smsUrl", &Deployment::smsUrl},
        {"tutorialUrl", &Deployment::tutorialUrl},
        {"webSearchUrl", &Deployment::webSearchUrl},
        {"dictionaryUrl", &Deployment::dictionaryUrl},
        {"translationUrl", &Deployment::translationUrl},
        {"passwordKey", &Deployment::passwordKey},
    };
    for (const Entry& e : entries)
        if (key.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return &(d.*(e.member));
    return nullptr;
}

quint16* portField(Deployment& d, const QString& key) {
    struct Entry {
        const char* name;
        quint16 Deployment::*member;
    };
    static const Entry entries[] = {
        {"germanChatPort", &Deployment::germanChatPort},
        {"internationalChatPort", &Deployment::internationalChatPort},
        {"eroticChatPort", &Deployment::eroticChatPort},
    };
    for (const Entry& e : entries)
        if (key.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return &(d.*(e.member));
    return nullptr;
}

// Holds the only shared copy. It stays empty until load() or setCurrent() supplies one, which is
// how current() knows that nothing has been loaded yet.
std::optional<Deployment>& inForce() {
    static std::optional<Deployment> settings;
    return settings;
}

} // namespace

QString Deployment::fileIn(const QString& folder) {
    // The order decides: a file beside the program wins. For "/opt/x/bin" the second path is
    // cleaned to "/opt/x/share/norvo-client/deployment.ini".
    const QString candidates[] = {folder + QStringLiteral("/deployment.ini"),
                                  folder + QStringLiteral("/../share/norvo-client/deployment.ini")};
    for (const QString& path : candidates)
        if (QFile::exists(path))
            return QDir::cleanPath(path);
    return QString();
}

Deployment Deployment::fromProgramFolder(const QString& folder) {
    const QString path = fileIn(folder);
    return path.isEmpty() ? Deployment() : fromFile(path);
}

namespace {

Deployment load() {
    // applicationDirPath() needs the application object. Without one the defaults are returned and
    // current() keeps them, so its first call belongs after the object's creation if the file is
    // to count.
    if (!QCoreApplication::instance())
        return Deployment();
    return Deployment::fromProgramFolder(QCoreApplication::applicationDirPath());
}

} // namespace

// The file is plain "key = value" lines under a [deployment] section; ";" and "#" start
// comment lines, and a value may be wrapped in double quotes. Unknown keys are ignored.
Deployment Deployment::fromFile(const QString& path) {
    Deployment d;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return d;
    const QString text = QString::fromUtf8(file.readAll());
    bool inSection = true; // keys before any section header count as well
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        // Trimming also removes the carriage return of Windows line ends.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection = line.mid(1, line.size() - 2)
                            .trimmed()
                            .compare(QLatin1String("deployment"), Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first "=" divides the line, so a value may contain more of them, as in "whoisUrl =
        // /find?q=". A line without one, or with nothing before it, is skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq <= 0)
            continue;
        // An empty value counts too: it replaces a text setting's default with empty text.
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        const QString key = line.left(eq).trimmed();
        if (QString* target = field(d, key)) {
            *target = value;
        } else if (quint16* port = portField(d, key)) {
            // A port that is not a number from 1 to 65535 keeps the default.
            bool ok = false;
            const uint n = value.toUInt(&ok);
            if (ok && n >= 1 && n <= 65535)
                *port = quint16(n);
        }
    }
    return d;
}

const Deployment& Deployment::current() {
    std::optional<Deployment>& settings = inForce();
    if (!settings)
        settings = load();
    return *settings;
}

void Deployment::setCurrent(const Deployment& d) {
    // Assigning in place keeps references handed out by current() valid; they then show the new
    // values.
    inForce() = d;
}
