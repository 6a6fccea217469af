/*
 * Keeps one user's settings in memory and carries them to and from an XML file in the profiles
 * folder. Initialize sets the defaults, then either takes a new name or lets load lay the file's
 * values over them, so a missing or unreadable setting keeps its default. Save has buildDocument
 * write the settings under the names load looks for; a new setting belongs in applyDefaults, load
 * and buildDocument alike. The password may live in a SecretStore, which answers through
 * callbacks; a generation counter tells a late answer that the profile is gone or was initialised
 * again.
 */
#include "app/norvoprofile.h"

#include "app/secretstore.h"
#include "app/settingsreading.h"
#include "app/xmldocument.h"
#include "app/xmlheaders.h"
#include "support/blob.h"
#include "support/deployment.h"
#include "support/encoding.h"
#include "support/files.h"
#include "support/formatting.h"
#include "support/norvoerror.h"

#include <cmath>
#include <optional>

namespace {

// The client's build and language identifiers as the profile files carry them.
const QString ClientBuildID = QStringLiteral("0036");
const QString ClientLangID = QStringLiteral("de");
const QString ProfileNamespace = QStringLiteral("urn:schemas-quillmoor:norvo-profiles-v2");
// Has 65 characters, the same as the blank comments buildDocument puts above and below it, so the
// three line up as a block.
const QString WarningComment =
    QStringLiteral("   entering non-wellformed XML will destroy all your settings    ");

// A row's position is its colour id minus one: id 5 is "diaerr". The key identifies the colour in
// the file, so renaming a key drops the colour users have saved under it. The rgb value is written
// as 0xRRGGBB and passes through SwapRedBlue on its way to m_colors: 0x700037 becomes 0x370070.
struct ColorRow {
    const char* key;
    quint32 rgb;
    const char16_t* caption;
};

const ColorRow Colors[NorvoProfile::ColorCount] = {
    {"diasend", 0x707070, u" Dialog: gesendet"},
    {"diarecv", 0x000000, u" Dialog: empfangen"},
    {"diaback", 0xFFFFFF, u" Dialog: Hintergrund"},
    {"dianote", 0x000070, u" Dialog: Nachricht"},
    {"diaerr", 0x700037, u" Dialog: Warnung"},
    {"chnmsg", 0x000000, u" Channel: normaler Text"},
    {"chnemote", 0x404040, u" Channel: Emotes"},
    {"chnecho", 0x737373, u" Channel: Echo"},
    {"chnnote", 0x000070, u" Channel: Nachricht"},
    {"chnjoin", 0x000070, u" Channel: Join"},
    {"chnleave", 0x000070, u" Channel: Leave"},
    {"chnjoinu", 0x000070, u" Channel: Join Unreg"},
    {"chnleaveu", 0x000070, u" Channel: Leave Unreg"},
    {"chnop", 0x700070, u" Channel: Op"},
    {"chndeop", 0x700070, u" Channel: Deop"},
    {"chnkick", 0x700037, u" Channel: Kick"},
    {"chnback", 0xFFFFFF, u" Channel: Hintergrund"},
    {"userlistback", 0xFFFFFF, u" Benutzerliste: Hintergrund"},
    {"unregusers", 0x808080, u" Benutzer: unregistriert"},
    {"regusers", 0x000000, u" Benutzer: registriert"},
    {"friendlistback", 0xFFFFFF, u" Freundesliste: Hintergrund"},
    {"friendon", 0x000000, u" Freund: online"},
    {"friendoff", 0x000000, u" Freund: offline"},
    {"friendnowatch", 0x909090, u" Freund: nicht auf Watchliste"},
};

// Same rule as the engine's IsLegalNick: non-empty, no space, "#", carriage return or line feed.
// TODO: call the engine's check once this layer links the engine.
bool isLegalNick(const QString& nick) {
    if (nick.isEmpty())
        return false;
    for (QChar c : nick) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('#') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            return false;
    }
    return true;
}

// ---- reading: every lookup yields nothing instead of failing, so each setting stands alone

using settingsreading::attr;
using settingsreading::child;
using settingsreading::toBool;

// Takes whole numbers directly and falls back to a real number rounded to the nearest whole one:
// "1e3" gives 1000, "2.6" gives 3. Text that is no number yields nothing, so assign leaves the
// default in place.
std::optional<qint32> toLong(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    bool ok = false;
    const qint32 whole = t.toInt(&ok);
    if (ok)
        return whole;
    const double number = t.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    const double rounded = std::nearbyint(number);
    // Converting a double outside the qint32 range is undefined in C++, so "2147483648" has to be
    // turned away before the cast.
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

std::optional<float> toSingle(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    bool ok = false;
    const float number = text->trimmed().toFloat(&ok);
    // Qt also parses "inf" and "nan" successfully; neither could be used as a window position or
    // size.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// "RRGGBB" in the file, 0x00BBGGRR in memory.
std::optional<quint32> toColor(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    // Seven or eight digits still pass, but the mask at the end keeps only the low 24 bits.
    if (t.isEmpty() || t.size() > 8)
        return std::nullopt;
    bool ok = false;
    const quint32 rgb = t.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // "FF8000" from the file becomes 0x0080FF in memory.
    return SwapRedBlue(rgb) & 0xFFFFFF;
}

// Reverses toColor: 0x700000 in memory is written as "000070", with leading zeros up to six
// digits.
QString colorText(quint32 color) {
    return HexPad(qint32(SwapRedBlue(color)), 6);
}

// The leading number of a text, as the font size is read; nothing when there is none.
std::optional<double> leadingNumber(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    // Moves end past an optional sign, digits and at most one point, then converts only that part:
    // "9.75pt" gives 9.75, "1.2.3" gives 1.2 and "9,75" gives 9.
    qsizetype end = 0;
    if (end < t.size() && (t.at(end) == QLatin1Char('-') || t.at(end) == QLatin1Char('+')))
        ++end;
    bool digits = false;
    bool point = false;
    for (; end < t.size(); ++end) {
        const QChar c = t.at(end);
        // isDigit also accepts digits of other scripts; the second test limits the scan to ASCII
        // 0-9.
        if (c.isDigit() && c.unicode() < 128) {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    // A lone sign or point is not a number.
    if (!digits)
        return std::nullopt;
    bool ok = false;
    const double number = t.left(end).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// A number with a leading space for positive values and a period as decimal point (" 8", " 9.75").
QString sizeText(double size) {
    QString digits = QString::number(std::fabs(size), 'g', 15);
    // Drops the zero before the point, so 0.5 is written as " .5". leadingNumber reads that back,
    // as it trims the blank and needs no digit before the point.
    if (digits.startsWith(QLatin1String("0.")))
        digits.remove(0, 1);
    return (size < 0 ? QLatin1Char('-') : QLatin1Char(' ')) + digits;
}

QString numberText(float value) {
    // Nine significant digits are enough to restore any float exactly when toSingle reads the text
    // again.
    return QString::number(double(value), 'g', 9);
}

// The step that lets defaults survive: an empty value leaves the target untouched.
template <typename T> void assign(T& target, const std::optional<T>& value) {
    if (value)
        target = *value;
}

} // namespace

// The folder is joined to file names as it stands, so it must end in a separator. Without a secret
// store the password goes into the profile file in scrambled form.
NorvoProfile::NorvoProfile(const QString& profilesFolder, SecretStore* secrets)
    : m_folder(profilesFolder), m_secrets(secrets) {
    applyDefaults();
}

// Resets the settings and lists, including Password, but not the name, the file or the keyring
// state; Initialize resets those itself. It runs before load, so whatever the file leaves out has
// the value given here.
void NorvoProfile::applyDefaults() {
    ButtonSets.clear();
    HighWords.clear();
    HighUsers.clear();
    Favorites.clear();
    Rules.clear();
    RejectUsers.clear();
    Password.clear();
    HighLoginEnabled = true;
    HighWordsEnabled = false;
    HighUsersEnabled = false;
    HighCase = false;
    PlaySounds = true;
    ShowChannelList = true;
    DockFriends = true;
    ShowFriends = true;
    SortFriends = false;
    OnlineFriends = false;
    ShowJoinLeave = true;
    NotifyOnFriend = false;
    ChnJoinAutoMsg = QStringLiteral("/me is using Norvo - get it at ") + Deployment::current().productUrl;
    ChnSendJoinAutoMsg = false;
    ChnLeaveAutoMsg.clear();
    ChnSendLeaveAutoMsg = false;
    SendDiaRejectMsg = true;
    DiaRejectMsg = QStringLiteral("Benutzer nimmt keine weiteren Dialoge an");
    DiaRejectUnreg = false;
    Warning = QStringLiteral("Halt dich an die Regeln! No Flood! No Scroll!");
    NowPlayingMsg = QStringLiteral("is listening to @NP@");
    DiaDontPop = false;
    DiaAutoLog = false;
    ChnAutoLog = false;
    HTMLAutoLog = false;
    NotifyFlash = false;
    OnlineTime = 0;
    ApplyRules = false;
    AntiFlood = false;
    HideButtonMsgs = false;
    ShowJLAutoMsgs = true;
    ShowAllWarnMsgs = false;
    Notepad.clear();
    KeepSID = false;
    FullTracedHost = false;
    NoListFonts = true;
    LimitText = true;
    AllowGames = false;
    MaxDias = 5;
    RejectMax = false;
    Theme = QStringLiteral("default");
    AwayMsg = QStringLiteral("bin kurz weg");
    ReMsg = QStringLiteral("re");
    SendAwayMsg = true;
    SendReMsg = false;
    AwayChnMsg = QStringLiteral("/me ist afk.");
    ReChnMsg = QStringLiteral("/me ist wieder da.");
    SendAwayChnMsg = false;
    SendReChnMsg = false;
    FRRelLeft = -150;
    FRRelTop = 150;
    FRWidth = 2010;
    FRHeight = 6255;
    m_server = 0;
    DefaultColors();
    // In hex these are 0x42, 0x62 and 0x72: bit 0x40 is set and bit 0x01 clear in all three, which
    // fits the rule in SetDefaultChnView that both bits are the same for every level.
    m_chnView = {66, 98, 114};
    m_diaReject = 0;
    // Becomes 0x6F6F00 in memory, the byte order toColor also delivers.
    m_highLoginColor = SwapRedBlue(0x006F6F);
    m_font = NorvoFont();
}

// ---------------------------------------------------------------- properties

void NorvoProfile::SetServer(qint32 eNorvoServer) {
    // An unknown server leaves the present choice alone. buildDocument uses m_server as an index
    // into three names, so it has to stay within 0-2.
    if (eNorvoServer >= 0 && eNorvoServer <= 2)
        m_server = eNorvoServer;
}

// Colour ids start at 1. Any id outside the table reads as 0, which cannot be told apart from
// black.
quint32 NorvoProfile::Color(int eCID) const {
    return eCID >= 1 && eCID <= ColorCount ? m_colors[eCID - 1] : 0;
}

void NorvoProfile::SetColor(int eCID, quint32 color) {
    // Only 24 bits are kept, so colorText has no more than six digits to write.
    if (eCID >= 1 && eCID <= ColorCount)
        m_colors[eCID - 1] = color & 0xFFFFFF;
}

qint32 NorvoProfile::DefaultChnView(int eLevel) const {
    return eLevel >= 0 && eLevel <= 2 ? m_chnView[eLevel] : 0;
}

// Stores the flags of one level without bits 0x04 and 0x08, then copies bits 0x40 and 0x01 to all
// three levels, since these two are one common choice. With the defaults, SetDefaultChnView(1,
// 0x2F) stores 0x23 at level 1 and turns level 0 from 0x42 into 0x03 and level 2 from 0x72 into
// 0x33.
void NorvoProfile::SetDefaultChnView(int eLevel, qint32 flags) {
    if (eLevel < 0 || eLevel > 2)
        return;
    m_chnView[eLevel] = flags & ~0x0C;
    const qint32 shared = flags & 0x41;
    for (qint32& level : m_chnView)
        level = (level & ~0x41) | shared;
}

void NorvoProfile::SetDiaReject(qint32 eMode) {
    // Unlike SetServer, an unknown mode does not keep the old value but falls back to 0.
    m_diaReject = eMode >= 0 && eMode <= 3 ? eMode : 0;
}

// Resets the numbered colours only; the login highlight colour is a separate field and stays as it
// is.
void NorvoProfile::DefaultColors() {
    for (int i = 0; i < ColorCount; ++i)
        m_colors[i] = SwapRedBlue(Colors[i].rgb);
}

QString NorvoProfile::ColorKey(int eCID) {
    return eCID >= 1 && eCID <= ColorCount ? QString::fromLatin1(Colors[eCID - 1].key) : QString();
}

QString NorvoProfile::ColorCaption(int eCID) {
    return eCID >= 1 && eCID <= ColorCount ? QString::fromUtf16(Colors[eCID - 1].caption) : QString();
}

quint32 NorvoProfile::DefaultColor(int eCID) {
    return eCID >= 1 && eCID <= ColorCount ? SwapRedBlue(Colors[eCID - 1].rgb) : 0;
}

// ---------------------------------------------------------------- lists

bool NorvoProfile::AddButtonSet(const NorvoButtonSet& xButtonSet) {
    if (xButtonSet.Name().isEmpty())
        return false;
    return ButtonSets.add(xButtonSet.Name(), xButtonSet);
}

// Type 0 goes to the user list, any other type to the word list. The pattern doubles as the key,
// which is why an empty one is refused.
bool NorvoProfile::AddHighlight(int eType, const NorvoHighlight& xHighlight) {
    if (xHighlight.Pattern.isEmpty())
        return false;
    return (eType == 0 ? HighUsers : HighWords).add(xHighlight.Pattern, xHighlight);
}

// The list is not part of the document buildDocument writes, so its entries do not outlast the
// running program, and Initialize empties it.
bool NorvoProfile::AddRejectUser(const QString& rstrNick) {
    if (rstrNick.isEmpty())
        return false;
    return RejectUsers.AddBy(rstrNick);
}

// The result matters to load, which counts an automatic join only for a favourite that was really
// added.
bool NorvoProfile::AddFavorite(const NorvoChannel& xChannel) {
    if (xChannel.Name.isEmpty())
        return false;
    return Favorites.add(xChannel.Name, xChannel);
}

// Makes the three level sets present and marked, and gives the profile at least one set of its
// own. The file does not record the System mark, so it is restored here by name after every load.
void NorvoProfile::ensureLevelSets() {
    for (int level = 0; level <= 2; ++level) {
        const QString name = NorvoButtonSet::LevelSetName(level);
        if (!ButtonSets.contains(name))
            AddButtonSet(NorvoButtonSet::Level(level));
        // The name is in the list by now, either from the file or from the line above, so find has
        // an entry to return.
        ButtonSets.find(name)->System = true;
    }
    // Level sets do not count here: a file holding nothing but those three still gets "Standard".
    bool ownSet = false;
    for (const auto& entry : ButtonSets)
        ownSet = ownSet || !entry.value.System;
    if (!ownSet)
        AddButtonSet(NorvoButtonSet::Standard());
}

// ---------------------------------------------------------------- password

QString NorvoProfile::EncodePassword(const QString& password) {
    // An empty password stays an empty text, which load takes to mean that the file itself holds
    // no password.
    if (password.isEmpty())
        return QString();
    // Scrambled characters may not be allowed in XML; as hex digits they can be written as plain
    // element text.
    return NewBLOB(XorScramble(password, QString()), BLOB::Ansi)->Text(BLOB::Hex);
}

// Takes the steps of EncodePassword in reverse order: hex to bytes first, then XorScramble.
QString NorvoProfile::DecodePassword(const QString& hex) {
    if (hex.isEmpty())
        return QString();
    return XorScramble(NewBLOB(hex, BLOB::Hex)->Text(BLOB::Ansi), QString());
}

// Needs m_name to be set already. Case folding gives "Anna" and "ANNA" the same account, so a
// change of case in the name does not lose the stored password.
QString NorvoProfile::keyringAccount() const {
    return QStringLiteral("profile:") + m_name.toCaseFolded();
}

// ---------------------------------------------------------------- initialise, load, save

bool NorvoProfile::Initialize(const QString& strName, const QString& strFile) {
    // True when both are empty and also when both are given; exactly one of them must be supplied.
    if (strName.isEmpty() == strFile.isEmpty()) {
        throw NorvoError(NorvoError::AppBase, QStringLiteral("NorvoProfile.Initialize"),
                         QStringLiteral("NorvoProfile.Initialize: must supply either name or file"));
    }
    // The old state goes first, so nothing of an earlier profile shows through when the file is
    // incomplete. A false result leaves m_initialized false, and Save then throws.
    applyDefaults();
    m_initialized = false;
    m_file.clear();
    m_inKeyring = false;
    m_keyringPassword.clear();
    m_passwordPending = false;
    m_writingPassword.reset();
    // Has to come before load, because a keyring request made there remembers the new number.
    ++*m_life.generation; // answers to earlier requests no longer apply
    m_name.clear();       // a profile has a name only once it is initialised
    QString name = strName;
    if (!strName.isEmpty()) {
        // Added before the level sets, so "Standard" comes ahead of them in a new profile.
        AddButtonSet(NorvoButtonSet::Standard());
    } else {
        // load puts the name it found into m_name; it is copied out so that both ways of
        // initialising go through the same check below.
        if (!load(strFile))
            name.clear();
        else
            name = m_name;
    }
    ensureLevelSets();
    if (!isLegalNick(name)) {
        m_name.clear(); // the file may have named one
        return false;
    }
    m_name = name;
    m_initialized = true;
    return true;
}

// Reads a profile over the defaults. Only an unreadable document or a missing profile name makes
// it fail, and then m_name and m_file are still untouched; a single bad setting is passed over.
bool NorvoProfile::load(const QString& file) {
    XMLDocument doc;
    XMLNodePtr top;
    try {
        doc.Load(m_folder + file);
        top = doc.First();
    } catch (const NorvoError&) {
        return false;
    }
    if (!top || top->ID().isEmpty())
        return false;
    // Set early because keyringAccount builds the account from it further down.
    m_name = top->ID();
    // Remembered so that Save writes to this file again and does not pick a new name.
    m_file = m_folder + file;

    const XMLNodePtr server = child(top, "prop", "server");
    if (server) {
        const QString text = server->Text();
        // An unknown or empty text selects 0, the server written as "german".
        m_server = text == QLatin1String("international") ? 1 : text == QLatin1String("erotic") ? 2 : 0;
    }

    // Pairs the id of a "prop" element with the field its value goes to. buildDocument writes the
    // same ids from flags1 and flags2, so a new switch needs a row here and one there.
    struct BoolProp {
        const char* id;
        bool* field;
    };
    const BoolProp boolProps[] = {
        {"playsounds", &PlaySounds},
        {"diadontpop", &DiaDontPop},
        {"sortfriends", &SortFriends},
        {"onlinefriends", &OnlineFriends},
        {"notifyonfriend", &NotifyOnFriend},
        {"diaautolog", &DiaAutoLog},
        {"notifyflash", &NotifyFlash},
        {"showjoinleave", &ShowJoinLeave},
        {"showjlautomsgs", &ShowJLAutoMsgs},
        {"showallwarnmsgs", &ShowAllWarnMsgs},
        {"hidebuttonmsgs", &HideButtonMsgs},
        {"chnautolog", &ChnAutoLog},
        {"keepsid", &KeepSID},
        {"fulltracedhost", &FullTracedHost},
        {"allowgames", &AllowGames},
        {"htmlautolog", &HTMLAutoLog},
        {"nolistfonts", &NoListFonts},
        {"limittext", &LimitText},
    };
    for (const BoolProp& prop : boolProps)
        assign(*prop.field, toBool(attr(child(top, "prop", QLatin1String(prop.id)), "value")));
    assign(OnlineTime, toLong(attr(child(top, "prop", "onlinetime"), "value")));

    const XMLNodePtr reject = child(top, "prop", "reject");
    // Goes through the setter, which confines the mode to 0-3.
    if (const auto mode = toLong(attr(reject, "mode")))
        SetDiaReject(*mode);
    assign(MaxDias, toLong(attr(reject, "limit")));
    assign(RejectMax, toBool(attr(reject, "enablelimit")));
    assign(DiaRejectUnreg, toBool(attr(reject, "rejectunreg")));

    // Ties a "msg" element, found by its parent and id, to the text and the switch it fills. The
    // last two messages have no switch, hence the null pointers.
    struct Message {
        const char* parent;
        const char* id;
        QString* text;
        bool* enabled;
    };
    const Message messages[] = {
        {"away", "away", &AwayMsg, &SendAwayMsg},
        {"away", "re", &ReMsg, &SendReMsg},
        {"away", "chnaway", &AwayChnMsg, &SendAwayChnMsg},
        {"away", "chnre", &ReChnMsg, &SendReChnMsg},
        {"messages", "reject", &DiaRejectMsg, &SendDiaRejectMsg},
        {"messages", "join", &ChnJoinAutoMsg, &ChnSendJoinAutoMsg},
        {"messages", "leave", &ChnLeaveAutoMsg, &ChnSendLeaveAutoMsg},
        {"messages", "warning", &Warning, nullptr},
        {"messages", "nowplaying", &NowPlayingMsg, nullptr},
    };
    for (const Message& m : messages) {
        // If the parent element is absent, the inner lookup yields nothing and so does the outer
        // one; the default text then stays. An element that exists but is empty does replace the
        // text, so a message the user has cleared stays cleared.
        const XMLNodePtr node = child(child(top, QLatin1String(m.parent)), "msg", QLatin1String(m.id));
        if (!node)
            continue;
        *m.text = node->Text();
        if (m.enabled)
            assign(*m.enabled, toBool(attr(node, "value")));
    }

    const XMLNodePtr view = child(top, "view");
    // Levels 0 to 2 are read from "level0" to "level2", the ids buildDocument gives them.
    for (int level = 0; level <= 2; ++level)
        assign(m_chnView[level],
               toLong(attr(child(view, "prop", QStringLiteral("level%1").arg(level)), "value")));
    const XMLNodePtr friends = child(top, "window", "friends");
    assign(ShowFriends, toBool(attr(friends, "value")));
    assign(FRRelLeft, toSingle(attr(friends, "left")));
    assign(FRRelTop, toSingle(attr(friends, "top")));
    assign(FRWidth, toSingle(attr(friends, "width")));
    assign(FRHeight, toSingle(attr(friends, "height")));
    assign(DockFriends, toBool(attr(friends, "dock")));
    assign(ShowChannelList, toBool(attr(child(top, "window", "channellist"), "value")));

    // buildDocument puts the notes into a CDATA child of this element, so the text is taken from
    // the child.
    if (const XMLNodePtr notepad = child(top, "notepad"); notepad && notepad->HasChildren())
        Notepad = notepad->Children().Item(1)->Text();

    const XMLNodePtr colors = child(top, "colors");
    // Colours are found by key, so their order in the file does not matter, and a colour missing
    // there keeps its default.
    for (int i = 1; i <= ColorCount; ++i) {
        if (const auto c = toColor(attr(child(colors, "color", ColorKey(i)), "value")))
            SetColor(i, *c);
    }

    const XMLNodePtr font = child(child(top, "fonts"), "font", "default");
    // An empty family or a size of zero or less would give no usable font, so the default is kept
    // in either case.
    if (const auto family = attr(font, "family"); family && !family->isEmpty())
        m_font.Name = *family;
    if (const auto size = leadingNumber(attr(font, "size")); size && *size > 0)
        m_font.Size = *size;
    assign(m_font.Bold, toBool(attr(font, "bold")));
    assign(m_font.Italic, toBool(attr(font, "italic")));

    if (const XMLNodePtr highlights = child(top, "highlights")) {
        assign(HighCase, toBool(attr(highlights, "case")));
        assign(HighUsersEnabled, toBool(attr(highlights, "users")));
        assign(HighWordsEnabled, toBool(attr(highlights, "words")));
        assign(HighLoginEnabled, toBool(attr(highlights, "login")));
        if (const auto c = toColor(attr(highlights, "color")))
            m_highLoginColor = *c;
        // Cleared only when the file has a "highlights" element, so that its entries replace the
        // lists.
        HighUsers.clear();
        HighWords.clear();
        for (const XMLNodePtr& entry : highlights->Children()) {
            // Children can also be comments or text between the elements; only elements can be
            // highlights.
            if (entry->NodeType() != XMLElement && entry->NodeType() != XMLEmptyElement)
                continue;
            const bool user = entry->Name() == QLatin1String("user");
            if (!user && entry->Name() != QLatin1String("word"))
                continue;
            // An entry without a readable colour is kept with colour 0, which is black.
            AddHighlight(user ? 0 : 1,
                         NorvoHighlight{entry->Text(), toColor(attr(entry, "color")).value_or(0)});
        }
    }

    if (const XMLNodePtr favorites = child(top, "favorites")) {
        Favorites.clear();
        int autoJoins = 0;
        for (const XMLNodePtr& entry : favorites->EnumChildrenByName("favorite")) {
            NorvoChannel channel;
            channel.Name = entry->ID();
            // Category carries the "set" attribute: 0 for true, 1 for false or missing.
            // buildDocument turns it back with Category == 0.
            channel.Category = toBool(attr(entry, "set")).value_or(false) ? 0 : 1;
            // At most three channels are joined automatically after login.
            const bool autoJoin = toBool(attr(entry, "autojoin")).value_or(false);
            // In a favourite, CurUsers serves as the automatic-join mark. If four entries ask for
            // it, the fourth is still added but with 0, and the next save writes its "autojoin" as
            // false.
            channel.CurUsers = autoJoin && autoJoins < 3 ? 1 : 0;
            channel.Topic = attr(entry, "topic").value_or(QString());
            channel.URL = attr(entry, "url").value_or(QString());
            if (AddFavorite(channel) && channel.CurUsers)
                ++autoJoins;
        }
    }

    if (const XMLNodePtr sets = child(top, "buttonsets")) {
        ButtonSets.clear();
        for (const XMLNodePtr& entry : sets->EnumChildrenByName("buttonset")) {
            // NorvoButtonSet::Initialize throws for an empty name, and one nameless entry must not
            // end the whole load.
            if (entry->ID().isEmpty())
                continue;
            NorvoButtonSet set;
            set.Initialize(entry->ID());
            for (int i = 0; i < NorvoButtonSet::ButtonCount; ++i) {
                // Buttons are matched by id "B0" to "B6", so one missing in the file leaves just
                // its own position empty.
                const XMLNodePtr button = child(entry, "button", QStringLiteral("B%1").arg(i));
                if (button) {
                    set.SetButton(i, attr(button, "caption").value_or(QString()), button->Text(),
                                  attr(button, "cmd").value_or(QString()));
                }
            }
            AddButtonSet(set);
        }
    }

    if (const XMLNodePtr rules = child(top, "rules")) {
        assign(ApplyRules, toBool(attr(rules, "value")));
        assign(AntiFlood, toBool(attr(rules, "antiflood")));
        Rules.clear();
        for (const XMLNodePtr& entry : rules->EnumChildrenByName("rule")) {
            const auto channel = attr(entry, "channel");
            const auto action = toLong(attr(entry, "action"));
            const auto condition = toLong(attr(entry, "condition"));
            // A rule needs its channel, action and condition; without one of them only this rule
            // is dropped.
            if (!channel || !action || !condition)
                continue;
            NorvoRule rule;
            // Numbered by the rules accepted so far. If the second of three entries is refused,
            // the others become R0 and R1 without a gap.
            const QString name = QStringLiteral("R%1").arg(Rules.count());
            if (!rule.Initialize(name, *action, *condition, entry->Text(), *channel))
                continue;
            rule.Enabled = toBool(attr(entry, "value")).value_or(false);
            Rules.add(name, rule);
        }
    }

    const XMLNodePtr password = child(top, "prop", "password");
    if (password) {
        const QString stored = password->Text();
        m_inKeyring = toBool(attr(password, "keyring")).value_or(false);
        // A password in the file takes precedence; the keyring is asked only when that entry is
        // empty and marked as kept there.
        if (!stored.isEmpty()) {
            Password = DecodePassword(stored);
        } else if (m_inKeyring && m_secrets) {
            // Asked now, answered from the event loop: long before a login needs it, and without
            // running a loop inside the loading.
            m_passwordPending = true;
            // The callback may run after this object is gone. The weak pointer shows whether it
            // still exists, and the number whether Initialize has run since the request.
            const std::weak_ptr<int> life = m_life.generation;
            const int generation = *m_life.generation;
            m_secrets->ReadPassword(keyringAccount(),
                                    [this, life, generation](std::optional<QString> secret) {
                                        // Has to be checked before any member is used, as "this"
                                        // may no longer point to a profile.
                                        const auto alive = life.lock();
                                        if (!alive || *alive != generation)
                                            return;
                                        m_passwordPending = false;
                                        if (secret) {
                                            m_keyringPassword = *secret;
                                            // A password set while the request was under way is
                                            // newer and is not overwritten.
                                            if (Password.isEmpty())
                                                Password = *secret;
                                        }
                                        if (m_passwordListener)
                                            m_passwordListener();
                                    });
        }
    }
    return true;
}

// Fills the document from the settings and, on the way, decides where the password goes. That step
// can start a keyring request and changes the keyring fields, so calling this is not a mere read
// of the profile.
void NorvoProfile::buildDocument(XMLDocument& doc) {
    const QString blanks(65, QLatin1Char(' '));
    XMLNodes& topLevel = doc.Children();
    topLevel.AddBy(XMLComment, QString(), blanks);
    topLevel.AddBy(XMLComment, QString(), WarningComment);
    topLevel.AddBy(XMLComment, QString(), blanks);

    XMLNodePtr top = topLevel.AddBy(XMLElement, "profile", QString(), m_name);
    top->Attributes().Add("xmlns", ProfileNamespace);
    top->Attributes().Add("build", ClientBuildID);
    top->Attributes().Add("lang", ClientLangID);
    XMLNodes& p = top->Children();

    // The position is the server number 0-2. load compares with the last two names and treats
    // anything else as 0.
    static const char* const serverNames[] = {"german", "international", "erotic"};
    p.AddBy(XMLElement, "prop", QLatin1String(serverNames[m_server]), "server");

    // The keyring keeps the password where there is one; the file then holds an empty entry.
    // Keyring writes are answered later: the file names the keyring at once, and falls back to
    // the scrambled entry (saved again) only if the keyring refuses the password.
    QString storedPassword;
    // Whether the file will name the keyring. It is separate from m_inKeyring, which is the state
    // remembered between saves.
    bool inKeyring = false;
    if (Password.isEmpty()) {
        if (m_passwordPending) {
            // Not read yet, not cleared by the user: the keyring's entry stays.
            inKeyring = m_inKeyring;
        } else {
            // The password was cleared, so the keyring's copy has to go too, or the next load
            // would bring it back.
            if (m_inKeyring && m_secrets) {
                m_secrets->DeletePassword(keyringAccount(), [](bool) {});
                m_inKeyring = false;
            }
            // Still true only when there is no secret store in this run: the file goes on naming
            // the keyring, so a later run with one can find the password.
            inKeyring = m_inKeyring;
            m_keyringPassword.clear();
            m_writingPassword.reset();
        }
    } else if (m_secrets && m_inKeyring && (m_keyringPassword == Password || m_writingPassword == Password)) {
        // The keyring already holds this password or is just being given it, so repeated saves do
        // not send it again.
        inKeyring = true;
    } else if (m_secrets && m_secrets->Available() && !m_keyringRefused) {
        // Set before the answer arrives, so that the document being built already carries the mark
        // and no scrambled password.
        inKeyring = m_inKeyring = true;
        m_writingPassword = Password;
        // The callback needs the password as it was sent, since Password may have changed by the
        // time the answer comes.
        const QString sent = Password;
        const std::weak_ptr<int> life = m_life.generation;
        const int generation = *m_life.generation;
        m_secrets->WritePassword(keyringAccount(), sent, [this, life, generation, sent](bool stored) {
            const auto alive = life.lock();
            if (!alive || *alive != generation)
                return;
            // Cleared only if no newer password has been sent meanwhile; that one's own answer
            // will clear it.
            if (m_writingPassword == sent)
                m_writingPassword.reset();
            if (stored) {
                m_keyringPassword = sent;
                return;
            }
            // Set before the Save below: its buildDocument then passes over the keyring and takes
            // the scrambled branch, so one refusal cannot lead to another request.
            m_keyringRefused = true;
            // If Password has changed since, this refusal says nothing about the present one, and
            // the next save deals with it.
            if (Password == sent && m_inKeyring) {
                m_inKeyring = false;
                try {
                    Save();
                } catch (const NorvoError&) {
                }
            }
        });
    } else {
        m_inKeyring = false;
        // Reached when there is no usable keyring or it has refused; the password then travels in
        // the file itself.
        storedPassword = EncodePassword(Password);
    }
    XMLNodePtr password = p.AddBy(XMLElement, "prop", storedPassword, "password");
    password->Attributes().Add("encoding", "norvo");
    // load treats a missing mark as false, so it is written only when it is true.
    if (inKeyring)
        password->Attributes().Add("keyring", XMLBoolText(true));

    // Together with flags2 this lists the same 18 ids as boolProps in load. An id missing here
    // would return to its default at the next start.
    const std::pair<const char*, bool> flags1[] = {
        {"playsounds", PlaySounds},
        {"diadontpop", DiaDontPop},
        {"sortfriends", SortFriends},
        {"onlinefriends", OnlineFriends},
        {"notifyonfriend", NotifyOnFriend},
        {"diaautolog", DiaAutoLog},
        {"notifyflash", NotifyFlash},
        {"showjoinleave", ShowJoinLeave},
        {"showjlautomsgs", ShowJLAutoMsgs},
        {"showallwarnmsgs", ShowAllWarnMsgs},
        {"hidebuttonmsgs", HideButtonMsgs},
        {"chnautolog", ChnAutoLog},
        {"keepsid", KeepSID},
        {"fulltracedhost", FullTracedHost},
    };
    for (const auto& [id, value] : flags1)
        p.AddBy(XMLEmptyElement, "prop", QString(), QLatin1String(id), XMLBoolText(value));
    p.AddBy(XMLEmptyElement, "prop", QString(), "onlinetime", QString::number(OnlineTime));
    const std::pair<const char*, bool> flags2[] = {
        {"allowgames", AllowGames},
        {"htmlautolog", HTMLAutoLog},
        {"nolistfonts", NoListFonts},
        {"limittext", LimitText},
    };
    for (const auto& [id, value] : flags2)
        p.AddBy(XMLEmptyElement, "prop", QString(), QLatin1String(id), XMLBoolText(value));

    XMLNodePtr reject = p.AddBy(XMLEmptyElement, "prop", QString(), "reject");
    reject->Attributes().Add("mode", QString::number(m_diaReject));
    reject->Attributes().Add("limit", QString::number(MaxDias));
    reject->Attributes().Add("enablelimit", XMLBoolText(RejectMax));
    reject->Attributes().Add("rejectunreg", XMLBoolText(DiaRejectUnreg));

    XMLNodePtr away = p.AddBy(XMLElement, "away");
    away->Children().AddBy(XMLElement, "msg", AwayMsg, "away", XMLBoolText(SendAwayMsg));
    away->Children().AddBy(XMLElement, "msg", ReMsg, "re", XMLBoolText(SendReMsg));
    away->Children().AddBy(XMLElement, "msg", AwayChnMsg, "chnaway", XMLBoolText(SendAwayChnMsg));
    away->Children().AddBy(XMLElement, "msg", ReChnMsg, "chnre", XMLBoolText(SendReChnMsg));

    XMLNodePtr messages = p.AddBy(XMLElement, "messages");
    messages->Children().AddBy(XMLElement, "msg", DiaRejectMsg, "reject", XMLBoolText(SendDiaRejectMsg));
    messages->Children().AddBy(XMLElement, "msg", ChnJoinAutoMsg, "join", XMLBoolText(ChnSendJoinAutoMsg));
    messages->Children().AddBy(XMLElement, "msg", ChnLeaveAutoMsg, "leave", XMLBoolText(ChnSendLeaveAutoMsg));
    messages->Children().AddBy(XMLElement, "msg", Warning, "warning");
    messages->Children().AddBy(XMLElement, "msg", NowPlayingMsg, "nowplaying");

    XMLNodePtr view = p.AddBy(XMLElement, "view");
    for (int level = 0; level <= 2; ++level) {
        // The values are written in decimal, as toLong reads them: level 0 starts out as 66.
        view->Children().AddBy(XMLEmptyElement, "prop", QString(), QStringLiteral("level%1").arg(level),
                               QString::number(m_chnView[level]));
    }
    // The position and size are written with numberText so that they do not drift over repeated
    // saves.
    XMLNodePtr friends = p.AddBy(XMLEmptyElement, "window", QString(), "friends", XMLBoolText(ShowFriends));
    friends->Attributes().Add("left", numberText(FRRelLeft));
    friends->Attributes().Add("top", numberText(FRRelTop));
    friends->Attributes().Add("width", numberText(FRWidth));
    friends->Attributes().Add("height", numberText(FRHeight));
    friends->Attributes().Add("dock", XMLBoolText(DockFriends));
    p.AddBy(XMLEmptyElement, "window", QString(), "channellist", XMLBoolText(ShowChannelList));

    XMLNodePtr notepad = p.AddBy(XMLElement, "notepad");
    // As CDATA, the notes keep characters such as "<" and "&" as they were typed.
    notepad->Children().AddBy(XMLCData, QString(), Notepad);

    XMLNodePtr colors = p.AddBy(XMLElement, "colors");
    // Every colour is written, changed or not, so a later change of a default does not alter
    // profiles already saved.
    for (int i = 1; i <= ColorCount; ++i)
        colors->Children().AddBy(XMLEmptyElement, "color", QString(), ColorKey(i), colorText(Color(i)));

    XMLNodePtr fonts = p.AddBy(XMLElement, "fonts");
    XMLNodePtr font = fonts->Children().AddBy(XMLEmptyElement, "font", QString(), "default");
    font->Attributes().Add("family", m_font.Name);
    font->Attributes().Add("size", sizeText(m_font.Size));
    font->Attributes().Add("bold", XMLBoolText(m_font.Bold));
    font->Attributes().Add("italic", XMLBoolText(m_font.Italic));

    XMLNodePtr highlights = p.AddBy(XMLElement, "highlights");
    highlights->Attributes().Add("case", XMLBoolText(HighCase));
    highlights->Attributes().Add("users", XMLBoolText(HighUsersEnabled));
    highlights->Attributes().Add("words", XMLBoolText(HighWordsEnabled));
    highlights->Attributes().Add("login", XMLBoolText(HighLoginEnabled));
    highlights->Attributes().Add("color", colorText(m_highLoginColor));
    // User entries come before word entries; load sorts them by element name, so only the order
    // within each list carries over.
    for (const auto& entry : HighUsers) {
        XMLNodePtr user = highlights->Children().AddBy(XMLElement, "user", entry.value.Pattern);
        user->Attributes().Add("color", colorText(entry.value.Color));
    }
    for (const auto& entry : HighWords) {
        XMLNodePtr word = highlights->Children().AddBy(XMLElement, "word", entry.value.Pattern);
        word->Attributes().Add("color", colorText(entry.value.Color));
    }

    XMLNodePtr favorites = p.AddBy(XMLElement, "favorites");
    for (const auto& entry : Favorites) {
        const NorvoChannel& channel = entry.value;
        XMLNodePtr favorite =
            favorites->Children().AddBy(XMLEmptyElement, "favorite", QString(), channel.Name);
        favorite->Attributes().Add("set", XMLBoolText(channel.Category == 0));
        // Any value other than 0 counts as marked for automatic joining, the counterpart of the 1
        // that load sets.
        favorite->Attributes().Add("autojoin", XMLBoolText(channel.CurUsers != 0));
        favorite->Attributes().Add("topic", channel.Topic);
        favorite->Attributes().Add("url", channel.URL);
    }

    XMLNodePtr sets = p.AddBy(XMLElement, "buttonsets");
    for (const auto& entry : ButtonSets) {
        const NorvoButtonSet& set = entry.value;
        XMLNodePtr setNode = sets->Children().AddBy(XMLElement, "buttonset", QString(), set.Name());
        // All seven positions are written, the empty ones too. The message is the element's text,
        // while caption and command are attributes.
        for (int i = 0; i < NorvoButtonSet::ButtonCount; ++i) {
            XMLNodePtr button =
                setNode->Children().AddBy(XMLElement, "button", set.GetMsg(i), QStringLiteral("B%1").arg(i));
            button->Attributes().Add("caption", set.GetCaption(i));
            button->Attributes().Add("cmd", set.GetCmd(i));
        }
    }

    XMLNodePtr rules = p.AddBy(XMLElement, "rules", QString(), QString(), XMLBoolText(ApplyRules));
    rules->Attributes().Add("antiflood", XMLBoolText(AntiFlood));
    for (const auto& entry : Rules) {
        const NorvoRule& rule = entry.value;
        // The rule's own name is not written; load numbers the rules afresh in the order of the
        // file.
        XMLNodePtr ruleNode =
            rules->Children().AddBy(XMLElement, "rule", rule.Param(), QString(), XMLBoolText(rule.Enabled));
        ruleNode->Attributes().Add("action", QString::number(rule.Action()));
        ruleNode->Attributes().Add("condition", QString::number(rule.Condition()));
        ruleNode->Attributes().Add("channel", rule.Channel);
    }
}

// Writes the profile to its file. Calling it before a successful Initialize is an error and
// throws, whereas a NorvoError while building or writing the document is swallowed.
void NorvoProfile::Save() {
    if (!m_initialized || m_name.isEmpty()) {
        throw NorvoError(NorvoError::AppBase, QStringLiteral("NorvoProfile.Save"),
                         QStringLiteral("NorvoProfile: must initialize before save"));
    }
    // The default profile has no file; saving it does nothing and reports nothing.
    if (m_isDefault)
        return;
    // A profile made from a name gets its file at the first save. The name is then kept in m_file,
    // so later saves replace that file and do not create another.
    if (m_file.isEmpty())
        m_file = m_folder + UniqueFileName(m_folder, m_name, QStringLiteral(".xml"));
    try {
        // The document is built completely before doc.Save is called, so an error while building
        // it leaves the file on disk as it was.
        XMLDocument doc;
        buildDocument(doc);
        doc.Save(m_file);
    } catch (const NorvoError&) {
        // Saving must not fail: the settings stay in memory and the next save tries again.
    }
}
