/*
 * Looks at the environment and the file system alone; an empty variable counts as unset.
 */
#include "support/sessionbus.h"

#include <QFile>
#include <QtGlobal>

bool SessionBusReachable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFile::exists(runtime + QStringLiteral("/bus"));
}
