// Secrets and file modes, end to end. A sentinel password is used through the login window of the
// real frame and through norvo-cli, first against a broken web host that answers with a
// malformed reply quoting the request (so each program writes its HTTP debug log), then against
// norvo-localserver, with the automatic logs and the status log on. Afterwards the sentinel, in
// any of its encodings, occurs nowhere in either data folder, the debug logs, the status log or
// either program's output, except as the profile's scrambled password (decoded here to be sure).
// Every folder and file the client keeps is the owner's alone (0700 and 0600), also the ones an
// earlier version left with wider modes.
#include "common/frameloginsession.h"
#include "common/waits.h"

#include "app/norvoprofile.h"
#include "support/deployment.h"
#include "ui/channel/frmchn.h"
#include "ui/dialog/frmdia.h"
#include "ui/dialog/statuslog.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/settings/frmlogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <sys/stat.h>

namespace {

const QString Sentinel = QStringLiteral("zQ7Sentinel4711pw");

class ChatWindows : public WindowFactory {
public:
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
    DialogWindow* createDialogWindow() override { return new frmDia(); }
};

// Everything the test process's Qt message handler saw.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;
void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    g_messages << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// A web host that answers every request with a malformed reply quoting the request, as a broken
// proxy's error page may.
class EchoingWebHost : public QTcpServer {
public:
    EchoingWebHost() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    const QByteArray request = s->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.0 200 OK\r\nX-Request: " + request.left(request.indexOf("\r\n")) +
                             "\r\nX-Broken header without an end");
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString host() const { return u"127.0.0.1:" + QString::number(serverPort()); }
};

// The sentinel as the bytes it may have been written in.
QList<QByteArray> sentinelForms() {
    const QByteArray raw = Sentinel.toUtf8();
    QByteArray utf16(reinterpret_cast<const char*>(Sentinel.utf16()), Sentinel.size() * 2);
    return {raw, raw.toHex(), raw.toHex().toUpper(), raw.toBase64(), utf16, QByteArray(raw).toLower()};
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstSecrets : public QObject {
    Q_OBJECT
private:
    ChatWindows m_factory;
    FrameLoginSession m_session;
    std::unique_ptr<frmMain>& m_frame = m_session.frame;
    CliProcess& m_bob = m_session.second;
    EchoingWebHost m_echo;
    QStringList m_engineSaid;
    QString m_anna, m_bobData; // the two data folders

    frmChn* lobby() const { return m_session.child<frmChn>(QStringLiteral("C Lobby")); }
    frmDia* bobDialog() const { return m_session.child<frmDia>(QStringLiteral("D Bob")); }

    void setWebHost(const QString& host) {
        Deployment d = Deployment::current();
        d.germanWebHost = host;
        Deployment::setCurrent(d);
    }
    // The login as a user makes it: nick, password, "save password", connect.
    void loginThroughWindow() {
        m_frame->ShowLogin();
        frmLogin* login = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((login = m_frame->findChild<frmLogin*>()) != nullptr, kUiWaitMs);
        login->cboNickname->setEditText(QStringLiteral("Anna"));
        login->txtPassword->setText(Sentinel);
        login->chkSavePassword->setChecked(true);
        login->cboServer->setCurrentIndex(0);
        login->cmdConnect->click();
    }
    // Folders below `root` (and it) that are not 0700, files that are not 0600.
    static QStringList notPrivate(const QString& root) {
        QStringList paths{root};
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        QStringList out;
        for (const QString& path : std::as_const(paths)) {
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
                out << path + u" (no status)";
                continue;
            }
            const mode_t want = S_ISDIR(st.st_mode) ? 0700 : 0600;
            if ((st.st_mode & 07777) != want)
                out << path + u" " + QString::number(st.st_mode & 07777, 8);
        }
        return out;
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sentinelStaysSecret();
    void everyFolderAndFileIsPrivate();
};

void TstSecrets::initTestCase() {
    g_previousHandler = qInstallMessageHandler(keepMessage);
    QVERIFY(m_echo.listen(QHostAddress::LocalHost));

    // The demo world with the sentinel as Anna's and Bob's password.
    QProcess dump;
    dump.start(QStringLiteral(NORVO_BIN_DIR "/norvo-localserver"), {QStringLiteral("--dump-config")});
    QVERIFY(dump.waitForFinished(10000));
    QJsonObject config = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    QJsonArray accounts = config.value(QStringLiteral("accounts")).toArray();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        QJsonObject a = accounts.at(i).toObject();
        if (a.value(QStringLiteral("name")) == QStringLiteral("Anna") ||
            a.value(QStringLiteral("name")) == QStringLiteral("Bob"))
            a.insert(QStringLiteral("password"), Sentinel);
        accounts[i] = a;
    }
    QVERIFY(!accounts.isEmpty());
    config.insert(QStringLiteral("accounts"), accounts);
    const QString configFile = m_session.dir.filePath(QStringLiteral("server.json"));
    QFile cf(configFile);
    QVERIFY(cf.open(QIODevice::WriteOnly));
    cf.write(QJsonDocument(config).toJson());
    cf.close();
    m_session.serverArgs = {QStringLiteral("--config"), configFile};
    QVERIFY2(m_session.startServer(), qPrintable(m_session.error));
    Deployment d = Deployment::current();
    d.germanChatHost = QStringLiteral("127.0.0.1");
    d.germanChatPort = m_session.server.chat;
    Deployment::setCurrent(d);

    // What an earlier version left: folders 0755, files 0644.
    m_anna = m_session.dir.filePath(QStringLiteral("anna"));
    m_bobData = m_session.dir.filePath(QStringLiteral("bob"));
    const auto open =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto openFolder = open | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    for (const QString& base : {m_anna, m_bobData}) {
        for (const char* folder : {"", "/profiles", "/chatlog", "/chatlog/channels", "/chatlog/dialogs",
                                   "/themes", "/themes/alt"}) {
            QVERIFY(QDir().mkpath(base + QLatin1String(folder)));
            QVERIFY(QFile::setPermissions(base + QLatin1String(folder), openFolder));
        }
        for (const char* file :
             {"/global.xml", "/debug.log", "/profiles/Alt.xml", "/chatlog/channels/Lobby_20200101.txt",
              "/chatlog/dialogs/Carl_20200101.html", "/themes/alt/ring.wav"}) {
            QFile f(base + QLatin1String(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("alt\n");
            f.close();
            QVERIFY(QFile::setPermissions(f.fileName(), open));
        }
    }

    QVERIFY2(m_session.openFrame(QStringLiteral("anna"), &m_factory, nullptr, QStringLiteral("Anna"),
                                 [](NorvoProfile& p) {
                                     p.ChnAutoLog = true;
                                     p.DiaAutoLog = true;
                                     p.HTMLAutoLog = true;
                                 }),
             qPrintable(m_session.error));
    NorvoEngine* e = &m_frame->Norvo();
    connect(e, &NorvoEngine::evStatusMsg, this, [this](const QString& s) { m_engineSaid << s; });
    connect(e, &NorvoEngine::evError, this, [this](qint32, const QString& s, bool) { m_engineSaid << s; });
}

void TstSecrets::cleanupTestCase() {
    m_session.stop();
    qInstallMessageHandler(g_previousHandler);
}

void TstSecrets::sentinelStaysSecret() {
    // The broken web host first: each program dumps the malformed reply into its debug log.
    setWebHost(m_echo.host());
    loginThroughWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!m_engineSaid.filter(QStringLiteral("HTTP: SNID")).isEmpty(), kUiWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->ControlState(), 0, kUiWaitMs);
    // The reply quoted the request with the password: the dump has it masked.
    const QByteArray dump = readAll(m_anna + QStringLiteral("/debug.log"));
    QVERIFY(dump.contains("Error HttpRequest"));
    QVERIFY(dump.contains(QByteArray("pw=" + QByteArray(Sentinel.size(), '*')).toHex().toUpper()));
    QVERIFY2(m_session.startSecond(QStringLiteral("bob")), qPrintable(m_session.error));
    m_bob.call(QStringLiteral("Initialize"),
               {"Bob", Sentinel, "127.0.0.1", m_echo.host(), m_session.server.chat, "", ""});
    m_bob.call(QStringLiteral("Connect"), {false});
    QVERIFY(m_bob.waitForEvent(QStringLiteral("Error"), [](const QJsonArray& a) {
        return a.at(1).toString().startsWith(QStringLiteral("HTTP: SNID"));
    }));
    QTRY_VERIFY_WITH_TIMEOUT(readAll(m_bobData + QStringLiteral("/debug.log")).contains("Error HttpRequest"),
                             kUiWaitMs);

    // Then the real server, with channel and dialog lines both ways in the logs.
    setWebHost(m_session.server.web);
    loginThroughWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->ControlState(), 3, kUiWaitMs);
    QVERIFY2(m_session.loginSecond(QStringLiteral("Bob"), Sentinel), qPrintable(m_session.error));
    m_frame->Norvo().Join(QStringLiteral("Lobby"));
    QTRY_VERIFY_WITH_TIMEOUT(lobby() && lobby()->IsUser(QStringLiteral("Anna")), kUiWaitMs);
    m_bob.call(QStringLiteral("Join"), {"Lobby", "", ""});
    QTRY_VERIFY_WITH_TIMEOUT(lobby()->IsUser(QStringLiteral("Bob")), kUiWaitMs);
    m_bob.call(QStringLiteral("ChnMsg"), {"Lobby", "Hallo Anna", 97});
    m_bob.call(QStringLiteral("DiaMsg"), {"Anna", "Hallo im Dialog", 97});
    QTRY_VERIFY_WITH_TIMEOUT(bobDialog() != nullptr, kUiWaitMs);
    m_frame->Norvo().ChnMsg(QStringLiteral("Lobby"), QStringLiteral("Hallo Bob"), 97);
    m_frame->Norvo().DiaMsg(QStringLiteral("Bob"), QStringLiteral("Hallo zurück"), 97);
    QVERIFY(m_bob.waitForEvent(QStringLiteral("DiaMsg"), [](const QJsonArray& a) {
        return a.at(1).toString() == QStringLiteral("Hallo zurück");
    }));
    const QString statusLog = m_frame->statusLog()->text();
    m_frame->App().Save();
    // An answer comes after every line printed before it.
    QVERIFY(m_bob.call(QStringLiteral("get"), {"Username"}).contains(QStringLiteral("result")));
    const QByteArray bobPrinted = m_bob.printed;
    const QByteArray bobErrors = m_bob.process.readAllStandardError();
    QVERIFY(bobPrinted.contains("\"ConfirmConnect\""));

    // The one place the sentinel may be: the profile's scrambled password, which decodes to it.
    const QString profileFile = m_frame->App().CurrentProfile()->FilePath();
    const QByteArray profile = readAll(profileFile);
    const QRegularExpression stored(QStringLiteral("<prop[^>]*\"password\"[^>]*>([0-9A-Fa-f]+)</prop>"));
    const QRegularExpressionMatch m = stored.match(QString::fromLatin1(profile));
    QVERIFY2(m.hasMatch(), profile.constData());
    QCOMPARE(NorvoProfile::DecodePassword(m.captured(1)), Sentinel);
    const QByteArray scrambled = m.captured(1).toLatin1();

    QList<QPair<QString, QByteArray>> places{
        {QStringLiteral("the status log"), statusLog.toUtf8()},
        {QStringLiteral("the engine's lines"), m_engineSaid.join(u'\n').toUtf8()},
        {QStringLiteral("the client's messages"), g_messages.join(u'\n').toUtf8()},
        {QStringLiteral("norvo-cli's output"), bobPrinted},
        {QStringLiteral("norvo-cli's errors"), bobErrors}};
    int scrambledSeen = 0;
    for (const QString& root : {m_anna, m_bobData}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QByteArray bytes = readAll(path);
            scrambledSeen += int(bytes.count(scrambled));
            if (path == profileFile)
                bytes.replace(scrambled, QByteArray());
            places.append({path, bytes});
        }
    }
    QCOMPARE(scrambledSeen, 1);
    for (const auto& [where, bytes] : std::as_const(places)) {
        for (const QByteArray& form : sentinelForms())
            QVERIFY2(!bytes.contains(form),
                     qPrintable(where + u" holds the sentinel as «" + QString::fromLatin1(form) + u"»"));
    }
}

void TstSecrets::everyFolderAndFileIsPrivate() {
    const QStringList open = notPrivate(m_anna) + notPrivate(m_bobData);
    QVERIFY2(open.isEmpty(), qPrintable(open.join(u'\n')));
}

QTEST_MAIN(TstSecrets)
#include "tst_secrets.moc"
