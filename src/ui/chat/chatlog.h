#pragma once

#include "ui/chat/chatformatter.h"

#include <functional>
#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>

// How a log's HTML header shows the display: the font and the background and text colours
// (0x00BBGGRR; the channel background serves dialogs too).
struct LogStyle {
    QString fontName = QStringLiteral("Tahoma");
    double fontSize = 8;
    quint32 background = 0xFFFFFF;
    quint32 text = 0x000000;
};

// The automatic log of one channel or dialog window, as plain text (UTF-8) or HTML. Lines are
// collected in memory and written when flush() runs (after each display update) or when the
// buffer grows, so the display never waits for the disk. The file is open only while a flush
// writes to it: a thousand dialog windows must not take a thousand of the process's file
// descriptors (a desktop allows 1024), which the chat socket and every web request need too.
// Every failure only loses log lines: a log that cannot be opened is skipped, a failed write
// (a full disk, a folder that went away) drops the lines it held and is reported once, until a
// write succeeds again.
class ChatLog {
public:
    enum Kind { Channel, Dialog };

    ChatLog() = default;
    ~ChatLog();
    ChatLog(const ChatLog&) = delete;
    ChatLog& operator=(const ChatLog&) = delete;

    // Opens a new file in chatlogRoot + "/channels/" or "/dialogs/" (folders created with mode
    // 0700, the file with 0600, never an existing file) and writes the HTML header. False when
    // the log cannot be opened; errorString() says why.
    bool open(const QString& chatlogRoot, Kind kind, const QString& name, bool html, const LogStyle& style,
              const QDate& date = QDate::currentDate());
    bool isOpen() const { return m_open; }
    QString filePath() const { return m_path; }
    QString errorString() const { return m_error; }
    // Told why, once per run of failed writes.
    void setFailureReport(std::function<void(const QString& why)> report) { m_report = std::move(report); }

    void write(const ChatLine& line);
    void flush();
    // Writes the HTML trailer of a channel log, flushes and closes.
    void close();

    // name + "_" + yyyymmdd, without the characters file names may not hold, without control
    // characters, and short enough that every numbered variant stays within 255 bytes.
    static QString BaseName(const QString& name, const QDate& date);
    // The bytes one line adds to a log of this kind and format (empty for nothing).
    static QByteArray LineBytes(Kind kind, bool html, const ChatLine& line);
    static QByteArray HeaderBytes(Kind kind, const LogStyle& style);

private:
    // Writes what is buffered; `keepRoom` keeps the buffer's memory for the lines that follow
    // (a flood), otherwise it is given back (a thousand quiet logs hold nothing).
    void writeOut(bool keepRoom);

    QString m_path;
    QString m_error;
    QByteArray m_buffer;
    std::function<void(const QString&)> m_report;
    bool m_open = false;
    bool m_failing = false;
    Kind m_kind = Channel;
    bool m_html = false;
};

// Saves a display as plain text (UTF-8, CR LF) or as rich text; false when the file cannot be
// written.
class ChatDisplay;
bool SaveChatDisplay(const ChatDisplay& display, const QString& path, bool rtf, const QString& fontName,
                     double fontSize);
