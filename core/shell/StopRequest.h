#pragma once

// A request to stop the program made from outside (SIGTERM, Ctrl+C of the
// headless runner). Runs in progress end at their next safe point and report
// themselves as interrupted; waits for the shop's web API give up at once.
// Safe to set from a signal handler.
namespace StopRequest {

void Request();
bool Requested();
// For a process that goes on after a stop (tests).
void Clear();

} // namespace StopRequest
