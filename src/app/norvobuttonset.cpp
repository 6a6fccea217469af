/*
 * Holds the captions, messages and commands of a fixed row of buttons and builds the ready-made
 * sets a profile starts with. A set needs its name from Initialize before it can be kept, as
 * NorvoProfile::AddButtonSet refuses one without a name. Standard and Level each build a fresh set
 * through Initialize and SetButton and return it by value, so a caller may change the result
 * without touching the templates.
 */
#include "app/norvobuttonset.h"

#include "support/norvoerror.h"

void NorvoButtonSet::Initialize(const QString& strName) {
    if (strName.isEmpty()) {
        throw NorvoError(NorvoError::AppBase, QStringLiteral("NorvoButtonSet.Initialize"),
                         QStringLiteral("NorvoButtonSet.Initialize: invalid name"));
    }
    m_name = strName;
}

void NorvoButtonSet::SetButton(int lIndex, const QString& strCaption, const QString& strMsg,
                               const QString& strCmd) {
    // Position 6 is the last that stores anything; 7 or -1 leaves the set as it was.
    if (lIndex < 0 || lIndex >= ButtonCount)
        return;
    m_buttons[lIndex] = Button{strCaption, strMsg, strCmd};
}

QString NorvoButtonSet::GetCaption(int lIndex) const {
    return lIndex < 0 || lIndex >= ButtonCount ? QString() : m_buttons[lIndex].caption;
}

QString NorvoButtonSet::GetMsg(int lIndex) const {
    return lIndex < 0 || lIndex >= ButtonCount ? QString() : m_buttons[lIndex].msg;
}

QString NorvoButtonSet::GetCmd(int lIndex) const {
    return lIndex < 0 || lIndex >= ButtonCount ? QString() : m_buttons[lIndex].cmd;
}

NorvoButtonSet NorvoButtonSet::Standard() {
    NorvoButtonSet set;
    set.Initialize(QStringLiteral("Standard"));
    set.SetButton(0, QStringLiteral("Hi"), QStringLiteral("/me begrüßt alle."), QStringLiteral("hi"));
    set.SetButton(1, QStringLiteral("Grins"), QStringLiteral("/me grinst frech."), QStringLiteral("grins"));
    set.SetButton(2, QStringLiteral("Lach"), QStringLiteral("/me kugelt sich vor Lachen am Boden."),
                  QStringLiteral("lol"));
    set.SetButton(3, QStringLiteral("O.k."), QStringLiteral("/me stimmt voll und ganz zu."),
                  QStringLiteral("ok"));
    set.SetButton(4, QStringLiteral("Seufz"), QStringLiteral("/me seufzt :-("), QStringLiteral("seufz"));
    set.SetButton(5, QStringLiteral("Nasch"), QStringLiteral("/me vernichtet eine Packung Gummibärchen."),
                  QStringLiteral("nasch"));
    set.SetButton(6, QStringLiteral("Bye"), QStringLiteral("/me winkt zum Abschied."), QStringLiteral("bye"));
    return set;
}

// Profiles save and look up the level sets under these texts. With a changed text, ensureLevelSets
// would no longer find the set in an existing file and would add a fresh one beside it.
QString NorvoButtonSet::LevelSetName(int level) {
    switch (level) {
    case 1:
        return QStringLiteral("Level: Temp");
    case 2:
        return QStringLiteral("Level: Perm");
    default:
        return QStringLiteral("Level: User");
    }
}

NorvoButtonSet NorvoButtonSet::Level(int level) {
    struct Row {
        const char16_t* caption;
        const char16_t* msg;
    };
    static const Row rows[3][4] = {
        {{u"Info", u"/info @SELECTEDUSER@"},
         {u"*Dialog...", u"/msg @SELECTEDUSER@"},
         {u"Ignorieren", u"/ignore @SELECTEDUSER@"},
         {u"Nicht ign.", u"/unignore @SELECTEDUSER@"}},
        {{u"Kicken", u"/kick @SELECTEDUSER@"},
         {u"Verwarnen", u"/warn @SELECTEDUSER@"},
         {u"Oppen", u"/op @SELECTEDUSER@"},
         {u"De-Oppen", u"/deop @SELECTEDUSER@"}},
        {{u"*Kickban", u"/kb @SELECTEDUSER@"},
         {u"Banliste", u"/banlist"},
         {u"Mute", u"/mute @SELECTEDUSER@"},
         {u"Unmute", u"/unmute @SELECTEDUSER@"}},
    };
    // The fallback comes before both the name and the texts are picked, so they agree: level 5
    // gives "Level: User" with the "Info" row.
    const int row = level < 0 || level > 2 ? 0 : level;
    NorvoButtonSet set;
    set.Initialize(LevelSetName(row));
    // Only positions 0 to 3 are filled; 4 to 6 stay empty.
    for (int i = 0; i < 4; ++i)
        set.SetButton(i, QString::fromUtf16(rows[row][i].caption), QString::fromUtf16(rows[row][i].msg),
                      QString());
    return set;
}
