#include "records/RecordFiles.h"

#include "faxlist/FaxFiles.h"
#include "faxlist/SharedState.h"
#include "settings/WholeFile.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace Module1 {

namespace {

const QString kRecordSuffix = QStringLiteral(".rsx");
const QString kKeysProperty = QStringLiteral("keys");

// A name whose lookup fails for any reason other than "no such file" counts as present, so an
// unreachable share never costs a record.
bool isGoneFromRepository(const std::filesystem::path &path)
{
    std::error_code error;
    return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
}

bool repositoryReadable()
{
    std::error_code error;
    std::filesystem::directory_iterator probe(FaxFiles::nativePath(RepositoryPath), error);
    return !error;
}

} // namespace

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    if (name.contains(u'/'))
        return false;
#ifdef Q_OS_WIN
    if (name.contains(u'\\') || name.contains(u':'))
        return false;
#endif
    return true;
}

QString recordPath(const QString &name)
{
    return DatabasePath + name + kRecordSuffix;
}

QByteArray recordContents(const QString &keys)
{
    return QJsonDocument(QJsonObject {{kKeysProperty, keys}}).toJson(QJsonDocument::Compact);
}

namespace {

// The record as this program writes it, {"keys":"..."} with nothing to unescape, is read without
// building a JSON document: loading 100,000 records is dominated by this. Anything else goes to the
// full parser.
bool readPlainRecord(const QByteArray &contents, QString *keys)
{
    static const QByteArray head = QByteArrayLiteral("{\"keys\":\"");
    static const QByteArray tail = QByteArrayLiteral("\"}");
    if (!contents.startsWith(head) || !contents.endsWith(tail) || contents.size() < head.size() + tail.size())
        return false;
    const QByteArrayView text(
        contents.constData() + head.size(), contents.size() - head.size() - tail.size());
    for (const char c : text) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *keys = utf8(text);
    return !utf8.hasError();
}

} // namespace

QString keysFromContents(const QByteArray &contents)
{
    if (contents.isEmpty())
        return {};
    QString plain;
    if (readPlainRecord(contents, &plain))
        return plain;
    const QJsonDocument document = QJsonDocument::fromJson(contents);
    if (!document.isObject())
        return {};
    const QJsonValue keys = document.object().value(kKeysProperty);
    return keys.isString() ? keys.toString() : QString();
}

bool WriteFileContents(const QByteArray &contents, const QString &path)
{
    return WholeFile::write(path, contents);
}

QByteArray ReadFileContents(const QString &path, bool *ok)
{
    if (ok)
        *ok = false;
#ifdef Q_OS_UNIX
    // Plain system calls: a list load reads every record, and QFile's bookkeeping per file costs as
    // much again as the reading itself.
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    // Reading a missing record leaves it behind, empty, like any other listed fax's record.
    if (fd < 0 && errno == ENOENT)
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return {};
    QByteArray contents;
    char buffer[4096];
    bool failed = false;
    for (;;) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            failed = read < 0;
            break;
        }
        contents.append(buffer, static_cast<qsizetype>(read));
    }
    ::close(fd);
    if (failed)
        return {};
#else
    QFile file(path);
    bool opened = file.open(QIODevice::ReadOnly);
    if (!opened && !file.exists())
        opened = file.open(QIODevice::ReadWrite);
    if (!opened)
        return {};
    QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
#endif
    if (ok)
        *ok = true;
    return contents;
}

bool SaveRecord(const QString &name, const QString &keys)
{
    if (!isPlainFileName(name))
        return false;
    if (!WriteFileContents(recordContents(keys), recordPath(name)))
        return false;
    return PurgeRecords();
}

QStringList LoadRecord(const QString &name)
{
    if (!isPlainFileName(name))
        return {};
    const QString keys = keysFromContents(ReadFileContents(recordPath(name)));
    if (keys.isEmpty())
        return {};
    return keys.split(u'|');
}

bool PurgeRecords()
{
    if (!repositoryReadable())
        return true;
    const std::filesystem::path repository = FaxFiles::nativePath(RepositoryPath);
    QDirIterator entries(DatabasePath, QDir::Files);
    while (entries.hasNext()) {
        entries.next();
        const QString entry = entries.fileName();
        if (!entry.endsWith(kRecordSuffix))
            continue;
        const QString base = entry.chopped(kRecordSuffix.size());
        if (!isGoneFromRepository(repository / FaxFiles::nativePath(base)))
            continue;
        if (!QFile::remove(DatabasePath + entry))
            return false;
    }
    return true;
}

} // namespace Module1
