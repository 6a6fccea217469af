#pragma once

#include "ui/chat/chatlog.h"

#include <functional>
#include <QFont>
#include <QString>

#include <memory>

class ChatDisplay;
class MainFrame;
class NorvoApplication;
class NorvoProfile;
class QColor;
class QTextBrowser;
class QWidget;
struct NorvoFont;

// The set-up both chat windows give their widgets.

// The profile the windows read their settings from: the current one, else the application's
// default, else (no application, or neither) an empty profile.
std::shared_ptr<NorvoProfile> ChatProfile(NorvoApplication* app);

// The profile's chat font.
QFont ChatFont(const NorvoFont& f);

// Highlights a user's name in the chats in `color`: switches user highlighting on and recolours
// the user's entry, or adds one (a new entry is saved at once).
void SetUserHighlight(NorvoProfile& profile, const QString& nick, const QColor& color);

// Gives the widget (and its children) a background and a text colour (0x00BBGGRR). A palette,
// not a style sheet: a style sheet costs every widget its own style object, some 50 KB each,
// which a flood of dialog openers multiplies by the thousand.
void SetColors(QWidget* widget, quint32 back, quint32 fore);

// The read-only view of a chat display: no undo, no link handling of its own (the window opens
// links itself), a custom context menu.
QTextBrowser* NewChatView(QWidget* parent);

// The window's part in the frame's window switching: Ctrl+Tab asks the frame for the next child
// (-1), Alt plus a digit for that digit, and becoming active reports the window's tag.
void ConnectChildToFrame(QWidget* window, MainFrame* frame, std::function<QString()> tag);

// Opens a chat window's automatic log below programPath + "chatlog", styled with the profile's
// font and channel colours (the dialog log's header takes them too). A log that cannot be opened
// is skipped; `report` gets the reason, as it does when writing starts to fail.
void OpenAutoLog(ChatLog& log, const QString& programPath, ChatLog::Kind kind, const QString& name, bool html,
                 const NorvoProfile& profile, const std::function<void(const QString& why)>& report);

// Asks where to save the display (text or rich text, proposed as name + "_" + yyyymmdd) and saves
// it; a failed save shows a message box. Returns at once: the dialog is the window's and goes with
// it should the window close while it is open (nothing is saved then).
void SaveDisplayAs(QWidget* window, ChatDisplay* display, const QString& name, const NorvoFont& font);
