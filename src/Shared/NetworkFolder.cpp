/*
 * Locates the network folder through network.dat in the working folder, and derives its file paths
 * and the key in force from that folder.
 */
#include "NetworkFolder.h"

#include "MountCaches.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"

namespace varkel::shared {

// path_ reads asRead_ after the move, which works only because asRead_ is declared before path_.
NetworkFolder::NetworkFolder(std::string asRead) : asRead_(std::move(asRead)), path_(withTrailingBackslash(asRead_)) {}

std::optional<NetworkFolder> NetworkFolder::fromWorkingFolder() {
    if (!FilePresent(kNetworkFile)) return std::nullopt;
    return NetworkFolder(readFirstEntry(kNetworkFile));
}

void NetworkFolder::choose(const std::string& folder) { writeLines(kNetworkFile, {folder}); }

std::string NetworkFolder::keyInForce() const {
    const std::string keyFile = file(kKeyFile);
    return FilePresent(keyFile) ? readFirstEntry(keyFile) : std::string();
}

std::string NetworkFolder::cacheWarning() const {
    return known() ? platform::networkFolderCacheWarning(path_) : std::string();
}

}  // namespace varkel::shared
