// The network module's entry: connections and name lookups over Qt Network.
#include "platform/net/qtnetconnection.h"

#include <QHostInfo>

namespace {

class QtNetModule : public NetModule {
public:
    NetConnection* createConnection(NetConnection::Listener* listener, QObject* parent) override {
        return new QtNetConnection(listener, parent);
    }

    void lookUpHostName(const QString& address, QObject* context,
                        std::function<void(const QString& name, const QString& error)> done) override {
        QHostInfo::lookupHost(address, context, [address, done = std::move(done)](const QHostInfo& info) {
            // An address without a name comes back as itself with no error.
            const QString name = info.hostName();
            if (info.error() != QHostInfo::NoError)
                done(QString(), info.errorString());
            else
                done(name == address ? QString() : name, QString());
        });
    }
};

} // namespace

extern "C" Q_DECL_EXPORT NetModule* norvoNetModule() {
    static QtNetModule module;
    return &module;
}
