#pragma once

// Whether this process has a session bus to talk to: an address in the environment, or the
// per-user socket in XDG_RUNTIME_DIR. Checked before the first use of the session bus, because
// without either libdbus would try to start a bus of its own.
bool SessionBusReachable();
