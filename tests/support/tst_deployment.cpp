// Deployment settings and the server table built on them.
#include "support/deployment.h"
#include "support/serveraddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks how Deployment reads its settings from an ini file and how ServerAddress picks hosts and
// ports from them. Settings start from built-in defaults, and a file replaces the values it holds
// in a valid form, so most tests compare a loaded Deployment with a default one.
// Deployment::current() is shared by the whole program; the server table test exchanges it and
// puts it back before comparing.
bool sameSettings(const Deployment& a, const Deployment& b) {
    // The fields are listed by hand. A new one in Deployment has to be added here, or differences
    // in it go unnoticed.
    return a.germanChatHost == b.germanChatHost && a.germanWebHost == b.germanWebHost &&
           a.internationalChatHost == b.internationalChatHost &&
           a.internationalWebHost == b.internationalWebHost && a.makerHost == b.makerHost &&
           a.productUrl == b.productUrl && a.faqUrl == b.faqUrl && a.whoisUrl == b.whoisUrl &&
           a.traceUrl == b.traceUrl && a.communityUrl == b.communityUrl && a.smsUrl == b.smsUrl &&
           a.tutorialUrl == b.tutorialUrl && a.passwordKey == b.passwordKey &&
           a.germanChatPort == b.germanChatPort && a.internationalChatPort == b.internationalChatPort &&
           a.eroticChatPort == b.eroticChatPort && a.webSearchUrl == b.webSearchUrl &&
           a.dictionaryUrl == b.dictionaryUrl && a.translationUrl == b.translationUrl;
}

} // namespace

class TestDeployment : public QObject {
    Q_OBJECT
private slots:
    void shippedFileHoldsTheDefaults();
    void shippedFileIsBesideThePrograms();
    void missingFileKeepsDefaults();
    void readsKeysOverDefaults();
    void programFolderThenShareFolder();
    void serverAddress_data();
    void serverAddress();
};

// Ties the shipped file to the built-in defaults: a value changed in one of them must be changed
// in the other. A key left out of the file passes as well, since its default stays.
void TestDeployment::shippedFileHoldsTheDefaults() {
    const QString path = QStringLiteral(NORVO_SOURCE_DIR "/src/support/deployment.ini");
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(sameSettings(Deployment::fromFile(path), Deployment()));
    QCOMPARE(Deployment().passwordKey.size(), 40);
}

void TestDeployment::shippedFileIsBesideThePrograms() {
    QVERIFY(QFileInfo::exists(QStringLiteral(NORVO_BIN_DIR "/deployment.ini")));
}

void TestDeployment::missingFileKeepsDefaults() {
    QVERIFY(sameSettings(Deployment::fromFile(QStringLiteral("/nonexistent/deployment.ini")), Deployment()));
}

void TestDeployment::readsKeysOverDefaults() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("deployment.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Covers the rules of the format in one file: both line endings, both comment signs, keys
    // before a section header, keys in other case, quotes around a value and lines without "=".
    // 70000 is beyond the 65535 that a port can hold.
    f.write("; comment\r\n"
            "# another comment\n"
            "germanChatHost = chat.example.de\r\n"
            "[deployment]\n"
            "GERMANWEBHOST=web.example.de:8443\n"
            "whoisUrl = \"http://lookup.example/whois?q=\"\n"
            "smsUrl = https://chat.example.de/sms\n"
            "dictionaryUrl = https://dict.example.org\n"
            "passwordKey = ;#=starts with odd characters\n"
            "internationalChatPort = 4001\n"
            "eroticChatPort = 70000\n"
            "germanChatPort = 12ab\n"
            "unknownKey = ignored\n"
            "no equals sign here\n"
            "[other]\n"
            "makerHost = not.this.one\n");
    // Closing writes out what is still buffered; fromFile opens the file by itself and would
    // otherwise miss it.
    f.close();
    const Deployment d = Deployment::fromFile(path);
    QCOMPARE(d.germanChatHost, QStringLiteral("chat.example.de"));
    // The key was written in capitals, so the case of keys does not matter. The port stays part of
    // the host text.
    QCOMPARE(d.germanWebHost, QStringLiteral("web.example.de:8443"));
    // The surrounding quotes are removed, while the "=" at the end of the address is kept.
    QCOMPARE(d.whoisUrl, QStringLiteral("http://lookup.example/whois?q="));
    QCOMPARE(d.smsUrl, QStringLiteral("https://chat.example.de/sms"));
    QCOMPARE(d.dictionaryUrl, QStringLiteral("https://dict.example.org"));
    QCOMPARE(d.webSearchUrl, Deployment().webSearchUrl);
    // The first "=" separates key and value. Later ones belong to the value, and so do ";" and
    // "#", which start a comment just at the beginning of a line.
    QCOMPARE(d.passwordKey, QStringLiteral(";#=starts with odd characters"));
    // makerHost stood under [other], and keys of a foreign section are not taken.
    QCOMPARE(d.makerHost, Deployment().makerHost);
    QCOMPARE(d.internationalChatHost, Deployment().internationalChatHost);
    QCOMPARE(d.internationalChatPort, quint16(4001));
    QCOMPARE(d.eroticChatPort, quint16(3004)); // out of range: the default stays
    // The whole value has to be a number; 12ab is not cut down to 12.
    QCOMPARE(d.germanChatPort, quint16(3003)); // not a number: the default stays
}

void TestDeployment::programFolderThenShareFolder() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir dir(root.path());
    // The shared folder is looked for beside bin, not inside it, so both are made under the same
    // root.
    QVERIFY(dir.mkpath(QStringLiteral("bin")) && dir.mkpath(QStringLiteral("share/norvo-client")));
    const QString bin = root.filePath(QStringLiteral("bin"));
    // QVERIFY returns from the lambda alone: a failed open is recorded, but the calling test goes
    // on. The file is closed when f goes out of scope, so it is complete before the next read.
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // The order of the three steps matters: no file, the shared one, then both. The file beside
    // the program wins, so writing it first would hide the shared one.
    QVERIFY(sameSettings(Deployment::fromProgramFolder(bin), Deployment()));
    write(root.filePath(QStringLiteral("share/norvo-client/deployment.ini")), "makerHost = shared.example\n");
    QCOMPARE(Deployment::fromProgramFolder(bin).makerHost, QStringLiteral("shared.example"));
    write(bin + QStringLiteral("/deployment.ini"), "makerHost = beside.example\n");
    QCOMPARE(Deployment::fromProgramFolder(bin).makerHost, QStringLiteral("beside.example"));
}

void TestDeployment::serverAddress_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("localPorts");
    QTest::addColumn<QString>("chatHost");
    QTest::addColumn<int>("chatPort");
    QTest::addColumn<QString>("webHost");
    QTest::newRow("Deutsch") << 0 << false << "chat.de" << 3003 << "web.de:8080";
    QTest::newRow("International") << 1 << false << "chat.int" << 3001 << "web.int";
    // Choice 2 differs from choice 0 in the port alone, 3004 instead of 3003.
    QTest::newRow("Erotic uses the German hosts") << 2 << false << "chat.de" << 3004 << "web.de:8080";
    // Numbers outside 0 to 2, above or below, fall back to choice 0.
    QTest::newRow("unknown choice") << 7 << false << "chat.de" << 3003 << "web.de:8080";
    QTest::newRow("negative choice") << -1 << false << "chat.de" << 3003 << "web.de:8080";
    // A local server on other ports: each choice takes its own port from the settings.
    QTest::newRow("Deutsch, local ports") << 0 << true << "chat.de" << 41003 << "web.de:8080";
    QTest::newRow("International, local ports") << 1 << true << "chat.int" << 41001 << "web.int";
    QTest::newRow("Erotic, local ports") << 2 << true << "chat.de" << 41004 << "web.de:8080";
}

void TestDeployment::serverAddress() {
    QFETCH(int, choice);
    QFETCH(bool, localPorts);
    QFETCH(QString, chatHost);
    QFETCH(int, chatPort);
    QFETCH(QString, webHost);
    // The settings are put back before the first QCOMPARE, because a failing QCOMPARE leaves the
    // function at once and the changed hosts would reach the following rows.
    const Deployment saved = Deployment::current();
    Deployment d;
    d.germanChatHost = QStringLiteral("chat.de");
    d.germanWebHost = QStringLiteral("web.de:8080");
    d.internationalChatHost = QStringLiteral("chat.int");
    d.internationalWebHost = QStringLiteral("web.int");
    // Otherwise the ports keep the defaults of Deployment, which are the 3003, 3001 and 3004
    // expected in the first rows.
    if (localPorts) {
        d.germanChatPort = 41003;
        d.internationalChatPort = 41001;
        d.eroticChatPort = 41004;
    }
    Deployment::setCurrent(d);
    const ServerAddressResult r = ServerAddress(choice);
    Deployment::setCurrent(saved);
    QCOMPARE(r.chatHost, chatHost);
    QCOMPARE(int(r.chatPort), chatPort);
    QCOMPARE(r.webHost, webHost);
}

QTEST_GUILESS_MAIN(TestDeployment)
#include "tst_deployment.moc"
