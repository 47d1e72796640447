#include "records/RecordFiles.h"

#include "files/FileName.h"
#include "files/FolderListing.h"
#include "files/NativePath.h"
#include "files/WholeFile.h"
#include "records/ChangeNotices.h"
#include "records/Folders.h"
#include "records/KeyString.h"
#include "records/Repository.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace Module1 {

namespace {

constexpr std::string_view kRecordSuffix = ".rsx";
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

Places Places::now()
{
    return {DatabasePath, RepositoryPath, RepositoryLoaded};
}

QString recordPath(const QString &name)
{
    return recordPath(Places::now(), name);
}

QString recordPath(const Places &places, const QString &name)
{
    return places.database + name + QLatin1StringView(kRecordSuffix.data(), qsizetype(kRecordSuffix.size()));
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

QByteArray ReadFileContents(const QString &path, bool *ok, qint64 *modifiedNs)
{
    // Reading a missing record leaves it behind, empty, like any other listed fax's record.
    WholeFile::ReadResult result;
    QByteArray contents
        = WholeFile::read(path, WholeFile::Missing::CreateEmpty, kRecordLimit, &result, modifiedNs);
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
    // Other desktops learn of the save from the notice; without one they still see it at a reload.
    ChangeNotices::write(DatabasePath, name, DesktopId);
    return PurgeRecords();
}

namespace {

RecordMerge::Fields fieldsOf(const WholeFile::Snapshot &seen)
{
    return RecordMerge::threeFields(
        seen.result == WholeFile::ReadResult::Read ? KeyString::split(keysFromContents(seen.bytes)) : QStringList());
}

// A record this program could have written: empty (a fax listed before any save) or holding "keys".
// Anything else tells nothing of anyone's details.
bool isOurs(const WholeFile::Snapshot &seen)
{
    return seen.result == WholeFile::ReadResult::Read
        && (seen.bytes.isEmpty() || !keysFromContents(seen.bytes).isEmpty() || seen.bytes == recordContents({}));
}

// Each round looks at the record, merges, and replaces it only if it is still what was looked at; a
// round lost to another desktop's save starts again from what that save left.
constexpr int kSaveRounds = 8;

} // namespace

MergedSave SaveRecordMerged(const QString &name, const QStringList &base, const QStringList &mine)
{
    return SaveRecordMerged(Places::now(), name, base, mine);
}

MergedSave SaveRecordMerged(
    const Places &places, const QString &name, const QStringList &base, const QStringList &mine)
{
    MergedSave save;
    if (!isPlainFileName(name))
        return save;
    const QString path = recordPath(places, name);
    for (int round = 0; round < kSaveRounds; ++round) {
        const WholeFile::Snapshot seen = WholeFile::snapshot(path, kRecordLimit);
        // A missing, unreadable or foreign record says nothing about anyone's changes: the user's fields stand.
        save.theirs = isOurs(seen) ? fieldsOf(seen) : RecordMerge::threeFields(base);
        save.merge = RecordMerge::merge(base, mine, save.theirs);
        if (!save.merge.conflicts.isEmpty()) {
            save.outcome = MergedSave::Conflict;
            return save;
        }
        const QStringList &merged = save.merge.merged;
        const QByteArray contents = recordContents(KeyString::join(merged.at(0), merged.at(1), merged.at(2)));
        switch (WholeFile::replaceIfUnchanged(path, contents, seen, kRecordLimit)) {
        case WholeFile::Replace::Done:
            ChangeNotices::write(places.database, name, DesktopId);
            save.outcome = PurgeRecords(places) ? MergedSave::Saved : MergedSave::Failed;
            return save;
        case WholeFile::Replace::Changed:
            continue;
        case WholeFile::Replace::Failed:
            return save;
        }
    }
    return save;
}

QString SharedRecordOf(const QString &name, const QStringList &listed)
{
    return SharedRecordOf(Places::now(), name, listed);
}

QString SharedRecordOf(const Places &places, const QString &name, const QStringList &listed)
{
    const QString folded = name.toCaseFolded();
    struct stat mine
    {
    };
    bool looked = false;
    for (const QString &other : listed) {
        if (other == name || other.size() != name.size() || other.toCaseFolded() != folded)
            continue;
        if (!looked && ::stat(FileName::encode(recordPath(places, name)).constData(), &mine) != 0)
            return {};
        looked = true;
        struct stat theirs
        {
        };
        if (::stat(FileName::encode(recordPath(places, other)).constData(), &theirs) == 0 && theirs.st_dev == mine.st_dev
            && theirs.st_ino == mine.st_ino)
            return other;
    }
    return {};
}

QStringList PeekRecord(const QString &name)
{
    return PeekRecord(Places::now(), name);
}

QStringList PeekRecord(const Places &places, const QString &name)
{
    if (!isPlainFileName(name))
        return RecordMerge::threeFields({});
    return fieldsOf(WholeFile::snapshot(recordPath(places, name), kRecordLimit));
}

QStringList LoadRecord(const QString &name)
{
    return LoadRecord(name, nullptr);
}

QStringList LoadRecord(const QString &name, qint64 *modifiedNs)
{
    if (!isPlainFileName(name))
        return {};
    return KeyString::split(keysFromContents(ReadFileContents(recordPath(name), nullptr, modifiedNs)));
}

std::optional<QStringList> ReadRecordIn(const QString &database, const QString &name)
{
    if (!isPlainFileName(name))
        return std::nullopt;
    WholeFile::ReadResult result;
    const QByteArray contents = WholeFile::read(
        database + name + QLatin1StringView(kRecordSuffix.data(), qsizetype(kRecordSuffix.size())),
        WholeFile::Missing::CreateEmpty, kRecordLimit, &result);
    if (result == WholeFile::ReadResult::Failed || result == WholeFile::ReadResult::Missing)
        return std::nullopt;
    return KeyString::split(keysFromContents(contents));
}

bool PurgeRecords()
{
    return PurgeRecords(Places::now());
}

bool PurgeRecords(const Places &places)
{
    // Nothing is deleted unless the repository is plainly the folder the list was loaded from and
    // lists faxes: an unreachable share, or the empty mount point it leaves, must never cost a record.
    const std::optional<Repository::Identity> repositoryNow = Repository::identify(places.repository);
    if (!repositoryNow || (places.repositoryLoaded && *places.repositoryLoaded != *repositoryNow))
        return true;
    RepositoryNames present;
    if (!listRepository(places.repository, &present) || !present.anyFax)
        return true;

    // Each folder is listed once and the names compared in memory; only a record whose fax is not in
    // the listing is looked up (a link, or a name the file system matches another way) before it goes.
    const std::filesystem::path repository = NativePath::of(places.repository);
    const std::filesystem::path database = NativePath::of(places.database);
    // Temporary files are aged by the share's own clock, which also stamped them: the folder's time moved
    // with the last file made, renamed or removed in it, ours included. A desktop whose clock runs ahead
    // would otherwise take another desktop's save in progress for a leftover. A folder time not fresh yet
    // is older, which only keeps more.
    std::error_code folderError;
    const auto now = std::filesystem::last_write_time(database, folderError);
    // A database folder that cannot be listed has nothing to purge.
    bool purged = true;
    FolderListing::list(
        places.database, FolderListing::Links::Follow, [&](std::string_view entry, FolderListing::Type type) {
            if (type != FolderListing::Type::Regular)
                return true;
            const std::filesystem::path path = database / entry;
            if (entry.starts_with('.')) {
                // A temporary file that a killed program left behind; one still being written is younger.
                std::error_code error;
                if (!folderError && WholeFile::isTemporaryName(QByteArray(entry.data(), qsizetype(entry.size())))) {
                    const auto written = std::filesystem::last_write_time(path, error);
                    if (!error && now - written > kTemporaryAge)
                        std::filesystem::remove(path, error);
                }
                return true;
            }
            if (!entry.ends_with(kRecordSuffix))
                return true;
            const std::string_view base = entry.substr(0, entry.size() - kRecordSuffix.size());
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
