#pragma once
// What a save or an export would cost the file it replaces, for the front ends to ask about or
// refuse: a file of another kind, a clients.met that holds credit the collection lacks, and the
// copy kept of a peer's own clients.met or trusted.met before it is replaced.

#include "CreditStore.h"
#include "FileKinds.h"

#include <cstdint>
#include <string>

struct ReplaceCheck {
    ExistingFile existing = ExistingFile::Nothing;
    // The file there is not of the kind being written (ReplacesWithoutAsking).
    bool otherKind = false;
    // Writing a clients.met over one: the clients it holds that the collection lacks, or that
    // it holds a larger uploaded or downloaded total for.
    std::uint32_t richerClients = 0;
    // A file the peers read by its name (clients.met, trusted.met) with something in it, the
    // one a symbolic link names included: a copy of it is kept before it is replaced
    // (ReplacedCopyPath).
    bool keepsCopy = false;
};

// What writing `store` as a file of `written` kind to `path` would replace: the file a symbolic
// link at `path` leads to, judged by that file's name and bytes.
ReplaceCheck CheckReplace(const std::string& path, FileKind written, const CCreditStore& store);

// The clients of the clients.met at `path` that `store` lacks or holds less credit for; what
// cannot be read of the file counts as nothing.
std::uint32_t CountRicherClients(const std::string& path, const CCreditStore& store);

// Where the copy of a replaced peer file goes: beside it (beside the file a link leads to), under a
// name neither eMule nor aMule reads or writes (they write clients.met.bak themselves), stamped
// with the time `now` (seconds since 1970, UTC) and numbered when that name is taken:
// clients.met.replaced-20240131-120000.
std::string ReplacedCopyPath(const std::string& path, std::int64_t now);
