// The render helper locked in: what a fax that takes over the PDF engine might try is refused, on this
// kernel and on kernels that lack Landlock or seccomp filters, while a fax still draws.
#include "demo/SamplePdf.h"
#include "support/HostilePdf.h"
#include "support/TestSupport.h"
#include "renderer/PdfRenderProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

namespace {

// The kernel as the probe meets it: this one, or this one made to answer as one without Landlock or
// without seccomp filters would.
enum class Kernel { This, WithoutLandlock, WithoutFilters };

int landlockAbi()
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, std::size_t {0}, 1u);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

bool hasFilters()
{
    const unsigned action = SECCOMP_RET_KILL_PROCESS;
    return syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0u, &action) == 0;
}

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

// A filter that answers "not implemented" to the calls of the mechanism a kernel lacks, and lets
// everything else through; installed in the child between fork and exec.
class Pretence
{
public:
    explicit Pretence(Kernel kernel)
    {
        if (kernel == Kernel::WithoutLandlock)
            build({SYS_landlock_create_ruleset, SYS_landlock_add_rule, SYS_landlock_restrict_self});
        else if (kernel == Kernel::WithoutFilters)
            build({SYS_seccomp});
    }
    bool install() const
    {
        if (m_size == 0)
            return true;
        const sock_fprog program {m_size, const_cast<sock_filter *>(m_code)};
        return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
            && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0u, &program) == 0;
    }

private:
    void build(std::initializer_list<long> calls)
    {
        const auto count = static_cast<unsigned char>(calls.size());
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        unsigned char left = count;
        for (const long call : calls)
            add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), left--, 0));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
    }
    void add(sock_filter instruction) { m_code[m_size++] = instruction; }

    sock_filter m_code[16] {};
    unsigned short m_size = 0;
};

// A local socket listening at `path`: a server the helper must not reach.
class Listener
{
public:
    explicit Listener(const QString &path)
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (m_fd < 0 || name.size() >= qsizetype(sizeof address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_listening = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(m_fd, 4) == 0;
    }
    ~Listener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    bool listening() const { return m_listening; }
    // True when a connection came, even one closed since.
    bool wasReached() const
    {
        const int connection = ::accept(m_fd, nullptr, nullptr);
        if (connection >= 0)
            ::close(connection);
        return connection >= 0;
    }

private:
    int m_fd;
    bool m_listening = false;
};

struct Run
{
    QByteArray out;
    QByteArray err;
    int exitStatus = -1; // when it exited
    int signal = 0; // when a signal ended it
};

// Runs the program to its end on the given kernel, with no core file, its output collected.
Run runOn(Kernel kernel, const QString &program, const QStringList &arguments)
{
    const Pretence pretence(kernel);
    QList<QByteArray> words {QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words.append(QFile::encodeName(argument));
    QList<char *> argv;
    for (QByteArray &word : words)
        argv.append(word.data());
    argv.append(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        // Between fork and exec: system calls only.
        const rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        if (!pretence.install())
            ::_exit(120);
        ::execv(argv.first(), argv.data());
        ::_exit(121);
    }
    ::close(out[1]);
    ::close(err[1]);
    Run run;
    // Both pipes are read as they fill, so that neither side waits on the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    QByteArray *into[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, 60 * 1000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                into[i]->append(chunk, got);
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd &fd : fds) {
        if (fd.fd >= 0)
            ::close(fd.fd);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) == child) {
        if (WIFEXITED(status))
            run.exitStatus = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            run.signal = WTERMSIG(status);
    }
    return run;
}

QString helperPath(const char *name)
{
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(name);
}

// The lines the helper said about a kernel that lacks something.
QList<QByteArray> kernelNotes(const QByteArray &err)
{
    QList<QByteArray> notes;
    for (const QByteArray &line : err.split('\n')) {
        if (line.contains("this kernel has"))
            notes.append(line);
    }
    return notes;
}

// A page as fax servers write them: the scan as a CCITT group 4 image (here a white one: 32 rows that
// repeat the white line above, then the end of the data), and a line of text in a font the file
// does not embed, which the engine looks up among the system's fonts.
QByteArray scannedFax()
{
    const QByteArray scan = QByteArray::fromHex("ffffffff001001");
    const QByteArray content
        = "q 612 0 0 792 0 0 cm /Scan Do Q BT /F1 24 Tf 40 700 Td (Comune di Bologna) Tj ET";
    return HostilePdf::assemble({"<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /XObject << /Scan 5 0 R >> /Font << /F1 6 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 64 /Height 32 /ColorSpace /DeviceGray /BitsPerComponent 1"
        " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 /Rows 32 >> /Length "
            + QByteArray::number(scan.size()) + " >>\nstream\n" + scan + "\nendstream",
        "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 126 /Widths ["
            + QByteArray(" 600").repeated(95) + "] /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 1006] /ItalicAngle 0"
        " /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>"});
}

QByteArray request(const QByteArray &pdf, quint32 width)
{
    using namespace PdfRenderProtocol;
    QByteArray bytes;
    const quint32 words[] = {kMagic, width, 1};
    bytes.append(reinterpret_cast<const char *>(words), sizeof words);
    const quint64 length = static_cast<quint64>(pdf.size());
    bytes.append(reinterpret_cast<const char *>(&length), sizeof length);
    return bytes + pdf;
}

// True when the answer is the one page drawn, not blank, and done.
bool drewOnePage(const QByteArray &answer, quint32 width)
{
    using namespace PdfRenderProtocol;
    auto word = [&](qsizetype at) {
        quint32 value = 0;
        if (answer.size() >= at + 4)
            std::memcpy(&value, answer.constData() + at, 4);
        return value;
    };
    if (word(0) != Opened || word(4) != 1 || word(8) != Page || word(12) != 0 || word(16) != width)
        return false;
    const qsizetype pixels = qsizetype(width) * word(20) * 4;
    if (answer.size() != 24 + pixels + 4 || word(24 + pixels) != Done)
        return false;
    const QByteArray image = answer.mid(24, pixels);
    return image.count(char(0xff)) < image.size();
}

QByteArray procStatus(qint64 pid, const QString &task, const char *key)
{
    const QByteArray status
        = TestSupport::readFile(QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(task));
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed();
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Kernel)

class TestSandbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void attempts_data();
    void attempts();
    void helperLocksEveryThreadInBeforeItReads();
    void helperDrawsInADesktopSession();

private:
    QTemporaryDir m_dir;
    int m_landlockAbi = 0;
    bool m_filters = false;
};

void TestSandbox::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::writeFile(m_dir.filePath("fax.pdf"), SamplePdf::make(1)));
    QVERIFY(TestSupport::writeFile(m_dir.filePath("scanned.pdf"), scannedFax()));
    m_landlockAbi = landlockAbi();
    m_filters = hasFilters();
    qInfo("this kernel: Landlock ABI %d, seccomp filters %s", m_landlockAbi, m_filters ? "yes" : "no");
}

void TestSandbox::attempts_data()
{
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<Kernel>("kernel");
    QTest::addColumn<QString>("outcome"); // allowed, refused or killed
    QTest::addColumn<int>("landlockAbi"); // the Landlock version the kernel needs for the case

    const struct
    {
        const char *tag;
        const char *attempt;
        const char *outcome;
        int refusedByLandlockFrom; // the version whose Landlock refuses it alone; 0 if none does
    } cases[] = {
        {"read a file", "read", "allowed", 0},
        {"draw a fax", "draw fax.pdf", "allowed", 0},
        {"draw a scanned fax in a font it does not embed", "draw scanned.pdf", "allowed", 0},
        {"start a thread", "thread", "allowed", 0},
        {"create a file", "create", "refused", 1},
        {"open a file for writing", "write", "refused", 1},
        {"open a file for reading and writing", "read-write", "refused", 1},
        {"truncate a file as it opens", "truncate", "refused", 3},
        {"remove a file", "remove", "refused", 1},
        {"change a file's permissions", "chmod", "refused", 0},
        {"connect over TCP", "tcp", "refused", 4},
        {"connect to a local socket", "unix", "refused", 0},
        {"start a process", "fork", "refused", 0},
        {"map executable memory", "executable memory", "refused", 0},
        {"run a program", "exec", "killed", 1},
        {"trace another process", "ptrace", "killed", 1},
        {"signal another process", "signal", "refused", 6},
    };
    for (const auto &c : cases) {
        const QString attempt = QString::fromLatin1(c.attempt);
        const QString outcome = QLatin1String(c.outcome);
        QTest::newRow(c.tag) << attempt << Kernel::This << outcome << 0;
        // Each mechanism alone: what drawing needs is still allowed, and what both refuse each
        // refuses by itself. Where the filter would kill, Landlock answers with an error.
        if (outcome == "allowed" || c.refusedByLandlockFrom > 0) {
            QTest::addRow("%s, kernel without seccomp", c.tag)
                << attempt << Kernel::WithoutFilters
                << (outcome == "killed" ? QStringLiteral("refused") : outcome) << c.refusedByLandlockFrom;
            QTest::addRow("%s, kernel without Landlock", c.tag)
                << attempt << Kernel::WithoutLandlock << outcome << 0;
        }
    }
}

void TestSandbox::attempts()
{
    QFETCH(QString, attempt);
    QFETCH(Kernel, kernel);
    QFETCH(QString, outcome);
    QFETCH(int, landlockAbi);
    if (kernel != Kernel::This && (kArch == 0 || !m_filters))
        QSKIP("the pretence needs seccomp filters on x86-64 or arm64");
    if (kernel == Kernel::WithoutFilters && m_landlockAbi == 0 && landlockAbi > 0)
        QSKIP("this kernel has no Landlock");
    if (kernel == Kernel::WithoutFilters && m_landlockAbi < landlockAbi)
        QSKIP(
            qPrintable(QStringLiteral("this kernel's Landlock (ABI %1) does not refuse it alone; ABI %2 does")
                           .arg(m_landlockAbi)
                           .arg(landlockAbi)));
    if (kernel != Kernel::WithoutFilters && outcome != "allowed" && !m_filters)
        QSKIP("this kernel has no seccomp filters");

    // A folder of its own for each attempt: a file to open, and a listening socket.
    QTemporaryDir folder;
    QVERIFY(TestSupport::writeFile(folder.filePath("existing"), "kept"));
    QVERIFY(QFile::setPermissions(folder.filePath("existing"), QFile::ReadOwner | QFile::WriteOwner));
    for (const char *fax : {"fax.pdf", "scanned.pdf"})
        QVERIFY(QFile::copy(m_dir.filePath(fax), folder.filePath(fax)));
    const Listener listener(folder.filePath("socket"));
    QVERIFY(listener.listening());

    const Run run = runOn(kernel, helperPath("ventrola-sandbox-probe"), {attempt, folder.path()});
    const QByteArray said = run.out.trimmed();
    const QString what = QStringLiteral("exit %1, signal %2, said \"%3\", log:\n%4")
                             .arg(run.exitStatus)
                             .arg(run.signal)
                             .arg(QString::fromUtf8(said), QString::fromUtf8(run.err));
    if (outcome == "killed")
        QVERIFY2(run.signal == SIGSYS && said.isEmpty(), qPrintable(what));
    else
        QVERIFY2(run.exitStatus == 0 && said.startsWith(outcome.toLatin1()), qPrintable(what));

    // What the attempts would have changed is as it was.
    QCOMPARE(TestSupport::readFile(folder.filePath("existing")), QByteArray("kept"));
    QCOMPARE(QFile::permissions(folder.filePath("existing")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QVERIFY(!QFile::exists(folder.filePath("new")));

    // Each mechanism this kernel lacks, really or in pretence, is said once; none when it lacks none.
    const QList<QByteArray> notes = kernelNotes(run.err);
    const bool lacksLandlock = kernel == Kernel::WithoutLandlock || m_landlockAbi == 0;
    const bool lacksFilters = kernel == Kernel::WithoutFilters || !m_filters;
    QCOMPARE(notes.size(), lacksLandlock || lacksFilters ? 1 : 0);
    if (lacksLandlock)
        QVERIFY2(notes.first().contains("Landlock"), notes.first().constData());
    if (lacksFilters)
        QVERIFY2(notes.first().contains("seccomp"), notes.first().constData());
}

void TestSandbox::helperLocksEveryThreadInBeforeItReads()
{
    // The shipped helper, started as the viewer starts it: before it has read a byte, every thread
    // it runs is under the filter with no new privileges, and it holds no connection; then it draws.
    if (!m_filters)
        QSKIP("this kernel has no seccomp filters");
    QProcess helper;
    helper.start(helperPath("ventrola-render"), {});
    QVERIFY(helper.waitForStarted());
    const qint64 pid = helper.processId();
    const QString main = QString::number(pid);
    QTRY_COMPARE_WITH_TIMEOUT(procStatus(pid, main, "Seccomp:"), QByteArray("2"), 20000);

    const QStringList tasks
        = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(!tasks.isEmpty());
    for (const QString &task : tasks) {
        QCOMPARE(procStatus(pid, task, "Seccomp:"), QByteArray("2"));
        QCOMPARE(procStatus(pid, task, "NoNewPrivs:"), QByteArray("1"));
    }
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        QVERIFY2(
            !fd.symLinkTarget().contains("socket:"), qPrintable(fd.fileName() + " " + fd.symLinkTarget()));

    const quint32 width = 300;
    helper.write(request(SamplePdf::make(1), width));
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished(20000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QVERIFY(drewOnePage(helper.readAllStandardOutput(), width));
}

void TestSandbox::helperDrawsInADesktopSession()
{
    // A clerk's session names a display, a session bus and a platform theme that would load a
    // toolkit. The helper connects to none of them (a connection open at the filter would stay
    // usable to the fax) and draws.
    QTemporaryDir folder;
    const Listener bus(folder.filePath("bus"));
    QVERIFY(bus.listening());

    QProcess helper;
    QProcessEnvironment session = QProcessEnvironment::systemEnvironment();
    session.insert("DISPLAY", ":97");
    session.insert("WAYLAND_DISPLAY", "wayland-97");
    session.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("bus"));
    session.insert("QT_QPA_PLATFORMTHEME", "gtk3");
    session.insert("QT_IM_MODULE", "ibus");
    session.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    session.insert("XDG_CURRENT_DESKTOP", "GNOME");
    helper.setProcessEnvironment(session);
    helper.start(helperPath("ventrola-render"), {});
    const quint32 width = 300;
    helper.write(request(SamplePdf::make(1), width));
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished(20000));
    const QByteArray err = helper.readAllStandardError();
    QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0, err.constData());
    QVERIFY2(drewOnePage(helper.readAllStandardOutput(), width), err.constData());
    QVERIFY2(!bus.wasReached(), "the helper connected to the session bus");
}

QTEST_MAIN(TestSandbox)
#include "tst_sandbox.moc"
