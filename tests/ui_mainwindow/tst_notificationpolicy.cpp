// Which events become desktop notices, how often, and their texts; no bus involved.
#include "ui/mainwindow/notificationpolicy.h"

#include <QTest>

using frame::NotificationPolicy;

// The policy is told the time in milliseconds with each call and reads no clock in these tests, so
// ten-second waits are tested at once. Each slot makes its own policy, as the waits are kept in
// that object.
class TestNotificationPolicy : public QObject {
    Q_OBJECT
private slots:
    void whichEventsNotify_data();
    void whichEventsNotify();
    void repeatsPerTarget();
    void atMostFiveInTenSeconds();
    void texts();
    void plainText_data();
    void plainText();
};

void TestNotificationPolicy::whichEventsNotify_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("notifyFlash");
    QTest::addColumn<bool>("notifyOnFriend");
    QTest::addColumn<bool>("frameActive");
    QTest::addColumn<bool>("shown");
    QTest::newRow("dialog, frame in the background") << "dialog" << true << false << false << true;
    QTest::newRow("dialog, frame active") << "dialog" << true << false << true << false;
    QTest::newRow("dialog, NotifyFlash off") << "dialog" << false << true << false << false;
    QTest::newRow("own dialog message echoed") << "echo" << true << false << false << false;
    QTest::newRow("friend online") << "friend" << true << true << false << true;
    // An active frame holds back dialog and nick notices but not this one.
    QTest::newRow("friend online, frame active") << "friend" << true << true << true << true;
    QTest::newRow("friend online, NotifyOnFriend off") << "friend" << true << false << false << false;
    // NotifyFlash is the master switch: with it off, NotifyOnFriend alone shows nothing.
    QTest::newRow("friend online, NotifyFlash off") << "friend" << false << true << false << false;
    QTest::newRow("own nick, frame in the background") << "nick" << true << false << false << true;
    QTest::newRow("own nick, frame active") << "nick" << true << false << true << false;
    QTest::newRow("own nick, NotifyFlash off") << "nick" << false << false << false << false;
}

void TestNotificationPolicy::whichEventsNotify() {
    QFETCH(QString, event);
    QFETCH(bool, notifyFlash);
    QFETCH(bool, notifyOnFriend);
    QFETCH(bool, frameActive);
    QFETCH(bool, shown);
    // New for each row, so that no notice from an earlier row can hold this one back.
    NotificationPolicy policy;
    const NotificationPolicy::State state{notifyFlash, notifyOnFriend, frameActive};
    std::optional<frame::DesktopNotice> n;
    // An echo is the same call as a dialog message with just the echo flag set, so the flag alone
    // makes the difference between the two rows.
    if (event == QLatin1String("dialog") || event == QLatin1String("echo"))
        n = policy.dialogMessage(state, QStringLiteral("Bob"), QStringLiteral("Hallo"), 97,
                                 event == QLatin1String("echo"), 1000);
    else if (event == QLatin1String("friend"))
        n = policy.friendOnline(state, QStringLiteral("Bob"), 1000);
    else
        n = policy.ownNickHighlighted(state, QStringLiteral("Lobby"), QStringLiteral("Bob"),
                                      QStringLiteral("Hallo Me"), 97, 1000);
    QCOMPARE(n.has_value(), shown);
}

// One notice per partner (and per channel) in 10 s, counted from the last one shown; a message
// that showed nothing (frame active) starts no wait.
void TestNotificationPolicy::repeatsPerTarget() {
    NotificationPolicy policy;
    const NotificationPolicy::State away{true, false, false};
    const NotificationPolicy::State looking{true, false, true};
    // The default state repeats the values of away because a default argument may not use a local
    // variable.
    auto dia = [&](const char* nick, qint64 now, const NotificationPolicy::State& s = {true, false, false}) {
        return policy.dialogMessage(s, QString::fromLatin1(nick), QStringLiteral("x"), 97, false, now)
            .has_value();
    };
    auto chn = [&](const char* channel, qint64 now) {
        return policy
            .ownNickHighlighted(away, QString::fromLatin1(channel), QStringLiteral("Ann"),
                                QStringLiteral("Me"), 97, now)
            .has_value();
    };
    QVERIFY(dia("Bob", 100000));
    QVERIFY(!dia("Bob", 105000));
    QVERIFY(dia("Anna", 105000)); // another partner has a wait of her own
    QVERIFY(!dia("BOB", 109999)); // the same partner in other letters
    QVERIFY(chn("Bob", 109999));  // a channel called like him is another target
    // 100000 + 10000: the wait is over exactly at 10 s, and the refused tries at 105000 and 109999
    // did not prolong it. It now starts anew, so 119999 is still too early.
    QVERIFY(dia("Bob", 110000));  // 10 s after the last notice
    QVERIFY(!dia("Bob", 119999));
    // Counted from the channel's own notice at 109999, not from Bob's dialog. Channel names are
    // compared without regard to case as well.
    QVERIFY(!chn("bob", 115000));
    QVERIFY(!dia("Carl", 120000, looking)); // shown nothing, started nothing
    // One millisecond after the message that showed nothing. Had that one started a wait, this
    // would be refused.
    QVERIFY(dia("Carl", 120001));
}

// However many partners write at once, the desktop gets five notices in 10 s; friends count too.
void TestNotificationPolicy::atMostFiveInTenSeconds() {
    NotificationPolicy policy;
    const NotificationPolicy::State away{true, true, false};
    QStringList shown;
    auto dia = [&](const QString& nick, qint64 now) {
        if (policy.dialogMessage(away, nick, QStringLiteral("x"), 97, false, now))
            shown << nick;
    };
    // Eight different partners, so none is held back by a wait of his own. n0 to n4 take the five
    // places at 1000 to 1004, and n5 to n7 find none.
    for (int i = 0; i < 8; ++i)
        dia(QStringLiteral("n%1").arg(i), 1000 + i);
    QVERIFY(!policy.friendOnline(away, QStringLiteral("Fritz"), 2000));
    QCOMPARE(shown, QStringList({"n0", "n1", "n2", "n3", "n4"}));
    dia(QStringLiteral("n5"), 10999); // n0's notice is not yet 10 s old
    // At 11000 the notice of n0, shown at 1000, is 10 s old and frees one place, which the friend
    // takes. One millisecond later n1 drops out and lets n6 in.
    QVERIFY(policy.friendOnline(away, QStringLiteral("Fritz"), 11000));
    dia(QStringLiteral("n6"), 11001);
    // n2, shown at 1002, has just made room. That Fritz passes 2 ms after his last notice shows
    // that friends are bound by the overall limit but not by a wait per target.
    QVERIFY(policy.friendOnline(away, QStringLiteral("Fritz"), 11002)); // again: no wait of its own
    // n5 stays out: a refused notice is dropped, not kept for later.
    QCOMPARE(shown, QStringList({"n0", "n1", "n2", "n3", "n4", "n6"}));
}

void TestNotificationPolicy::texts() {
    NotificationPolicy policy;
    const NotificationPolicy::State away{true, true, false};
    // The number passed with the text shapes the body: with 99 the nick is put in front, with 97
    // below the text stands alone and loses its "NOTE: ".
    const auto dia = policy.dialogMessage(away, QStringLiteral("Bob"), QStringLiteral("winkt"), 99, false, 0);
    QVERIFY(dia);
    QCOMPARE(dia->target, QStringLiteral("D Bob"));
    QCOMPARE(dia->summary, QStringLiteral("Nachricht von Bob"));
    QCOMPARE(dia->body, QStringLiteral("Bob winkt"));
    QCOMPARE(dia->category, QStringLiteral("im.received"));
    const auto note =
        policy.dialogMessage(away, QStringLiteral("Eve"), QStringLiteral("NOTE: bin weg"), 97, false, 0);
    QCOMPARE(note->body, QStringLiteral("bin weg"));
    const auto online = policy.friendOnline(away, QStringLiteral("Anna"), 0);
    // A friend coming online points to the dialog with her, so the target has the same "D " form
    // as a message. Channels use "C ".
    QCOMPARE(online->target, QStringLiteral("D Anna"));
    QCOMPARE(online->summary, QStringLiteral("Anna ist online"));
    QCOMPARE(online->category, QStringLiteral("presence.online"));
    const auto nick = policy.ownNickHighlighted(away, QStringLiteral("Lobby"), QStringLiteral("Anna"),
                                                QStringLiteral("/me grüßt Me"), 101, 0);
    QCOMPARE(nick->target, QStringLiteral("C Lobby"));
    QCOMPARE(nick->summary, QStringLiteral("Anna in Lobby"));
    // The leading "/me" gives way to the nick, so the body reads as a sentence.
    QCOMPARE(nick->body, QStringLiteral("Anna grüßt Me"));
}

void TestNotificationPolicy::plainText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("markup is left to the sender") << "<b>fett</b> & mehr"
                                                  << "<b>fett</b> & mehr";
    // Each control or separator becomes one space, so \r\n leaves two. The \x01 at the end leaves
    // nothing, as the ends are trimmed.
    QTest::newRow("line breaks and controls")
        << QStringLiteral(u"eins\r\nzwei\tdrei\u2028vier\x01") << "eins  zwei drei vier";
    QTest::newRow("trimmed") << "  Hallo  "
                             << "Hallo";
    QTest::newRow("exactly 200") << QString(200, u'a') << QString(200, u'a');
    // The ellipsis counts towards the limit: 201 characters become 199 plus the ellipsis, 200 in
    // all, while exactly 200 stay whole. In the row after this one, 198 letters and the ellipsis
    // remain, since half a pair would be invalid text.
    QTest::newRow("201 cut") << QString(201, u'a') << QString(199, u'a') + QChar(0x2026);
    // A pair of surrogates on characters 199 and 200 would be split by the cut: it goes whole.
    QTest::newRow("surrogate pair at the cut")
        << QString(198, u'a') + QStringLiteral(u"\U0001F600bc") << QString(198, u'a') + QChar(0x2026);
}

void TestNotificationPolicy::plainText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString plain = NotificationPolicy::PlainText(text);
    QCOMPARE(plain, expected);
    // size() counts UTF-16 units, so a character outside the basic plane takes two of the places.
    QVERIFY(plain.size() <= NotificationPolicy::MaxText);
}

// No application object is made: the policy returns its notices as values and needs no event loop
// for that.
QTEST_APPLESS_MAIN(TestNotificationPolicy)
#include "tst_notificationpolicy.moc"
