#pragma once
// Start and end of the process's networking. NetStartup runs during static
// initialisation, before the entry routine: it starts the sockets layer and
// creates the network lock, the one recursive lock held around every send
// of the game connection. A layer that refuses to start is fatal:
// "init winsock2.2 error[%d]!" with the system's error number.

struct KLock;

// Idempotent; called again after NetCleanup it starts afresh.
void NetStartup();
// Deletes the lock and stops the layer; runs at exit.
void NetCleanup();
// The network lock; null outside NetStartup .. NetCleanup.
KLock* GetNetLock();

// The machine's adapter address that the login messages carry: 12 lower-case
// hex digits of the first adapter that answers, or "" when none does. The
// text lives in one static buffer that the next call overwrites.
const char* GetNetbiosMac();
