// The receive pass: bytes from the socket are cut into lines, each line is dispatched on its
// command letter to one handler, and every handler raises its events.
#include "engine/norvoengine.h"

#include "engine/wireformat.h"
#include "platform/taggedtimer.h"
#include "platform/tcpsocket.h"
#include "support/encoding.h"
#include "support/norvo32.h"
#include "support/norvoerror.h"

#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr qint64 ScrollWindowMs = 999; // dialog messages closer than this count as a burst
constexpr int ScrollBurst = 6;         // the sixth message of a burst starts the suppression
constexpr qint64 JoinWindowMs = 1200;  // joins of one pair within this window count as a flood
constexpr int JoinBurst = 4;           // the fourth join in the window raises Flooding
constexpr qint64 RingUpPauseMs = 5001; // ring-up requests closer than this are refused

// Letters a to f carry visible text; their character code goes out with the event, so 'a' arrives
// there as 97. The control type '0' falls outside the range and takes its own branch in the
// callers.
bool isMsgType(char c) {
    return c >= 'a' && c <= 'f';
}

bool startsWith(QByteArrayView text, QByteArrayView prefix) {
    return text.startsWith(prefix);
}

// Keeps the bytes in `to`, reusing its allocation (these change with nearly every line).
void assign(QByteArray& to, QByteArrayView from) {
    to.resize(from.size());
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!from.isEmpty())
        memcpy(to.data(), from.data(), size_t(from.size()));
}

} // namespace

// The table is built once, on the first call, and lives until the program ends, so the returned
// pointer stays valid. It is first filled with onUnknownLine, which gives each of the 256 byte
// values a handler; dispatchLine can therefore index it without a null check.
const NorvoEngine::LineHandler* NorvoEngine::dispatchTable() {
    static const std::array<LineHandler, 256> table = [] {
        std::array<LineHandler, 256> t;
        t.fill(&NorvoEngine::onUnknownLine);
        // The cast matters where char is signed: a byte of 0x80 or above would otherwise become a
        // negative index.
        auto set = [&t](char c, LineHandler h) { t[uchar(c)] = h; };
        set('a', &NorvoEngine::onLoginOk);
        set('b', &NorvoEngine::onLoginDenied);
        set('c', &NorvoEngine::onPasswordRequest);
        set('e', &NorvoEngine::onSessionEnd);
        set('g', &NorvoEngine::onChannelLine);
        set('h', &NorvoEngine::onDialogLine);
        set('j', &NorvoEngine::onUserList);
        set('k', &NorvoEngine::onUserInfo);
        set('n', &NorvoEngine::onChannelMode);
        set('o', &NorvoEngine::onChannelInfo);
        set('|', &NorvoEngine::onOpMute);
        set('+', &NorvoEngine::onJoinLeave);
        set('=', &NorvoEngine::onFriendState);
        set('>', &NorvoEngine::onWebNotice);
        set('~', &NorvoEngine::onClientAuth);
        set(':', &NorvoEngine::onCaseMode);
        set(';', &NorvoEngine::onServerTime);
        set('J', &NorvoEngine::onPingEcho);
        set('L', &NorvoEngine::onIgnoreList);
        set('O', &NorvoEngine::onUnignored);
        set('P', &NorvoEngine::onIgnored);
        set('p', &NorvoEngine::onServerId);
        set('s', &NorvoEngine::onUserCount);
        set('v', &NorvoEngine::onNoSuchChannel);
        set('x', &NorvoEngine::onNoSuchUser);
        set('!', &NorvoEngine::onServerRights);
        set(',', &NorvoEngine::onGameLine);
        // These letters are accepted in silence. Taken out of this list, they would fall back to
        // onUnknownLine and raise an UNKNOWN status message for each such line.
        for (char c : {'$', '6', '7', 'X', 'i', 'q', 'r', 'w', 'y', 'z'})
            set(c, &NorvoEngine::onIgnoredLine);
        return t;
    }();
    return table.data();
}

// ---------------------------------------------------------------------------------------------
// Receive pass

void NorvoEngine::onDataArrival(qint64 bytesTotal) {
    if (bytesTotal <= 0)
        return;
    QByteArray bytes;
    try {
        bytes = m_socket->readAll();
    } catch (const NorvoError& e) {
        // Reported, and the pass goes on with what is already buffered.
        emit evError(2, u"Socket.Read critical error! (" + e.description() + u')', false);
    }
    // This runs before the busy check, so held bytes have been through the same filter as those
    // that go straight to the cutter.
    norvo32::SafeChars(bytes);
    // Starting a second pass here would dispatch newer lines while an older one is still being
    // handled. Holding the bytes keeps the lines in the order they arrived.
    if (m_receiveBusy) {
        // A handler let other events run: the running pass picks these bytes up.
        holdPending(bytes);
        return;
    }
    m_cutter.take(std::move(bytes));
    receivePass();
}

void NorvoEngine::holdPending(QByteArrayView bytes) {
    // Complete lines are kept for the pass; an unfinished one is capped like in the line cutter,
    // so a server that never sends a line feed cannot grow this while a handler waits.
    if (m_pendingDiscard) {
        // The start of this line was already dropped, so its remainder is skipped up to and
        // including the line feed. Without a line feed the whole chunk belongs to the dropped line
        // and the discard state stays on.
        const qsizetype lf = bytes.indexOf('\n');
        if (lf < 0)
            return;
        bytes = bytes.sliced(lf + 1);
        m_pendingDiscard = false;
    }
    m_pending.append(bytes.data(), bytes.size());
    // Only the unfinished tail counts against the limit. With "ab\ncd" held, lastLf is 2 and the
    // tail is 5 - 3 = 2 bytes; with no line feed lastLf is -1 and all held bytes are the tail.
    const qsizetype lastLf = m_pending.lastIndexOf('\n');
    if (m_pending.size() - (lastLf + 1) > LineCutter::MaxLineLength) {
        // Without a line feed among the held bytes (and no dropped line before), the line began
        // in the cutter's unfinished tail: that goes too, once the pass has taken the complete
        // lines before it.
        if (lastLf < 0 && m_pendingDropped.isEmpty())
            m_cutterTailDropped = true;
        m_pending.truncate(lastLf + 1);
        m_pendingDiscard = true;
        // The size after truncating is the offset at which a line was lost. If 40 bytes of
        // complete lines are held when one is dropped, and 25 more bytes of lines follow before
        // the next drop, the list reads 40, 65. receivePass uses the offsets to report each loss
        // between the right lines.
        m_pendingDropped.append(m_pending.size());
    }
}

// Runs until both the cutter and the held bytes give no more lines. Handlers may let events run,
// in which case onDataArrival only adds to m_pending, and the loop picks that up when the cutter
// has run dry. The busy flag must stay set for the whole loop, or the passes would nest.
void NorvoEngine::receivePass() {
    m_receiveBusy = true;
    int overLongDue = 0;
    for (;;) {
        QByteArrayView line;
        const LineCutter::Result r = m_cutter.next(line);
        if (r == LineCutter::Result::None) {
            // Reached when the lines placed before a dropped one have all been dispatched, so the
            // report comes at the point in the stream where the line was lost.
            for (; overLongDue > 0; --overLongDue)
                reportOverLongLine();
            // The cutter now holds at most the beginning of the line whose continuation was
            // dropped. Left there, it would be joined to the next held bytes and dispatched as a
            // false line.
            if (std::exchange(m_cutterTailDropped, false))
                m_cutter.clear();
            if (!m_pendingDropped.isEmpty()) {
                // Held lines up to a dropped one first, then its report, then what followed it.
                const qsizetype at = m_pendingDropped.takeFirst();
                // The remaining offsets count from the start of m_pending, and `at` bytes are
                // about to leave its front. From 40, 65 the first step takes 40 and leaves 25.
                for (qsizetype& later : m_pendingDropped)
                    later -= at;
                // Zero means no complete line was held before the lost one, so only the report is
                // due. Otherwise the first `at` bytes end in a line feed, since holdPending
                // truncates just behind one, and the cutter receives whole lines.
                if (at > 0) {
                    m_cutter.append(QByteArrayView(m_pending).first(at));
                    m_pending.remove(0, at);
                }
                overLongDue = 1;
                continue;
            }
            if (m_pending.isEmpty())
                break;
            // The exchange leaves m_pending empty, so a handler called for one of these lines can
            // have new bytes held without mixing them with those already taken.
            m_cutter.take(std::exchange(m_pending, QByteArray()));
            continue;
        }
        if (r == LineCutter::Result::OverLong) {
            reportOverLongLine();
            continue;
        }
        // An exception costs only the line that raised it: it is reported as an error event and
        // the loop goes on with the next line.
        try {
            dispatchLine(line);
        } catch (const NorvoError& e) {
            emit evError(2, u"Socket.Read critical error! (" + e.description() + u')', false);
        } catch (const std::exception& e) {
            emit evError(2, u"Socket.Read critical error! (" + QString::fromLocal8Bit(e.what()) + u')',
                         false);
        }
        // Looked at only after the handler has returned, when `line` is no longer in use. What is
        // still in the cutter is then thrown away instead of being dispatched.
        if (m_dropBuffered) {
            m_dropBuffered = false;
            m_cutter.clear();
        }
    }
    // The last held line was dropped before its line feed came. The rest of it will reach the
    // cutter directly, now that the pass is ending, so the duty to skip it moves to the cutter.
    if (std::exchange(m_pendingDiscard, false))
        m_cutter.discardToLineFeed();
    // Cleared before the event, so that bytes arriving while a receiver of evSocket lets events
    // run start a pass of their own and are not left waiting in m_pending.
    m_receiveBusy = false;
    emit evSocket(true);
}

void NorvoEngine::reportOverLongLine() {
    protocolError(u"PROTO: line longer than " + QString::number(LineCutter::MaxLineLength) +
                  u" bytes dropped");
}

void NorvoEngine::dispatchLine(QByteArrayView line) {
    // The check protects line[0] below. The exception is caught in receivePass, so an empty line
    // ends as an error event and the pass continues.
    if (line.isEmpty())
        throw NorvoError(2, QStringLiteral("NorvoEngine"), QStringLiteral("empty line"));
    (this->*dispatchTable()[uchar(line[0])])(line);
}

// ---------------------------------------------------------------------------------------------
// Session lines

void NorvoEngine::onLoginOk(QByteArrayView line) {
    onLoginAccepted(wire::text(wire::getField(line, 1)));
}

void NorvoEngine::onLoginDenied(QByteArrayView line) {
    if (line.size() < 2) {
        protocolError(QStringLiteral("PROTO: b missing 2nd byte"));
        return;
    }
    QString reason;
    switch (line[1]) {
    case '0':
        reason = QStringLiteral("name too short");
        break;
    case '1':
        reason = QStringLiteral("name too long");
        break;
    case '2':
        reason = QStringLiteral("name contains forbidden character");
        break;
    case '3':
        reason = QStringLiteral("name already in use");
        break;
    case '4':
        reason = QStringLiteral("illegal name");
        break;
    case 'D':
        reason = QStringLiteral("nick banned");
        break;
    case 'a':
        reason = QStringLiteral("server full");
        break;
    case 'c':
        reason = QStringLiteral("wrong password");
        break;
    default:
        // An unlisted code is shown as its byte value: a second byte of '5' gives "Login denied:
        // 53".
        reason = QString::number(uchar(line[1]));
        break;
    }
    emit evStatusMsg(u"Login denied: " + reason);
}

void NorvoEngine::onPasswordRequest(QByteArrayView) {
    sendPassword();
    emit evStatusMsg(QStringLiteral("Sending password"));
}

void NorvoEngine::onSessionEnd(QByteArrayView line) {
    onServerDisconnect(line);
}

// The second byte selects the step: 'z' asks for authentication and is answered with a request,
// 'a' carries the challenge, which goes on as the whole line. Other values are ignored without an
// error.
void NorvoEngine::onClientAuth(QByteArrayView line) {
    if (line.size() < 2) {
        protocolError(QStringLiteral("PROTO: ~ missing 2nd byte"));
        return;
    }
    if (line[1] == 'z') {
        emit evStatusMsg(QStringLiteral("Client authentication required, initiating challenge procedure"));
        sendAuthRequest();
    } else if (line[1] == 'a') {
        onChallenge(line);
    }
}

void NorvoEngine::onCaseMode(QByteArrayView line) {
    emit evStatusMsg(u"Case mode " + wire::text(wire::getField(line, 1)));
    // The server is still talking: the connect timeout counts again from here.
    if (m_timer->isActive() && m_timer->tag() == ConnectTimeout && m_timer->interval() == ConnectTimeoutMs)
        m_timer->start(ConnectTimeoutMs, ConnectTimeout);
}

// ---------------------------------------------------------------------------------------------
// Channel and dialog messages

// Channel and dialog lines: four fields, each ended by "#", then the payload (which may hold
// "#"); none of them empty.
static bool readMessageFields(QByteArrayView line, std::array<QByteArrayView, 5>& f) {
#ifdef __SSE2__
    // The four fields are short: their separators are nearly always among the 32 bytes after
    // the command letter, found with two loads and read off as bits.
    if (line.size() >= 33) {
        const char* const s = line.data() + 1;
        const __m128i sep = _mm_set1_epi8('#');
        // Bit n of `hits` stands for the byte at s + n. For a line beginning "gab#cd#4#a#" the
        // bits 2, 5, 7 and 9 are set by its first four separators, giving the fields "ab", "cd",
        // "4" and "a" with the payload starting at s + 10.
        quint32 hits = quint32(_mm_movemask_epi8(
                           _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), sep))) |
                       (quint32(_mm_movemask_epi8(
                            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16)), sep)))
                        << 16);
        // At least four bits (popcount is a library call on the base instruction set).
        quint32 beyondThree = hits;
        // Each step clears the lowest set bit. Something left after three steps means at least
        // four separators lie in the block; otherwise the scalar path below starts again from the
        // beginning.
        for (int i = 0; i < 3; ++i)
            beyondThree &= beyondThree - 1;
        if (beyondThree) {
            const char* at = s;
            for (int i = 0; i < 4; ++i) {
                const char* sepAt = s + __builtin_ctz(hits);
                // Removes the separator just used, so the next ctz finds the following one. Only
                // four are consumed, and a "#" further on stays part of the payload.
                hits &= hits - 1;
                // Two separators in a row, or one right after the command letter, mean an empty
                // field. Both paths refuse that, and the callers rely on it when they read
                // f[3][0].
                if (sepAt == at)
                    return false;
                f[i] = QByteArrayView(at, sepAt - at);
                at = sepAt + 1;
            }
            // The payload is measured to the end of the line, not of the 32 byte block.
            f[4] = QByteArrayView(at, line.data() + line.size() - at);
            return !f[4].isEmpty();
        }
    }
#endif
    wire::FieldReader r(line, 1);
    for (int i = 0; i < 4; ++i)
        if (!r.take(f[i]) || f[i].isEmpty())
            return false;
    f[4] = r.rest();
    return !f[4].isEmpty();
}

// Types a to f become evChnMsg. Type '0' carries the control payloads for warnings and away
// changes; a payload that matches none of them, and any other type, ends in the protocol error at
// the bottom.
void NorvoEngine::onChannelLine(QByteArrayView line) {
    std::array<QByteArrayView, 5> f;
    if (!readMessageFields(line, f)) {
        protocolError(QStringLiteral("PROTO: g invalid args"));
        return;
    }
    const qint32 rights = wire::toInt(f[2]);
    const char type = f[3][0];
    const QByteArrayView payload = f[4];
    if (isMsgType(type)) {
        QString text = wire::freeText(payload, m_spareText);
        emit evChnMsg(m_names.text(f[0]), m_names.text(f[1]), text, qint32(uchar(type)), rights);
        // The string may be moved away only after the emit, because directly connected receivers
        // read it during the call.
        wire::handBack(m_spareText, std::move(text));
        return;
    }
    if (type == '0') {
        // Bit 4 of the rights field is required for a warning. Without it, or with no name after
        // "warn#", the line is treated as invalid and no evWarned goes out.
        if (startsWith(payload, "warn#") && (rights & 4)) {
            wire::Fields w;
            if (wire::splitFields(0, payload, w, '#', 3) >= 2 && !w[1].isEmpty()) {
                emit evWarned(wire::text(f[0]), wire::text(w[1]), wire::text(f[1]),
                              w.size() > 2 ? wire::freeText(w[2]) : QString());
                return;
            }
        } else if (startsWith(payload, "away#1")) {
            emit evChnAway(m_names.text(f[0]), m_names.text(f[1]), true);
            return;
        } else if (startsWith(payload, "away#0")) {
            emit evChnAway(m_names.text(f[0]), m_names.text(f[1]), false);
            return;
        }
    }
    protocolError(QStringLiteral("PROTO: g invalid args"));
}

// Returns true when the message should be dropped. Only the latest sender is remembered, so a
// message from someone else in between starts the count again at 1. The time is measured from the
// previous message, not from the start of the burst.
bool NorvoEngine::dialogScrollDrops(QByteArrayView sender) {
    const qint64 now = m_platform.tickCount();
    DialogScroll& s = m_scroll;
    if (sender != QByteArrayView(s.lastSender)) {
        assign(s.lastSender, sender);
        s.count = 1;
        s.ignoring = false;
    } else {
        ++s.count;
        // A gap of 999 ms still continues the burst, 1000 ms ends it. Six messages sent 500 ms
        // apart reach a count of 6, and the sixth is the first to be dropped.
        if (now - s.lastTick > ScrollWindowMs) {
            s.count = 1;
            s.ignoring = false;
        } else if (s.count < ScrollBurst) {
            s.ignoring = false;
        } else {
            // The status message goes out once, on entering the suppressed state, and not again
            // for each dropped message.
            if (!s.ignoring)
                emit evStatusMsg(u"Detected scrolling attempt by " + wire::text(sender) +
                                 u", ignoring messages");
            s.ignoring = true;
        }
    }
    // Dropped messages move the time forward too, so a sender who keeps going stays suppressed
    // until a pause longer than the window.
    s.lastTick = now;
    return s.ignoring;
}

void NorvoEngine::onDialogLine(QByteArrayView line) {
    std::array<QByteArrayView, 5> f;
    if (!readMessageFields(line, f)) {
        protocolError(QStringLiteral("PROTO: h invalid args"));
        return;
    }
    const qint32 rights = wire::toInt(f[2]);
    const char type = f[3][0];
    if (isMsgType(type)) {
        // The scroll check applies to text messages only; control payloads of type '0' are handled
        // below without being counted.
        if (!dialogScrollDrops(f[0])) {
            QString text = wire::freeText(f[4], m_spareText);
            emit evDiaMsg(m_names.text(f[0]), text, qint32(uchar(type)), f[1] == "1", rights);
            wire::handBack(m_spareText, std::move(text));
        }
        return;
    }
    if (type == '0') {
        onDialogControl(wire::text(f[0]), f[4], rights);
        return;
    }
    if (type == 'i' && f[3] == "invite")
        emit evStatusMsg(u"GAME MSG: " + wire::text(f[4]));
    protocolError(QStringLiteral("PROTO: h invalid args"));
}

// Client-to-client payloads of dialog lines of type "0"; an unmatched payload is ignored.
void NorvoEngine::onDialogControl(const QString& peer, QByteArrayView payload, qint32 rights) {
    if (startsWith(payload, "away#")) {
        emit evAwayMsg(peer, wire::freeText(payload.sliced(5)));
    } else if (startsWith(payload, "ping")) {
        // The bytes after "ping" are sent back unchanged, so "ping123" is answered with "pong123".
        // In the other direction, the bytes behind a "pong" are handed to evPingUser.
        SendC2C(peer, u"pong" + wire::text(payload.sliced(4)));
    } else if (startsWith(payload, "pong")) {
        emit evPingUser(peer, wire::text(payload.sliced(4)));
    } else if (startsWith(payload, "ringup#")) {
        // "ringup#" is 7 bytes long, so the letter is at index 7; when it is absent, c becomes
        // '\0' and nothing happens. The numbers 65, 97 and 98 in the events are the codes of 'A',
        // 'a' and 'b'.
        const char c = payload.size() > 7 ? payload[7] : '\0';
        if (c == 'A') {
            const qint64 now = m_platform.tickCount();
            // m_ringUpSeen lets the first request through whatever the tick count is. The pause is
            // shared by all peers.
            const bool tooSoon = m_ringUpSeen && now - m_lastRingUp < RingUpPauseMs;
            m_ringUpSeen = true;
            // Refused requests restart the pause as well. With requests at 0, 4000 and 8000 ms the
            // second is refused and the third also, since it comes only 4000 ms after the second.
            m_lastRingUp = now;
            if (tooSoon)
                SendC2C(peer, QStringLiteral("ringup#b"));
            else
                emit evRingUp(peer, 65);
        } else if (c == 'a') {
            emit evRingUp(peer, 97);
        } else if (c == 'b') {
            emit evRingUp(peer, 98);
        }
    } else if (startsWith(payload, "128#")) {
        // The echo of our own rights query after login.
        if (peer.compare(m_username, Qt::CaseInsensitive) == 0) {
            m_serverRights = rights;
            emit evServerFlags();
        }
    } else if (startsWith(payload, "nospam") && peer == u"[server]") {
        emit evStatusMsg(QStringLiteral("Warning: Stop flooding the server, or you risk getting kicked"));
        emit evNoSpam();
    } else {
        static const QByteArrayView keywords[] = {"startmod", "okmod", "nomod", "datamod", "denymod"};
        for (QByteArrayView keyword : keywords) {
            if (!startsWith(payload, keyword))
                continue;
            // The id is at most the 8 bytes behind the keyword, and qMin keeps first() within a
            // shorter payload: "okmodab" gives "ab", "startmod" alone gives an empty id. For
            // "datamod" the id is left empty; the event carries the whole payload in any case.
            const QByteArrayView id = keyword == "datamod"
                                          ? QByteArrayView()
                                          : payload.sliced(keyword.size())
                                                .first(qMin<qsizetype>(8, payload.size() - keyword.size()));
            emit evModule(peer, wire::text(payload), wire::text(keyword), wire::text(id));
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Lists and channel state

// One entry of a user list, "name:rights:flags[:...]", up to the next "#" or the end: where
// it ends and where its first three colons are (null where there are fewer).
struct UserEntry {
    const char* end;
    const char* colon[3];
};

// Expects p <= end. The vector path is used only if the closing "#" lies in the first 16 bytes; a
// longer entry, or one near the end of the line, is searched with memchr.
static UserEntry cutUserEntry(const char* p, const char* end) {
    UserEntry e{end, {nullptr, nullptr, nullptr}};
#ifdef __SSE2__
    // An entry is about a dozen bytes: its "#" and colons are mostly in one sixteen-byte block.
    if (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned hashes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('#'))));
        if (hashes) {
            const int k = __builtin_ctz(hashes);
            e.end = p + k;
            // The mask keeps only colons before the "#". For "Bob:4:a#Amy:0:" the "#" is at 7, so
            // the mask is 0x7F: the colons at 3 and 5 stay, while those of the next entry, from 11
            // on, are cut off. colon[2] remains null.
            unsigned colons =
                unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')))) & ((1u << k) - 1);
            for (int i = 0; i < 3 && colons; ++i, colons &= colons - 1)
                e.colon[i] = p + __builtin_ctz(colons);
            return e;
        }
    }
#endif
    if (const void* hash = memchr(p, '#', size_t(end - p)))
        e.end = static_cast<const char*>(hash);
    // Each search starts behind the colon found before it and stops at the entry's own end. At the
    // first miss the loop breaks, so a non-null colon means the earlier ones are set as well.
    for (int i = 0; i < 3; ++i) {
        const char* from = i ? e.colon[i - 1] + 1 : p;
        e.colon[i] = static_cast<const char*>(memchr(from, ':', size_t(e.end - from)));
        if (!e.colon[i])
            break;
    }
    return e;
}

void NorvoEngine::onUserList(QByteArrayView line) {
    // channel#name:rights:flags#... ; an entry without flags (no second ":") is skipped, and so
    // are empty entries.
    wire::FieldReader r(line, 1);
    QByteArrayView channelName;
    const bool entries = r.take(channelName);
    // A line without "#" is just a channel name. It still produces an event, with an empty list.
    if (!entries)
        channelName = r.rest();
    if (channelName.isEmpty())
        return;
    // About a dozen bytes an entry: room for them all at once.
    NorvoChatUsers users;
    if (entries) {
        users.reserve(r.rest().size() / 12 + 1);
        const char* p = r.rest().data();
        const char* const end = p + r.rest().size();
        for (;;) {
            const UserEntry e = cutUserEntry(p, end);
            const char* const* colon = e.colon;
            if (colon[0] && colon[0] != p && colon[1]) {
                const QByteArrayView rights(colon[0] + 1, colon[1]);
                // The flags end at the third colon if there is one, otherwise at the end of the
                // entry. An 'a' anywhere among them marks the user as away.
                const char* const flagsEnd = colon[2] ? colon[2] : e.end;
                const bool away = memchr(colon[1] + 1, 'a', size_t(flagsEnd - colon[1] - 1)) != nullptr;
                // Through the name cache: a channel's list comes again with every join, and its
                // nicks are the ones that then speak.
                QString text = m_names.text(QByteArrayView(p, colon[0]));
                NorvoChatUser user{text, wire::toInt(rights), false, away, {}, 0, {}};
                users.add(std::move(text), std::move(user));
            }
            // A list ending in "#" leaves p equal to `end` for one more round, which finds an
            // empty entry, skips it and stops here.
            if (e.end == end)
                break;
            p = e.end + 1;
        }
    }
    const QString channel = m_names.text(channelName);
    // Only a channel already on record gets its user count updated; this handler does not create
    // records, unlike onChannelInfo.
    if (NorvoChannel* record = m_channels.find(channel))
        record->CurUsers = qint32(users.count());
    emit evChnUserList(channel, users);
}

void NorvoEngine::onUserInfo(QByteArrayView line) {
    wire::Fields f;
    if (wire::splitFields(1, line, f) <= 4 || f[0].isEmpty() || f[1].isEmpty() || f[2].isEmpty() ||
        f[3].isEmpty() || f[4].isEmpty()) {
        protocolError(QStringLiteral("PROTO: k invalid args"));
        return;
    }
    // Until the alias is known, the reply is used to fill it and is not passed on as evUserInfo.
    // Later replies leave the alias alone.
    if (m_serverAlias.isEmpty()) {
        // The first reply of a session answers the login's own query.
        m_serverAlias = wire::text(f[1]);
        return;
    }
    emit evUserInfo(wire::text(f[0]), wire::text(f[1]), wire::text(f[2]), wire::idleText(wire::toInt(f[4])));
}

void NorvoEngine::onChannelMode(QByteArrayView line) {
    wire::Fields f;
    qsizetype n = wire::splitFields(1, line, f);
    if (n <= 1)
        return;
    if (f[0].isEmpty()) {
        protocolError(QStringLiteral("PROTO: n invalid args"));
        return;
    }
    const QByteArrayView mode = f[1];
    if (mode == "1") {
        // A "#" at the end of the list can leave an empty last field. Counted as an address, it
        // would raise a protocol error for a well-formed line.
        if (n > 2 && f[n - 1].isEmpty())
            --n;
        NorvoChatUsers bans;
        // From index 2 the fields come in pairs of address and rights. A pair with an empty
        // address or no second half is reported and skipped; the others still reach the ban list
        // event.
        for (qsizetype i = 2; i < n; i += 2) {
            if (f[i].isEmpty() || i + 1 >= n) {
                protocolError(QStringLiteral("PROTO: n invalid args"));
                continue;
            }
            const QString address = wire::text(f[i]);
            bans.add(address, NorvoChatUser{address, wire::toInt(f[i + 1]), false, false, {}, 0, {}});
        }
        emit evChnBanList(wire::text(f[0]), bans);
    } else if (mode == "e" || mode == "E") {
        if (n >= 4 && !f[2].isEmpty() && !f[3].isEmpty())
            emit evChnBanned(wire::text(f[0]), wire::text(f[2]), wire::text(f[3]), mode == "e");
    } else if (mode != "c") {
        emit evStatusMsg(u"UNKNOWN: doChnMode: " + wire::text(mode));
    }
}

void NorvoEngine::onChannelInfo(QByteArrayView line) {
    wire::Fields f;
    if (wire::splitAll(1, line, f) <= 3 || f[0].isEmpty())
        return;
    const QString name = wire::text(f[0]);
    const qint32 users = wire::toInt(f[1]);
    const QString topic = wire::text(f[2]);
    const QString url = wire::text(f[3]);
    NorvoChannel* record = m_channels.find(name);
    // Here an unknown channel gets a record. It is looked up again after the add, so that the
    // fields below are written to the stored entry. The record is complete before evChnInfo goes
    // out.
    if (!record) {
        m_channels.add(name, NorvoChannel{name, 0, 0, 0, {}, {}});
        record = m_channels.find(name);
    }
    record->CurUsers = users;
    record->Topic = topic;
    record->URL = url;
    emit evChnInfo(name, users, topic, url);
}

void NorvoEngine::onOpMute(QByteArrayView line) {
    wire::Fields f;
    if (wire::splitFields(1, line, f) < 4 || f[0].isEmpty() || f[1].isEmpty() || f[2].isEmpty())
        return;
    // The letter case gives the state, but in opposite directions for the two pairs: the flag is
    // true for lower-case 'a' and for upper-case 'B'.
    const QByteArrayView mode = f[1];
    if (mode == "a" || mode == "A")
        emit evChnOpped(wire::text(f[0]), wire::text(f[2]), wire::text(f[3]), mode == "a");
    else if (mode == "B" || mode == "b")
        emit evChnMuted(wire::text(f[0]), wire::text(f[2]), wire::text(f[3]), mode == "B");
}

// Returns true when the join event should be withheld. It counts joins of the latest channel and
// nick pair in a window fixed at the first of them. Joins at 0, 300, 600 and 900 ms raise
// evFlooding on the fourth; one at 1200 ms opens a new window with count 1. Unlike the dialog
// check, suppressed joins do not prolong the window.
bool NorvoEngine::joinFloodSuppresses(QByteArrayView channel, QByteArrayView nick) {
    const qint64 now = m_platform.tickCount();
    JoinFlood& j = m_joinFlood;
    if (channel != QByteArrayView(j.channel) || nick != QByteArrayView(j.nick)) {
        if (j.suppressed) {
            emit evStatusMsg(u"Message processing re-activated for channel " + wire::text(channel));
            j.suppressed = false;
        }
        j.count = 1;
        assign(j.channel, channel);
        assign(j.nick, nick);
        j.windowStart = now;
    } else {
        ++j.count;
        if (now - j.windowStart >= JoinWindowMs) {
            j.windowStart = now;
            j.count = 1;
            j.suppressed = false;
        } else if (j.count < JoinBurst) {
            j.suppressed = false;
        } else {
            // evFlooding is raised on the change to suppressed only, so further joins in the same
            // window are withheld without repeating it.
            if (!j.suppressed)
                emit evFlooding(wire::text(channel), wire::text(nick));
            j.suppressed = true;
        }
    }
    return j.suppressed;
}

// Adjusts the count of joined channels when the nick is our own and does nothing for other users.
void NorvoEngine::countOwnJoin(QByteArrayView nick, int delta) {
    if (m_username != QLatin1StringView(nick))
        return;
    // A stray leave must not drive the count below zero: the one-channel rule would then let a
    // second join through.
    m_joinedCount = qMax(0, m_joinedCount + delta);
}

void NorvoEngine::onJoinLeave(QByteArrayView line) {
    // channel#mode#nick#by#rights#text#address[#...]: six fields ended by "#", then a seventh up
    // to the next "#" or the end, not empty when it is the last.
    std::array<QByteArrayView, 7> f;
    wire::FieldReader r(line, 1);
    bool complete = true;
    for (int i = 0; i < 6 && complete; ++i)
        complete = r.take(f[i]);
    bool last = false;
    if (complete && !r.take(f[6])) {
        f[6] = r.rest();
        last = true;
    }
    if (!complete || (last && f[6].isEmpty())) {
        protocolError(QStringLiteral("PROTO: + missing args"));
        return;
    }
    const QByteArrayView chn = f[0], mode = f[1], nick = f[2];
    const qint32 rights = wire::toInt(f[4]);
    // A mode that is empty or longer than one character becomes '\0', which fits none of the cases
    // or ranges below and ends in the status message for an unknown mode.
    const char m = mode.size() == 1 ? mode[0] : '\0';
    switch (m) {
    case 'a':
        if (chn.isEmpty() || nick.isEmpty())
            return;
        if (!joinFloodSuppresses(chn, nick)) {
            QString text = wire::freeText(f[5], m_spareText);
            QString address = wire::text(f[6], m_spareAddress);
            emit evChnJoin(m_names.text(chn), m_names.text(nick), rights, address, text);
            wire::handBack(m_spareText, std::move(text));
            wire::handBack(m_spareAddress, std::move(address));
        }
        // Counted even if the event was withheld: the flood check decides what is shown, whereas
        // the count has to follow the real membership.
        countOwnJoin(nick, +1);
        return;
    case 'A':
        if (chn.isEmpty() || nick.isEmpty())
            return;
        // A leave is withheld only while its own channel and nick pair is suppressed, so the
        // events of a flood disappear on both sides. The check reads the state without changing
        // it.
        if (!(m_joinFlood.suppressed && chn == QByteArrayView(m_joinFlood.channel) &&
              nick == QByteArrayView(m_joinFlood.nick))) {
            QString text = wire::freeText(f[5], m_spareText);
            emit evChnLeave(m_names.text(chn), m_names.text(nick), rights, text);
            wire::handBack(m_spareText, std::move(text));
        }
        countOwnJoin(nick, -1);
        return;
    case 'B':
        if (chn.isEmpty() || nick.isEmpty() || f[3].isEmpty())
            return;
        emit evChnKicked(wire::text(chn), wire::text(nick), wire::text(f[3]), 1);
        countOwnJoin(nick, -1);
        return;
    case 'C':
    case 'L':
        if (chn.isEmpty() || nick.isEmpty())
            return;
        // The last argument tells the three removals apart: 1 for 'B', 2 for 'C' and 3 for 'L'.
        // Only 'B' names who did it.
        emit evChnKicked(wire::text(chn), wire::text(nick), QString(), m == 'C' ? 2 : 3);
        countOwnJoin(nick, -1);
        return;
    default:
        break;
    }
    // The range D to K matches the eight reasons in order, so 'F' gives index 2, "room is locked".
    // Widening the range without adding texts would read past the array. The join did not take
    // place, so the count is left alone.
    if (m >= 'D' && m <= 'K') {
        if (chn.isEmpty())
            return;
        static const char* const reasons[] = {"you are banned",
                                              "channel full",
                                              "room is locked",
                                              "channel creation forbidden",
                                              "registered users only",
                                              "VIPs only",
                                              "server room limit exceeded",
                                              "illegal room name"};
        emit evStatusMsg(u"Joining " + wire::text(chn) + u" failed: " + QLatin1StringView(reasons[m - 'D']));
        return;
    }
    if (m >= 'M' && m <= 'Z') {
        emit evChnLeave(wire::text(chn), wire::text(nick), rights, QString());
        countOwnJoin(nick, -1);
    } else if (m >= 'b' && m <= 'z') {
        emit evChnJoin(wire::text(chn), wire::text(nick), rights, wire::text(f[6]), QString());
        countOwnJoin(nick, +1);
    }
    emit evStatusMsg(QStringLiteral("UNKNOWN: doChnJL mode"));
}

void NorvoEngine::onFriendState(QByteArrayView line) {
    if (line.size() < 2) {
        protocolError(QStringLiteral("PROTO: = missing 2nd byte"));
        return;
    }
    // The nick starts at index 3, so a line under 4 bytes has none. Second bytes other than 'g'
    // (online) and 'h' (offline) are ignored.
    if ((line[1] != 'g' && line[1] != 'h') || line.size() < 4)
        return;
    const bool online = line[1] == 'g';
    const QString nick = m_names.text(wire::getField(line, 3));
    if (!m_friends.isEmpty()) {
        // The stored friend is updated before the event, so a receiver that looks at the list
        // finds the new state. Nicks not on the list still raise the event.
        if (NorvoChatUser* user = m_friends.find(nick))
            user->IsOn = online;
    }
    emit evFriendOnOff(nick, online);
}

void NorvoEngine::onWebNotice(QByteArrayView line) {
    if (line.size() < 2) {
        protocolError(QStringLiteral("PROTO: > missing 2nd byte"));
        return;
    }
    const char kind = line[1];
    // Mail, guestbook and gift notices name a sender from index 3 on and are ignored when the line
    // ends before it. The kinds 'l' and 'n' need no further bytes.
    if (kind == 'a' || kind == 'b' || kind == 'c') {
        if (line.size() <= 3)
            return;
        const QString sender = wire::text(wire::getField(line, 3));
        if (kind == 'a')
            emit evMail(sender);
        else if (kind == 'b')
            emit evGuestbook(sender);
        else
            emit evGift(sender);
    } else if (kind == 'l') {
        requestFriendList();
    } else if (kind == 'n') {
        emit evStatusMsg(QStringLiteral("GAME START WEB"));
    }
}

// ---------------------------------------------------------------------------------------------
// Short replies

void NorvoEngine::onServerTime(QByteArrayView line) {
    const qint32 n = wire::toInt(wire::getField(line, 1));
    // Zero and negative values are no usable time and raise no event. The value is taken as
    // seconds since the epoch, in UTC.
    if (n > 0)
        emit evServerTime(QDateTime::fromSecsSinceEpoch(n, Qt::UTC));
}

void NorvoEngine::onPingEcho(QByteArrayView line) {
    if (line.size() > 1)
        emit evPing(wire::text(wire::getField(line, 1)));
}

// Empty names are left out, but the event is raised even when no name remains, so receivers also
// learn of an empty list.
void NorvoEngine::onIgnoreList(QByteArrayView line) {
    wire::Fields f;
    wire::splitFields(1, line, f);
    NorvoChatUsers users;
    for (QByteArrayView name : f)
        if (!name.isEmpty())
            users.AddBy(wire::text(name));
    emit evIgnoreList(users);
}

void NorvoEngine::onUnignored(QByteArrayView line) {
    if (line.size() > 1)
        emit evIgnored(wire::text(wire::getField(line, 1)), false);
}

void NorvoEngine::onIgnored(QByteArrayView line) {
    if (line.size() > 1)
        emit evIgnored(wire::text(wire::getField(line, 1)), true);
}

void NorvoEngine::onServerId(QByteArrayView line) {
    if (line.size() > 1)
        emit evStatusMsg(u"Server ID: " + wire::text(wire::getField(line, 1)));
}

void NorvoEngine::onUserCount(QByteArrayView line) {
    if (line.size() > 1)
        emit evServerUsers(wire::toInt(wire::getField(line, 1)));
}

void NorvoEngine::onNoSuchChannel(QByteArrayView line) {
    if (line.size() > 1)
        emit evNoSuchChannel(wire::text(wire::getField(line, 1)));
}

void NorvoEngine::onNoSuchUser(QByteArrayView line) {
    const QByteArrayView nick = wire::getField(line, 1);
    if (!nick.isEmpty())
        emit evNoSuchUser(wire::text(nick));
}

void NorvoEngine::onServerRights(QByteArrayView line) {
    emit evStatusMsg(u"Server rights " + wire::text(wire::getField(line, 1)));
}

void NorvoEngine::onGameLine(QByteArrayView line) {
    emit evStatusMsg(u"GAME: " + wire::text(line));
}

void NorvoEngine::onIgnoredLine(QByteArrayView) {}

void NorvoEngine::onUnknownLine(QByteArrayView line) {
    // Shows the command letter as its byte value; 'd', which has no entry in the table, gives
    // "UNKNOWN: 100". dispatchLine has already refused empty lines, so line[0] exists.
    emit evStatusMsg(u"UNKNOWN: " + QString::number(uchar(line[0])));
}
