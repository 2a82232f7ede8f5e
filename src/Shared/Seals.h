// Seals: what tells a good encrypted document from one under another key, one changed outside
// the system, or a plain file. The cipher writes no header and no check value, so each
// document's seal lives beside the documents, in Seals.dat in the network folder: one line a
// document, "PATH,KEYID,LENGTH,DIGEST", the path as the other lists write it (commas and quotes
// kept; the line is read from its end), KEYID the key's id (32 hex digits), LENGTH the
// encrypted document's length in bytes, DIGEST a keyed BLAKE2b-256 of its bytes (64 hex
// digits). Both the id and the digest key are derived from the organisation key, so an outsider
// without the key can neither forge a seal nor learn anything of the key from one; a user who
// can read key.dat can forge one.
//
// The list is changed only under the list guard, rewritten whole through a scratch file that
// is renamed into place. A line that does not read as a seal is no seal: its document counts
// as unsealed, and the next change of the list drops the line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varkel::platform {
class File;
}

namespace varkel::shared {

struct Seal {
    std::string document;
    std::string keyId;
    uint64_t length = 0;
    std::string digest;
    bool operator==(const Seal&) const = default;
};

// The line of a seal, and a seal from a line (nothing when the line is no seal).
std::string sealLine(const Seal& seal);
std::optional<Seal> parseSeal(std::string_view line);

// The keys derived from one organisation key: the id that names it in seals, and the key of
// the digest. The digest key is wiped when this goes.
class SealKey {
public:
    explicit SealKey(std::string_view organisationKey);
    ~SealKey();
    SealKey(const SealKey&) = delete;
    SealKey& operator=(const SealKey&) = delete;

    const std::string& id() const { return id_; }
    // The seal of the encrypted file `winPath` as it is now, under the name `document`.
    Seal sealOf(const std::string& document, const std::string& winPath) const;
    // Copies the encrypted file `from` into `to` and gives the seal of the bytes copied, read once.
    Seal sealWhileCopying(const std::string& document, const std::string& from, const std::string& to) const;
    // The seal of encrypted bytes held in memory.
    Seal sealOfBytes(const std::string& document, std::string_view bytes) const;

private:
    // The seal of the file's bytes, each also appended to `copy` when there is one.
    Seal sealReading(const std::string& document, const std::string& winPath, platform::File* copy) const;

    std::array<unsigned char, 32> digestKey_{};
    std::string id_;
};

// What a document's seal says of it.
enum class SealVerdict {
    Intact,    // sealed under this key, and its bytes are those sealed
    OtherKey,  // sealed under another key, at its length
    Changed,   // its length differs from the seal's, or, under this key, its bytes
    Unsealed,  // no seal (or a line that does not read as one)
};
SealVerdict judgeSeal(const std::optional<Seal>& seal, const Seal& now);

// The seals of a network folder, read once; looked up without regard to letter case, as the
// lock list is. A list that cannot be read gives no seal and says why in `problem`.
class SealList {
public:
    static SealList read(const std::string& networkPath);
    // The same from a seal list anywhere (a copy, a transferred one).
    static SealList readFile(const std::string& winPath);
    std::optional<Seal> find(std::string_view document) const;
    const std::vector<Seal>& seals() const { return seals_; }
    const std::string& problem() const { return problem_; }
    size_t spoiltLines() const { return spoilt_; }

private:
    std::vector<Seal> seals_;
    std::unordered_map<std::string, size_t> index_;  // into seals_, by the name in lower case
    std::string problem_;
    size_t spoilt_ = 0;
};

// One document's seal, looked for in one pass over the list without keeping the rest: what a
// launcher needs before it opens a document.
struct SealRead {
    std::optional<Seal> seal;
    std::string problem;  // why the list, or a line that may be this document's, did not read
};
SealRead sealOfDocument(const std::string& networkPath, std::string_view document);

// One change of the seal list: every document of `put` gets its seal (replacing any other of
// the same document, in any letter case), every document of `dropped` loses its own. Takes
// the list guard; `updateSealsGuarded` is for a caller that holds it already.
void updateSeals(const std::string& networkPath, const std::vector<Seal>& put,
                 const std::vector<std::string>& dropped = {});
void updateSealsGuarded(const std::string& networkPath, const std::vector<Seal>& put,
                        const std::vector<std::string>& dropped);

}  // namespace varkel::shared
