// The dialog window against a real engine on a fake socket and a frame that records its calls:
// what the window sends and when it shows it, its log path, its layout, and closing while its
// popup menu is open.
#include "app/norvoapplication.h"
#include "app/norvoprofile.h"
#include "enginetester.h"
#include "support/norvoerror.h"
#include "ui/dialog/frmaway.h"
#include "ui/dialog/frmdia.h"
#include "ui/dialog/statuslog.h"

#include <functional>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

class RecordingFrame : public MainFrame {
public:
    RecordingFrame(NorvoEngine& e, NorvoApplication& a) : engine(e), app(a) {}
    NorvoEngine& engine;
    NorvoApplication& app;
    QStringList calls;

    NorvoEngine& Norvo() override { return engine; }
    NorvoApplication& App() override { return app; }
    void ChildPlugIn(ChildWindow* x) override { calls << "ChildPlugIn(" + x->Tag() + ")"; }
    void ChildSelected(const QString&) override {}
    void ChildClosed(const QString&) override {}
    void ChannelClosed(const QString&) override {}
    void DialogClosed(const QString& n) override { calls << "DialogClosed(" + n + ")"; }
    void SetChildIcon(const QString&, int) override {}
    void NextChildZOrder(int) override {}
    void ChnQueueAdd(const QString&, const QString&, const QString&, bool) override {}
    void OpenDialog(const QString&) override {}
    void OpenURL(QString& u) override { calls << "OpenURL(" + u + ")"; }
    void OpenMail(const QString&) override {}
    void OpenProfile(const QString&) override {}
    void UpdateSettings() override {}
    void MsgBoxCallback(int, int) override {}
    void TraceNet(const QString& ip) override { calls << "TraceNet(" + ip + ")"; }
    int ControlState() const override { return 3; }
    void SetControlState(int) override {}
    int NumChannels() const override { return 0; }
    bool DockFriends() const override { return false; }
    void SetDockFriends(bool) override {}
    bool away = false;
    bool Away() const override { return away; }
    void SetAway(bool a) override {
        calls << QStringLiteral("SetAway(%1)").arg(a);
        away = a;
    }
    void SetFlash(bool) override {}
    bool IsActive() const override { return true; }
    QWidget* frameWidget() override { return nullptr; }
};

struct Fixture {
    QTemporaryDir dir;
    EngineFixture fx{"Max"};
    NorvoApplication app{dir.path()};
    std::shared_ptr<NorvoProfile> profile = std::make_shared<NorvoProfile>(dir.path() + "/profiles/");
    RecordingFrame frame{fx.engine, app};
    QPointer<frmDia> win;

    explicit Fixture(bool autoLog = false) {
        app.SetSecretStore(nullptr);
        profile->Initialize("Max", QString());
        profile->DiaAutoLog = autoLog;
        app.DefaultProfile = profile;
        win = new frmDia(&frame);
    }
    ~Fixture() { delete win; }
    QStringList lines() {
        win->display().flush();
        QStringList out;
        for (int i = 0; i < win->display().lineCount(); ++i)
            out << win->display().lineText(i);
        return out;
    }
};

} // namespace

class TstFrmDia : public QObject {
    Q_OBJECT

private slots:
    void initializeNeedsUserAndPartner_data();
    void initializeNeedsUserAndPartner();
    void ownLineShownOnlyAsEcho();
    void logStaysInItsFolder();
    void layoutKeepsTheInputAtTheBottom();
    void closingWhileTheMenuIsOpen();
    void closingWhileTheSaveDialogIsOpen();
    void statusLogMenuAndItsEnd();
    void awayPaneAndClosing();
};

void TstFrmDia::initializeNeedsUserAndPartner_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("nick");
    QTest::newRow("no user") << ""
                             << "Anna";
    QTest::newRow("no partner") << "Max"
                                << "";
}

void TstFrmDia::initializeNeedsUserAndPartner() {
    QFETCH(QString, user);
    QFETCH(QString, nick);
    Fixture f;
    try {
        f.win->Initialize(user, nick, false);
        QFAIL("no error raised");
    } catch (const NorvoError& e) {
        QCOMPARE(e.number(), NorvoError::AppBase);
        QCOMPARE(e.description(), QString("frmDia.Initialize: Invalid arguments"));
    }
    QVERIFY(f.frame.calls.isEmpty());
}

void TstFrmDia::ownLineShownOnlyAsEcho() {
    Fixture f;
    f.win->Initialize("Max", "Anna", true);
    QCOMPARE(f.frame.calls, QStringList{"ChildPlugIn(D Anna)"});
    QCOMPARE(f.win->Tag(), QString("D Anna"));
    QVERIFY(f.win->RemoteInitiated());
    f.win->SendDiaText("/me winkt");
    QCOMPARE(f.fx.written(), QByteArray("hAnna#1#c#winkt\n"));
    QCOMPARE(f.lines(), QStringList());
    f.win->DiaMsg("winkt", 99, true, 0);
    f.win->DiaMsg("hallo <b>Max</b>", 97, false, 0);
    QCOMPARE(f.lines(), (QStringList{"Max winkt", "Anna: hallo <b>Max</b>"}));
    QCOMPARE(f.win->display().document()->toPlainText(), QString("Max winkt\nAnna: hallo <b>Max</b>"));
    // Links open through the frame's scheme check; the display offers only web addresses.
    f.win->DiaMsg("siehe javascript:alert(1) und www.example.org", 97, false, 0);
    QVERIFY(!f.win->display().document()->toHtml().contains("href=\"javascript"));
}

void TstFrmDia::logStaysInItsFolder() {
    Fixture f(true);
    f.win->Initialize("Max", "../../x/..\\böse", false);
    f.win->DiaMsg("hallo", 97, false, 0);
    f.win->close();
    const QString path = f.win ? f.win->logPath() : QString();
    QVERIFY2(QFileInfo(path).absolutePath() == QDir(f.app.Path() + "chatlog/dialogs").absolutePath(),
             qPrintable(path));
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("hallo"));
    QCOMPARE(log.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void TstFrmDia::layoutKeepsTheInputAtTheBottom() {
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    f.win->resize(400, 300);
    f.win->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.win));
    auto* input = f.win->findChild<QComboBox*>();
    auto* chat = f.win->findChild<QTextBrowser*>();
    QCOMPARE(input->geometry().bottom(), f.win->height() - 1);
    QCOMPARE(input->width(), f.win->width());
    QCOMPARE(chat->width(), f.win->width());
    // The display reaches a little over the input's top edge.
    QVERIFY(chat->geometry().bottom() >= input->geometry().top());
    QVERIFY(chat->geometry().bottom() < input->geometry().top() + 4);
}

void TstFrmDia::closingWhileTheMenuIsOpen() {
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    f.win->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.win));
    auto* chat = f.win->findChild<QTextBrowser*>();
    // A menu that blocks would keep the test waiting: it is closed, and the test fails on it.
    bool blocked = false;
    QTimer closer;
    closer.setSingleShot(true);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (QWidget* p = QApplication::activePopupWidget()) {
            blocked = true;
            p->close();
        }
    });
    closer.start(3000);
    emit chat->customContextMenuRequested(QPoint(5, 5));
    QVERIFY2(!blocked, "the menu ran in a nested event loop");
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QPointer<QMenu> guard = menu;
    QAction* wc = nullptr;
    for (QAction* a : menu->findChildren<QAction*>())
        if (a->data().toString() == "e_wc")
            wc = a;
    QVERIFY(wc);
    // The frame closes the window (a session end) while the menu is open.
    delete f.win;
    QVERIFY(f.frame.calls.contains("DialogClosed(Anna)") || f.win.isNull());
    QTRY_VERIFY(guard.isNull());
}

void TstFrmDia::closingWhileTheSaveDialogIsOpen() {
    Fixture f;
    f.win->Initialize("Max", "Anna", false);
    f.win->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.win));
    bool dialogSeen = false;
    // The frame closes the window (a session end) while the file dialog is open.
    QTimer::singleShot(0, this, [&] {
        dialogSeen =
            f.win && f.win->findChild<QFileDialog*>() && f.win->findChild<QFileDialog*>()->isVisible();
        delete f.win;
    });
    // Should the dialog block (it would keep the test waiting), it is closed.
    // The timer is the test's own, so it never fires into a later test.
    QTimer closer;
    closer.setSingleShot(true);
    connect(&closer, &QTimer::timeout, this, [] {
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    });
    closer.start(3000);
    f.win->MenuCommand("save");
    QTRY_VERIFY(f.win.isNull());
    QVERIFY2(dialogSeen, "no file dialog was open when the window went");
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// The status log's menu acts, and a log unloaded while its menu is open takes the menu along.
void TstFrmDia::statusLogMenuAndItsEnd() {
    QPointer<frmStatus> log = new frmStatus(nullptr);
    log->StatusMsg("erste Zeile", true, false);
    QVERIFY(QTest::qWaitForWindowExposed(log));
    auto* view = log->findChild<QTextEdit*>("rtfStatus");
    QVERIFY(view);
    auto whenMenuUp = [this](std::function<void(QMenu*)> act) {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [poll, act] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                poll->deleteLater();
                poll->stop();
                act(menu);
            }
        });
        poll->start(10);
    };
    whenMenuUp([](QMenu* menu) {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8("&Löschen"))
                a->trigger();
        menu->close();
    });
    emit view->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(log->text().isEmpty());
    QTRY_VERIFY(!QApplication::activePopupWidget());

    bool menuSeen = false;
    whenMenuUp([&](QMenu*) {
        menuSeen = true;
        delete log;
    });
    emit view->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(log.isNull());
    QVERIFY(menuSeen);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void TstFrmDia::awayPaneAndClosing() {
    Fixture f;
    f.frame.away = true;
    QPointer<frmAway> away = new frmAway(&f.frame);
    away->DiaMsg("Anna", "winkt", 99);
    away->DiaMsg("Anna", "<b>hallo</b>", 97);
    QVERIFY2(QRegularExpression(
                 "^\\[\\d\\d:\\d\\d:\\d\\d\\] Anna winkt\n\\[\\d\\d:\\d\\d:\\d\\d\\] Anna: <b>hallo</b>\n$")
                 .match(away->received())
                 .hasMatch(),
             qPrintable(away->received()));
    // A flood keeps the newest lines only.
    for (int i = 0; i < frmAway::MaxReceivedLines + 10; ++i)
        away->DiaMsg("Anna", QString::number(i), 97);
    const QStringList kept = away->received().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(kept.size(), frmAway::MaxReceivedLines - 1);
    QVERIFY(kept.last().endsWith(": " + QString::number(frmAway::MaxReceivedLines + 9)));

    // Closing ends away mode once; a close while the mode is already off asks nothing.
    away->close();
    QCOMPARE(f.frame.calls.filter("SetAway").join(' '), QString("SetAway(0)"));
    QTRY_VERIFY(away.isNull());
    QPointer<frmAway> again = new frmAway(&f.frame);
    again->close();
    QCOMPARE(f.frame.calls.filter("SetAway").size(), 1);
}

QTEST_MAIN(TstFrmDia)
#include "tst_frmdia.moc"
