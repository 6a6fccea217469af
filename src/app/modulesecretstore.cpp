/*
 * Passes password requests on to a keyring store that comes from a separately loaded module. The
 * first request looks up the module's entry function, which all instances share, and makes this
 * instance's own store with it. Later requests reuse the result, even if it is null; without a
 * store they are answered with false or no value.
 */
#include "app/modulesecretstore.h"

#include "platform/modules.h"

#include <QTimer>

namespace {

// Loaded once per program; null when the module is missing or broken.
CreateKeychainStore keychainEntry() {
    // A static local is set once, so a failed load is remembered as null and not tried again.
    static const auto entry = reinterpret_cast<CreateKeychainStore>(
        LoadOptionalModuleEntry(QStringLiteral("norvo-keychain"), NORVO_KEYCHAIN_ENTRY,
                                "no keychain module, passwords stay in the profiles:"));
    return entry;
}

} // namespace

ModuleSecretStore::ModuleSecretStore(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs) {}

ModuleSecretStore::~ModuleSecretStore() = default;

SecretStore* ModuleSecretStore::store() {
    // The flag is set before the attempt, so a missing module is not asked for at each request.
    if (!std::exchange(m_tried, true)) {
        if (const CreateKeychainStore create = keychainEntry())
            m_store.reset(create(m_service, m_timeoutMs));
    }
    return m_store.get();
}

void ModuleSecretStore::WritePassword(const QString& account, const QString& password,
                                      std::function<void(bool)> done) {
    // Without a store the answer still comes from the event loop, after this call has returned.
    // The timer is tied to this object: if it is destroyed first, done is not called.
    if (SecretStore* s = store())
        s->WritePassword(account, password, std::move(done));
    else
        QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
}

void ModuleSecretStore::ReadPassword(const QString& account,
                                     std::function<void(std::optional<QString>)> done) {
    if (SecretStore* s = store())
        s->ReadPassword(account, std::move(done));
    else
        QTimer::singleShot(0, this, [done = std::move(done)] { done(std::nullopt); });
}

void ModuleSecretStore::DeletePassword(const QString& account, std::function<void(bool)> done) {
    if (SecretStore* s = store())
        s->DeletePassword(account, std::move(done));
    else
        QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
}

bool ModuleSecretStore::Available() const {
    // Until the first request the keyring counts as there: asking is what loads the module.
    return !m_tried || (m_store && m_store->Available());
}
