#pragma once

#include <QString>

// Values that belong to the deployment rather than the program: the service's hosts, the
// maker's host, outside addresses and the password key. They are read once from
// "deployment.ini" beside the executable (or ../share/norvo-client/deployment.ini); every key
// that is missing keeps the built-in default, which points at the local server on 127.0.0.1.
struct Deployment {
    QString germanChatHost = QStringLiteral("127.0.0.1");
    QString germanWebHost = QStringLiteral("127.0.0.1:8080"); // may carry ":PORT"
    QString internationalChatHost = QStringLiteral("127.0.0.1");
    QString internationalWebHost = QStringLiteral("127.0.0.1:8080");
    // The chat ports of the server choices " Deutsch", " International" and " Erotic" (the
    // service's are fixed; a local server for tests or demos may listen elsewhere).
    quint16 germanChatPort = 3003;
    quint16 internationalChatPort = 3001;
    quint16 eroticChatPort = 3004;
    QString makerHost = QStringLiteral("127.0.0.1:8081");
    QString productUrl = QStringLiteral("http://127.0.0.1:8080/client/");
    QString faqUrl = QStringLiteral("http://127.0.0.1:8080/client/faq");
    QString whoisUrl = QStringLiteral("http://127.0.0.1:8080/lookup/whois?query=");
    QString traceUrl = QStringLiteral("http://127.0.0.1:8080/lookup/trace?query=");
    // The chat service's public site, its SMS page, and the tutorial site (Web and Help menus).
    QString communityUrl = QStringLiteral("http://127.0.0.1:8080/");
    QString smsUrl = QStringLiteral("http://127.0.0.1:8080/sms");
    QString tutorialUrl = QStringLiteral("http://127.0.0.1:8080/client/tutorial");
    // Base addresses of the outside look-up services the input lines' commands open; the program
    // appends the path and the query with the encoded text.
    QString webSearchUrl = QStringLiteral("https://www.google.de");
    QString dictionaryUrl = QStringLiteral("https://dict.leo.org");
    QString translationUrl = QStringLiteral("https://translate.google.de");
    // 40 characters; scrambles stored passwords where no keyring is available.
    QString passwordKey = QStringLiteral("n0rv0-cl13nt-pr0f1l3-k3y-2026-de-FE-0036");

    // The settings in force (loaded on first use).
    static const Deployment& current();
    // Reads `path` over the built-in defaults (used by tests and by current()).
    static Deployment fromFile(const QString& path);
    // The settings for programs in `folder`: its deployment.ini, else
    // ../share/norvo-client/deployment.ini, else the built-in defaults.
    static Deployment fromProgramFolder(const QString& folder);
    // The file fromProgramFolder() reads for `folder`; empty when it finds none.
    static QString fileIn(const QString& folder);
    // Replaces the settings in force (tests, and programs given a file on their command line).
    static void setCurrent(const Deployment& d);
};
