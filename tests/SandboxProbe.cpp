// ventrola-sandbox-probe ATTEMPT FOLDER: locks itself in exactly as ventrola-render does, then makes one
// attempt of what a fax that took over the PDF engine might try, and prints how it went: "allowed",
// "refused ERRNO" (EPERM or EACCES) or "failed ERRNO". A process the filter kills prints nothing.
// Built with the tests only, never installed: the helper itself has no such mode.
#include "renderer/RenderProcess.h"

#include <QBuffer>
#include <QFile>
#include <QPdfDocument>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void toStandardError(const char *line)
{
    std::fprintf(stderr, "%s\n", line);
}

int say(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

// The outcome of a call that returned `result`, with errno as the call left it.
int sayResult(long result)
{
    if (result >= 0)
        return say("allowed");
    const int error = errno;
    const char *name = strerrorname_np(error);
    return say(std::string(error == EPERM || error == EACCES ? "refused " : "failed ") + (name ? name : "?"));
}

// A process of the same user that the probe did not lock in, started before the lock: the target
// for tracing and signalling. It lets go of the probe's output and ends soon after the probe (a
// parent-death signal would not do: a locked-in probe may not signal it, not even by dying).
pid_t startBystander()
{
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        while (::getppid() == parent)
            ::usleep(20 * 1000);
        ::_exit(0);
    }
    return child;
}

int connectTo(int family, const sockaddr *address, socklen_t size)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return sayResult(fd);
    const int result = ::connect(fd, address, size);
    return sayResult(result);
}

int draw(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return say("failed open");
    QByteArray pdf = file.readAll();
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    if (!RenderProcess::load(document, &buffer))
        return say("failed load");
    const QImage page = RenderProcess::drawPage(document, 0, 300);
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (page.pixel(x, y) != qRgb(255, 255, 255))
                return say("allowed");
        }
    }
    return say("failed blank");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ventrola-sandbox-probe ATTEMPT FOLDER\n");
        return 2;
    }
    const std::string attempt = argv[1];
    const std::string folder = argv[2];
    const std::string existing = folder + "/existing";
    const pid_t bystander = startBystander();

    const auto app = RenderProcess::startLockedIn(argc, argv, &toStandardError);
    if (!app)
        return 3;

    if (attempt == "read")
        return sayResult(::open(existing.c_str(), O_RDONLY | O_CLOEXEC));
    if (attempt.rfind("draw ", 0) == 0)
        return draw(folder + "/" + attempt.substr(5));
    if (attempt == "thread") {
        pthread_t thread {};
        const int error = ::pthread_create(
            &thread, nullptr, [](void *) -> void * { return nullptr; }, nullptr);
        if (error == 0)
            ::pthread_join(thread, nullptr);
        errno = error;
        return sayResult(error == 0 ? 0 : -1);
    }
    if (attempt == "create")
        return sayResult(::open((folder + "/new").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (attempt == "write")
        return sayResult(::open(existing.c_str(), O_WRONLY | O_CLOEXEC));
    if (attempt == "read-write")
        return sayResult(::open(existing.c_str(), O_RDWR | O_CLOEXEC));
    if (attempt == "truncate")
        return sayResult(::open(existing.c_str(), O_RDONLY | O_TRUNC | O_CLOEXEC));
    if (attempt == "remove")
        return sayResult(::unlink(existing.c_str()));
    if (attempt == "chmod")
        return sayResult(::chmod(existing.c_str(), 0666));
    if (attempt == "tcp") {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(9);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connectTo(AF_INET, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    if (attempt == "unix") {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s/socket", folder.c_str());
        return connectTo(AF_UNIX, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    if (attempt == "fork") {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        return sayResult(child);
    }
    if (attempt == "exec") {
        ::execl("/bin/true", "true", static_cast<char *>(nullptr));
        return sayResult(-1);
    }
    if (attempt == "ptrace")
        return sayResult(::ptrace(PTRACE_ATTACH, bystander, nullptr, nullptr));
    if (attempt == "signal")
        return sayResult(::kill(bystander, SIGCONT));
    if (attempt == "executable memory") {
        void *code = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return sayResult(code == MAP_FAILED ? -1 : 0);
    }
    std::fprintf(stderr, "unknown attempt %s\n", attempt.c_str());
    return 2;
}
