/*
 * On Windows the UTF-16 text is passed as it is, and elsewhere FileName::encode supplies the
 * bytes.
 */
#include "files/NativePath.h"

#include "files/FileName.h"

namespace NativePath {

std::filesystem::path of(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(FileName::encode(path).toStdString());
#endif
}

} // namespace NativePath
