#pragma once

#include "app/norvoprofile.h"
#include "app/programicons.h"
#include "support/keyedlist.h"

#include <memory>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

class SecretStore;
class SoundPlayer;

// A game the client can start, as the server announces it.
struct NorvoGame {
    QString ID;
    QString JavaClass;
    QString Name;
};

// The one application object: the data folder and its working folders, the installation
// settings (global.xml), the profiles and the current one, games, tips, the installation
// identifier, the operating system's name, the program icons and the event sounds.
class NorvoApplication : public QObject {
    Q_OBJECT

public:
    // Sound events (eEventID).
    enum Sound {
        SoundConnect = 1,
        SoundDisconnect,
        SoundDialog,
        SoundRingUp,
        SoundFriendOn,
        SoundFriendOff,
        SoundJoin,
        SoundLeave,
        SoundMail,
        SoundKick,
        SoundWarning,
        SoundType,
        SoundHighlight,
    };
    static constexpr int SoundCount = 13;
    static constexpr int IconCount = ProgramIcons::Count;
    // Window placements are kept in twips; the frame converts both ways with this one rule.
    static constexpr int TwipsPerPixel = 15;

    // `dataDir` empty: the per-user data folder ("norvo-client" in the platform's data
    // location). A folder given here (the program's --data-dir) makes a portable installation.
    explicit NorvoApplication(const QString& dataDir = QString(), QObject* parent = nullptr);
    ~NorvoApplication() override;

    KeyedList<std::shared_ptr<NorvoProfile>> Profiles;
    KeyedList<NorvoGame> Games;
    // Used while no profile is current; never saved.
    std::shared_ptr<NorvoProfile> DefaultProfile;

    // Result exchange of the request and message dialogs.
    bool RequestOK = false;
    QString RequestFirstString;
    QString RequestSecondString;
    qint32 RequestLong = 0;
    bool RequestPending = false;
    bool MsgBoxPending = false;

    bool AutoShowLogin = false;
    bool ShowTips = false;
    // Main window placement in twips.
    float FMLeft = 0;
    float FMTop = 0;
    float FMWidth = 0;
    float FMHeight = 0;

    // Where passwords go; set before Initialize. Null: no keyring (tests, portable use).
    // The default is the system keyring.
    void SetSecretStore(std::shared_ptr<SecretStore> store);
    SecretStore* Secrets() const { return m_secrets.get(); }
    // The shipped sound themes copied into Path()/themes at start-up (default: "themes" beside
    // the executable, else ../share/norvo-client/themes).
    void SetShippedThemesFolder(const QString& folder) { m_shippedThemes = folder; }
    QString ShippedThemesFolder() const { return m_shippedThemes; }

    // Reads global.xml, creates the working folders, loads the profiles, selects the last user.
    void Initialize();
    // Saves the current profile and writes global.xml; failures are ignored.
    void Save();
    // Adds a profile with a non-empty name; a name already present is ignored.
    void AddProfile(const std::shared_ptr<NorvoProfile>& xProfile);
    // A new, uninitialised profile stored in this application's profiles folder.
    std::shared_ptr<NorvoProfile> NewProfile() const;

    std::shared_ptr<NorvoProfile> CurrentProfile() const { return m_current; }
    // Requires a member of Profiles (NorvoError otherwise); raises BeforeProfileChange, saves the
    // old profile, then raises ProfileChanged.
    void SetCurrentProfile(const std::shared_ptr<NorvoProfile>& xProfile);

    // Program icon 1-87, from the desktop's icon theme where it has one (ProgramIcons); a null
    // icon for any other number.
    QIcon Icon(int eIcon) const;
    // Resource path of the program's own drawing at 16, 24, 32, 48 or 64 pixels; empty outside 1-87.
    static QString IconPath(int eIcon, int size = 16);
    // Position i holds icon i for 1-87; position 0 repeats icon 1.
    QList<QIcon> ImageList() const;

    // Rebuilds Games from the server's property text ("modN=name:id:class" lines).
    void UpdateProperties(const QString& rstrProperties);
    // Plays an event sound of the current profile's theme; false when nothing is played
    // (no profile, sounds off, unknown event, missing file, no audio output).
    bool PlayAppSound(int eEventID);
    static QString SoundName(int eEventID);

    // The installation identifier: «{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}», or empty for a
    // run that found no readable global.xml.
    QString UUID() const { return m_uuid; }
    // The data folder, ending in a separator.
    QString Path() const { return m_path; }
    // The operating system's name, e.g. "Debian GNU/Linux 12 (bookworm)".
    QString OS() const { return m_os; }
    QString Tip(int lIndex) const {
        return lIndex >= 0 && lIndex < m_tips.size() ? m_tips.at(lIndex) : QString();
    }
    int TipCount() const { return int(m_tips.size()); }
    // The profile name global.xml named as the last user.
    QString LastUser() const { return m_lastUser; }

signals:
    void BeforeProfileChange();
    void ProfileChanged();
    // The keyring's answer for a profile's stored password has come (Password may now be set).
    void PasswordRead(const QString& profileName);

private:
    void readGlobal();
    void writeGlobal();
    void installThemes();
    void loadProfiles();

    QString m_path;
    QString m_shippedThemes;
    std::shared_ptr<SecretStore> m_secrets;
    std::shared_ptr<NorvoProfile> m_current;
    QString m_lastUser;
    QString m_uuid;
    QString m_os;
    QStringList m_tips;
    ProgramIcons m_icons;
    std::unique_ptr<SoundPlayer> m_player; // made at the first sound
};
