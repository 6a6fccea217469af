// The keychain module's entry: the system keyring through QtKeychain.
#include "app/keychainstore.h"
#include "app/modulesecretstore.h"

#include <type_traits>

extern "C" Q_DECL_EXPORT SecretStore* norvoCreateKeychainStore(const QString& service, int timeoutMs) {
    return new KeychainStore(service, timeoutMs);
}
static_assert(std::is_same_v<decltype(&norvoCreateKeychainStore), CreateKeychainStore>);
