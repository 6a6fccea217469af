#pragma once

#include <QString>

// The user's server choice (0 " Deutsch", 1 " International", 2 " Erotic") as addresses.
struct ServerAddressResult {
    QString chatHost;
    quint16 chatPort = 3003;
    QString webHost;
};
ServerAddressResult ServerAddress(int serverChoice);
