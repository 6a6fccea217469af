#pragma once

#include "ui/dialog/statuslogqueue.h"
#include "ui/mainwindow/childwindows.h"

#include <QPlainTextEdit>
#include <QWidget>

class QMenu;

// The running log of the client ("I status"): connection events, notices and errors, the
// newest 256 lines. Closing it only hides it; the frame brings it back through its tab.
// Texts are collected and written once per event-loop pass, without the lines that the limit
// would drop at once (a server that sends thousands of unknown lines a second would otherwise
// keep the client busy with its log). The view is a plain-text one, which lays out only the
// lines it shows: a line written into a full log costs what one written into an empty log
// costs. The document holds one block per line and no empty block after the last line break.
class frmStatus : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    static constexpr int MaxLines = 256;

    // Registers with the frame (when there is one) and places itself at the frame's top left.
    explicit frmStatus(MainFrame* frame, QWidget* parent = nullptr);
    ~frmStatus() override;

    // The single instance while it lives.
    static frmStatus* instance() { return s_instance; }

    void StatusMsg(const QString& rstrText, bool bNewline, bool bBold);
    void Clear();
    // Writes the texts collected since the last pass.
    void flush();
    // What the log shows, lines ended by "\n" (the last one unless it is still open).
    QString text();
    int lineCount();

    QString Tag() const override { return QStringLiteral("I status"); }
    QString Title() const override { return QStringLiteral("Status"); }
    int DefaultIcon() const override { return 2; }
    void Activate() override {}
    QWidget* widget() override { return this; }

    // Set by the frame when it unloads the window for good.
    void setUnloading(bool unloading) { m_unloading = unloading; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showPopup(const QPoint& pos);
    // One line or more of the last one (the usual case: one status line a pass).
    void writePiece(const StatusLogQueue::Piece& piece);
    // Any number of lines in one edit.
    void writeLines(const QList<StatusLogQueue::Piece>& pieces);

    MainFrame* m_frame;
    QPlainTextEdit* rtfStatus;
    StatusLogQueue m_pending{MaxLines};
    bool m_hasLines = false; // an empty document may hold one empty line
    bool m_flushQueued = false;
    bool m_unloading = false;
    static inline frmStatus* s_instance = nullptr;
};

// The notepad ("I notepad"): a plain text pad whose text lives in the current profile.
class frmNotepad : public QWidget, public ChildWindow {
    Q_OBJECT
public:
    static constexpr int MaxChars = 16384;

    explicit frmNotepad(MainFrame* frame, QWidget* parent = nullptr);
    ~frmNotepad() override;

    static frmNotepad* instance() { return s_instance; }

    QString Tag() const override { return QStringLiteral("I notepad"); }
    QString Title() const override { return QStringLiteral("Notizblock"); }
    int DefaultIcon() const override { return 65; }
    void Activate() override {}
    QWidget* widget() override { return this; }
    QPlainTextEdit* editor() const { return txtNote; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void loadProfile();
    void textChanged();

    MainFrame* m_frame;
    QPlainTextEdit* txtNote;
    QString m_lastGood;
    static inline frmNotepad* s_instance = nullptr;
};
