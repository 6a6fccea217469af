/*
 * Sets up what a chat window is made of: its profile, font, palette and text view, its automatic
 * log, its place in the frame's window switching and its save dialog. The functions are
 * independent of each other and keep no state, apart from the fallback profile in ChatProfile. The
 * view, shortcuts, watcher and dialog created here are children of the widget passed in, so Qt
 * deletes them with it. The frame is held by plain pointer in the shortcut and activation
 * callbacks and has to outlive the window.
 */
#include "ui/chat/chatwidgets.h"

#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "support/files.h"
#include "support/norvoerror.h"
#include "ui/chat/chatcolor.h"
#include "ui/chat/chatdisplay.h"
#include "ui/chat/chatlog.h"
#include "ui/mainwindow/childwindows.h"

#include <QDate>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QWidget>

std::shared_ptr<NorvoProfile> ChatProfile(NorvoApplication* app) {
    std::shared_ptr<NorvoProfile> p;
    if (app) {
        p = app->CurrentProfile();
        if (!p)
            p = app->DefaultProfile;
    }
    if (!p) {
        // One static instance serves the whole process: callers that end up here share the same
        // object, so a setting changed through one window shows in the others and lasts until the
        // program ends.
        static const auto fallback = std::make_shared<NorvoProfile>();
        p = fallback;
    }
    return p;
}

QFont ChatFont(const NorvoFont& f) {
    QFont font(f.Name);
    // QFont refuses a point size of zero or less with a warning, so such a profile value becomes 8
    // points.
    font.setPointSizeF(f.Size > 0 ? f.Size : 8);
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    return font;
}

void SetUserHighlight(NorvoProfile& profile, const QString& nick, const QColor& color) {
    profile.HighUsersEnabled = true;
    if (NorvoHighlight* h = profile.HighUsers.find(nick)) {
        h->Color = FromQColor(color);
    } else {
        profile.AddHighlight(0, NorvoHighlight{nick, FromQColor(color)});
        try {
            profile.Save();
        } catch (const NorvoError&) {
            // A profile that was never set up (no account yet) keeps the colour in memory.
        }
    }
}

void SetColors(QWidget* widget, quint32 back, quint32 fore) {
    QPalette pal = widget->palette();
    // Base is the background of text fields and lists, Window that of plain widgets and Button
    // that of push buttons. Setting the three alike, and their text roles below, lets one call
    // suit different kinds of widget.
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        pal.setColor(role, ToQColor(back));
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        pal.setColor(role, ToQColor(fore));
    widget->setPalette(pal);
}

QTextBrowser* NewChatView(QWidget* parent) {
    auto* view = new QTextBrowser(parent);
    // With link opening off, a click does not replace the chat document with the link's target;
    // the view still emits anchorClicked, which the window can act on.
    view->setOpenLinks(false);
    view->setOpenExternalLinks(false);
    view->setReadOnly(true);
    // With undo on, the document would record each appended line and its memory would grow well
    // beyond the visible text.
    view->setUndoRedoEnabled(false);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    return view;
}

namespace {

// Calls `selected` when the window becomes the active one. The watcher is a child of the window it
// filters, so nobody has to keep a pointer to it or remove the filter.
class ActivationWatcher : public QObject {
public:
    ActivationWatcher(QWidget* window, std::function<void()> selected)
        : QObject(window), m_window(window), m_selected(std::move(selected)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends ActivationChange on losing the activation as well as on gaining it;
        // isActiveWindow lets only the gain through.
        if (watched == m_window && event->type() == QEvent::ActivationChange && m_window->isActiveWindow() &&
            m_selected)
            m_selected();
        // The event is only observed: returning true would keep it from the window itself.
        return false;
    }

private:
    QWidget* m_window;
    std::function<void()> m_selected;
};

} // namespace

void OpenAutoLog(ChatLog& log, const QString& programPath, ChatLog::Kind kind, const QString& name, bool html,
                 const NorvoProfile& profile, const std::function<void(const QString&)>& report) {
    LogStyle style;
    style.fontName = profile.Font().Name;
    style.fontSize = profile.Font().Size;
    style.background = profile.Color(17);
    style.text = profile.Color(6);
    // Handed over before open, so that it is in place by the time the log first writes.
    log.setFailureReport(report);
    // The folder name is appended as it is, so programPath has to end with a separator.
    if (!log.open(programPath + QStringLiteral("chatlog"), kind, name, html, style) && report)
        report(log.errorString());
}

void ConnectChildToFrame(QWidget* window, MainFrame* frame, std::function<QString()> tag) {
    if (!frame)
        return;
    // The outer lambda may capture by reference because it is called only within this function.
    // The connected one copies frame and n, as it runs long after the function has returned.
    auto bind = [&](const QKeySequence& keys, int n) {
        auto* s = new QShortcut(keys, window);
        // The keys count only while the focus is in this window or a child of it. With a wider
        // context, several open chat windows would claim the same keys and Qt would treat them as
        // ambiguous.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(s, &QShortcut::activated, window, [frame, n] { frame->NextChildZOrder(n); });
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Tab), -1);
    // The key codes of the digits are consecutive, so d = 3 binds Alt+3 to NextChildZOrder(3).
    for (int d = 0; d <= 9; ++d)
        bind(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + d)), d);
    // The tag is asked for at each activation and not once here, so a window whose tag changes
    // reports the current one. An empty tag reports nothing.
    new ActivationWatcher(window, [frame, tag = std::move(tag)] {
        const QString key = tag();
        if (!key.isEmpty())
            frame->ChildSelected(key);
    });
}

void SaveDisplayAs(QWidget* window, ChatDisplay* display, const QString& name, const NorvoFont& font) {
    const QString proposed = SafeFileName(name) + QLatin1Char('_') +
                             QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                             QStringLiteral(".txt");
    const QString txt = QStringLiteral("Text (*.txt)");
    const QString rtf = QStringLiteral("Rich Text Format (*.rtf)");
    // Owned by the window and not run in a nested event loop: when the session ends and the
    // window closes, the dialog goes with it (a dialog on the stack would be freed twice).
    auto* dialog = new QFileDialog(window, QString(), QString(), txt + QStringLiteral(";;") + rtf);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(proposed);
    // Becomes null when the display is deleted, so the handler below can tell that there is
    // nothing left to save.
    QPointer<ChatDisplay> shown = display;
    // The font is captured by value because the caller's reference may be gone by the time a file
    // is chosen.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [dialog, window, shown, rtf, font](const QString& chosen) {
                         QString path = chosen;
                         if (!shown || path.isEmpty())
                             return;
                         // The selected filter decides the format, not the typed extension:
                         // "talk.rtf" under the text filter is saved as text in "talk.rtf.txt".
                         const bool asRtf = dialog->selectedNameFilter() == rtf;
                         const QString ext = asRtf ? QStringLiteral(".rtf") : QStringLiteral(".txt");
                         if (!path.endsWith(ext, Qt::CaseInsensitive))
                             path += ext;
                         if (!SaveChatDisplay(*shown, path, asRtf, font.Name, font.Size)) {
                             // The box belongs to the window and not to the dialog, which deletes
                             // itself on closing and would take the message with it.
                             auto* box =
                                 new QMessageBox(QMessageBox::Critical, QStringLiteral("Fehler"),
                                                 QStringLiteral("Chat konnte nicht gespeichert werden"),
                                                 QMessageBox::Ok, window);
                             box->setAttribute(Qt::WA_DeleteOnClose);
                             box->open();
                         }
                     });
    dialog->open();
}
