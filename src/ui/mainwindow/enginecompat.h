#pragma once

// Calls into the engine's session half (login, web calls, session URLs), which is being written
// beside this frame. Each helper calls the engine's operation when the engine has it and
// otherwise does nothing (or reports false), so the frame builds against either state.
// TODO: call the engine directly once its session operations have landed for good.

#include "engine/norvoengine.h"
#include "support/norvoerror.h"

#include <QString>

namespace enginecompat {

template <typename E = NorvoEngine> constexpr bool hasSession() {
    return requires(E & e) {
        e.Connect(false);
    };
}

template <typename E = NorvoEngine>
bool Initialize(E& e, const QString& user, const QString& password, const QString& chatHost,
                const QString& webHost, quint16 port, const QString& joinMsg, const QString& leaveMsg) {
    if constexpr (requires { e.Initialize(user, password, chatHost, webHost, port, joinMsg, leaveMsg); }) {
        return bool(e.Initialize(user, password, chatHost, webHost, port, joinMsg, leaveMsg));
    } else {
        return false;
    }
}

template <typename E = NorvoEngine> void Connect(E& e, bool invisible) {
    if constexpr (requires { e.Connect(invisible); }) {
        try {
            e.Connect(invisible);
        } catch (const NorvoError&) {
            // Connect before Initialize: the login paths initialise first, so this is only a guard.
        }
    }
}

template <typename E = NorvoEngine> void Disconnect(E& e, bool force, bool keepSID, bool noNorvoLogout) {
    if constexpr (requires { e.Disconnect(force, keepSID, noNorvoLogout); })
        e.Disconnect(force, keepSID, noNorvoLogout);
}

template <typename E = NorvoEngine> void Reconnect(E& e) {
    if constexpr (requires { e.Reconnect(); }) {
        try {
            e.Reconnect();
        } catch (const NorvoError&) {
        }
    }
}

template <typename E = NorvoEngine> QString URLSession(const E& e) {
    if constexpr (requires { e.URLSession(); })
        return e.URLSession();
    else
        return QString();
}

template <typename E = NorvoEngine> QString URLMail(const E& e) {
    if constexpr (requires { e.URLMail(); })
        return e.URLMail();
    else
        return URLSession(e) + QStringLiteral("mail");
}

#define NORVO_COMPAT_CALL0(Name)                                                                             \
    template <typename E = NorvoEngine> void Name(E& e) {                                                    \
        if constexpr (requires { e.Name(); })                                                                \
            e.Name();                                                                                        \
    }
NORVO_COMPAT_CALL0(GetChnList)
NORVO_COMPAT_CALL0(GetFriendList)
NORVO_COMPAT_CALL0(GetMsgInfo)
NORVO_COMPAT_CALL0(SIDPing)
NORVO_COMPAT_CALL0(UpdateGames)
#undef NORVO_COMPAT_CALL0

template <typename E = NorvoEngine> void UserListMode(E& e, bool listed) {
    if constexpr (requires { e.setUserListMode(listed); })
        e.setUserListMode(listed);
    else if constexpr (requires { e.SetUserListMode(listed); })
        e.SetUserListMode(listed);
    else if constexpr (requires { e.UserListMode(listed); })
        e.UserListMode(listed);
}

} // namespace enginecompat
