// A second start of the window face asks the open one to come to the front,
// through a local socket beside the window guard's lock.
#pragma once

#include <string>

namespace tarnwick {

// The socket's path: the window guard's lock path (platform/instance_lock.h)
// with ".socket" for ".lock". Empty when it would not fit a socket address
// or there is no folder for it.
std::string RaiseSocketPath(const std::string& title);

// Connects to the open window's socket and asks it to come to the front.
// Never waits: a window that does not answer at once is left alone.
// True when the request was delivered. The Wayland activation token this
// start was given (XDG_ACTIVATION_TOKEN) goes with the request, so that the
// compositor lets the open window come forward.
bool RequestRaise(const std::string& title);

// The open window's side: a listening socket at RaiseSocketPath(title), or
// -1. A stale socket file of an earlier, ended run is replaced; the caller
// holds the window guard, so no other window can own it.
int ListenForRaise(const std::string& title);
// Takes every waiting request; true when there was at least one. The last
// activation token sent goes to *activationToken when given.
bool TakeRaiseRequests(int listener, std::string* activationToken = nullptr);
// Closes the socket and removes its file.
void StopListeningForRaise(int listener, const std::string& title);

}  // namespace tarnwick
