#include "app/keychainstore.h"

#include "common/withoutkeyring.h"

#include <optional>
#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

// The system keyring cannot be part of a deterministic test; what must hold everywhere is that a
// keyring which is not there costs one bounded wait and then a plain "no" for the session, and
// that no request runs the event loop inside the call (a profile is loaded and saved during the
// login, while socket and timer events wait).
class TstKeychain : public QObject {
    Q_OBJECT

private slots:
    void unreachableKeyringGivesUp();
    void storeGoneBeforeItsAnswer();
};

void TstKeychain::unreachableKeyringGivesUp() {
    KeychainStore store(QStringLiteral("norvo-client-test"), 1500);
    QVERIFY(store.Available());
    bool eventLoopRan = false;
    QTimer::singleShot(0, this, [&] { eventLoopRan = true; });
    std::optional<bool> stored;
    store.WritePassword("profile:anna", "geheim", [&](bool ok) { stored = ok; });
    QVERIFY2(!eventLoopRan && !stored, "the request ran the event loop inside the call");
    QTRY_VERIFY_WITH_TIMEOUT(stored.has_value(), 5000);
    QVERIFY(!*stored);
    QVERIFY(!store.Available());

    // From now on "no" without asking, still never inside the call.
    int answers = 0;
    std::optional<QString> read = QStringLiteral("unset");
    store.ReadPassword("profile:anna", [&](std::optional<QString> secret) {
        read = secret;
        ++answers;
    });
    std::optional<bool> gone;
    store.DeletePassword("profile:anna", [&](bool ok) {
        gone = ok;
        ++answers;
    });
    QCOMPARE(answers, 0);
    QTRY_COMPARE_WITH_TIMEOUT(answers, 2, 1000);
    QVERIFY(!read);
    QVERIFY(gone.has_value() && !*gone);
}

void TstKeychain::storeGoneBeforeItsAnswer() {
    bool answered = false;
    {
        KeychainStore store(QStringLiteral("norvo-client-test"), 200);
        store.ReadPassword("profile:anna", [&](std::optional<QString>) { answered = true; });
    }
    QTest::qWait(500); // past the store's time-out: nothing may answer for the deleted store
    QVERIFY(!answered);
}

NORVO_TEST_MAIN_WITHOUT_KEYRING(TstKeychain)

#include "tst_keychain.moc"
