#include "Seals.h"

#include "CodePage.h"
#include "File.h"
#include "LockList.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"
#include "VbError.h"
#include "WinPath.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace varkel::shared {
using namespace varkel::platform;

namespace {

constexpr size_t kKeyIdBytes = 16;
constexpr size_t kDigestBytes = 32;
// The contexts of the two keys derived from the organisation key (eight characters each).
constexpr char kDigestContext[crypto_kdf_CONTEXTBYTES + 1] = "VrkSeal_";
constexpr char kKeyIdContext[crypto_kdf_CONTEXTBYTES + 1] = "VrkKeyId";
// What the master key of the derivation is hashed under, so that it is of this use alone.
constexpr std::string_view kMasterDomain = "varkel document seals, master key, 1";

template <size_t N>
std::string hex(const std::array<unsigned char, N>& bytes) {
    std::string text(2 * N + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes.data(), N);
    text.pop_back();
    return text;
}

bool isLowerHex(std::string_view text, size_t digits) {
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

void needSodium() {
    if (sodium_init() < 0) raise(kInvalidArgument, "the cryptography library could not be set up");
}

// Wipes a secret when it goes, however the scope is left.
template <typename Bytes>
struct Wiped {
    Bytes& bytes;
    ~Wiped() { sodium_memzero(bytes.data(), bytes.size()); }
};

std::string sealsFile(const std::string& networkPath) { return networkPath + kSealsFile; }

}  // namespace

std::string sealLine(const Seal& seal) {
    return seal.document + "," + seal.keyId + "," + std::to_string(seal.length) + "," + seal.digest;
}

std::optional<Seal> parseSeal(std::string_view line) {
    // Read from the end: the path may hold commas.
    std::string_view fields[3];
    for (int i = 2; i >= 0; --i) {
        const size_t comma = line.rfind(',');
        if (comma == std::string_view::npos) return std::nullopt;
        fields[i] = line.substr(comma + 1);
        line = line.substr(0, comma);
    }
    Seal seal;
    if (line.empty() || !isLowerHex(fields[0], 2 * kKeyIdBytes) || !isLowerHex(fields[2], 2 * kDigestBytes))
        return std::nullopt;
    if (std::any_of(line.begin(), line.end(), [](unsigned char c) { return c < 0x20; })) return std::nullopt;
    const auto [end, error] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), seal.length);
    if (error != std::errc{} || end != fields[1].data() + fields[1].size() || fields[1].empty()) return std::nullopt;
    seal.document = std::string(line);
    seal.keyId = std::string(fields[0]);
    seal.digest = std::string(fields[2]);
    return seal;
}

SealKey::SealKey(std::string_view organisationKey) {
    needSodium();
    std::array<unsigned char, crypto_kdf_KEYBYTES> master{};
    const Wiped<decltype(master)> wipeMaster{master};
    crypto_generichash_state state;
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(kMasterDomain.data()), kMasterDomain.size(),
                            master.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(organisationKey.data()),
                              organisationKey.size());
    crypto_generichash_final(&state, master.data(), master.size());
    sodium_memzero(&state, sizeof state);
    crypto_kdf_derive_from_key(digestKey_.data(), digestKey_.size(), 1, kDigestContext, master.data());
    std::array<unsigned char, kKeyIdBytes> id{};
    crypto_kdf_derive_from_key(id.data(), id.size(), 2, kKeyIdContext, master.data());
    id_ = hex(id);
}

SealKey::~SealKey() { sodium_memzero(digestKey_.data(), digestKey_.size()); }

Seal SealKey::sealOf(const std::string& document, const std::string& winPath) const {
    return sealReading(document, winPath, nullptr);
}

Seal SealKey::sealWhileCopying(const std::string& document, const std::string& from, const std::string& to) const {
    File copy(to, OpenMode::Output);
    Seal seal = sealReading(document, from, &copy);
    copy.close();
    return seal;
}

Seal SealKey::sealReading(const std::string& document, const std::string& winPath, File* copy) const {
    File file(winPath, OpenMode::Input);
    // Another machine may have written it a moment ago: a network client that kept its length
    // would end the read there, so the length is asked of the server, and the pages cached here
    // are dropped, before it is read.
    (void)file.length();
    file.forgetCachedContent();
    crypto_generichash_state state;
    crypto_generichash_init(&state, digestKey_.data(), digestKey_.size(), kDigestBytes);
    std::string buffer(size_t(1) << 20, '\0');
    uint64_t length = 0;
    // Read to the end rather than to the length a network client may have cached.
    for (size_t n; (n = file.readAt(length, buffer.data(), buffer.size())) > 0; length += n) {
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), n);
        if (copy != nullptr) copy->append(std::string_view(buffer.data(), n));
    }
    std::array<unsigned char, kDigestBytes> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return {document, id_, length, hex(digest)};
}

Seal SealKey::sealOfBytes(const std::string& document, std::string_view bytes) const {
    std::array<unsigned char, kDigestBytes> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       digestKey_.data(), digestKey_.size());
    return {document, id_, bytes.size(), hex(digest)};
}

SealVerdict judgeSeal(const std::optional<Seal>& seal, const Seal& now) {
    if (!seal) return SealVerdict::Unsealed;
    // A seal of another length does not describe these bytes, whatever key it names.
    if (seal->keyId != now.keyId) return seal->length == now.length ? SealVerdict::OtherKey : SealVerdict::Changed;
    if (seal->length != now.length || seal->digest.size() != now.digest.size() ||
        sodium_memcmp(seal->digest.data(), now.digest.data(), now.digest.size()) != 0)
        return SealVerdict::Changed;
    return SealVerdict::Intact;
}

SealList SealList::read(const std::string& networkPath) { return readFile(sealsFile(networkPath)); }

SealList SealList::readFile(const std::string& file) {
    SealList list;
    if (fileKind(file) == FileKind::Missing) return list;
    try {
        forEachLine(file, [&](std::string_view line) {
            if (line.empty()) return;
            auto seal = parseSeal(line);
            if (!seal) {
                ++list.spoilt_;
                return;
            }
            const auto [at, added] = list.index_.emplace(toLower(seal->document), list.seals_.size());
            if (added)
                list.seals_.push_back(std::move(*seal));
            else
                list.seals_[at->second] = std::move(*seal);  // the later line is the newer
        });
    } catch (const std::exception& e) {
        list = SealList{};
        list.problem_ = e.what();
    }
    if (list.problem_.empty() && list.spoilt_ > 0)
        list.problem_ = std::to_string(list.spoilt_) + " line(s) of " + file + " are no seals";
    return list;
}

std::optional<Seal> SealList::find(std::string_view document) const {
    const auto at = index_.find(toLower(document));
    if (at == index_.end()) return std::nullopt;
    return seals_[at->second];
}

SealRead sealOfDocument(const std::string& networkPath, std::string_view document) {
    SealRead read;
    const std::string file = sealsFile(networkPath);
    if (fileKind(file) == FileKind::Missing) return read;
    try {
        forEachLine(file, [&](std::string_view line) {
            // Most lines are another document's: told apart by their start, without parsing.
            if (line.size() <= document.size() || line[document.size()] != ',' ||
                !sameEntry(line.substr(0, document.size()), document, Case::Ignored))
                return;
            if (auto seal = parseSeal(line); seal && sameEntry(seal->document, document, Case::Ignored))
                read.seal = std::move(seal);  // the later line is the newer
            else if (!seal)
                read.problem =
                    "a line of " + file + " that may be the seal of " + std::string(document) + " is no seal";
        });
    } catch (const std::exception& e) {
        read = SealRead{std::nullopt, e.what()};
    }
    return read;
}

void updateSeals(const std::string& networkPath, const std::vector<Seal>& put,
                 const std::vector<std::string>& dropped) {
    if (put.empty() && dropped.empty()) return;
    const ListGuard guard(networkPath);
    updateSealsGuarded(networkPath, put, dropped);
}

void updateSealsGuarded(const std::string& networkPath, const std::vector<Seal>& put,
                        const std::vector<std::string>& dropped) {
    // A list that cannot be read is replaced: its seals are lost, and their documents count
    // as unsealed, which is what they counted as already.
    const SealList old = SealList::read(networkPath);
    std::unordered_map<std::string, bool> changed;
    for (const Seal& seal : put) changed[toLower(seal.document)] = true;
    for (const std::string& document : dropped) changed[toLower(document)] = true;
    std::vector<std::string> lines;
    lines.reserve(old.seals().size() + put.size());
    for (const Seal& seal : old.seals())
        if (!changed.contains(toLower(seal.document))) lines.push_back(sealLine(seal));
    for (const Seal& seal : put) lines.push_back(sealLine(seal));
    const std::string file = sealsFile(networkPath);
    if (lines.empty()) {
        if (fileKind(file) != FileKind::Missing) deleteFile(file);
        return;
    }
    const std::string scratch = file + kScratchSuffix;
    try {
        writeLines(scratch, lines);
        // Whatever took the list's name (a folder, a FIFO, a link) makes way for the list; a
        // folder that holds something stays, and the change fails naming it.
        if (fileKind(file) == FileKind::Other) {
            std::error_code error;
            std::filesystem::remove(hostPath(file), error);
        }
        replaceFile(scratch, file);
    } catch (const VbError&) {
        // A full share leaves no part-written list behind; the list stays as it was.
        std::error_code error;
        std::filesystem::remove(hostPath(scratch), error);
        throw;
    }
}

}  // namespace varkel::shared
