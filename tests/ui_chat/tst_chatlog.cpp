/*
 * Writes chat lines to day logs as HTML or plain text and saves a display as RTF or text, then
 * compares the files with the expected bytes. Every test and data row starts with a new temporary
 * folder in which the log root does not exist yet, so opening a log has to create it. Lines are
 * buffered, so a test flushes or closes the log before it reads the full contents back. Fixed
 * dates keep the file names predictable where a test compares them.
 */
#include "ui/chat/chatdisplay.h"
#include "ui/chat/chatlog.h"
#include "ui/chat/rtfwriter.h"

#include <memory>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

class TstChatLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void channelHtml();
    void dialogHtml();
    void plainTextIsUtf8();
    void sameDayGetsNumberedNames();
    void hostileNamesStayInside_data();
    void hostileNamesStayInside();
    void modes();
    void unwritableFolderSkipsLog();
    void failedWritesReportedOnce();
    void openLogsHoldNoDescriptors();
    void linesWaitForFlush();
    void rtf();
    void saveDisplay();

private:
    // The marker text keeps a file that cannot be opened apart from an empty one, which
    // linesWaitForFlush() relies on.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    QString m_root;
    std::unique_ptr<QTemporaryDir> m_holder;
};

// Runs before each test function and each data row, so names used by one row cannot push the next
// one to a numbered file. Replacing the holder deletes the previous folder.
void TstChatLog::init() {
    m_holder = std::make_unique<QTemporaryDir>();
    m_root = m_holder->path() + "/chatlog";
}

void TstChatLog::channelHtml() {
    LogStyle style;
    style.fontName = "Tahoma";
    style.fontSize = 8.25;
    style.background = 0xFFEEDD; // 0x00BBGGRR: RGB DDEEFF
    style.text = 0x000080;
    ChatLog log;
    QVERIFY(log.open(m_root, ChatLog::Channel, "Lobby", true, style, QDate(2007, 11, 17)));
    QCOMPARE(QFileInfo(log.filePath()).fileName(), QString("Lobby_20071117.html"));
    log.write({"<b> & ä \"'", 0x0000FF, false});
    // In channel HTML an empty line leaves no paragraph, while plain text keeps it as an empty
    // line.
    log.write({"", 0x0000FF, false});
    // The bytes 12, 34, 56 are blue, green and red, hence #563412 in the file. The bold flag
    // leaves no trace in the HTML.
    log.write({"zwei", 0x123456, true});
    // Closing a channel log adds the final "</body>"; a dialog log gets no such ending.
    log.close();
    const QByteArray expected =
        "<html>\r\n<head>\r\n<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\r\n"
        "<style type=\"text/css\">\r\n"
        "body {font-family: Tahoma; font-size: 8pt; background-color: #DDEEFF; color: #800000; }\r\n"
        "p { margin:0em 0em 0.3ex 2em; text-indent:-2em; }\r\n</style>\r\n</head>\r\n<body>\r\n"
        "<p style=\"color:#FF0000;\">&lt;b&gt; &amp; \xC3\xA4 &quot;&apos;</p>"
        "<p style=\"color:#563412;\">zwei</p></body>";
    QCOMPARE(read(log.filePath()), expected);
}

void TstChatLog::dialogHtml() {
    LogStyle style;
    style.fontName = "Arial";
    style.fontSize = 10;
    style.background = 0xFFFFFF;
    ChatLog log;
    QVERIFY(log.open(m_root, ChatLog::Dialog, "Anna", true, style, QDate(2007, 11, 17)));
    QVERIFY(log.filePath().endsWith("/dialogs/Anna_20071117.html"));
    log.write({QString::fromUtf8("<b> ä €"), 0x000070, false});
    log.close();
    // Unlike the channel page, this one declares no charset: ä is the single byte E4, and the euro
    // sign, which Latin-1 lacks, becomes the numeric entity 8364.
    QCOMPARE(read(log.filePath()),
             QByteArray("<html><body bgcolor=#FFFFFF style=\"font-family: Arial; font-size: 10pt;\">\r\n"
                        "<span style=\"color:#700000;\">&lt;b&gt; \xE4 &#8364;</span><br>\r\n"));
}

void TstChatLog::plainTextIsUtf8() {
    for (auto kind : {ChatLog::Channel, ChatLog::Dialog}) {
        ChatLog log;
        QVERIFY(log.open(m_root, kind, "x", false, LogStyle(), QDate(2020, 1, 2)));
        QVERIFY(log.filePath().endsWith("x_20200102.txt"));
        log.write({QString::fromUtf8("ä € 😀 <b>"), 0, false});
        log.write({"", 0, false});
        log.write({QString::fromUtf8("ok, grüße"), 0, false});
        log.close();
        // The literal is split before the "e" because a hex escape takes in every hex digit that
        // follows, and \x9Fe would be read as one number. The emoji, two UTF-16 units in the
        // QString, must come out as one four-byte sequence.
        QCOMPARE(read(log.filePath()),
                 QByteArray("\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80 <b>\r\n\r\nok, gr\xC3\xBC\xC3\x9F"
                            "e\r\n"));
    }
}

void TstChatLog::sameDayGetsNumberedNames() {
    QStringList names;
    // Each log is destroyed at the end of its pass, so it is the file left on disk that makes a
    // name taken, not an open log.
    for (int i = 0; i < 3; ++i) {
        ChatLog log;
        QVERIFY(log.open(m_root, ChatLog::Channel, "Lobby", true, LogStyle(), QDate(2007, 11, 17)));
        names << QFileInfo(log.filePath()).fileName();
    }
    QCOMPARE(names, (QStringList{"Lobby_20071117.html", "Lobby_20071117-0.html", "Lobby_20071117-1.html"}));
}

void TstChatLog::hostileNamesStayInside_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    // Two dots are harmless once the date and extension follow: the result is an ordinary file
    // name, so the dots stay and only the separators are dropped.
    QTest::newRow("dot dot") << ".."
                             << ".._20200102.txt";
    QTest::newRow("path") << "a/../../b"
                          << "a....b_20200102.txt";
    QTest::newRow("backslashes") << "..\\..\\x"
                                 << "....x_20200102.txt";
    QTest::newRow("reserved characters") << "a:b*c?\"<>|"
                                         << "abc_20200102.txt";
    QTest::newRow("only reserved") << "/"
                                   << "_20200102.txt";
    QTest::newRow("control characters") << QString("a\nb\tc") + QChar(0) + "d"
                                        << "abcd_20200102.txt";
    // Each ä takes two bytes in UTF-8: 118 of them make 236, and the 13 of "_20200102.txt" bring
    // the name to 249. That leaves six of the 255 bytes for a number such as "-0".
    QTest::newRow("long") << QString(300, QChar(0xE4)) << QString(118, QChar(0xE4)) + "_20200102.txt";
}

void TstChatLog::hostileNamesStayInside() {
    QFETCH(QString, name);
    QFETCH(QString, file);
    ChatLog log;
    QVERIFY2(log.open(m_root, ChatLog::Channel, name, false, LogStyle(), QDate(2020, 1, 2)),
             qPrintable(log.errorString()));
    const QFileInfo info(log.filePath());
    QCOMPARE(info.fileName(), file);
    // canonicalFilePath() is empty for a folder that does not exist, so this also requires open()
    // to have created "channels".
    QCOMPARE(info.absolutePath(), QFileInfo(m_root + "/channels").canonicalFilePath());
    QVERIFY(info.fileName().toUtf8().size() <= 255);
    // A long name still leaves room for the numbered variants.
    ChatLog again;
    QVERIFY(again.open(m_root, ChatLog::Channel, name, false, LogStyle(), QDate(2020, 1, 2)));
    QVERIFY(QFileInfo(again.filePath()).fileName().toUtf8().size() <= 255);
}

void TstChatLog::modes() {
    ChatLog log;
    QVERIFY(log.open(m_root, ChatLog::Dialog, "a", false, LogStyle()));
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The User flags describe the access of whoever runs the test, and Qt reports them next to the
    // Owner flags, so they are masked out. What remains must be read and write for the owner
    // alone, with nothing for group or others.
    QCOMPARE(QFileInfo(log.filePath()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             owner);
    for (const QString& folder : QStringList{m_root, m_root + "/dialogs"}) {
        const auto p = QFileInfo(folder).permissions() &
                       ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        QCOMPARE(p, owner | QFileDevice::ExeOwner);
    }
}

void TstChatLog::unwritableFolderSkipsLog() {
    // The chatlog folder's place is taken by a file: no log, no crash, and writing is harmless.
    QFile blocker(m_root);
    // Creating a folder below a regular file fails even for root, whom permission bits would not
    // stop.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ChatLog log;
    QVERIFY(!log.open(m_root, ChatLog::Channel, "Lobby", true, LogStyle()));
    QVERIFY(!log.errorString().isEmpty());
    QVERIFY(!log.isOpen());
    log.write({"x", 0, false});
    log.flush();
    log.close();
}

void TstChatLog::failedWritesReportedOnce() {
    // Every write to this Linux device fails with "No space left on device".
    QFileInfo full(QStringLiteral("/dev/full"));
    if (!full.exists())
        QSKIP("no /dev/full");
    ChatLog log;
    QStringList reports;
    log.setFailureReport([&](const QString& why) { reports << why; });
    QVERIFY(log.open(m_root, ChatLog::Channel, "Lobby", false, LogStyle()));
    const QString path = log.filePath();
    // Swaps what lies at the log's path: a link to the full device, or a new empty file. The log
    // notices only because it opens the file by name for each write; a descriptor held open would
    // go on writing to the removed file.
    auto fullDisk = [&](bool on) {
        QFile::remove(path);
        if (on)
            return QFile::link(full.filePath(), path);
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    // The disk fills up under the open log: the first failed write says so, the next ones not.
    QVERIFY(fullDisk(true));
    for (int i = 0; i < 3; ++i) {
        log.write({QStringLiteral("verloren %1").arg(i), 0, false});
        log.flush();
    }
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.at(0).contains(QStringLiteral("space"), Qt::CaseInsensitive), qPrintable(reports.at(0)));
    // Room again: lines are written, and a new failure is reported anew.
    QVERIFY(fullDisk(false));
    log.write({"wieder da", 0, false});
    log.flush();
    // Only the new line is there: the lines that failed before are dropped, not kept for another
    // try.
    QCOMPARE(read(path), QByteArray("wieder da\r\n"));
    QVERIFY(fullDisk(true));
    log.write({"wieder voll", 0, false});
    // close() writes out the waiting line, so its failure has to reach the report as well.
    log.close();
    QCOMPARE(reports.size(), 2);
}

void TstChatLog::openLogsHoldNoDescriptors() {
    // Listing the folder takes a descriptor of its own, but it does so in both counts, so the
    // comparison still holds.
    const auto descriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    if (!QFileInfo::exists(QStringLiteral("/proc/self/fd")))
        QSKIP("no /proc/self/fd");
    const auto before = descriptors();
    std::vector<std::unique_ptr<ChatLog>> logs;
    for (int i = 0; i < 200; ++i) {
        logs.push_back(std::make_unique<ChatLog>());
        QVERIFY(
            logs.back()->open(m_root, ChatLog::Dialog, QStringLiteral("partner%1").arg(i), true, LogStyle()));
        logs.back()->write({"hallo", 0, false});
        logs.back()->flush();
    }
    QCOMPARE(descriptors(), before);
    QVERIFY(read(logs.back()->filePath()).contains("hallo"));
}

void TstChatLog::linesWaitForFlush() {
    ChatLog log;
    QVERIFY(log.open(m_root, ChatLog::Channel, "Lobby", false, LogStyle()));
    log.write({"eins", 0, false});
    // open() has already created the file, and plain text has no header, so it exists but is
    // empty.
    QCOMPARE(read(log.filePath()), QByteArray());
    log.flush();
    QCOMPARE(read(log.filePath()), QByteArray("eins\r\n"));
    // A big burst is written without waiting for the flush.
    for (int i = 0; i < 40000; ++i)
        log.write({QStringLiteral("line %1").arg(i), 0, false});
    // The 40000 lines come to 468890 bytes, so more than 256 KiB of them must be on disk before
    // any flush.
    QVERIFY(read(log.filePath()).size() > 256 * 1024);
    log.close();
    QVERIFY(read(log.filePath()).endsWith("line 39999\r\n"));
    // 40000 lines and "eins": none may be lost or written twice where the buffer was emptied in
    // between.
    QCOMPARE(read(log.filePath()).count('\n'), 40001);
}

void TstChatLog::rtf() {
    const QList<RtfParagraph> paras = {
        {{"a{b}\\c", 0x0000FF, false}, {"fett", 0x00FF00, true}},
        {{QString::fromUtf8("ä€😀\tx\ny"), 0x0000FF, false}},
    };
    const QByteArray rtf = WriteRtf(paras, "Tahoma", 8);
    QCOMPARE(rtf, QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}}\r\n"
                             "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}\r\n"
                             "\\viewkind4\\uc1\\pard\\f0\\fs16 "
                             "\\cf1\\b0 a\\{b\\}\\\\c\\cf2\\b fett\\par\r\n"
                             "\\cf1\\b0 \\'e4\\'80\\u-10179?\\u-8704?\\tab x\\line y\\par\r\n}\r\n"));
}

void TstChatLog::saveDisplay() {
    ChatDisplay d;
    d.append({"rot", 0x0000FF, false});
    d.append({"fett <b>", 0x000000, true});
    d.flush();
    const QList<RtfParagraph> paras = RtfParagraphs(*d.document());
    QCOMPARE(paras.size(), 2);
    QCOMPARE(paras.at(0).at(0).text, QString("rot"));
    // The colour comes back from the document in the same byte order in which it was appended.
    QCOMPARE(paras.at(0).at(0).color, 0x0000FFu);
    QVERIFY(paras.at(1).at(0).bold);
    const QString txt = m_holder->filePath("chat.txt");
    QVERIFY(SaveChatDisplay(d, txt, false, "Tahoma", 8));
    QCOMPARE(read(txt), QByteArray("rot\r\nfett <b>\r\n"));
    const QString rtf = m_holder->filePath("chat.rtf");
    QVERIFY(SaveChatDisplay(d, rtf, true, "Tahoma", 8));
    QVERIFY(read(rtf).startsWith("{\\rtf1"));
    // Saving does not create folders; it returns false when the target's folder does not exist.
    QVERIFY(!SaveChatDisplay(d, m_holder->filePath("missing/folder/chat.txt"), false, "Tahoma", 8));
}

QTEST_MAIN(TstChatLog)
#include "tst_chatlog.moc"
