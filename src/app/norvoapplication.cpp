#include "app/norvoapplication.h"

#include "app/modulesecretstore.h"
#include "app/settingsreading.h"
#include "app/soundplayer.h"
#include "app/xmldocument.h"
#include "app/xmlheaders.h"
#include "support/blob.h"
#include "support/files.h"
#include "support/norvoerror.h"
#include "support/textfields.h"

#include <cmath>
#include <optional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

namespace {

const QString GlobalNamespace = QStringLiteral("urn:schemas-quillmoor:norvo-globals-v1");

QString withSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

using settingsreading::attr;
using settingsreading::child;
using settingsreading::toBool;

std::optional<float> toWhole(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double number = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // The range is checked on the value as kept: a float rounds 2147483647 up to 2^31, which the
    // next start would refuse, so the placement would change with every save.
    const float whole = float(std::nearbyint(number));
    if (whole < -2147483648.0f || whole >= 2147483648.0f)
        return std::nullopt;
    return whole;
}

QString numberText(float value) {
    return QString::number(double(value), 'g', 9);
}

} // namespace

NorvoApplication::NorvoApplication(const QString& dataDir, QObject* parent)
    : QObject(parent), m_secrets(std::make_shared<ModuleSecretStore>()) {
    m_path = withSeparator(dataDir.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                     QStringLiteral("/norvo-client")
                               : QDir(dataDir).absolutePath());
    m_os = QSysInfo::prettyProductName();
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        m_shippedThemes = exeDir + QStringLiteral("/themes");
        if (!QFileInfo(m_shippedThemes).isDir())
            m_shippedThemes = QDir::cleanPath(exeDir + QStringLiteral("/../share/norvo-client/themes"));
    }

    DefaultProfile = NewProfile();
    DefaultProfile->SetIsDefault(true);

    // The work area in twips, as the main window's placement is kept.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            FMWidth = float(area.width() * TwipsPerPixel);
            FMHeight = float(area.height() * TwipsPerPixel);
        }
    }
}

NorvoApplication::~NorvoApplication() = default;

void NorvoApplication::SetSecretStore(std::shared_ptr<SecretStore> store) {
    m_secrets = std::move(store);
    DefaultProfile->SetSecrets(m_secrets.get());
    for (auto& entry : Profiles)
        entry.value->SetSecrets(m_secrets.get());
}

std::shared_ptr<NorvoProfile> NorvoApplication::NewProfile() const {
    return std::make_shared<NorvoProfile>(m_path + QStringLiteral("profiles/"), m_secrets.get());
}

// ---------------------------------------------------------------- start-up

void NorvoApplication::Initialize() {
    // Profiles and logs name partners and dates: no other local user may list or read them.
    // Folders and files of earlier versions are tightened here too; of the data folder itself
    // only its own files (settings, debug log), whatever else a user keeps there stays as it is.
    MakePrivateFolder(m_path);
    MakeFilesPrivate(m_path);
    for (const char* folder : {"profiles", "chatlog", "chatlog/channels", "chatlog/dialogs", "themes"})
        MakePrivateFolder(m_path + QLatin1String(folder));
    for (const char* folder : {"profiles", "chatlog", "themes"})
        MakePrivateTree(m_path + QLatin1String(folder));
    readGlobal();
    installThemes();
    DefaultProfile->Initialize(QStringLiteral("default"), QString());
    loadProfiles();
    if (const auto* last = Profiles.find(m_lastUser); last && !m_lastUser.isEmpty())
        SetCurrentProfile(*last);
}

void NorvoApplication::readGlobal() {
    const QString file = m_path + QStringLiteral("global.xml");
    // Not there before the first end of the program: the defaults hold, and nothing is thrown
    // (an exception maps the program's unwinding tables, some 250 KiB, for nothing).
    if (!QFileInfo::exists(file))
        return;
    XMLDocument doc;
    XMLNodePtr top;
    try {
        doc.Load(file);
        top = doc.First();
    } catch (const NorvoError&) {
        return;
    }
    if (!top)
        return;
    m_uuid = top->ID();
    if (m_uuid.size() != 38)
        m_uuid = NewGUID();

    if (const XMLNodePtr last = child(top, "prop", "lastuser"))
        m_lastUser = last->Text();
    if (const auto show = toBool(attr(child(top, "prop", "autoshowlogin"), "value")))
        AutoShowLogin = *show;
    const XMLNodePtr main = child(top, "window", "main");
    const std::pair<const char*, float*> placement[] = {
        {"left", &FMLeft}, {"top", &FMTop}, {"width", &FMWidth}, {"height", &FMHeight}};
    for (const auto& [name, field] : placement) {
        if (const auto value = toWhole(attr(main, QLatin1String(name))))
            *field = *value;
    }
    if (const XMLNodePtr games = child(top, "games")) {
        Games.clear();
        for (const XMLNodePtr& entry : games->EnumChildrenByName("game")) {
            NorvoGame game{entry->ID(), attr(entry, "class").value_or(QString()), entry->Text()};
            if (!game.ID.isEmpty() && !game.JavaClass.isEmpty() && !game.Name.isEmpty())
                Games.add(game.ID, game);
        }
    }
    if (const XMLNodePtr tips = child(top, "tips")) {
        if (const auto show = toBool(attr(tips, "value")))
            ShowTips = *show;
        for (const XMLNodePtr& entry : tips->EnumChildrenByName("tip")) {
            if (!entry->Text().isEmpty())
                m_tips << entry->Text();
        }
    }
}

// Shipped sounds are copied file by file where the user's theme folder lacks them, so the user
// can replace any of them and an update adds only what is new.
void NorvoApplication::installThemes() {
    MakePrivateFolder(m_path + QStringLiteral("themes"));
    if (m_shippedThemes.isEmpty() || !QFileInfo(m_shippedThemes).isDir())
        return;
    const QDir shipped(m_shippedThemes);
    for (const QString& theme : shipped.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = m_path + QStringLiteral("themes/") + theme + QLatin1Char('/');
        MakePrivateFolder(target);
        const QDir source(shipped.filePath(theme));
        for (const QString& file : source.entryList(QDir::Files)) {
            // A copy keeps the installed file's mode (0644): made the user's own like the rest.
            if (!QFileInfo::exists(target + file) && QFile::copy(source.filePath(file), target + file))
                QFile::setPermissions(target + file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
}

void NorvoApplication::loadProfiles() {
    Profiles.clear();
    const QString folder = m_path + QStringLiteral("profiles/");
    MakePrivateFolder(folder);
    // By name, letter case ignored, as the original platform lists a folder. The file system's
    // own order is not stable here: saving a profile (a new file renamed over the old one) can
    // move it, so the profile list would change order and, of two files of one name, the other
    // one would be loaded at the next start, with the changes saved to the first out of sight.
    // Picked by their ending rather than a name filter: a filter is a regular expression, and
    // compiling one at start-up brings in the whole expression engine.
    const QStringList files =
        QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        if (!file.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            continue;
        auto profile = NewProfile();
        if (profile->Initialize(QString(), file))
            AddProfile(profile);
    }
}

void NorvoApplication::AddProfile(const std::shared_ptr<NorvoProfile>& xProfile) {
    if (!xProfile || xProfile->Name().isEmpty())
        return;
    if (xProfile->Folder().isEmpty())
        xProfile->SetFolder(m_path + QStringLiteral("profiles/"));
    if (!xProfile->Secrets())
        xProfile->SetSecrets(m_secrets.get());
    QPointer<NorvoApplication> self(this);
    const std::weak_ptr<NorvoProfile> watched = xProfile;
    xProfile->SetPasswordListener([self, watched] {
        if (const auto p = watched.lock(); p && self)
            emit self->PasswordRead(p->Name());
    });
    Profiles.add(xProfile->Name(), xProfile);
}

void NorvoApplication::SetCurrentProfile(const std::shared_ptr<NorvoProfile>& xProfile) {
    if (!xProfile || !Profiles.contains(xProfile->Name())) {
        throw NorvoError(NorvoError::AppBase, QStringLiteral("NorvoApplication.CurrentProfile"),
                         QStringLiteral("NorvoApplication.CurrentProfile: profile not a member"));
    }
    emit BeforeProfileChange();
    if (m_current) {
        try {
            m_current->Save();
        } catch (const NorvoError&) {
        }
    }
    m_current = xProfile;
    emit ProfileChanged();
}

// ---------------------------------------------------------------- saving

void NorvoApplication::Save() {
    if (m_current) {
        try {
            m_current->Save();
        } catch (const NorvoError&) {
        }
    }
    try {
        writeGlobal();
    } catch (const NorvoError&) {
    }
}

void NorvoApplication::writeGlobal() {
    XMLDocument doc;
    XMLNodePtr top = doc.Children().AddBy(XMLElement, "global");
    top->Attributes().Add("ID", m_uuid);
    top->Attributes().Add("xmlns", GlobalNamespace);
    XMLNodes& p = top->Children();
    p.AddBy(XMLElement, "prop", m_current ? m_current->Name() : QString(), "lastuser");
    p.AddBy(XMLEmptyElement, "prop", QString(), "autoshowlogin", XMLBoolText(AutoShowLogin));
    XMLNodePtr main = p.AddBy(XMLEmptyElement, "window", QString(), "main");
    main->Attributes().Add("left", numberText(FMLeft));
    main->Attributes().Add("top", numberText(FMTop));
    main->Attributes().Add("width", numberText(FMWidth));
    main->Attributes().Add("height", numberText(FMHeight));
    XMLNodePtr games = p.AddBy(XMLElement, "games");
    for (const auto& entry : Games) {
        XMLNodePtr game = games->Children().AddBy(XMLElement, "game", entry.value.Name, entry.value.ID);
        game->Attributes().Add("class", entry.value.JavaClass);
    }
    XMLNodePtr tips = p.AddBy(XMLElement, "tips", QString(), QString(), XMLBoolText(ShowTips));
    for (const QString& tip : std::as_const(m_tips))
        tips->Children().AddBy(XMLElement, "tip", tip);
    doc.Save(m_path + QStringLiteral("global.xml"));
}

// ---------------------------------------------------------------- games

void NorvoApplication::UpdateProperties(const QString& rstrProperties) {
    if (rstrProperties.isEmpty())
        return;
    const QStringList lines = rstrProperties.split(QLatin1Char('\n'));
    Games.clear();
    for (int n = 1;; ++n) {
        const QString prefix = QStringLiteral("mod%1=").arg(n);
        bool found = false;
        for (const QString& line : lines) {
            if (!line.startsWith(prefix))
                continue;
            found = true;
            QStringList parts;
            if (SplitFields(0, line.mid(prefix.size()) + QLatin1Char(':'), parts, QStringLiteral(":"), 0) >=
                3)
                Games.add(parts.at(1), NorvoGame{parts.at(1), parts.at(2), parts.at(0)});
        }
        if (!found)
            break;
    }
}

// ---------------------------------------------------------------- icons

QString NorvoApplication::IconPath(int eIcon, int size) {
    return ProgramIcons::bundledPath(eIcon, size);
}

QIcon NorvoApplication::Icon(int eIcon) const {
    return m_icons.icon(eIcon);
}

QList<QIcon> NorvoApplication::ImageList() const {
    QList<QIcon> list;
    list.reserve(IconCount + 1);
    list << Icon(1);
    for (int i = 1; i <= IconCount; ++i)
        list << Icon(i);
    return list;
}

// ---------------------------------------------------------------- sounds

QString NorvoApplication::SoundName(int eEventID) {
    static const char* const names[SoundCount] = {"connect",   "disconnect", "dialog",   "ringup", "friendon",
                                                  "friendoff", "join",       "leave",    "mail",   "kick",
                                                  "warning",   "type",       "highlight"};
    return eEventID >= 1 && eEventID <= SoundCount ? QLatin1String(names[eEventID - 1]) : QString();
}

bool NorvoApplication::PlayAppSound(int eEventID) {
    if (!m_current || !m_current->PlaySounds || eEventID < 1 || eEventID > SoundCount)
        return false;
    const QString file = m_path + QStringLiteral("themes/") + m_current->Theme + QLatin1Char('/') +
                         SoundName(eEventID) + ".wav";
    if (!FileExists(file))
        return false;
    if (!m_player) {
        const CreateSoundPlayer create = LoadSoundModule();
        if (!create)
            return false;
        m_player.reset(create());
    }
    if (!m_player->hasOutput())
        return false;
    m_player->play(eEventID, file);
    return true;
}
