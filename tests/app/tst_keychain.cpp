#include "app/keychainstore.h"

#include <QCoreApplication>
#include <QtTest>

// The system keyring cannot be part of a deterministic test; what must hold everywhere is that a
// keyring which is not there costs one bounded wait and then a plain "no" for the session.
class TstKeychain : public QObject {
    Q_OBJECT

private slots:
    void unreachableKeyringGivesUp();
};

void TstKeychain::unreachableKeyringGivesUp() {
    KeychainStore store(QStringLiteral("norvo-client-test"), 1500);
    QVERIFY(store.Available());
    QVERIFY(!store.WritePassword("profile:anna", "geheim"));
    QVERIFY(!store.Available());
    QVERIFY(!store.ReadPassword("profile:anna"));
    QVERIFY(!store.DeletePassword("profile:anna"));
}

int main(int argc, char** argv) {
    // A session bus that does not exist: the keyring backends fail (or time out) instead of
    // reaching a real keyring of the machine running the tests.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norvo-test-bus");
    qunsetenv("DISPLAY");
    QCoreApplication app(argc, argv);
    TstKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain.moc"
