#pragma once

// The frame's decisions that need no window: which commands a connection state enables, whether
// a dialog message is accepted, which tab the cycling keys select, the notice and status texts,
// the lag meter, the tips cycle and which links may be opened. The frame and the router call
// these; the tests check them directly.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace frame {

// --- connection state -----------------------------------------------------------------------

enum ConnState { NotConnected = 0, Connecting = 1, Invisible = 2, Connected = 3 };

// "Nicht verbunden", "Verbinden...", "Unsichtbar", "Verbunden".
QString StateWord(int state);
// 53, 54, 43, 52.
int StateIcon(int state);
// Toolbar buttons and main-menu items that depend on the state (every other key is always on).
bool ToolbarEnabled(const QString& key, int state);
bool MenuEnabled(const QString& key, int state);
// The keys the two tables above govern, for walking them.
const QStringList& StateToolbarKeys();
const QStringList& StateMenuKeys();

// --- online time ----------------------------------------------------------------------------

// Status panel 1: empty while connecting; "(" + total + ")" without a login tick; else
// session + " (" + session + total + ")". Ticks in ms; tick counters that wrapped count as none.
QString OnlineTimeText(int state, qint64 loginTick, qint64 nowTick, qint32 onlineTimeSeconds);
// Whole seconds since the login to add to OnlineTime at a disconnect (0 when none).
qint64 SessionSeconds(qint64 loginTick, qint64 nowTick);

// --- start-up texts -------------------------------------------------------------------------

QString Greeting(int hour);

// --- dialog acceptance ------------------------------------------------------------------------

struct DiaInput {
    QString nick;
    QString message;
    bool echoed = false;
    qint32 serverRights = 0;   // the sender's
    bool dialogOpen = false;   // a dialog window with the sender exists
    int diaReject = 0;         // the profile's DiaReject mode 0-3
    bool isFriend = false;     // the sender is in the engine's Friends
    bool inAnyChannel = false; // the sender is a user of an open channel window
    int maxDias = 0;
    bool rejectMax = false;
    int remoteDialogs = 0;    // open dialog windows the other side started
    bool rejectUnreg = false; // the profile's DiaRejectUnreg
    bool ownRegistered = true;
    bool inRejectUsers = false;
    QString rejectMsg; // the profile's DiaRejectMsg
    bool sendRejectMsg = false;
};

struct DiaDecision {
    bool reject = false;
    // The NOTE sent back to the sender; empty when none is sent.
    QString answer;
    // Only for a rejection: the status log line, and whether a notice follows.
    QString logLine;
    bool notice = false;
};

bool IsNote(const QString& message);
DiaDecision DecideDialog(const DiaInput& in);

// "NOTE: Benutzer nimmt keine weiteren Dialoge an"
QString NoMoreDialogsNote();

// --- taskbar cycling --------------------------------------------------------------------------

// The 1-based tab that NextChildZOrder selects. selected: the selected tab (1-based, 0 for none);
// n: number of tabs; lTab: -1 for Ctrl+Tab, else the digit. 0 when there are no tabs.
int NextTab(int selected, int n, int lTab);

// --- router texts -------------------------------------------------------------------------------

// "(serverkick by X)", "(serverkick by server)", "(replaced by X)" or empty.
QString DisconnectReason(int eMode, const QString& strParam);

// The notices of the message counts, in the order they are applied (the last one stays).
struct Notice {
    QString text;
    QString url;
};
struct MsgStatusResult {
    QStringList log;
    QList<Notice> notices;
};
MsgStatusResult MsgStatusTexts(qint32 unreadMails, qint32 totalMails, qint32 unreadEntries,
                               qint32 unreadGifts, const QString& urlSession, const QString& urlMail,
                               const QString& username);

// --- status bar -------------------------------------------------------------------------------

// Pixels of the 126-pixel lag bar for a lag in seconds, at most panelWidth; 0 for lag <= 0.
int LagBarWidth(float lag, int panelWidth);
bool LagIsHigh(float lag);
// Offset of the activity strip frame: 0 idle, 15 sending, 30 receiving, 45 both.
int ActivityFrame(bool sent, bool received);
// The part of a notice URL before "://" (the whole text without one).
QString NoticeScheme(const QString& url);

// Tips run 1, 2, ..., count, 1, ... from a random start.
class TipCycle {
public:
    // The 1-based number of the next tip; 0 before the first was chosen.
    int index() const { return m_index; }
    // Chooses the start when none was chosen yet (random in 1..count).
    void ensureStarted(int count, int random1ToCount);
    // The 0-based tip to show now, and steps on; -1 when there are no tips.
    int take(int count);

private:
    int m_index = 0;
};

// --- links ------------------------------------------------------------------------------------

// Puts "http://" in front of a text that does not begin with http://, https://, ftp:// or mailto:.
QString CompleteUrl(const QString& url);
// A name (channel, profile, window caption) as the text of a tab or menu item: "&" shown as
// itself rather than marking a shortcut.
QString MenuText(QString name);
// Only these are handed to the desktop: http, https, ftp and mailto.
bool MayOpenUrl(const QString& completedUrl);
// "whois?hn=" + the nickname's Windows-1252 bytes as upper-case hex.
QString ProfilePath(const QString& nick);

// --- commands ---------------------------------------------------------------------------------

// The toolbar key a main-menu key stands for ("f_connect" -> "connect"); empty when none.
QString MenuToToolbarKey(const QString& menuKey);
// The community path of a "w_" menu key opened through the session URL; empty when the key
// is handled otherwise.
QString WebPath(const QString& menuKey);
// "r_accall".."r_friendschn" -> 0..3; -1 for other keys; and back.
int RejectModeOfKey(const QString& key);
QString KeyOfRejectMode(int mode);

} // namespace frame
