// The login window and the small dialogs, driven with real clicks and keys on the offscreen
// platform, inside a real frame whose engine runs on a fake platform.
#include "app/norvoprofile.h"
#include "platform/testing/fakeplatform.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/settings/frmlogin.h"
#include "ui/settings/smalldialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Closes the next modal message box and remembers its text.
class BoxCloser : public QObject {
public:
    QStringList texts;
    void arm() {
        QTimer::singleShot(0, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->close();
            } else {
                arm(); // not up yet
            }
        });
    }
};

struct Fixture {
    QTemporaryDir dir;
    FakePlatform platform;
    frmMain frame{dir.path(), nullptr, &platform, false};
    Fixture() { QVERIFY(frame.Load()); }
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
        return frame.findChild<frmLogin*>();
    }
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void loginEmpty();
    void loginFillsKnownProfile();
    void loginRefusesIllegalNick();
    void loginCreatesAndSavesProfile();
    void autoShowBox();
    void requestModes_data();
    void requestModes();
    void requestColourDefault();
    void requestClosedByBox();
    void msgBoxCancelsRequest();
    void credits();
};

void TestSettings::loginEmpty() {
    Fixture f;
    frmLogin* login = f.openLogin();
    QVERIFY(login);
    QCOMPARE(login->cboNickname->currentText(), QString());
    QCOMPARE(login->txtPassword->text(), QString());
    QVERIFY(!login->cmdConnect->isEnabled());
    QCOMPARE(login->cboServer->count(), 3);
    QCOMPARE(login->cboServer->itemText(1), QStringLiteral(" International"));
    QTest::keyClicks(login->cboNickname, QStringLiteral("x"));
    QVERIFY(login->cmdConnect->isEnabled());
}

void TestSettings::loginFillsKnownProfile() {
    Fixture f;
    f.addProfile(QStringLiteral("Anna"), QStringLiteral("geheim"), 1);
    frmLogin* login = f.openLogin();
    QCOMPARE(login->cboNickname->count(), 1);
    QTest::keyClicks(login->cboNickname, QStringLiteral("aNNA"));
    QCOMPARE(login->txtPassword->text(), QStringLiteral("geheim"));
    QCOMPARE(login->cboServer->currentIndex(), 1);
    QVERIFY(login->chkSavePassword->isChecked());
    QTest::keyClick(login->cboNickname, Qt::Key_X);
    QCOMPARE(login->txtPassword->text(), QString());
    QVERIFY(!login->chkSavePassword->isChecked());
}

void TestSettings::loginRefusesIllegalNick() {
    Fixture f;
    frmLogin* login = f.openLogin();
    QTest::keyClicks(login->cboNickname, QStringLiteral("bad nick"));
    BoxCloser closer;
    closer.arm();
    QTest::mouseClick(login->cmdConnect, Qt::LeftButton);
    QCOMPARE(closer.texts, QStringList({"Name enthält verbotenes Zeichen"}));
    QVERIFY(f.frame.App().Profiles.isEmpty());
    QVERIFY(login->isVisible());
}

void TestSettings::loginCreatesAndSavesProfile() {
    Fixture f;
    frmLogin* login = f.openLogin();
    QTest::keyClicks(login->cboNickname, QStringLiteral("Neu"));
    QTest::keyClicks(login->txtPassword, QStringLiteral("pw1"));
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
    QVERIFY(!f.frame.findChild<frmLogin*>() || !f.frame.findChild<frmLogin*>()->isVisible());
}

void TestSettings::autoShowBox() {
    Fixture f;
    frmLogin* login = f.openLogin();
    QVERIFY(!login->chkAutoShow->isChecked());
    QTest::mouseClick(login->chkAutoShow, Qt::LeftButton);
    QVERIFY(f.frame.App().AutoShowLogin);
}

void TestSettings::requestModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("second");
    QTest::addColumn<bool>("swatch");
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
    QVERIFY(app.RequestPending);
    r.Initialize(mode);
    r.show();
    QCOMPARE(r.windowTitle(), caption);
    QCOMPARE(r.lblFirst->text(), label);
    QCOMPARE(r.txtSecondString->isVisible(), second);
    QCOMPARE(r.lblColor->isVisible(), swatch);
    if (mode == 0)
        QCOMPARE(r.cmdOK->text(), QStringLiteral("&Senden"));
    QVERIFY(!r.cmdOK->isEnabled());
    QTest::keyClicks(r.cboFirstString, QStringLiteral("Bob"));
    QCOMPARE(r.cmdOK->isEnabled(), mode != 0);
    if (mode == 0) {
        QTest::keyClicks(r.txtSecondString, QStringLiteral("Hallo"));
        QVERIFY(r.cmdOK->isEnabled());
    }
    QTest::mouseClick(r.cmdOK, Qt::LeftButton);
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
    QCOMPARE(f.frame.App().RequestLong, 0x808000); // RGB 008080
}

void TestSettings::requestClosedByBox() {
    Fixture f;
    auto* r = new frmRequest(f.frame.App(), &f.frame);
    r->Initialize(1);
    r->show();
    QTest::keyClicks(r->cboFirstString, QStringLiteral("Bob"));
    r->close();
    QVERIFY(!f.frame.App().RequestOK);
    QVERIFY(!f.frame.App().RequestPending);
    delete r;
}

void TestSettings::msgBoxCancelsRequest() {
    Fixture f;
    auto* r = new frmRequest(f.frame.App(), &f.frame);
    r->Initialize(1);
    r->show();
    QTest::keyClicks(r->cboFirstString, QStringLiteral("Bob"));
    auto* box = new frmMsgBox(&f.frame, &f.frame);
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

void TestSettings::credits() {
    Fixture f;
    f.frame.MenuClick(QStringLiteral("h_credits"));
    auto* credits = f.frame.findChild<frmCredits*>();
    QVERIFY(credits);
    QCOMPARE(credits->windowTitle(), QStringLiteral("Credits"));
    bool titleFound = false;
    for (QLabel* l : credits->findChildren<QLabel*>())
        titleFound |= l->text() == QStringLiteral("Norvo Client FE");
    QVERIFY(titleFound);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
