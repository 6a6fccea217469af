// The outbound commands: argument checks first, then one line each through SendLine.
#include "engine/norvoengine.h"

#include "engine/wireformat.h"
#include "support/encoding.h"
#include "support/norvo32.h"
#include "support/textfields.h"

namespace {

// Free text travels as UTF-8, one byte per character of the line.
QString utf8(const QString& text) {
    // For example "ü" goes in as one character and comes out as two, C3 and BC. Apply it exactly
    // once per text: a second pass would encode those two characters again.
    return BytesToText(TextToUtf8(text));
}

constexpr float LowerCaseRatio = 0.33f;

} // namespace

// The caller's text wins when it isn't empty; an empty one counts as not given, so it cannot
// suppress the automatic text. The placeholder is replaced in either text and in any letter case:
// "Hi @channel@" for channel Lobby becomes "Hi Lobby".
QString NorvoEngine::joinLeaveText(const QString& text, const QString& automatic,
                                   const QString& channel) const {
    if (!Registered())
        return QString();
    return ReplaceAll(text.isEmpty() ? automatic : text, QStringLiteral("@CHANNEL@"), channel,
                      Qt::CaseInsensitive);
}

void NorvoEngine::ChnMsg(const QString& rstrChannel, QString strMsg, qint32 eMsgType) {
    if (!wire::isLegalChn(rstrChannel) || !wire::isLegalMessage(strMsg))
        return;
    // Exactly 10 characters still go out as typed; the lower-casing starts at 11. It changes
    // strMsg in place, which is why the parameter is taken by value.
    if (strMsg.size() > 10)
        norvo32::ForceLowerCaseW(strMsg, LowerCaseRatio);
    // The type travels as one character whose code is eMsgType, not as digits: 65 is sent as "A".
    // The text is cut before it is encoded, so the cut cannot fall between the bytes of one
    // encoded character such as "ü".
    SendLine(u'g' + rstrChannel + u'#' + QChar(char16_t(eMsgType)) + u'#' + utf8(wire::cutMessage(strMsg)));
}

// Nick Bob, type 65 and text "Hi" give "hBob#1#A#Hi". The "1" field sets a dialog message apart
// from the control lines of SendC2C, which carry "0" there.
void NorvoEngine::DiaMsg(const QString& rstrNick, const QString& rstrMsg, qint32 eMsgType) {
    if (!wire::isLegalNick(rstrNick) || !wire::isLegalMessage(rstrMsg))
        return;
    SendLine(u'h' + rstrNick + u"#1#" + QChar(char16_t(eMsgType)) + u'#' + utf8(wire::cutMessage(rstrMsg)));
}

void NorvoEngine::Away(bool bEnter, QString strAwayMsg) {
    // Checked before bEnter is looked at, so an illegal text also stops the line that ends the
    // away state.
    if (!wire::isLegalArg(strAwayMsg))
        return;
    if (!bEnter) {
        SendLine(QStringLiteral("W2#a"));
        return;
    }
    // Unregistered users cannot choose their away text; whatever they passed is replaced by this
    // fixed one.
    if (!Registered())
        strAwayMsg = QStringLiteral("bin kurz weg");
    // An empty text becomes a no-break space, so the last field of the line is never empty, and a
    // lone "-" is doubled.
    if (strAwayMsg.isEmpty())
        strAwayMsg = QString(QChar(0xA0));
    else if (strAwayMsg == u"-")
        strAwayMsg = QStringLiteral("--");
    SendLine(u"W1#a#" + utf8(strAwayMsg));
}

// Uses the same "g" line as ChnMsg, with the digit "0" in the type field and a keyword after it;
// Warn is built the same way.
void NorvoEngine::ChnAway(const QString& rstrChannel, bool bEnter) {
    if (!wire::isLegalChn(rstrChannel))
        return;
    SendLine(u'g' + rstrChannel + u"#0#away#" + (bEnter ? u'1' : u'0'));
}

void NorvoEngine::Join(const QString& rstrChannel, const QString& rstrPassword, const QString& rstrJoinMsg) {
    if (!wire::isLegalChn(rstrChannel) || !wire::isLegalArg(rstrPassword) || !wire::isLegalArg(rstrJoinMsg))
        return;
    // The count says nothing about which channel is joined, so a second Join without VIP rights is
    // refused even for the same channel. The refusal is only a status message; nothing is sent.
    if (m_joinedCount >= 1 && !VIP()) {
        emit evStatusMsg(u"Joining " + rstrChannel +
                         u" denied: get VIP rights to join more than one channel at a time");
        return;
    }
    // An empty password keeps its place as an empty field: "cLobby##Hi".
    SendLine(u'c' + rstrChannel + u'#' + rstrPassword + u'#' +
             utf8(joinLeaveText(rstrJoinMsg, m_autoJoinMsg, rstrChannel)));
}

// Does not itself lower m_joinedCount, which Join tests.
void NorvoEngine::Leave(const QString& rstrChannel, const QString& rstrLeaveMsg) {
    if (!wire::isLegalChn(rstrChannel) || !wire::isLegalArg(rstrLeaveMsg))
        return;
    SendLine(u'd' + rstrChannel + u'#' + utf8(joinLeaveText(rstrLeaveMsg, m_autoLeaveMsg, rstrChannel)));
}

// The letter's case gives the direction: lower case grants (a op, b unmute), upper case takes away
// (A, B). Op for Bob in Lobby sends "|Lobby#a#Bob#", closing "#" included.
void NorvoEngine::sendOpLine(const QString& channel, QStringView mode, const QString& nick) {
    if (!wire::isLegalChn(channel) || !wire::isLegalNick(nick))
        return;
    SendLine(u'|' + channel + u'#' + mode + u'#' + nick + u'#');
}

void NorvoEngine::Op(const QString& rstrChannel, const QString& rstrNick) {
    sendOpLine(rstrChannel, u"a", rstrNick);
}

void NorvoEngine::DeOp(const QString& rstrChannel, const QString& rstrNick) {
    sendOpLine(rstrChannel, u"A", rstrNick);
}

void NorvoEngine::Mute(const QString& rstrChannel, const QString& rstrNick) {
    sendOpLine(rstrChannel, u"B", rstrNick);
}

void NorvoEngine::UnMute(const QString& rstrChannel, const QString& rstrNick) {
    sendOpLine(rstrChannel, u"b", rstrNick);
}

// The "t" line serves several commands, told apart by the field after the channel: "e" bans, "E"
// lifts a ban, "c" hides the channel, "1" asks for the ban list.
void NorvoEngine::Ban(const QString& rstrChannel, const QString& rstrNick) {
    if (!wire::isLegalChn(rstrChannel) || !wire::isLegalNick(rstrNick))
        return;
    SendLine(u't' + rstrChannel + u"#e#a#" + rstrNick);
}

// Takes an address where Ban takes a nick, though it passes through the same nick check.
void NorvoEngine::UnBan(const QString& rstrChannel, const QString& rstrIP) {
    if (!wire::isLegalChn(rstrChannel) || !wire::isLegalNick(rstrIP))
        return;
    SendLine(u't' + rstrChannel + u"#E#" + rstrIP);
}

void NorvoEngine::Kick(const QString& rstrChannel, const QString& rstrNick) {
    if (!wire::isLegalChn(rstrChannel) || !wire::isLegalNick(rstrNick))
        return;
    // The nick comes before the channel here, the reverse of the other channel commands:
    // "fBob#Lobby".
    SendLine(u'f' + rstrNick + u'#' + rstrChannel);
}

void NorvoEngine::KickBan(const QString& rstrChannel, const QString& rstrNick) {
    if (!wire::isLegalChn(rstrChannel) || !wire::isLegalNick(rstrNick))
        return;
    // The ban goes first, so that the user cannot rejoin between the two lines.
    Ban(rstrChannel, rstrNick);
    Kick(rstrChannel, rstrNick);
}

void NorvoEngine::ChnTopic(const QString& rstrChannel, const QString& rstrTopic) {
    if (!wire::isLegalChn(rstrChannel) || !wire::isLegalArg(rstrTopic))
        return;
    SendLine(u'H' + rstrChannel + u'#' + rstrTopic);
    // Reports the request as soon as it is handed to SendLine, without waiting for the server's
    // answer.
    emit evStatusMsg(u"Setting channel topic for " + rstrChannel + u": " + rstrTopic);
}

void NorvoEngine::ChnUrl(const QString& rstrChannel, const QString& rstrURL) {
    if (!wire::isLegalChn(rstrChannel) || !wire::isLegalArg(rstrURL))
        return;
    SendLine(u'I' + rstrChannel + u'#' + rstrURL);
    emit evStatusMsg(u"Setting channel URL for " + rstrChannel + u": " + rstrURL);
}

void NorvoEngine::ChnHide(const QString& rstrChannel) {
    if (!wire::isLegalChn(rstrChannel))
        return;
    SendLine(u't' + rstrChannel + u"#c");
    emit evStatusMsg(u"Hiding channel " + rstrChannel);
}

void NorvoEngine::GetChnBanList(const QString& rstrChannel) {
    if (wire::isLegalChn(rstrChannel))
        SendLine(u't' + rstrChannel + u"#1");
}

void NorvoEngine::GetChnUserList(const QString& rstrChannel) {
    if (wire::isLegalChn(rstrChannel))
        SendLine(u'j' + rstrChannel);
}

void NorvoEngine::GetChnInfo(const QString& rstrChannel) {
    if (wire::isLegalChn(rstrChannel))
        SendLine(u'o' + rstrChannel);
}

void NorvoEngine::Ignore(const QString& rstrNick) {
    if (wire::isLegalNick(rstrNick))
        SendLine(u'w' + rstrNick);
}

void NorvoEngine::UnIgnore(const QString& rstrNick) {
    if (wire::isLegalNick(rstrNick))
        SendLine(u'O' + rstrNick);
}

void NorvoEngine::GetIgnoreList() {
    SendLine(QStringLiteral("N"));
    emit evStatusMsg(QStringLiteral("Retrieving ignore list"));
}

void NorvoEngine::GetUserInfo(const QString& rstrNick) {
    if (wire::isLegalNick(rstrNick))
        SendLine(u'k' + rstrNick);
}

void NorvoEngine::GetServerTime() {
    SendLine(QStringLiteral(";"));
}

void NorvoEngine::GetServerID() {
    SendLine(QStringLiteral("p"));
}

void NorvoEngine::GetServerUsers() {
    SendLine(QStringLiteral("s"));
}

void NorvoEngine::Ping(const QString& rstrArgs) {
    if (wire::isLegalMessage(rstrArgs))
        SendLine(u'J' + rstrArgs);
}

// rstrArgs goes out as given and may hold further "#" fields, as RingUp's does; PingUser and
// ModuleMsg check their texts before calling.
void NorvoEngine::SendC2C(const QString& rstrNick, const QString& rstrArgs) {
    if (wire::isLegalNick(rstrNick))
        SendLine(u'h' + rstrNick + u"#0#0#" + rstrArgs);
}

void NorvoEngine::PingUser(const QString& rstrNick, const QString& rstrArgs) {
    // No separator follows the keyword: "123" is sent as "ping123".
    if (wire::isLegalNick(rstrNick) && wire::isLegalArg(rstrArgs))
        SendC2C(rstrNick, u"ping" + rstrArgs);
}

void NorvoEngine::RingUp(const QString& rstrNick, qint32 eMsgType) {
    if (wire::isLegalNick(rstrNick))
        SendC2C(rstrNick, u"ringup#" + QChar(char16_t(eMsgType)));
}

void NorvoEngine::ModuleMsg(const QString& rstrNick, const QString& rstrModID, qint32 eMsgType) {
    if (!wire::isLegalNick(rstrNick) || !wire::isLegalMessage(rstrModID))
        return;
    // 0 answers that the module is not available, 1 invites, 2 declines. Other values send nothing
    // and report nothing.
    switch (eMsgType) {
    case 0:
        SendC2C(rstrNick, u"nomod" + rstrModID);
        emit evStatusMsg(u"Module n/a: " + rstrModID + u" (invoked by " + rstrNick + u')');
        break;
    case 1:
        SendC2C(rstrNick, u"startmod" + rstrModID);
        emit evStatusMsg(u"Invoking " + rstrModID + u" session with " + rstrNick);
        break;
    case 2:
        SendC2C(rstrNick, u"denymod" + rstrModID);
        emit evStatusMsg(u"Denied module " + rstrModID + u" to " + rstrNick);
        break;
    default:
        break;
    }
}

void NorvoEngine::Warn(const QString& rstrChannel, const QString& rstrNick, const QString& rstrMsg) {
    if (!wire::isLegalNick(rstrNick) || !wire::isLegalChn(rstrChannel) || !wire::isLegalArg(rstrMsg))
        return;
    // Goes to the channel, with the warned nick as a field: "gLobby#0#warn#Bob#text".
    SendLine(u'g' + rstrChannel + u"#0#warn#" + rstrNick + u'#' + utf8(rstrMsg));
}

void NorvoEngine::SrvKick(const QString& rstrNick) {
    if (wire::isLegalNick(rstrNick))
        SendLine(u'1' + rstrNick);
}

void NorvoEngine::SrvKickBan(const QString& rstrNick) {
    if (!wire::isLegalNick(rstrNick))
        return;
    // The nick is checked once for all three lines; the kick goes last, as in KickBan.
    SendLine(u"2c#" + rstrNick);
    SendLine(u"2a#" + rstrNick);
    SrvKick(rstrNick);
}

void NorvoEngine::SrvMute(const QString& rstrNick) {
    if (wire::isLegalNick(rstrNick))
        SendLine(u'E' + rstrNick);
}
