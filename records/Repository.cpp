/*
 * Recognises fax names by suffix and identifies a folder by the device and inode numbers that stat
 * reports.
 */
#include "records/Repository.h"

#include "files/FileName.h"

#include <sys/stat.h>

namespace Repository {

bool isFaxName(std::string_view name)
{
    return name.size() >= 3 && name.substr(name.size() - 3) == "pdf";
}

std::optional<Identity> identify(const QString &path)
{
    struct stat info
    {
    };
    // A failed stat or anything but a directory yields nothing.
    if (::stat(FileName::encode(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return Identity {
        static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

} // namespace Repository
