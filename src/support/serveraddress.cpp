/*
 * Maps the server choice to hosts and a port taken from the current deployment.
 */
#include "support/serveraddress.h"

#include "support/deployment.h"

ServerAddressResult ServerAddress(int serverChoice) {
    const Deployment& d = Deployment::current();
    ServerAddressResult r;
    switch (serverChoice) {
    case 1:
        r.chatHost = d.internationalChatHost;
        r.webHost = d.internationalWebHost;
        r.chatPort = d.internationalChatPort;
        break;
    // Shares both hosts with the default case and differs in the chat port alone. Unknown choices,
    // negative ones included, fall to the default.
    case 2:
        r.chatHost = d.germanChatHost;
        r.webHost = d.germanWebHost;
        r.chatPort = d.eroticChatPort;
        break;
    default:
        r.chatHost = d.germanChatHost;
        r.webHost = d.germanWebHost;
        r.chatPort = d.germanChatPort;
        break;
    }
    return r;
}
