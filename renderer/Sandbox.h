#pragma once

// What the render helper gives up before it reads a fax, so that a PDF that takes over the engine
// finds a process that can read files and draw, and nothing more: it opens no file for writing and
// creates, removes or renames none, reaches no network, starts no program, and traces or signals no
// other process.
//
// Three mechanisms: no-new-privileges (nothing it could start gains privileges; it lets the other two
// apply without any); Landlock, which leaves every path readable and none writable, executable or
// removable; and a system call filter (seccomp), an allow-list of what drawing needs. Landlock and the
// filter each keep files from being written on their own. A kernel without one of them is said once
// in the log and the other still holds; a mechanism the kernel has that then fails to apply stops the
// helper before it reads the fax.
namespace Sandbox {

// Where the helper says what it does without. One call per line.
using Log = void (*)(const char *line);

// What this kernel offers, asked before anything is given up.
struct Kernel
{
    int landlockAbi = 0; // 0: no Landlock
    int landlockError = 0; // why not
    bool filters = false; // seccomp filters
    int filterError = 0;
};
Kernel askKernel();

// No-new-privileges and Landlock, after closing every inherited descriptor beyond the standard three;
// a kernel that lacks a mechanism is said here, in one line. Call it first in main, before anything starts a
// thread: Landlock binds the calling thread and the threads started after it, never threads already running.
bool lockFiles(const Kernel &kernel, Log log);

// The system call filter, for every thread of the process. Call it once the process is set up, with
// no connection open beyond the standard three descriptors.
bool lockCalls(const Kernel &kernel, Log log);

} // namespace Sandbox
