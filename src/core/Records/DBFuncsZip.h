#pragma once
// Reads one named entry of a metadata package (".tgmd", a ZIP archive with the
// entries "COVER" and "NFO") by scanning for its local header, without the
// central directory. Packages lie beside media files and are not trusted: only
// stored and deflated entries are read, and every entry has a size cap.

#include <cstddef>
#include <ostream>
#include <string>

class CDBFuncsZip {
public:
    static constexpr size_t kMaxCoverSize = 64 * 1024 * 1024;
    static constexpr size_t kMaxNFOSize = 16 * 1024 * 1024;

    // Writes the plain bytes of the first local header named `name` (exact bytes,
    // letter case counts) to `out`. False when the package cannot be read, holds no
    // such entry, ends inside it, uses another compression method or a deferred
    // size, its data would exceed `maxSize`, or `out` fails. A false result may
    // leave part of the entry written.
    static bool ReadZipEntry(const std::string& packagePath, const std::string& name, std::ostream& out,
                             size_t maxSize = kMaxCoverSize);
    // The "COVER" entry into the target file (created or truncated; left in place
    // whatever the result). False also when the target cannot be written.
    static bool ExtractZipCover(const std::string& packagePath, const std::string& targetPath);
    // The "NFO" entry; "" when it is missing or unreadable.
    static std::string ReadZipNFO(const std::string& packagePath);
};
