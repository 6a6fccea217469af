// The login window and the small dialogs, driven with real clicks and keys on the offscreen
// platform, inside a real frame whose engine runs on a fake platform.
#include "app/norvoprofile.h"
#include "app/secretstore.h"
#include "platform/testing/fakeplatform.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/settings/frmlogin.h"
#include "ui/settings/smalldialogs.h"

#include <functional>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Closes the next modal message box and remembers its text.
class BoxCloser : public QObject {
public:
    // Gets one entry per closed box, so comparing it with a one-element list also proves that no
    // second box was closed.
    QStringList texts;
    // Call this before the click that opens the box: the click does not return while the modal box
    // is up, so only a timer already queued can reach it from the box's own event loop. One call
    // closes one box.
    void arm() {
        // With this object as context, a shot still pending when the closer is destroyed is
        // dropped instead of running on a dead object.
        QTimer::singleShot(0, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The text is read first, since closing ends the box's event loop and its owner
                // may then destroy it.
                texts << box->text();
                box->close();
            } else {
                arm(); // not up yet
            }
        });
    }
};

// The real frame, remembering the message-box answers it is given.
class RecordingFrame : public frmMain {
public:
    using frmMain::frmMain;
    // Pairs of mode and result, in the order in which the frame was given them.
    QList<QPair<int, int>> answers;
    void MsgBoxCallback(int eMode, int eResult) override {
        // Recorded before forwarding, so the entry exists whatever the base class does with the
        // answer; the real handling still runs afterwards.
        answers.append({eMode, eResult});
        frmMain::MsgBoxCallback(eMode, eResult);
    }
};

// Sends a key to whatever has the keyboard focus, as the user's keyboard does.
void typeIntoFocus(const QString& text) {
    QWidget* w = QApplication::focusWidget();
    // In a helper, a failing QVERIFY returns from the helper only: the test is marked as failed,
    // but the caller carries on with its next line.
    QVERIFY(w);
    QTest::keyClicks(w, text);
}
void pressOnFocus(Qt::Key key) {
    // The focus widget is looked up anew for each key, so a series of Tab presses follows the
    // focus from widget to widget.
    QWidget* w = QApplication::focusWidget();
    QVERIFY(w);
    QTest::keyClick(w, key);
}

// A keyring answering from the event loop, as the system's does.
class LaterKeyring : public QObject, public SecretStore {
public:
    // Changed only from the timer callbacks, so a test sees a write or a deletion only after the
    // event loop has run.
    std::map<QString, QString> secrets;
    void WritePassword(const QString& account, const QString& password,
                       std::function<void(bool)> done) override {
        // The capture copies the account, the password and the callback, because the references
        // passed in may be gone by the time the timer fires.
        QTimer::singleShot(0, this, [=, this] {
            secrets[account] = password;
            done(true);
        });
    }
    void ReadPassword(const QString& account, std::function<void(std::optional<QString>)> done) override {
        QTimer::singleShot(0, this, [=, this] {
            // The lookup happens when the timer fires, not when the password is asked for. The
            // count comes first because operator[] on a missing account would insert an empty
            // secret and falsify the map's size.
            done(secrets.count(account) ? std::optional<QString>(secrets[account]) : std::nullopt);
        });
    }
    void DeletePassword(const QString& account, std::function<void(bool)> done) override {
        QTimer::singleShot(0, this, [=, this] {
            secrets.erase(account);
            // Reports success even when there was no secret under that account.
            done(true);
        });
    }
    bool Available() const override { return true; }
};

// Gives each test its own directory, platform and frame. The member order matters: the frame is
// built from the directory and the platform, so it must come after them, and being destroyed first
// it never outlives either.
struct Fixture {
    QTemporaryDir dir;
    FakePlatform platform;
    RecordingFrame frame{dir.path(), nullptr, &platform, false};
    // A failed load marks the test as failed but does not stop it, because QVERIFY leaves only
    // this constructor.
    Fixture() { QVERIFY(frame.Load()); }
    // Builds a profile by name, with no file name given, and fills it in before handing it to the
    // application, so a login window opened later finds it complete. It is not saved here.
    std::shared_ptr<NorvoProfile> addProfile(const QString& name, const QString& password, int server) {
        auto p = frame.App().NewProfile();
        p->Initialize(name, QString());
        p->Password = password;
        p->SetServer(server);
        frame.App().AddProfile(p);
        return p;
    }
    frmLogin* openLogin() {
        frame.ShowLogin();
        // ShowLogin hands nothing back, so the window is found among the frame's children; the
        // result is null when there is none. The frame owns it.
        return frame.findChild<frmLogin*>();
    }
    // Opens the login window and waits until it is the active window, so that the keyboard
    // focus is where a user would find it.
    frmLogin* openActiveLogin() {
        frmLogin* login = openLogin();
        // A dialog counts as active while its owner is; wait for the dialog itself.
        if (login && !QTest::qWaitFor([login] { return QApplication::activeWindow() == login; }))
            return nullptr;
        // Null when no login window was found; the wait above also gives null if the window does
        // not become active within Qt's default timeout. Callers check this before typing.
        return login;
    }
};

} // namespace

// Every test slot builds its own Fixture, so no profile, window or pending flag carries over from
// one test to the next. The slots ending in _data supply the rows for the slot of the same name
// without that ending.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void loginEmpty();
    void loginFillsKnownProfile();
    void loginTakesThePasswordFromTheKeyringWhenItComes();
    void loginNoCompletion();
    void loginOtherCaseUsesExistingProfile();
    void loginFocus();
    void loginDestroyedWhileTyping();
    void loginPasswordMask();
    void loginRefusesIllegalNick();
    void loginCreatesAndSavesProfile();
    void loginClosedBySessionEndUnderItsBox();
    void autoShowBox();
    void requestModes_data();
    void requestModes();
    void requestColourDefault();
    void requestClosedByBox();
    void requestCentredOverMainWindow();
    void msgBoxCancelsRequest();
    void msgBoxEscapeAnswersCancel();
    void msgBoxShowsTextAsIs_data();
    void msgBoxShowsTextAsIs();
    void credits();
};

void TestSettings::loginEmpty() {
    Fixture f;
    frmLogin* login = f.openLogin();
    QVERIFY(login);
    QCOMPARE(login->cboNickname->currentText(), QString());
    QCOMPARE(login->txtPassword->text(), QString());
    // An empty nickname keeps Connect disabled; the single character typed below is enough to
    // enable it.
    QVERIFY(!login->cmdConnect->isEnabled());
    QCOMPARE(login->cboServer->count(), 3);
    // The leading space is part of the item's text.
    QCOMPARE(login->cboServer->itemText(1), QStringLiteral(" International"));
    QTest::keyClicks(login->cboNickname, QStringLiteral("x"));
    QVERIFY(login->cmdConnect->isEnabled());
}

void TestSettings::loginFillsKnownProfile() {
    Fixture f;
    f.addProfile(QStringLiteral("Anna"), QStringLiteral("geheim"), 1);
    frmLogin* login = f.openLogin();
    QCOMPARE(login->cboNickname->count(), 1);
    // Matching ignores case: once the fourth letter is in, "aNNA" finds the profile "Anna" and its
    // password, server and tick are filled in.
    QTest::keyClicks(login->cboNickname, QStringLiteral("aNNA"));
    QCOMPARE(login->txtPassword->text(), QStringLiteral("geheim"));
    QCOMPARE(login->cboServer->currentIndex(), 1);
    QVERIFY(login->chkSavePassword->isChecked());
    // The box now holds "aNNAx", which matches no profile, so the password and tick taken from
    // Anna have to go again.
    QTest::keyClick(login->cboNickname, Qt::Key_X);
    QCOMPARE(login->txtPassword->text(), QString());
    QVERIFY(!login->chkSavePassword->isChecked());
}

void TestSettings::loginTakesThePasswordFromTheKeyringWhenItComes() {
    Fixture f;
    auto keyring = std::make_shared<LaterKeyring>();
    // Set before any profile is created, so that both the saving and the loading below go through
    // this keyring.
    f.frame.App().SetSecretStore(keyring);
    QString file;
    {
        auto saved = f.frame.App().NewProfile();
        QVERIFY(saved->Initialize(QStringLiteral("Anna"), QString()));
        saved->Password = QStringLiteral("geheim");
        saved->Save();
        // Saving only queues the write in LaterKeyring. Waiting for the entry makes sure there is
        // a password to find when the file is loaded again.
        QTRY_COMPARE(keyring->secrets.size(), size_t(1));
        file = QFileInfo(saved->FilePath()).fileName();
    }
    auto loaded = f.frame.App().NewProfile();
    // The reverse of creating a profile: the name stays empty and the file name says what to load.
    QVERIFY(loaded->Initialize(QString(), file));
    // No event loop has run since Initialize, so the keyring's timer cannot have answered yet.
    QVERIFY(loaded->PasswordPending());
    f.frame.App().AddProfile(loaded);
    frmLogin* login = f.openLogin();
    QVERIFY(login);
    QTest::keyClicks(login->cboNickname, QStringLiteral("Anna"));
    QVERIFY(loaded->PasswordPending()); // typed before the keyring answered
    // The retry loop runs the event loop, the keyring answers, and the open window must fill in
    // the password without another key being pressed.
    QTRY_COMPARE(login->txtPassword->text(), QStringLiteral("geheim"));
    QVERIFY(login->chkSavePassword->isChecked());
    login->close();

    // The login menu's entry for the profile, before the keyring answered: the login waits for it.
    auto again = f.frame.App().NewProfile();
    QVERIFY(again->Initialize(QString(), file));
    // The profile loaded before already has its password. It is taken out so that the menu entry
    // finds the new object, whose password is still pending.
    f.frame.App().Profiles.remove(QStringLiteral("Anna"));
    f.frame.App().AddProfile(again);
    QVERIFY(again->PasswordPending());
    f.frame.DropDownClick(QStringLiteral("login"), QStringLiteral("Anna"));
    // Right after the click the engine has no password; it arrives with the keyring's answer
    // during the retry below.
    QCOMPARE(f.frame.Norvo().Password(), QString());
    QTRY_COMPARE(f.frame.Norvo().Password(), QStringLiteral("geheim"));
    QCOMPARE(f.frame.Norvo().Username(), QStringLiteral("Anna"));
}

void TestSettings::loginNoCompletion() {
    Fixture f;
    f.addProfile(QStringLiteral("Anna"), QStringLiteral("geheim"), 1);
    frmLogin* login = f.openActiveLogin();
    QVERIFY(login);
    // A new name that starts like a known one stays what was typed and takes nothing from it.
    typeIntoFocus(QStringLiteral("An"));
    QCOMPARE(login->cboNickname->currentText(), QStringLiteral("An"));
    // Inline completion would have added "na" and left it selected, so an empty selection shows
    // that nothing was suggested.
    QCOMPARE(login->cboNickname->lineEdit()->selectedText(), QString());
    QCOMPARE(login->txtPassword->text(), QString());
    QVERIFY(!login->chkSavePassword->isChecked());
    // Anna's profile uses server 1; index 0 shows that her choice was not taken over.
    QCOMPARE(login->cboServer->currentIndex(), 0);
    // Leaving the box keeps it too.
    pressOnFocus(Qt::Key_Tab);
    QCOMPARE(login->cboNickname->currentText(), QStringLiteral("An"));
    QCOMPARE(login->txtPassword->text(), QString());
}

void TestSettings::loginOtherCaseUsesExistingProfile() {
    Fixture f;
    auto anna = f.addProfile(QStringLiteral("Anna"), QStringLiteral("geheim"), 1);
    frmLogin* login = f.openActiveLogin();
    QVERIFY(login);
    typeIntoFocus(QStringLiteral("ANNA"));
    QCOMPARE(login->cboNickname->currentText(), QStringLiteral("ANNA"));
    QCOMPARE(login->txtPassword->text(), QStringLiteral("geheim"));
    QCOMPARE(login->cboServer->currentIndex(), 1);

    // Enter in the nickname box connects with the name as typed, using the existing profile.
    pressOnFocus(Qt::Key_Return);
    QCoreApplication::processEvents();
    // Still one profile: "ANNA" must not create a second one beside "Anna".
    QCOMPARE(f.frame.App().Profiles.size(), 1);
    QCOMPARE(f.frame.App().CurrentProfile(), anna);
    QCOMPARE(anna->Name(), QStringLiteral("Anna"));
    QCOMPARE(anna->Password, QStringLiteral("geheim"));
    // The engine gets the spelling that was typed, while the profile keeps its own name.
    QCOMPARE(f.frame.Norvo().Username(), QStringLiteral("ANNA"));
    QCOMPARE(f.frame.Norvo().Password(), QStringLiteral("geheim"));
    QCOMPARE(f.frame.ControlState(), 1);
}

void TestSettings::loginFocus() {
    Fixture f;
    frmLogin* login = f.openActiveLogin();
    QVERIFY(login);
    QCOMPARE(QApplication::focusWidget(), login->cboNickname);
    // A full round of Tab never stops on the tab strip.
    QSet<QWidget*> seen;
    // Filled only after a Tab press, the set can contain the nickname box, where the focus began,
    // only if twelve presses were enough to come all the way round.
    for (int i = 0; i < 12; ++i) {
        pressOnFocus(Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        QVERIFY(w);
        QVERIFY2(!qobject_cast<QTabBar*>(w), "the tab strip took the focus");
        seen.insert(w);
    }
    QVERIFY(seen.contains(login->cboNickname));
    QVERIFY(seen.contains(login->txtPassword));
}

void TestSettings::loginDestroyedWhileTyping() {
    // The frame deletes an open login window when it goes (quitting with the window up); the
    // nickname box then loses the focus and reports its text while the window is being torn down.
    Fixture f;
    f.addProfile(QStringLiteral("Anna"), QStringLiteral("geheim"), 1);
    frmLogin* login = f.openActiveLogin();
    QVERIFY(login);
    typeIntoFocus(QStringLiteral("Anna"));
    // Makes sure a known profile is matched before the window goes, so the teardown runs with
    // filled fields.
    QCOMPARE(login->txtPassword->text(), QStringLiteral("geheim"));
    // Deleted directly while the nickname box still has the focus. As a QObject child it leaves
    // its parent's list, so the frame will not delete it a second time.
    delete login;
    QVERIFY(!f.frame.findChild<frmLogin*>());
}

void TestSettings::loginPasswordMask() {
    Fixture f;
    frmLogin* login = f.openActiveLogin();
    QVERIFY(login);
    QCOMPARE(login->txtPassword->echoMode(), QLineEdit::Password);
    QTest::keyClicks(login->txtPassword, QStringLiteral("pw1"));
    // The field keeps the real input; only the displayed text is masked, one star per character.
    QCOMPARE(login->txtPassword->text(), QStringLiteral("pw1"));
    QCOMPARE(login->txtPassword->displayText(), QStringLiteral("***"));
}

void TestSettings::loginRefusesIllegalNick() {
    Fixture f;
    frmLogin* login = f.openLogin();
    QTest::keyClicks(login->cboNickname, QStringLiteral("bad nick"));
    BoxCloser closer;
    // Armed before the click, which returns only after the box has been closed.
    closer.arm();
    QTest::mouseClick(login->cmdConnect, Qt::LeftButton);
    QCOMPARE(closer.texts, QStringList({"Name enthält verbotenes Zeichen"}));
    // A refused name leaves no profile behind, and the window stays open so that the name can be
    // corrected.
    QVERIFY(f.frame.App().Profiles.isEmpty());
    QVERIFY(login->isVisible());
}

// The frame closes its tool windows when a session ends; that may happen while the login window
// shows one of its message boxes.
void TestSettings::loginClosedBySessionEndUnderItsBox() {
    Fixture f;
    // A guarded pointer, because the window is deleted during the test and the end of the test
    // checks for exactly that.
    QPointer<frmLogin> login = f.openLogin();
    QVERIFY(login);
    QTest::keyClicks(login->cboNickname, QStringLiteral("bad nick"));
    bool boxSeen = false;
    // A named std::function, because it schedules itself again until the box is up. It captures by
    // reference, which holds because the locals outlive the click below.
    std::function<void()> endSession = [&] {
        if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QTimer::singleShot(0, &f.frame, endSession); // not up yet
            return;
        }
        boxSeen = true;
        // Runs inside the box's event loop, so the login window's click handler is still on the
        // stack when the session ends.
        f.frame.ResetSession(false);
    };
    QTimer::singleShot(0, &f.frame, endSession);
    QTest::mouseClick(login->cmdConnect, Qt::LeftButton);
    QVERIFY(boxSeen);
    // The window may go only once control is back in the event loop, hence a wait rather than a
    // direct check.
    QTRY_VERIFY_WITH_TIMEOUT(!login, 5000);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestSettings::loginCreatesAndSavesProfile() {
    Fixture f;
    frmLogin* login = f.openLogin();
    QTest::keyClicks(login->cboNickname, QStringLiteral("Neu"));
    QTest::keyClicks(login->txtPassword, QStringLiteral("pw1"));
    // Unticked after typing, so the password is used for this login but must not end up in the
    // profile.
    login->chkSavePassword->setChecked(false);
    login->cboServer->setCurrentIndex(2);
    QTest::mouseClick(login->cmdConnect, Qt::LeftButton);
    QCoreApplication::processEvents();

    // The profile exists, is current and was written before the connection started.
    auto profile = f.frame.App().CurrentProfile();
    QVERIFY(profile);
    QCOMPARE(profile->Name(), QStringLiteral("Neu"));
    QCOMPARE(profile->Password, QString());
    QCOMPARE(profile->Server(), 2);
    QVERIFY(QFile::exists(profile->FilePath()));
    // The typed password goes to the engine even though it is not stored.
    QCOMPARE(f.frame.Norvo().Password(), QStringLiteral("pw1"));
    QCOMPARE(f.frame.ControlState(), 1);
    // Either outcome is accepted: the window already deleted, or still there but hidden.
    QVERIFY(!f.frame.findChild<frmLogin*>() || !f.frame.findChild<frmLogin*>()->isVisible());
}

void TestSettings::autoShowBox() {
    Fixture f;
    frmLogin* login = f.openLogin();
    QVERIFY(!login->chkAutoShow->isChecked());
    QTest::mouseClick(login->chkAutoShow, Qt::LeftButton);
    // The click alone changes the application's setting; no connecting is needed.
    QVERIFY(f.frame.App().AutoShowLogin);
}

void TestSettings::requestModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("second");
    QTest::addColumn<bool>("swatch");
    // Only mode 0 has a second input field, and only modes 2 and 3 show the colour swatch.
    QTest::newRow("0") << 0 << "Dialog starten"
                       << "&Benutzer:" << true << false;
    QTest::newRow("1") << 1 << "Freund hinzufügen"
                       << "&Benutzer:" << false << false;
    QTest::newRow("2") << 2 << "Benutzer hervorheben"
                       << "&Benutzer:" << false << true;
    QTest::newRow("3") << 3 << "Wort hervorheben"
                       << "&Wort:" << false << true;
    QTest::newRow("4") << 4 << "Channel"
                       << "&Channel:" << false << false;
    QTest::newRow("5") << 5 << "Benutzer"
                       << "&Benutzer:" << false << false;
}

void TestSettings::requestModes() {
    QFETCH(int, mode);
    QFETCH(QString, caption);
    QFETCH(QString, label);
    QFETCH(bool, second);
    QFETCH(bool, swatch);
    Fixture f;
    NorvoApplication& app = f.frame.App();
    frmRequest r(app, &f.frame);
    QCOMPARE(r.cmdOK->text(), QStringLiteral("OK"));
    // Pending from construction on, before a mode is even chosen.
    QVERIFY(app.RequestPending);
    r.Initialize(mode);
    // Shown before the visibility checks, since isVisible is false for every child of a hidden
    // dialog.
    r.show();
    QCOMPARE(r.windowTitle(), caption);
    QCOMPARE(r.lblFirst->text(), label);
    QCOMPARE(r.txtSecondString->isVisible(), second);
    QCOMPARE(r.lblColor->isVisible(), swatch);
    if (mode == 0)
        QCOMPARE(r.cmdOK->text(), QStringLiteral("&Senden"));
    QVERIFY(!r.cmdOK->isEnabled());
    QTest::keyClicks(r.cboFirstString, QStringLiteral("Bob"));
    // A first entry is enough in modes 1 to 5. Mode 0 also needs the second field, so OK stays
    // disabled until "Hallo" is typed.
    QCOMPARE(r.cmdOK->isEnabled(), mode != 0);
    if (mode == 0) {
        QTest::keyClicks(r.txtSecondString, QStringLiteral("Hallo"));
        QVERIFY(r.cmdOK->isEnabled());
    }
    QTest::mouseClick(r.cmdOK, Qt::LeftButton);
    // The dialog hands its result over through the application object: the OK flag, the two
    // strings and the cleared pending flag.
    QVERIFY(app.RequestOK);
    QCOMPARE(app.RequestFirstString, QStringLiteral("Bob"));
    QCOMPARE(app.RequestSecondString, mode == 0 ? QStringLiteral("Hallo") : QString());
    QVERIFY(!app.RequestPending);
}

void TestSettings::requestColourDefault() {
    Fixture f;
    frmRequest r(f.frame.App(), &f.frame);
    r.Initialize(2);
    QTest::keyClicks(r.cboFirstString, QStringLiteral("Bob"));
    QTest::mouseClick(r.cmdOK, Qt::LeftButton);
    // Red sits in the lowest byte: 0x00 + (0x80 << 8) + (0x80 << 16) gives 0x808000.
    QCOMPARE(f.frame.App().RequestLong, 0x808000); // RGB 008080
}

void TestSettings::requestClosedByBox() {
    Fixture f;
    auto* r = new frmRequest(f.frame.App(), &f.frame);
    r->Initialize(1);
    r->show();
    QTest::keyClicks(r->cboFirstString, QStringLiteral("Bob"));
    // OK was available by now, as a name had been typed; closing the window still counts as a
    // cancel and ends the pending state.
    r->close();
    QVERIFY(!f.frame.App().RequestOK);
    QVERIFY(!f.frame.App().RequestPending);
    delete r;
}

void TestSettings::requestCentredOverMainWindow() {
    Fixture f;
    f.frame.setGeometry(100, 100, 900, 700);
    f.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.frame));
    // Asked for by another window, in a mode with one row: centred over the main window at the
    // size it shows with.
    QWidget other;
    // Its centre is (99, 74) and the frame's is (549, 449), 825 apart by the measure used below,
    // so centring over the wrong window cannot pass.
    other.setGeometry(0, 0, 200, 150);
    other.show();
    frmRequest r(f.frame.App(), &other);
    r.Initialize(4);
    r.show();
    QVERIFY(QTest::qWaitForWindowExposed(&r));
    const QPoint off = r.geometry().center() - f.frame.geometry().center();
    // The horizontal and vertical offsets are added up; 4 pixels leave room for rounding when
    // sizes are halved.
    QVERIFY2(off.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
}

void TestSettings::msgBoxCancelsRequest() {
    Fixture f;
    auto* r = new frmRequest(f.frame.App(), &f.frame);
    r->Initialize(1);
    r->show();
    QTest::keyClicks(r->cboFirstString, QStringLiteral("Bob"));
    auto* box = new frmMsgBox(&f.frame, &f.frame);
    // Popping up the box cancels the open request: the dialog is hidden and its result is not OK,
    // although a valid name had been typed.
    box->PopUp(0, QStringLiteral("Frage?"), QStringLiteral("Norvo Client"));
    QVERIFY(f.frame.App().MsgBoxPending);
    QVERIFY(!r->isVisible());
    QVERIFY(!f.frame.App().RequestOK);
    QVERIFY(!f.frame.App().RequestPending);
    QCOMPARE(box->windowTitle(), QStringLiteral("Norvo Client"));
    QTest::mouseClick(box->cmdCancel, Qt::LeftButton);
    QVERIFY(!f.frame.App().MsgBoxPending);
    delete r;
}

void TestSettings::msgBoxEscapeAnswersCancel() {
    Fixture f;
    auto* box = new frmMsgBox(&f.frame, &f.frame);
    QPointer<frmMsgBox> guard(box);
    box->PopUp(3, QStringLiteral("Frage?"), QStringLiteral("Norvo Client"));
    // The key goes to whatever has the focus, so the box must be the active window first.
    QVERIFY(QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }));
    pressOnFocus(Qt::Key_Escape);
    QCoreApplication::processEvents();
    // The 3 is the mode given to PopUp and comes back with the answer; 2 is the result for Cancel,
    // where the OK button gives 1.
    QCOMPARE(f.frame.answers, (QList<QPair<int, int>>{{3, 2}}));
    QVERIFY(!f.frame.App().MsgBoxPending);
    QVERIFY(!guard || !guard->isVisible());
}

void TestSettings::msgBoxShowsTextAsIs_data() {
    QTest::addColumn<QString>("text");
    // Read as rich text, the tags would vanish and leave "fett oder nicht".
    QTest::newRow("tags") << QStringLiteral("<b>fett</b> oder nicht");
    // Read as rich text, "&amp;" would turn into a plain "&" as well.
    QTest::newRow("entity") << QStringLiteral("<i>a &amp; b</i>");
    QTest::newRow("plain") << QStringLiteral("Willst du?");
}

void TestSettings::msgBoxShowsTextAsIs() {
    QFETCH(QString, text);
    Fixture f;
    auto* box = new frmMsgBox(&f.frame, &f.frame);
    box->PopUp(0, text, QStringLiteral("Norvo Client"));
    // What the label presents (and what a screen reader reads) is the text itself, not markup.
    QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(box->lblText);
    QVERIFY(acc);
    // The accessible name is compared with the raw string, so a tag or entity that was interpreted
    // on the way would show up as a difference.
    QCOMPARE(acc->text(QAccessible::Name), text);
    QTest::mouseClick(box->cmdOK, Qt::LeftButton);
    QCOMPARE(f.frame.answers, (QList<QPair<int, int>>{{0, 1}}));
}

void TestSettings::credits() {
    Fixture f;
    f.frame.MenuClick(QStringLiteral("h_credits"));
    auto* credits = f.frame.findChild<frmCredits*>();
    QVERIFY(credits);
    QCOMPARE(credits->windowTitle(), QStringLiteral("Credits"));
    bool titleFound = false;
    // The title label is found by its text alone, so it may sit anywhere below the window; one
    // match among all labels is enough.
    for (QLabel* l : credits->findChildren<QLabel*>())
        titleFound |= l->text() == QStringLiteral("Norvo Client FE");
    QVERIFY(titleFound);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
