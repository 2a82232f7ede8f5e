// What the launcher reads at start-up: the network folder, the application slots and the
// OS family that decides how a started application is watched.
#pragma once

#include "ApplicationList.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace varkel::user {

inline constexpr int kSlotCount = shared::kApplicationSlots;

struct Application {
    std::string name;      // the button text: everything before the line's first ":"
    std::string location;  // the command: everything after it
};
// Index k holds slot k (1 to 14); index 0 is never used. A slot without a definition is empty.
using Applications = std::array<std::optional<Application>, kSlotCount + 1>;

// Line k of network folder + "apps.dat" is slot k. A line without ":" defines no application,
// and lines after the fourteenth have no button, so both are passed over. A missing list is
// error 53, an empty one error 62.
Applications readApplications(const std::string& networkPath);

// What a launcher on a network folder that is not ready for it says: the run-time error it met
// first (none when the files are there but define nothing) and what is missing, who sets it up,
// and how.
struct NotReady {
    int32_t error = 0;
    std::string detail;  // the file or folder it met the error on
    std::string explanation;
};

// What the launcher needs from the network folder at start-up.
struct NetworkFolderFiles {
    Applications apps;
    std::string key;
    // Set when the folder cannot be reached, the application list is missing or defines no
    // application, or no key is set: the launcher then says so and ends, having changed nothing.
    std::optional<NotReady> notReady;
};
// Reads the application list and the current key. Failures other than a missing or empty file
// (permission denied, a device error) are raised as VbError.
NetworkFolderFiles readNetworkFolderFiles(const std::string& networkPath);

// What a launcher says when its working folder names no network folder: the message it always
// gave, then what is missing and who sets it up.
std::string noNetworkFolderMessage();

// "Win32", "Win9x", "WinNT" or empty, from the platform's version record.
std::string osFamily();

// The current key: the first field of network folder + "key.dat".
std::string readCurrentKey(const std::string& networkPath);

// The document path for a folder and a file name: folder, "\", name, with every "\\" made "\".
std::string documentPath(const std::string& folder, const std::string& name);

}  // namespace varkel::user
