#pragma once
// What a credit file is, decided in this one place for every front end: how an input is read
// (the command-line tool's inputs, the window's Open), and whether an existing file that a save
// or an export would replace is a file of the kind being written.

#include "CreditRecord.h"

#include <cstddef>
#include <string>

enum class FileKind {
    Native,     // a .rbk file: its signature, or its name when the signature is damaged
    ClientsMet, // eMule's clients.met: a version byte of 0x11 or 0x12, or a damaged *.met
    Trusted,    // a file named trusted.met
    Other,      // none of ours
};

// The kind of a file from its name (or the path) and its first bytes (up to 16; fewer for a
// short file). A file named *.met that starts with neither version byte is a clients.met
// damaged beyond reading, which is what a crash often leaves.
FileKind KindOf(const std::string& name, const void* head, std::size_t size);

// "a Tallnox Ratiobooks file", "an eMule clients.met", "an eMule trusted.met", "a file of
// another kind".
const char* KindName(FileKind kind);

// Whether an input of this kind is imported as a clients.met; every other input is read as a
// native file, so that a damaged one is reported as not a valid native file.
inline bool ImportsAsClientsMet(FileKind kind) {
    return kind == FileKind::ClientsMet || kind == FileKind::Trusted;
}

// What a save or an export to `path` would replace.
enum class ExistingFile {
    Nothing,    // no file, or none that can be read (a folder; one another program holds): the
                // write reports its own failure
    Empty,      // a file of no bytes holds nothing to lose
    Native,     // KindOf's native file
    ClientsMet, // a clients.met that reads whole: a version byte, and the length its count says
    Trusted,    // a file named trusted.met
    DamagedMet, // any other *.met: a clients.met cut short or damaged, or a trusted.met under
                // another name
    Other,
};
ExistingFile ExamineExisting(const std::string& path);

// Whether writing a file of `written` kind over `existing` goes ahead without a question.
bool ReplacesWithoutAsking(ExistingFile existing, FileKind written);
