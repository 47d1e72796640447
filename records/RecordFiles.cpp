#include "records/RecordFiles.h"

#include "faxlist/SharedState.h"
#include "settings/WholeFile.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <system_error>

namespace Module1 {

namespace {

const QString kRecordSuffix = QStringLiteral(".rsx");
const QString kKeysProperty = QStringLiteral("keys");

std::filesystem::path toFsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// A name whose lookup fails for any reason other than "no such file" counts as present, so an
// unreachable share never costs a record.
bool isGoneFromRepository(const std::filesystem::path &path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return true;
    return false;
}

bool repositoryReadable()
{
    std::error_code error;
    std::filesystem::directory_iterator probe(toFsPath(RepositoryPath), error);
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
    return QJsonDocument(QJsonObject{{kKeysProperty, keys}}).toJson(QJsonDocument::Compact);
}

QString keysFromContents(const QByteArray &contents)
{
    if (contents.isEmpty())
        return {};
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
    QFile file(path);
    // Reading a missing record leaves it behind, empty, like any other listed fax's record.
    const bool opened = file.exists() ? file.open(QIODevice::ReadOnly)
                                      : file.open(QIODevice::ReadWrite);
    if (ok)
        *ok = opened;
    if (!opened)
        return {};
    QByteArray contents = file.readAll();
    if (ok && file.error() != QFileDevice::NoError)
        *ok = false;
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
    const std::filesystem::path repository = toFsPath(RepositoryPath);
    QDirIterator entries(DatabasePath, QDir::Files);
    while (entries.hasNext()) {
        entries.next();
        const QString entry = entries.fileName();
        if (!entry.endsWith(kRecordSuffix))
            continue;
        const QString base = entry.chopped(kRecordSuffix.size());
        if (!isGoneFromRepository(repository / toFsPath(base)))
            continue;
        if (!QFile::remove(DatabasePath + entry))
            return false;
    }
    return true;
}

} // namespace Module1
