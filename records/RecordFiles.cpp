#include "records/RecordFiles.h"

#include "files/FolderListing.h"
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
#include <unordered_set>
#include <vector>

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

// The repository's names from one listing, kept to be compared with the records' names. Links are
// left out: whether one still leads to a fax is for a lookup to say.
struct RepositoryNames
{
    std::vector<char> bytes;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::unordered_set<std::string_view> names;
    bool anyFax = false;
};

// False when the folder cannot be listed to the end: then nothing may be judged gone.
bool listRepository(const QString &folder, RepositoryNames *out)
{
    const bool listed = FolderListing::list(
        folder, FolderListing::Links::Report, [out](std::string_view name, FolderListing::Type type) {
            if (!name.starts_with('.') && Repository::isFaxName(name))
                out->anyFax = true;
            if (type != FolderListing::Type::Link) {
                out->spans.emplace_back(out->bytes.size(), name.size());
                out->bytes.insert(out->bytes.end(), name.begin(), name.end());
            }
            return true;
        });
    if (!listed)
        return false;
    out->names.reserve(out->spans.size());
    for (const auto &[offset, size] : out->spans)
        out->names.emplace(out->bytes.data() + offset, size);
    return true;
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
    RepositoryNames present;
    if (!listRepository(RepositoryPath, &present) || !present.anyFax)
        return true;

    // Each folder is listed once and the names compared in memory; only a record whose fax is not in
    // the listing is looked up (a link, or a name the file system matches another way) before it goes.
    const std::filesystem::path repository = NativePath::of(RepositoryPath);
    const std::filesystem::path database = NativePath::of(DatabasePath);
    const std::string_view suffix = ".rsx";
    const auto now = std::filesystem::file_time_type::clock::now();
    // A database folder that cannot be listed has nothing to purge.
    bool purged = true;
    FolderListing::list(
        DatabasePath, FolderListing::Links::Follow, [&](std::string_view entry, FolderListing::Type type) {
            if (type != FolderListing::Type::Regular)
                return true;
            const std::filesystem::path path = database / entry;
            if (entry.starts_with('.')) {
                // A temporary file that a killed program left behind; one still being written is younger.
                std::error_code error;
                if (WholeFile::isTemporaryName(QByteArray(entry.data(), qsizetype(entry.size())))) {
                    const auto written = std::filesystem::last_write_time(path, error);
                    if (!error && now - written > kTemporaryAge)
                        std::filesystem::remove(path, error);
                }
                return true;
            }
            if (!entry.ends_with(suffix))
                return true;
            const std::string_view base = entry.substr(0, entry.size() - suffix.size());
            if (present.names.contains(base) || !isGoneFromRepository(repository / base))
                return true;
            // Another desktop's purge may have removed it first: gone is what was wanted.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                purged = false;
                return false;
            }
            return true;
        });
    return purged;
}

} // namespace Module1
