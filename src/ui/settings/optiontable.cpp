/*
 * Defines the general options as one fixed table and connects its text rows with the profile's
 * fields. Check rows point straight at a flag of the profile, choice rows carry the number they
 * stand for, and text rows name a field that TextValue and SetTextValue read and write. The dialog
 * limit is the one numeric text field and passes through ClampMaxDias whenever it is written here.
 */
#include "ui/settings/optiontable.h"

#include "app/norvoprofile.h"

#include <array>
#include <QRegularExpression>

namespace options {

namespace {

using P = NorvoProfile;
constexpr ItemKind H = ItemKind::Header;
constexpr ItemKind C = ItemKind::Check;
constexpr ItemKind O = ItemKind::Choice;
constexpr ItemKind T = ItemKind::Text;
constexpr TextField None = TextField::None;

// Row order is display order, and the array size must change with the number of rows: too small
// does not compile, too large leaves blank entries at the end. A check row needs a flag, because
// loading goes through it without a test. Choice rows of one group must stay adjacent, and -1
// marks rows that are no choice, since 0 is a real one. Text captions end in a space because the
// value is appended to them.
const std::array<OptionSpec, 53> kItems{{
    {H, u"Channel", 4, 0, nullptr, None, -1},
    {C, u"Join/Leave anzeigen", 0, 1, &P::ShowJoinLeave, None, -1},
    {C, u"Button-Nachrichten ignorieren", 0, 1, &P::HideButtonMsgs, None, -1},
    {C, u"Join/Leave-Auto-Nachrichten anzeigen", 0, 1, &P::ShowJLAutoMsgs, None, -1},
    {C, u"Verwarnungen immer anzeigen", 0, 1, &P::ShowAllWarnMsgs, None, -1},
    {H, u"Dialog", 5, 0, nullptr, None, -1},
    {C, u"Neue Dialoge im Hintergrund lassen", 0, 1, &P::DiaDontPop, None, -1},
    {H, u"Dialoge ablehnen", 49, 1, nullptr, None, -1},
    {O, u"Alle Dialoge annehmen", 0, 2, nullptr, None, 0},
    {O, u"Neue Dialoge ablehnen", 0, 2, nullptr, None, 1},
    {O, u"Nur von Freunden annehmen", 0, 2, nullptr, None, 2},
    {O, u"Nur Freunde und Channel annehmen", 0, 2, nullptr, None, 3},
    {C, u"Dialoge von unregistrierten Benutzern ablehnen", 0, 1, &P::DiaRejectUnreg, None, -1},
    {C, u"Anzahl der Dialoge begrenzen", 0, 1, &P::RejectMax, None, -1},
    {T, u"Maximale Anzahl: ", 0, 2, nullptr, TextField::MaxDias, -1},
    {C, u"Ablehnungsnachricht aktivieren", 0, 1, &P::SendDiaRejectMsg, None, -1},
    {T, u"Nachricht: ", 0, 2, nullptr, TextField::DiaRejectMsg, -1},
    {H, u"Auto-Nachrichten", 6, 0, nullptr, None, -1},
    {C, u"Join-Nachricht aktivieren", 0, 1, &P::ChnSendJoinAutoMsg, None, -1},
    {T, u"Nachricht: ", 0, 2, nullptr, TextField::ChnJoinAutoMsg, -1},
    {C, u"Leave-Nachricht aktivieren", 0, 1, &P::ChnSendLeaveAutoMsg, None, -1},
    {T, u"Nachricht: ", 0, 2, nullptr, TextField::ChnLeaveAutoMsg, -1},
    {T, u"Verwarnung: ", 0, 1, nullptr, TextField::Warning, -1},
    {T, u"Now Playing: ", 0, 1, nullptr, TextField::NowPlayingMsg, -1},
    {H, u"Away-Modus", 40, 0, nullptr, None, -1},
    {C, u"Dialog Away", 0, 1, &P::SendAwayMsg, None, -1},
    {T, u"Nachricht: ", 0, 2, nullptr, TextField::AwayMsg, -1},
    {C, u"Dialog Re", 0, 1, &P::SendReMsg, None, -1},
    {T, u"Nachricht: ", 0, 2, nullptr, TextField::ReMsg, -1},
    {C, u"Channel Away", 0, 1, &P::SendAwayChnMsg, None, -1},
    {T, u"Nachricht: ", 0, 2, nullptr, TextField::AwayChnMsg, -1},
    {C, u"Channel Re", 0, 1, &P::SendReChnMsg, None, -1},
    {T, u"Nachricht: ", 0, 2, nullptr, TextField::ReChnMsg, -1},
    {H, u"Freundesliste", 38, 0, nullptr, None, -1},
    {C, u"Freundesliste andocken", 0, 1, &P::DockFriends, None, -1},
    {C, u"Freundesliste nach Login anzeigen", 0, 1, &P::ShowFriends, None, -1},
    {C, u"Freunde nach Onlinestatus sortieren", 0, 1, &P::SortFriends, None, -1},
    {C, u"Nur Online-Freunde anzeigen", 0, 1, &P::OnlineFriends, None, -1},
    {C, u"Nachricht, wenn Freund online kommt", 0, 1, &P::NotifyOnFriend, None, -1},
    {H, u"Channelliste", 36, 0, nullptr, None, -1},
    {C, u"Channelliste nach Login anzeigen", 0, 1, &P::ShowChannelList, None, -1},
    {H, u"Auto-Logging", 85, 0, nullptr, None, -1},
    {C, u"Channels aufzeichnen", 0, 1, &P::ChnAutoLog, None, -1},
    {C, u"Dialoge aufzeichnen", 0, 1, &P::DiaAutoLog, None, -1},
    {C, u"Autologs als HTML speichern", 0, 1, &P::HTMLAutoLog, None, -1},
    {H, u"Client", 1, 0, nullptr, None, -1},
    {C, u"Ereignisse in Task-Leiste anzeigen", 0, 1, &P::NotifyFlash, None, -1},
    {C, u"Session beim Logout geöffnet lassen", 0, 1, &P::KeepSID, None, -1},
    {C, u"Host bei Netz bestimmen anzeigen", 0, 1, &P::FullTracedHost, None, -1},
    {C, u"Standardschrift in Benutzerlisten verwenden", 0, 1, &P::NoListFonts, None, -1},
    {C, u"Spiele zulassen", 0, 1, &P::AllowGames, None, -1},
    {C, u"Chat-Puffer begrenzen (empfohlen)", 0, 1, &P::LimitText, None, -1},
    {C, u"Klänge bei Ereignissen abspielen", 0, 1, &P::PlaySounds, None, -1},
}};

// Gives the address of the field inside `p`, so it is valid only as long as that profile. Null
// means there is no string behind the field: MaxDias is a number and is handled by the callers.
QString* textField(NorvoProfile& p, TextField field) {
    switch (field) {
    case TextField::DiaRejectMsg:
        return &p.DiaRejectMsg;
    case TextField::ChnJoinAutoMsg:
        return &p.ChnJoinAutoMsg;
    case TextField::ChnLeaveAutoMsg:
        return &p.ChnLeaveAutoMsg;
    case TextField::Warning:
        return &p.Warning;
    case TextField::NowPlayingMsg:
        return &p.NowPlayingMsg;
    case TextField::AwayMsg:
        return &p.AwayMsg;
    case TextField::ReMsg:
        return &p.ReMsg;
    case TextField::AwayChnMsg:
        return &p.AwayChnMsg;
    case TextField::ReChnMsg:
        return &p.ReChnMsg;
    case TextField::None:
    case TextField::MaxDias:
        break;
    }
    return nullptr;
}

} // namespace

int ItemCount() {
    return int(kItems.size());
}

const OptionSpec& Item(int index) {
    // at() throws on an index outside the table, and a negative one turns into a huge size_t and
    // throws too. Callers check the row first.
    return kItems.at(size_t(index));
}

// Turns any typed text into a number from 1 to 100: "007" gives 7, "250" gives 100, and "abc" or
// an empty text gives 1.
int ClampMaxDias(const QString& typed) {
    // Leading zeros are skipped and at most nine digits captured, so toInt cannot overflow. For
    // "0" the last zero is still left for the digit group.
    static const QRegularExpression wholeNumber(QStringLiteral("^([+-]?)0*(\\d{1,9})$"));
    const QRegularExpressionMatch m = wholeNumber.match(typed.trimmed());
    if (!m.hasMatch()) {
        // More digits than an int holds is still a number, and far above the limit.
        static const QRegularExpression longNumber(QStringLiteral("^\\+?\\d+$"));
        // "12345678901" gives 100. A negative number of that length fails this pattern as well and
        // gives 1, as does "2.5".
        return longNumber.match(typed.trimmed()).hasMatch() ? 100 : 1;
    }
    // "-5" becomes -5 here and is then raised to 1.
    const int value = m.captured(1) == u'-' ? -m.captured(2).toInt() : m.captured(2).toInt();
    return qBound(1, value, 100);
}

QString TextValue(const NorvoProfile& profile, TextField field) {
    if (field == TextField::MaxDias)
        return QString::number(profile.MaxDias);
    // The cast only lets reading share the lookup with writing; the string is not changed through
    // it.
    const QString* text = textField(const_cast<NorvoProfile&>(profile), field);
    return text ? *text : QString();
}

void SetTextValue(NorvoProfile& profile, TextField field, const QString& value) {
    if (field == TextField::MaxDias) {
        // Limits values that were never edited, too: a loaded 500 is shown as it is but stored as
        // 100.
        profile.MaxDias = ClampMaxDias(value);
        return;
    }
    // A field without a string, such as None, is ignored.
    if (QString* text = textField(profile, field))
        *text = value;
}

} // namespace options
