// The options window in the desktop frame against the local server on loopback, with a second
// user driven through norvo-cli: what OK takes over reaches the open channel window at once (a
// join notice no longer shown, a greeting rule answering the join, a highlighted word in its
// colour) and stays in the profile file.
#include "common/frameloginsession.h"
#include "common/waits.h"
#include "modalhandler.h"

#include "app/norvoprofile.h"
#include "support/deployment.h"
#include "ui/channel/frmchn.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/settings/frmoptions.h"
#include "ui/settings/highlightpage.h"
#include "ui/settings/optionlistmodel.h"
#include "ui/settings/rulespage.h"
#include "ui/settings/smalldialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

class Windows : public WindowFactory {
public:
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
    OptionsWindow* createOptionsWindow(QWidget* owner) override {
        return new frmOptions(MainFrame::instance(), owner);
    }
};

// The colour of the first line of the display that contains `part`; invalid when none does.
QColor lineColour(ChatDisplay& display, const QString& part) {
    display.flush();
    for (QTextBlock b = display.document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().contains(part))
            return b.begin().fragment().charFormat().foreground().color();
    }
    return {};
}

} // namespace

class TstOptionsEndToEnd : public QObject {
    Q_OBJECT
private:
    Windows m_factory;
    FrameLoginSession m_session;
    std::unique_ptr<frmMain>& m_frame = m_session.frame;
    std::shared_ptr<NorvoProfile>& m_profile = m_session.profile;
    CliProcess& m_bob = m_session.second;
    ModalHandler m_modal;

    frmChn* lobby() const { return m_session.child<frmChn>(QStringLiteral("C Lobby")); }
    QStringList lines() const { return FrameLoginSession::shownLines(lobby()); }
    int linesWith(const QString& part) const { return int(lines().filter(part).size()); }

private slots:
    void initTestCase();
    void cleanupTestCase() { m_session.stop(); }
    void okReachesTheOpenChannel();
};

void TstOptionsEndToEnd::initTestCase() {
    QVERIFY2(m_session.start(QStringLiteral("Anna"), QStringLiteral("anna"), &m_factory, nullptr,
                             [](NorvoProfile& p) { p.Save(); }),
             qPrintable(m_session.error));
    QVERIFY2(m_session.startSecond(QStringLiteral("Bob"), QStringLiteral("bob")),
             qPrintable(m_session.error));
}

void TstOptionsEndToEnd::okReachesTheOpenChannel() {
    m_frame->Norvo().Join(QStringLiteral("Lobby"));
    NORVO_WAIT_FOR(lobby() != nullptr, kUiWaitMs, m_session.seen(FrameLoginSession::shownLines(lobby())));
    NORVO_WAIT_FOR(lobby()->IsUser(QStringLiteral("Anna")), kUiWaitMs,
                   m_session.seen(FrameLoginSession::shownLines(lobby())));
    // With the profile as it was, Bob's coming and going is shown.
    m_bob.call(QStringLiteral("Join"), {"Lobby", "", ""});
    NORVO_WAIT_FOR(lobby()->IsUser(QStringLiteral("Bob")), kUiWaitMs,
                   m_session.seen(FrameLoginSession::shownLines(lobby())));
    QTRY_VERIFY2_WITH_TIMEOUT(linesWith(QStringLiteral("Bob")) > 0, qPrintable(lines().join(u'\n')),
                              kUiWaitMs);
    QVERIFY2(m_session.leaveSecond(QStringLiteral("Lobby")), qPrintable(m_session.error));
    NORVO_WAIT_FOR(!lobby()->IsUser(QStringLiteral("Bob")), kUiWaitMs,
                   m_session.seen(FrameLoginSession::shownLines(lobby())));
    const int bobLines = linesWith(QStringLiteral("Bob"));

    m_frame->ToolbarClick(QStringLiteral("options"));
    auto* w = m_frame->findChild<frmOptions*>();
    QVERIFY(w);
    // "Join/Leave anzeigen" off.
    w->odcOpts->setCurrentIndex(w->optionModel()->index(1));
    QTest::keyClick(w->odcOpts, Qt::Key_Space);
    // A highlighted word, in the request dialog's colour (RGB 008080).
    w->tabOptions->setCurrentWidget(w->highlights);
    m_modal.on<frmRequest>([](frmRequest* r) {
        QTest::keyClicks(r->cboFirstString, QStringLiteral("Kuchen"));
        r->cmdOK->click();
    });
    QTest::mouseClick(w->highlights->cmdAddWord, Qt::LeftButton);
    QVERIFY2(w->highlights->chkHighWords->isChecked(), qPrintable(m_modal.seen.join(u'\n')));
    // A greeting for whoever comes, with the rules switched on.
    w->tabOptions->setCurrentWidget(w->rules);
    QTest::keyClicks(w->rules->txtParam, QStringLiteral("Hallo @LASTENTERED@"));
    QTest::mouseClick(w->rules->cmdAdd, Qt::LeftButton);
    w->rules->chkApplyRules->setChecked(true);
    QPointer<frmOptions> guard(w);
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    NORVO_WAIT_FOR(!guard, kUiWaitMs, m_session.seen(FrameLoginSession::shownLines(lobby())));

    // Bob comes back: greeted by the rule, and no join notice.
    m_bob.events.clear();
    m_bob.call(QStringLiteral("Join"), {"Lobby", "", ""});
    QVERIFY(m_bob.waitForEvent(QStringLiteral("ChnMsg"), [](const QJsonArray& a) {
        return a.at(1).toString() == u"Anna" && a.at(2).toString() == u"Hallo Bob";
    }));
    NORVO_WAIT_FOR(lobby()->IsUser(QStringLiteral("Bob")), kUiWaitMs,
                   m_session.seen(FrameLoginSession::shownLines(lobby())));
    m_bob.call(QStringLiteral("ChnMsg"), {"Lobby", "Wer will Kuchen?", 97});
    QTRY_VERIFY2_WITH_TIMEOUT(linesWith(QStringLiteral("Wer will Kuchen?")) == 1,
                              qPrintable(lines().join(u'\n')), kUiWaitMs);
    QCOMPARE(lineColour(lobby()->display(), QStringLiteral("Wer will Kuchen?")), QColor(0x00, 0x80, 0x80));
    // Besides the greeting and Bob's line, nothing about Bob was added.
    QCOMPARE(linesWith(QStringLiteral("Bob")), bobLines + 2);

    NorvoProfile disk(m_frame->App().Path() + QStringLiteral("profiles/"));
    QVERIFY(disk.Initialize(QString(), QFileInfo(m_profile->FilePath()).fileName()));
    QVERIFY(!disk.ShowJoinLeave);
    QVERIFY(disk.ApplyRules);
    QCOMPARE(disk.Rules.count(), 1);
    QVERIFY(disk.HighWordsEnabled);
    QCOMPARE(disk.HighWords.at(0).Color, 0x808000u);
}

QTEST_MAIN(TstOptionsEndToEnd)
#include "tst_optionsendtoend.moc"
