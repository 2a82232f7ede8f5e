/*
 * Maps the program's error numbers to fixed run-time error texts and builds VbError exceptions
 * that carry the number, an optional detail and a ready message. raise takes a number directly;
 * raiseErrno first turns a system errno into such a number, so every failure reaching a catcher
 * has a number and a readable message.
 */
#include "VbError.h"

#include <cerrno>
#include <cstring>

namespace varkel::platform {

// Any number the switch does not name, such as a status the library returns, gets the generic
// application-defined text, so a message always exists.
const char* vbErrorText(int32_t number) {
    switch (number) {
        case kInvalidArgument:
            return "Invalid procedure call or argument";
        case kOverflow:
            return "Overflow";
        case kSubscriptOutOfRange:
            return "Subscript out of range";
        case kBadFileName:
            return "Bad file name or number";
        case kFileNotFound:
            return "File not found";
        case kDeviceIo:
            return "Device I/O error";
        case kDiskFull:
            return "Disk full";
        case kInputPastEnd:
            return "Input past end of file";
        case kPermissionDenied:
            return "Permission denied";
        case kPathFileAccess:
            return "Path/File access error";
        case kPathNotFound:
            return "Path not found";
        default:
            return "Application-defined or object-defined error";
    }
}

// The message is built once here: the fixed text, then ": detail" only when a detail is given,
// e.g. kFileNotFound with "a.txt" reads "File not found: a.txt".
VbError::VbError(int32_t number, std::string detail) : number_(number), detail_(std::move(detail)) {
    message_ = vbErrorText(number_);
    if (!detail_.empty()) message_ += ": " + detail_;
}

void raise(int32_t number, std::string detail) { throw VbError(number, std::move(detail)); }

// ENOENT alone is ambiguous: the caller sets missingMeansPath when what was looked up was a
// folder, giving Path not found instead of File not found; unlisted errors fall to the Path/File
// access error.
int32_t vbNumberForErrno(int err, bool missingMeansPath) {
    switch (err) {
        case ENOENT:
            return missingMeansPath ? kPathNotFound : kFileNotFound;
        case ENOTDIR:
            return kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return kPermissionDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kDiskFull;
        case EIO:
            return kDeviceIo;
        case ENAMETOOLONG:
        case EILSEQ:
        case EINVAL:
            return kBadFileName;
        default:
            return kPathFileAccess;
    }
}

void raiseErrno(int err, const std::string& what, bool missingMeansPath) {
    // The detail joins the caller's text and the system's wording, e.g. "open x (No such file or
    // directory)".
    throw VbError(vbNumberForErrno(err, missingMeansPath), what + " (" + std::strerror(err) + ")");
}

}  // namespace varkel::platform
