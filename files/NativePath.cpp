#include "files/NativePath.h"

#include <QFile>

namespace NativePath {

std::filesystem::path of(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace NativePath
