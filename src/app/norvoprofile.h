#pragma once

#include "app/norvobuttonset.h"
#include "app/norvorule.h"
#include "engine/norvochannel.h"
#include "engine/norvochatuser.h"
#include "support/keyedlist.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <QString>

class SecretStore;
class XMLDocument;

// A highlighted word or user and the colour of its lines (0x00BBGGRR).
struct NorvoHighlight {
    QString Pattern;
    quint32 Color = 0;
};

// The chat windows' font.
struct NorvoFont {
    QString Name = QStringLiteral("Tahoma");
    double Size = 8;
    bool Bold = false;
    bool Italic = false;
};

// Everything the client remembers about one chat account, stored as one XML file in the
// profiles folder. Fields are read and written directly by the windows; Save() persists them.
class NorvoProfile {
public:
    // Colour IDs (eCID), 1-24.
    enum ColorId {
        DiaSend = 1,
        DiaRecv,
        DiaBack,
        DiaNote,
        DiaErr,
        ChnMsgColor,
        ChnEmote,
        ChnEcho,
        ChnNote,
        ChnJoin,
        ChnLeave,
        ChnJoinUnreg,
        ChnLeaveUnreg,
        ChnOp,
        ChnDeOp,
        ChnKick,
        ChnBack,
        UserListBack,
        UnregUsers,
        RegUsers,
        FriendListBack,
        FriendOn,
        FriendOff,
        FriendNoWatch,
    };
    static constexpr int ColorCount = 24;

    // `profilesFolder` ends in a separator; `secrets` (not owned) may be null: no keyring.
    explicit NorvoProfile(const QString& profilesFolder = QString(), SecretStore* secrets = nullptr);

    KeyedList<NorvoButtonSet> ButtonSets;
    KeyedList<NorvoHighlight> HighWords;
    KeyedList<NorvoHighlight> HighUsers;
    KeyedList<NorvoChannel> Favorites;
    KeyedList<NorvoRule> Rules;
    NorvoChatUsers RejectUsers;
    QString Password;
    bool HighLoginEnabled = true;
    bool HighWordsEnabled = false;
    bool HighUsersEnabled = false;
    bool HighCase = false;
    bool PlaySounds = true;
    bool ShowChannelList = true;
    bool DockFriends = true;
    bool ShowFriends = true;
    bool SortFriends = false;
    bool OnlineFriends = false;
    bool ShowJoinLeave = true;
    bool NotifyOnFriend = false;
    QString ChnJoinAutoMsg;
    bool ChnSendJoinAutoMsg = false;
    QString ChnLeaveAutoMsg;
    bool ChnSendLeaveAutoMsg = false;
    bool SendDiaRejectMsg = true;
    QString DiaRejectMsg;
    bool DiaRejectUnreg = false;
    QString Warning;
    QString NowPlayingMsg;
    bool DiaDontPop = false;
    bool DiaAutoLog = false;
    bool ChnAutoLog = false;
    bool HTMLAutoLog = false;
    bool NotifyFlash = false;
    qint32 OnlineTime = 0;
    bool ApplyRules = false;
    bool AntiFlood = false;
    bool HideButtonMsgs = false;
    bool ShowJLAutoMsgs = true;
    bool ShowAllWarnMsgs = false;
    QString Notepad;
    bool KeepSID = false;
    bool FullTracedHost = false;
    bool NoListFonts = true;
    bool LimitText = true;
    bool AllowGames = false;
    qint32 MaxDias = 5;
    bool RejectMax = false;
    QString Theme;
    QString AwayMsg;
    QString ReMsg;
    bool SendAwayMsg = true;
    bool SendReMsg = false;
    QString AwayChnMsg;
    QString ReChnMsg;
    bool SendAwayChnMsg = false;
    bool SendReChnMsg = false;
    float FRRelLeft = -150;
    float FRRelTop = 150;
    float FRWidth = 2010;
    float FRHeight = 6255;

    QString Name() const { return m_name; }
    // 0 "german", 1 "international", 2 "erotic"; other values are ignored.
    qint32 Server() const { return m_server; }
    void SetServer(qint32 eNorvoServer);
    quint32 Color(int eCID) const;
    void SetColor(int eCID, quint32 color);
    // View flags per rights level 0-2 (bits 0x04 and 0x08 are never remembered; 0x01 and 0x40
    // are shared by all levels).
    qint32 DefaultChnView(int eLevel) const;
    void SetDefaultChnView(int eLevel, qint32 flags);
    // 0 accept all, 1 refuse new, 2 friends only, 3 friends and channel; other values store 0.
    qint32 DiaReject() const { return m_diaReject; }
    void SetDiaReject(qint32 eMode);
    quint32 HighLoginColor() const { return m_highLoginColor; }
    void SetHighLoginColor(quint32 color) { m_highLoginColor = color & 0xFFFFFF; }
    NorvoFont Font() const { return m_font; }
    void SetFont(const NorvoFont& font) { m_font = font; }

    // Exactly one of the two: a new profile called strName, or the file strFile in the profiles
    // folder. True when the resulting name is a legal nickname.
    bool Initialize(const QString& strName, const QString& strFile);
    // Writes the profile file (mode 0600, replaced atomically); write failures are ignored.
    void Save();

    bool AddButtonSet(const NorvoButtonSet& xButtonSet);
    // eType 0: HighUsers; any other value: HighWords.
    bool AddHighlight(int eType, const NorvoHighlight& xHighlight);
    bool AddRejectUser(const QString& rstrNick);
    bool AddFavorite(const NorvoChannel& xChannel);
    void DefaultColors();

    bool IsInitialized() const { return m_initialized; }
    // The application's built-in profile is never written.
    bool IsDefault() const { return m_isDefault; }
    void SetIsDefault(bool isDefault) { m_isDefault = isDefault; }
    // Full path of the profile's file; empty until loaded or first saved.
    QString FilePath() const { return m_file; }
    QString Folder() const { return m_folder; }
    void SetFolder(const QString& profilesFolder) { m_folder = profilesFolder; }
    SecretStore* Secrets() const { return m_secrets; }
    void SetSecrets(SecretStore* secrets) { m_secrets = secrets; }
    // A password kept in the keyring is read after Initialize, from the event loop: until its
    // answer `Password` is empty (unless set meanwhile) and this is true. `listener` runs when the
    // answer has come, whether it brought a password or not.
    bool PasswordPending() const { return m_passwordPending; }
    void SetPasswordListener(std::function<void()> listener) { m_passwordListener = std::move(listener); }

    static QString ColorKey(int eCID);
    static QString ColorCaption(int eCID);
    // As 0x00BBGGRR.
    static quint32 DefaultColor(int eCID);

    // The scrambled, hexadecimal form of the `password` entry (empty for an empty password).
    static QString EncodePassword(const QString& password);
    static QString DecodePassword(const QString& hex);

private:
    void applyDefaults();
    void ensureLevelSets();
    bool load(const QString& file);
    void buildDocument(XMLDocument& doc);
    QString keyringAccount() const;

    QString m_folder;
    SecretStore* m_secrets = nullptr;
    QString m_file;
    QString m_name;
    bool m_initialized = false;
    bool m_isDefault = false;
    qint32 m_server = 0;
    std::array<quint32, ColorCount> m_colors{};
    std::array<qint32, 3> m_chnView{66, 98, 114};
    qint32 m_diaReject = 0;
    quint32 m_highLoginColor = 0;
    NorvoFont m_font;
    // The password the keyring is known to hold for this profile (null: none stored by us).
    QString m_keyringPassword;
    bool m_inKeyring = false;
    // Keyring answers come later; they count only while the profile lives and has not been
    // initialised again since the request (the token holds the generation). A copy gets a token
    // of its own, so answers meant for the original never reach it.
    struct LifeToken {
        std::shared_ptr<int> generation = std::make_shared<int>(0);
        LifeToken() = default;
        LifeToken(const LifeToken&) {}
        LifeToken& operator=(const LifeToken&) { return *this; }
    };
    LifeToken m_life;
    bool m_passwordPending = false;
    std::optional<QString> m_writingPassword; // sent to the keyring, not answered yet
    bool m_keyringRefused = false;            // a write failed: the scrambled entry from now on
    std::function<void()> m_passwordListener;
};
