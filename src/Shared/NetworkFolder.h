// The network folder as both programs hold it: the folder that network.dat in the working folder
// names, with one trailing backslash; the system's files in it; the key in force there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varkel::shared {

class NetworkFolder {
public:
    // No network folder known: the names of its files are those of the working folder.
    NetworkFolder() = default;
    // The folder as network.dat holds it (or as picked); a final "\" is added when missing.
    explicit NetworkFolder(std::string asRead);

    // The folder network.dat in the working folder names (its first field); nothing when the
    // file is missing or empty (an empty one is deleted, as the file-present test does).
    static std::optional<NetworkFolder> fromWorkingFolder();
    // Makes `folder` the network folder: network.dat in the working folder holds it alone.
    static void choose(const std::string& folder);

    bool known() const { return !path_.empty(); }
    // Ends in "\"; empty when none is known.
    const std::string& path() const { return path_; }
    // As network.dat holds it, for showing.
    const std::string& asRead() const { return asRead_; }
    // A file of the network folder: the path followed by the name.
    std::string file(std::string_view name) const { return path_ + std::string(name); }

    // The current key: the first field of key.dat; empty when there is none (an empty key.dat
    // is deleted).
    std::string keyInForce() const;
    // What to tell a user whose mount of the folder keeps caches that let two desktops open one
    // document at once; empty when it does not.
    std::string cacheWarning() const;

private:
    std::string asRead_;
    std::string path_;
};

}  // namespace varkel::shared
