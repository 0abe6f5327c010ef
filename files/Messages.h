#pragma once
// The texts and captions of every report the file operations show. A path always goes into a
// text by concatenation, never as a format string, so any file name shows as it is.

#include <cstdint>
#include <string>

namespace Messages {
inline const std::string kFileError = "File Error";
inline const std::string kImportCaption = "Import ?";
inline const std::string kErrorWhileReading = "Error while reading";
inline const std::string kErrorWhileWriting = "Error while writing to file";
inline const std::string kNotValidRbk = "Not a valid Tallnox RBK file";
// Under kNotValidRbk when an eMule file was opened as a native one.
inline const std::string kReadByImport = "eMule files are read with Import from file.";
inline const std::string kOldFormat = "Old eMule (prior to 0.29b) credit format";
inline const std::string kNewFormat = "New eMule (at least 0.29b) credit format";
inline const std::string kImportItQuestion = "\nDo you want to import it ?";
inline const std::string kTrustedQuestion =
    "There is also a trusted.met\nDo you want to import it too ?";

// The system's own cause of a failed open, when it gave one, goes on a line of its own under
// the usual text: "another app" is not the only reason a file cannot be opened.
inline std::string FailedToOpenForReading(const std::string& path, const std::string& cause = {}) {
    return "Failed to open for reading to\n" + path + "\n Make sure no other app use this file" +
           (cause.empty() ? "" : "\n" + cause);
}
inline std::string FailedToOpenForWriting(const std::string& path, const std::string& cause = {}) {
    return "Failed to open for writing to\n" + path + "\n Make sure no other app use this file" +
           (cause.empty() ? "" : "\n" + cause);
}
// A trusted.met the user chose to import that the system would not open: the clients.met is
// read without it, so the user must know that every TIP value of this import is 0.
inline std::string TrustedNotImported(const std::string& path, const std::string& cause) {
    return FailedToOpenForReading(path, cause) + "\nIts TIP values were not imported.";
}
// A file whose interrupted save kept its old content in a copy that could not be put back: what
// is read comes from the copy, and the file stays as the save left it until it may be written.
inline std::string ReadFromKeptCopy(const std::string& path, const std::string& copy) {
    return "A save of\n" + path + "\nwas interrupted; its old content, kept in\n" + copy +
           "\nis read from there, as the file cannot be written now.";
}
inline std::string FileNotFound(const std::string& path) {
    return "File " + path + "\n not found ?!?!?!?!?!?!";
}
// What a clients.met about to be replaced holds that the collection does not.
inline std::string HoldsRicherClients(std::uint32_t clients) {
    return "holds " + std::to_string(clients) +
           " clients that are not in the collection, or more credit for them";
}
inline std::string UnknownFormat(const std::string& path) {
    return "Unknown Format:\n" + path + " ";
}
} // namespace Messages
