#pragma once

// The Qt tool that does what the front end does not: it lies at a fixed path relative to the
// front end's own folder, found through /proc/self/exe, never through PATH or the environment.
namespace FullTool {

// Runs the full tool in this process with the same arguments. When it cannot be started:
// a message on standard error and exit status 2.
[[noreturn]] void handOver(char *argv[]);

} // namespace FullTool
