#pragma once

#include "ui/mainwindow/childwindows.h"

#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

class QMenu;

// The running log of the client ("I status"): connection events, notices and errors, the
// newest 256 lines. Closing it only hides it; the frame brings it back through its tab.
// Texts are collected and written in one edit per event-loop pass: every edit of the log lays
// it out again, so a server that sends thousands of unknown lines a second would otherwise
// keep the client busy with its log.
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
    QString text() {
        flush();
        return rtfStatus->toPlainText();
    }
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
    struct Pending {
        QString text;
        bool bold = false;
    };

    void showPopup(const QPoint& pos);
    int shownLines() const;

    MainFrame* m_frame;
    QTextEdit* rtfStatus;
    QList<Pending> m_pending;
    qsizetype m_pendingBreaks = 0;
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
