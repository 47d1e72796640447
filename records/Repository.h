#pragma once

#include <QString>

#include <optional>
#include <string_view>

// What the records need to know of the repository folder: which names are faxes, and whether the
// folder is still the one the list was loaded from.
namespace Repository {

// A fax file's name ends in exactly "pdf", letter case counting: A.pdf and xpdf are faxes, A.PDF is not.
bool isFaxName(std::string_view name);

// A folder as the file system knows it. A network share that drops out leaves its mount point behind:
// the same path, another folder.
struct Identity
{
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const Identity &) const = default;
};

// The folder at `path`, or nothing when it cannot be looked up.
std::optional<Identity> identify(const QString &path);

} // namespace Repository

namespace Module1 {

// The repository folder that the last list load walked; nothing before the first load.
inline std::optional<Repository::Identity> RepositoryLoaded;

} // namespace Module1
