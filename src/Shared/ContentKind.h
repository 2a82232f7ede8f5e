// Whether a decrypted document looks like what its name promises. A document decrypted under
// the wrong key, or a plain file decrypted as if it were encrypted, comes out as noise, which
// fails this check for every kind it knows; kinds it does not know pass.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varkel::shared {

// How many bytes from the start of a file the check looks at.
inline constexpr size_t kContentHead = 4096;

// The kind the name promises ("PDF", "DOCX", ...) when `head` (the file's first bytes, up to
// kContentHead) does not look like it; nothing when it does, or when the kind is unknown.
std::optional<std::string> kindMismatch(std::string_view fileName, std::string_view head);

// The same for a file on the disk.
std::optional<std::string> fileKindMismatch(std::string_view fileName, const std::string& winPath);

}  // namespace varkel::shared
