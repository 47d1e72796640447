#pragma once

#include <QString>

#include <functional>
#include <string_view>

// One pass over a folder's names with the types the listing itself gives, so that listing a folder of
// 100,000 files costs no call per name beyond the listing (where a file system gives no type, the name
// is looked up without following links).
namespace FolderListing {

enum class Type { Regular, Folder, Link, Other };

// Whether a symbolic link is reported as a link, or as the type of what it points to (Other when it
// points nowhere).
enum class Links { Report, Follow };

// Called with each name (never "." or "..") and its type until it returns false. The name's bytes are
// valid only during the call.
using Visitor = std::function<bool(std::string_view name, Type type)>;

// True when the folder was listed to the end (or the visitor stopped it); false when it could not be
// opened or the listing failed part way, which on a share that drops out can happen at any name.
bool list(const QString &folder, Links links, const Visitor &visit);

} // namespace FolderListing
