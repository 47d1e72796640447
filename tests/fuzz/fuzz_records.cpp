// Any record file content: no crash, no sanitizer report, and the quick reading of a record must give
// what the full JSON reading gives. Any key string saved must load back field for field.
#include "records/Folders.h"
#include "records/RecordFiles.h"

#include "FuzzSupport.h"
#include <QDir>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

using FuzzSupport::check;
using FuzzSupport::folder;

QString fullReading(const QByteArray &contents)
{
    const QJsonDocument document = QJsonDocument::fromJson(contents);
    if (!document.isObject())
        return {};
    const QJsonValue keys = document.object().value(QStringLiteral("keys"));
    return keys.isString() ? keys.toString() : QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray contents(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    check(Module1::keysFromContents(contents) == fullReading(contents));

    Module1::DatabasePath = folder().path() + u'/';
    Module1::RepositoryPath = folder().path() + u'/';
    const QString record = Module1::recordPath(QStringLiteral("fax.pdf"));
    QFile file(record);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(contents);
    file.close();
    const QStringList fields = Module1::LoadRecord(QStringLiteral("fax.pdf"));
    const QString keys = fullReading(contents);
    check(fields == (keys.isEmpty() ? QStringList() : keys.split(u'|')));

    // The same bytes as a key string: saved and loaded back unchanged.
    QFile pdf(folder().filePath(QStringLiteral("fax.pdf")));
    pdf.open(QIODevice::WriteOnly);
    pdf.close();
    const QString text = QString::fromUtf8(contents);
    check(Module1::SaveRecord(QStringLiteral("fax.pdf"), text));
    check(Module1::LoadRecord(QStringLiteral("fax.pdf"))
        == (text.isEmpty() ? QStringList() : text.split(u'|')));
    return 0;
}
