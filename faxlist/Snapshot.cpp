/*
 * Turns one load's names and key strings into a cache file and back, bound to one pair of
 * repository and database folders. The file is a fixed prefix, then the SHA-256 of the body, then
 * the body: length-prefixed fields holding the folder pair, the row count as decimal text, and a
 * name and a key string per row. decode checks the prefix, hash, folder pair, count, each name and
 * the end, in that order, and gives nothing on any failure rather than a partial list.
 */
#include "faxlist/Snapshot.h"

#include "files/FileName.h"
#include "files/WholeFile.h"
#include "records/Repository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <sys/stat.h>

#include <cstring>

namespace Snapshot {

namespace {

// decode turns away any file that does not start with these bytes.
const QByteArray kMagic = QByteArrayLiteral("VENTROLA ROWS 1\n");
// The size of a SHA-256 digest, which follows the prefix.
constexpr int kHashSize = 32;
// Far above 100,000 faxes with long notes; a file past it is not the program's.
constexpr qint64 kLimit = 512LL * 1024 * 1024;

// Each field is its size as four big-endian bytes, then the bytes themselves: "12" is written as
// 00 00 00 02 31 32.
void putBytes(QByteArray &out, const QByteArray &bytes)
{
    quint32 size = qToBigEndian(static_cast<quint32>(bytes.size()));
    out.append(reinterpret_cast<const char *>(&size), sizeof size);
    out.append(bytes);
}

// Reads the file's fields one after the other, each checked against what is left.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
    std::optional<QByteArrayView> bytes()
    {
        quint32 size = 0;
        // Comparing against what is left, rather than adding to m_at, cannot overflow, and a size
        // past the end gives nothing instead of a read beyond the buffer.
        if (m_bytes.size() - m_at < qsizetype(sizeof size))
            return std::nullopt;
        std::memcpy(&size, m_bytes.data() + m_at, sizeof size);
        size = qFromBigEndian(size);
        m_at += sizeof size;
        if (m_bytes.size() - m_at < qsizetype(size))
            return std::nullopt;
        const QByteArrayView field = m_bytes.sliced(m_at, size);
        m_at += size;
        return field;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// A NUL cannot occur in a Linux path, so the pair ("a", "bc") and the pair ("ab", "c") give
// different bytes.
QByteArray folders(const QString &repository, const QString &database)
{
    return FileName::encode(repository) + '\0' + FileName::encode(database);
}

} // namespace

QString filePath(const QString &cacheFolder, const QString &repository, const QString &database)
{
    const QByteArray key = QCryptographicHash::hash(folders(repository, database), QCryptographicHash::Sha256);
    // The first 32 hex digits, 16 bytes of the hash, name the file.
    return cacheFolder + QDir::separator() + QString::fromLatin1(key.toHex().left(32)) + QStringLiteral(".rows");
}

QByteArray encode(const QString &repository, const QString &database, const FaxList::Lists &lists)
{
    QByteArray body;
    putBytes(body, folders(repository, database));
    putBytes(body, QByteArray::number(lists.names.size()));
    for (qsizetype i = 0; i < lists.names.size(); ++i) {
        putBytes(body, FileName::encode(lists.names.at(i)));
        // value() gives "" past the end of keys, so every name gets a key field and the stored
        // count holds.
        putBytes(body, lists.keys.value(i).toUtf8());
    }
    return kMagic + QCryptographicHash::hash(body, QCryptographicHash::Sha256) + body;
}

std::optional<FaxList::Lists> decode(const QByteArray &bytes, const QString &repository, const QString &database)
{
    if (!bytes.startsWith(kMagic) || bytes.size() < kMagic.size() + kHashSize)
        return std::nullopt;
    const QByteArrayView body = QByteArrayView(bytes).sliced(kMagic.size() + kHashSize);
    // The hash is checked before anything is parsed, so a file that was cut short or changed stops
    // here.
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.mid(kMagic.size(), kHashSize))
        return std::nullopt;
    Reader reader(body);
    const std::optional<QByteArrayView> owners = reader.bytes();
    const std::optional<QByteArrayView> countText = reader.bytes();
    if (!owners || *owners != folders(repository, database) || !countText)
        return std::nullopt;
    bool isNumber = false;
    const qsizetype count = countText->toByteArray().toLongLong(&isNumber);
    // Each row takes at least its two sizes: a count beyond that is not believed.
    if (!isNumber || count < 0 || count > body.size() / 8)
        return std::nullopt;
    FaxList::Lists lists;
    // count is bounded by the check above, so a body of 800 bytes reserves at most 100 rows.
    lists.names.reserve(count);
    lists.keys.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<QByteArrayView> name = reader.bytes();
        const std::optional<QByteArrayView> keys = reader.bytes();
        // A name must be a single entry directly in the folder, not hidden, and one that
        // Repository::isFaxName accepts, as a listing of the folder would give.
        if (!name || !keys || name->isEmpty() || name->startsWith('.') || name->contains('/')
            || !Repository::isFaxName(std::string_view(name->data(), size_t(name->size()))))
            return std::nullopt;
        lists.names.append(FileName::decode(*name));
        lists.keys.append(QString::fromUtf8(*keys));
    }
    if (!reader.atEnd())
        return std::nullopt;
    return lists;
}

bool save(const QString &path, const QString &repository, const QString &database, const FaxList::Lists &lists)
{
    // The folder holds what clerks typed about faxes: this user's alone.
    const QString folder = QFileInfo(path).path();
    // mkpath makes the parents, and mkdir makes the cache folder itself with owner-only
    // permissions, leaving an existing folder as it is.
    QDir().mkpath(QFileInfo(folder).path());
    ::mkdir(FileName::encode(folder).constData(), 0700);
    return WholeFile::write(path, encode(repository, database, lists));
}

std::optional<FaxList::Lists> load(const QString &path, const QString &repository, const QString &database)
{
    WholeFile::ReadResult result = WholeFile::ReadResult::Failed;
    // Missing::Fail turns a missing file into a failed read, and kLimit bounds how much is read.
    const QByteArray bytes = WholeFile::read(path, WholeFile::Missing::Fail, kLimit, &result);
    if (result != WholeFile::ReadResult::Read)
        return std::nullopt;
    return decode(bytes, repository, database);
}

} // namespace Snapshot
