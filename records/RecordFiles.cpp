#include "records/RecordFiles.h"

#include "files/NativePath.h"
#include "files/WholeFile.h"
#include "records/Folders.h"
#include "records/KeyString.h"
#include "records/Repository.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace Module1 {

namespace {

const QString kRecordSuffix = QStringLiteral(".rsx");
const QString kKeysProperty = QStringLiteral("keys");
// A record holds three short fields; a larger file is no record of ours and is not read.
constexpr qint64 kRecordLimit = 64 * 1024;
constexpr auto kTemporaryAge = std::chrono::minutes(1);

// A name whose lookup fails for any reason other than "no such file" counts as present, so an
// unreachable share never costs a record.
bool isGoneFromRepository(const std::filesystem::path &path)
{
    std::error_code error;
    return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
}

// False also when the folder cannot be listed to the end.
bool listsAnyFax(const std::filesystem::path &folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::string name = entries->path().filename().native();
        if (!name.starts_with('.') && Repository::isFaxName(name))
            return true;
    }
    return false;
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
    // Reading a missing record leaves it behind, empty, like any other listed fax's record.
    WholeFile::ReadResult result;
    QByteArray contents = WholeFile::read(path, WholeFile::Missing::CreateEmpty, kRecordLimit, &result);
    if (ok)
        *ok = result == WholeFile::ReadResult::Read;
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
    return KeyString::split(keysFromContents(ReadFileContents(recordPath(name))));
}

bool PurgeRecords()
{
    // Nothing is deleted unless the repository is plainly the folder the list was loaded from and
    // lists faxes: an unreachable share, or the empty mount point it leaves, must never cost a record.
    const std::optional<Repository::Identity> repositoryNow = Repository::identify(RepositoryPath);
    if (!repositoryNow || (RepositoryLoaded && *RepositoryLoaded != *repositoryNow))
        return true;
    const std::filesystem::path repository = NativePath::of(RepositoryPath);
    if (!listsAnyFax(repository))
        return true;

    const QByteArray suffix = kRecordSuffix.toLatin1();
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code error;
    std::filesystem::directory_iterator entries(NativePath::of(DatabasePath), error);
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::filesystem::path &path = entries->path();
        const QByteArray entry = QByteArray::fromStdString(path.filename().native());
        std::error_code typeError;
        if (!entries->is_regular_file(typeError))
            continue;
        if (entry.startsWith('.')) {
            // A temporary file that a killed program left behind; one still being written is younger.
            const auto written = entries->last_write_time(typeError);
            if (!typeError && WholeFile::isTemporaryName(entry) && now - written > kTemporaryAge)
                std::filesystem::remove(path, typeError);
            continue;
        }
        if (!entry.endsWith(suffix))
            continue;
        const std::string base = entry.chopped(suffix.size()).toStdString();
        if (!isGoneFromRepository(repository / base))
            continue;
        // Another desktop's purge may have removed it first: gone is what was wanted.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return false;
    }
    return true;
}

} // namespace Module1
