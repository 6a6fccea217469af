#pragma once

#include "ui/mainwindow/notificationpolicy.h"

#include <optional>
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

// Hands notices to the desktop's notification service (org.freedesktop.Notifications) and
// reports clicks on them. Every call is asynchronous: without a bus or a service, or with a
// service that does not answer, nothing fails and the window never waits.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // Talks to the session bus, connected at the first notice (and only when one is reachable).
    explicit DesktopNotifier(QObject* parent = nullptr);

    void show(const frame::DesktopNotice& notice);

    // Calls to the service that have not been answered yet.
    int pendingCalls() const { return m_pending; }
    // Notices waiting for the service's capabilities.
    int queued() const { return int(m_queue.size()); }

signals:
    // The user clicked a notice; `target` is the notice's target key.
    void activated(const QString& target);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onClosed(uint id, uint reason);

private:
    bool ensureBus();
    void hookSignals();
    void askCapabilities();
    void send(const frame::DesktopNotice& notice);
    void remember(uint id, const QString& target);

    std::optional<QDBusConnection> m_bus;
    bool m_busTried = false;
    enum class Capabilities { Unknown, Asking, Known } m_caps = Capabilities::Unknown;
    bool m_markup = false;
    bool m_actions = false;
    QList<frame::DesktopNotice> m_queue;
    QHash<uint, QString> m_targetOf; // notification id -> target key
    QList<uint> m_idOrder;           // the ids above, oldest first
    QHash<QString, uint> m_idOf;     // folded target key -> id of its last notice
    int m_pending = 0;
};
