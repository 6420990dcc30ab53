#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace rivulist {

// Whether a file's marks keep it as it is: Windows itself refuses to replace
// a hidden or system file and to write a read-only one, and Wine run as root
// would let all three through, so the run refuses them before it gets that
// far, for a replacement as for a removal, saying AccessDeniedText.
bool MarksKeepFile(const FileMarks& marks);

// Gives `file`, just made to replace a file owned as `old`, that file's owner
// and group where they differ and this process may (root may), then its
// permission bits, which a change of owner can clear. A file system that
// keeps no owners or bits (FAT, exFAT) is no failure: the file keeps what
// that file system gives it. False, with the reason, on any other refusal.
bool TakeOwnership(FileToWrite& file, const FileOwnership& old, std::string& reason);

}  // namespace rivulist
