#include "renderer/Sandbox.h"

#include <seccomp.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define VENTROLA_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VENTROLA_LEAK_CHECK 1
#endif
#endif

#ifdef VENTROLA_LEAK_CHECK
// The leak check at exit starts a process that traces this one: the filter refuses both, so in the
// sanitizer builds a locked-in process skips it (the viewer discards what the helper writes anyway).
extern "C" int __lsan_is_turned_off()
{
    return 1;
}
#endif

namespace Sandbox {

namespace {

// Landlock's interface, written out here: the headers of the oldest system we build on lack what
// newer kernels offer, and each field is used only where the kernel's ABI version has it.
namespace Landlock {

constexpr unsigned kAskVersion = 1;
constexpr int kPathBeneath = 1;
constexpr std::uint64_t kReadFile = 1ull << 2;
constexpr std::uint64_t kReadDir = 1ull << 3;
constexpr std::uint64_t kTcpBindAndConnect = 3; // from version 4
constexpr std::uint64_t kScopeAbstractSocketsAndSignals = 3; // from version 6

struct RulesetAttr
{
    std::uint64_t fileRights;
    std::uint64_t netRights;
    std::uint64_t scoped;
};

struct [[gnu::packed]] PathBeneath
{
    std::uint64_t allowed;
    std::int32_t parentFd;
};

// Every right over files that the version knows, so that each is refused unless a rule grants it:
// version 1 has executing, writing, reading, listing, removing and making each kind of file; 2 adds
// linking or renaming into another folder, 3 truncating, 5 device ioctls.
std::uint64_t fileRights(int abi)
{
    std::uint64_t rights = (1ull << 13) - 1;
    if (abi >= 2)
        rights |= 1ull << 13;
    if (abi >= 3)
        rights |= 1ull << 14;
    if (abi >= 5)
        rights |= 1ull << 15;
    return rights;
}

// Every path stays readable and listable, none writable, executable or removable; from version 4 no
// TCP, from version 6 no signal or abstract socket reaches outside the process.
int restrictSelf(int abi)
{
    const RulesetAttr attr {
        fileRights(abi), abi >= 4 ? kTcpBindAndConnect : 0, abi >= 6 ? kScopeAbstractSocketsAndSignals : 0};
    const std::size_t size = abi >= 6 ? sizeof attr
        : abi >= 4                    ? 2 * sizeof(std::uint64_t)
                                      : sizeof(std::uint64_t);
    const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0u));
    if (ruleset < 0)
        return errno;
    const int root = ::open("/", O_PATH | O_CLOEXEC);
    const PathBeneath readable {kReadFile | kReadDir, root};
    int error = 0;
    if (root < 0 || syscall(SYS_landlock_add_rule, ruleset, kPathBeneath, &readable, 0u) != 0
        || syscall(SYS_landlock_restrict_self, ruleset, 0u) != 0)
        error = errno;
    if (root >= 0)
        ::close(root);
    ::close(ruleset);
    return error;
}

} // namespace Landlock

// The line the log gets when the helper gives up: it then draws nothing.
std::string failure(const std::string &what)
{
    return "ventrola-render: " + what + "; no fax is drawn";
}

std::string because(const char *what, int error)
{
    return std::string(what) + " (" + std::strerror(error) + ")";
}

void closeInherited()
{
    // Whatever the viewer's process had open without close-on-exec would reach the document.
    if (::close_range(3, ~0u, 0) == 0)
        return;
    rlimit files {};
    const rlim_t last = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
        ? std::min<rlim_t>(files.rlim_cur, 1 << 20)
        : 1024;
    for (rlim_t fd = 3; fd < last; ++fd)
        ::close(static_cast<int>(fd));
}

// Calls `visit` with each open descriptor beyond the standard three, until it returns true.
template<typename Visit> bool anyDescriptor(Visit visit)
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (fd > 2 && fd != ::dirfd(folder) && visit(fd)) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

int threadCount()
{
    DIR *folder = ::opendir("/proc/self/task");
    if (folder == nullptr)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(folder))
        count += entry->d_name[0] != '.';
    ::closedir(folder);
    return count;
}

// libseccomp's rules, each either added or the whole filter given up.
class Filter
{
public:
    Filter() : m_context(seccomp_init(SCMP_ACT_ERRNO(EPERM)), &seccomp_release) { }

    void add(std::uint32_t action, int call, std::initializer_list<scmp_arg_cmp> conditions = {})
    {
        if (m_context == nullptr || m_error != 0)
            return;
        const int result = seccomp_rule_add_array(
            m_context.get(), action, call, static_cast<unsigned>(conditions.size()), conditions.begin());
        if (result < 0)
            m_error = -result;
    }
    void allow(std::initializer_list<int> calls)
    {
        for (const int call : calls)
            add(SCMP_ACT_ALLOW, call);
    }
    void set(scmp_filter_attr attribute, std::uint32_t value)
    {
        if (m_context != nullptr && m_error == 0 && seccomp_attr_set(m_context.get(), attribute, value) < 0)
            m_error = EINVAL;
    }
    int load()
    {
        if (m_context == nullptr)
            return ENOMEM;
        if (m_error != 0)
            return m_error;
        const int result = seccomp_load(m_context.get());
        return result < 0 ? -result : 0;
    }

private:
    std::unique_ptr<void, decltype(&seccomp_release)> m_context;
    int m_error = 0;
};

// An int argument: the kernel reads the low 32 bits of its register, so only those are compared.
scmp_arg_cmp intIs(unsigned arg, int value)
{
    return SCMP_CMP(arg, SCMP_CMP_MASKED_EQ, 0xffffffffu, static_cast<std::uint32_t>(value));
}

scmp_arg_cmp bitsClear(unsigned arg, std::uint64_t bits)
{
    return SCMP_CMP(arg, SCMP_CMP_MASKED_EQ, bits, 0);
}

int loadFilter()
{
    Filter filter;
    // Another architecture's calls (i386, x32) have other numbers that the rules below do not name.
    filter.set(SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    // Qt's threads are running by now: the filter binds them too.
    filter.set(SCMP_FLTATR_CTL_TSYNC, 1);

    // Reading, drawing and answering on standard output.
    filter.allow({SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(preadv), SCMP_SYS(preadv2),
        SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(close), SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(stat),
        SCMP_SYS(lstat), SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(access), SCMP_SYS(faccessat),
        SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(getdents64),
        SCMP_SYS(fstatfs), SCMP_SYS(statfs), SCMP_SYS(fadvise64), SCMP_SYS(getcwd), SCMP_SYS(dup),
        SCMP_SYS(dup2), SCMP_SYS(dup3), SCMP_SYS(close_range), SCMP_SYS(pipe2), SCMP_SYS(eventfd2),
        SCMP_SYS(poll), SCMP_SYS(ppoll), SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise),
        SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(set_tid_address),
        SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(gettid), SCMP_SYS(getpid),
        SCMP_SYS(getuid), SCMP_SYS(geteuid), SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(uname),
        SCMP_SYS(sysinfo), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(clock_nanosleep),
        SCMP_SYS(nanosleep), SCMP_SYS(gettimeofday), SCMP_SYS(getrandom), SCMP_SYS(rt_sigaction),
        SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack), SCMP_SYS(restart_syscall),
        SCMP_SYS(exit), SCMP_SYS(exit_group)});

    // Files are opened for reading only: no writing, creating, truncating or nameless new files.
    const std::uint64_t writing = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | (O_TMPFILE & ~O_DIRECTORY);
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(openat), {bitsClear(2, writing)});
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(open), {bitsClear(1, writing)});
    // openat2 hides its flags from the filter; "not implemented" sends callers back to openat.
    filter.add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2));

    // Descriptor flags only: no locks on the clerk's files, no signals sent to others through SIGIO.
    for (const int command : {F_DUPFD, F_DUPFD_CLOEXEC, F_GETFD, F_SETFD, F_GETFL, F_SETFL})
        filter.add(SCMP_ACT_ALLOW, SCMP_SYS(fcntl), {intIs(1, command)});

    // Memory, but no new executable code: everything that runs was mapped while setting up.
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(mmap), {bitsClear(2, PROT_EXEC)});
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(mprotect), {bitsClear(2, PROT_EXEC)});

    // Threads, but no new process nor namespace. clone3 hides its flags as openat2 does.
    const std::uint64_t cloneKind = CLONE_THREAD | CLONE_NEWNS | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET
        | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWCGROUP;
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, cloneKind, CLONE_THREAD)});
    filter.add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(prctl), {intIs(0, PR_SET_NAME)});
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(prctl), {intIs(0, PR_GET_NAME)});

    // Signals to itself only (abort, Qt's thread wake-ups); limits read, never set.
    const int self = ::getpid();
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(kill), {intIs(0, self)});
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(tgkill), {intIs(0, self)});
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), {SCMP_A2(SCMP_CMP_EQ, 0)});
    filter.add(SCMP_ACT_ALLOW, SCMP_SYS(getrlimit));

    // Nothing that draws a fax starts a program or looks into another process, so a call to one of
    // these means the engine runs someone else's code: it ends here, rather than learn from an
    // error which way is shut and try the next one.
    for (const int call : {SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv),
             SCMP_SYS(process_vm_writev)})
        filter.add(SCMP_ACT_KILL_PROCESS, call);

    // Everything else (sockets, connections, changing files by name, ioctls, io_uring, namespaces,
    // keys, BPF, ...) fails with "operation not permitted", as the first line says.
    return filter.load();
}

// The line the log gets for a kernel that lacks a mechanism; empty when it lacks none.
std::string missing(const Kernel &kernel)
{
    const std::string landlock = std::string("Landlock (") + std::strerror(kernel.landlockError) + ")";
    const std::string filters = std::string("seccomp filters (") + std::strerror(kernel.filterError) + ")";
    if (kernel.landlockAbi == 0 && !kernel.filters)
        return "ventrola-render: this kernel has neither " + landlock + " nor " + filters
            + ": faxes are drawn with no-new-privileges and the time and memory limits only";
    if (kernel.landlockAbi == 0)
        return "ventrola-render: this kernel has no " + landlock
            + ": the system call filter alone keeps files from being written";
    if (!kernel.filters)
        return "ventrola-render: this kernel has no " + filters
            + ": Landlock alone keeps files from being written; sockets and other calls are not filtered";
    return {};
}

} // namespace

Kernel askKernel()
{
    Kernel kernel;
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, std::size_t {0}, Landlock::kAskVersion);
    kernel.landlockAbi = abi > 0 ? static_cast<int>(abi) : 0;
    kernel.landlockError = abi > 0 ? 0 : errno;
    // A kernel with filters answers whether it knows one of their actions.
    const std::uint32_t action = SECCOMP_RET_KILL_PROCESS;
    kernel.filters = syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0u, &action) == 0;
    kernel.filterError = kernel.filters ? 0 : errno;
    return kernel;
}

bool lockFiles(const Kernel &kernel, Log log)
{
    closeInherited();
    if (const std::string line = missing(kernel); !line.empty())
        log(line.c_str());
    if (threadCount() > 1) {
        log(failure("a thread was started before Landlock").c_str());
        return false;
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        log(failure(because("no-new-privileges refused", errno)).c_str());
        return false;
    }
    if (kernel.landlockAbi > 0) {
        if (const int error = Landlock::restrictSelf(kernel.landlockAbi); error != 0) {
            log(failure(because("Landlock refused", error)).c_str());
            return false;
        }
    }
    return true;
}

bool lockCalls(const Kernel &kernel, Log log)
{
    // A connection open now (a display, a session bus) would stay usable through read and write.
    const bool connected = anyDescriptor([](int fd) {
        struct stat status = {};
        return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
    });
    if (connected) {
        log(failure("a connection was open at the end of setting up").c_str());
        return false;
    }
    if (!kernel.filters)
        return true;
    if (const int error = loadFilter(); error != 0) {
        log(failure(because("the system call filter could not be loaded", error)).c_str());
        return false;
    }
    return true;
}

} // namespace Sandbox
