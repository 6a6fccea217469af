#include "ui/mainwindow/desktopnotifier.h"

#include "support/keyedlist.h"
#include "support/sessionbus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// A service that takes longer than this is treated as absent for that call.
constexpr int kCallTimeoutMs = 5000;
// Notices kept while the capabilities are asked for; older ones are dropped.
constexpr qsizetype kMaxQueued = 8;
// Shown notices whose clicks are still understood.
constexpr qsizetype kMaxRemembered = 64;

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

// The signals are taken from any sender: only the ids of our own notices are acted on.
void DesktopNotifier::hookSignals() {
    m_bus->connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                   SLOT(onActionInvoked(uint, QString)));
    m_bus->connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                   SLOT(onClosed(uint, uint)));
}

bool DesktopNotifier::ensureBus() {
    if (m_bus)
        return m_bus->isConnected();
    if (m_busTried)
        return false;
    m_busTried = true;
    if (!SessionBusReachable())
        return false;
    m_bus = QDBusConnection::sessionBus();
    if (!m_bus->isConnected())
        return false;
    hookSignals();
    return true;
}

void DesktopNotifier::show(const frame::DesktopNotice& notice) {
    if (!ensureBus())
        return;
    if (m_caps == Capabilities::Known) {
        send(notice);
        return;
    }
    m_queue.append(notice);
    if (m_queue.size() > kMaxQueued)
        m_queue.removeFirst();
    if (m_caps == Capabilities::Unknown)
        askCapabilities();
}

// Whether the service reads markup in the body and offers clicks decides how the notices are
// sent, so they wait for the answer. No answer: no service now; the next notice asks again.
void DesktopNotifier::askCapabilities() {
    m_caps = Capabilities::Asking;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    ++m_pending;
    auto* watch = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kCallTimeoutMs), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        --m_pending;
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            m_caps = Capabilities::Unknown;
            m_queue.clear();
            return;
        }
        const QStringList caps = reply.value();
        m_markup = caps.contains(QStringLiteral("body-markup"));
        m_actions = caps.contains(QStringLiteral("actions"));
        m_caps = Capabilities::Known;
        const QList<frame::DesktopNotice> waiting = std::exchange(m_queue, {});
        for (const frame::DesktopNotice& n : waiting)
            send(n);
    });
}

void DesktopNotifier::send(const frame::DesktopNotice& notice) {
    const QString desktopEntry = QGuiApplication::desktopFileName();
    QVariantMap hints;
    if (!notice.category.isEmpty())
        hints.insert(QStringLiteral("category"), notice.category);
    if (!desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    // A service that reads markup would take "<b>" in a chat message for formatting.
    const QString body = m_markup ? notice.body.toHtmlEscaped() : notice.body;
    const QStringList actions =
        m_actions ? QStringList{kDefaultAction, QStringLiteral("Anzeigen")} : QStringList();
    // A newer notice of the same window replaces the one still on screen.
    const uint replaces = m_idOf.value(KeyedList<int>::fold(notice.target), 0);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QGuiApplication::applicationDisplayName() << replaces << desktopEntry << notice.summary << body
         << actions << hints << qint32(-1);
    ++m_pending;
    auto* watch = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kCallTimeoutMs), this);
    const QString target = notice.target;
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this, target](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        --m_pending;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            // The service went away; whoever comes next is asked what it can do.
            m_caps = Capabilities::Unknown;
            return;
        }
        if (reply.value() != 0)
            remember(reply.value(), target);
    });
}

void DesktopNotifier::remember(uint id, const QString& target) {
    if (!m_targetOf.contains(id))
        m_idOrder.append(id);
    m_targetOf.insert(id, target);
    m_idOf.insert(KeyedList<int>::fold(target), id);
    while (m_idOrder.size() > kMaxRemembered)
        onClosed(m_idOrder.constFirst(), 0);
}

void DesktopNotifier::onActionInvoked(uint id, const QString& actionKey) {
    if (actionKey != kDefaultAction)
        return;
    const QString target = m_targetOf.value(id);
    if (!target.isEmpty())
        emit activated(target);
}

void DesktopNotifier::onClosed(uint id, uint) {
    const auto it = m_targetOf.constFind(id);
    if (it == m_targetOf.cend())
        return;
    const QString folded = KeyedList<int>::fold(*it);
    if (m_idOf.value(folded) == id)
        m_idOf.remove(folded);
    m_targetOf.erase(it);
    m_idOrder.removeOne(id);
}
