// The application's keyring goes through the keychain module, in a process that does not link
// QtKeychain itself: nothing of it is mapped before the first password request, and through the
// module the store behaves as the keychain store does (one bounded wait for a keyring that is
// not there, then "no", never inside the call).
#include "app/modulesecretstore.h"

#include "common/withoutkeyring.h"

#include <optional>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QtTest>

namespace {

bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

class TstKeychainModule : public QObject {
    Q_OBJECT

private slots:
    void loadedAtTheFirstRequest();
};

void TstKeychainModule::loadedAtTheFirstRequest() {
    ModuleSecretStore store(QStringLiteral("norvo-client-test"), 1500);
    QVERIFY(store.Available());
    QVERIFY(!mapped("libqt6keychain") && !mapped("norvo-keychain"));

    bool eventLoopRan = false;
    QTimer::singleShot(0, this, [&] { eventLoopRan = true; });
    std::optional<bool> stored;
    store.WritePassword("profile:anna", "geheim", [&](bool ok) { stored = ok; });
    QVERIFY2(!eventLoopRan && !stored, "the request ran the event loop inside the call");
    QVERIFY(mapped("/norvo-keychain.so") && mapped("libqt6keychain"));
    QTRY_VERIFY_WITH_TIMEOUT(stored.has_value(), 5000);
    QVERIFY(!*stored);
    QVERIFY(!store.Available());

    std::optional<QString> read = QStringLiteral("unset");
    bool answered = false;
    store.ReadPassword("profile:anna", [&](std::optional<QString> secret) {
        read = secret;
        answered = true;
    });
    QVERIFY(!answered);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 1000);
    QVERIFY(!read);
}

NORVO_TEST_MAIN_WITHOUT_KEYRING(TstKeychainModule)

#include "tst_keychainmodule.moc"
