/*
 * Carries out write-then-rename replacement. List and secret files are written whole under the
 * scratch suffix, flushed and renamed over the target. A document's scratch copy is flushed and
 * renamed in separate steps, so a replacement cut off between them can be finished by
 * completeReplacement.
 */
#include "Replacement.h"

#include "File.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"

namespace varkel::admin {
using shared::kScratchSuffix;

void prepareReplacement(const std::string& scratch) { platform::File(scratch, platform::OpenMode::Random).sync(); }

void replaceDocument(const std::string& scratch, const std::string& document) {
    platform::replaceKeepingAttributes(scratch, document);
}

void completeReplacement(const std::string& document) {
    const std::string scratch = document + kScratchSuffix;
    // Without a scratch copy the replacement already happened or never began, so nothing is done,
    // and a repeated call changes nothing.
    if (platform::fileExists(scratch)) replaceDocument(scratch, document);
}

void replaceListFile(const std::string& path, const std::vector<std::string>& lines) {
    const std::string scratch = path + kScratchSuffix;
    shared::writeLines(scratch, lines);
    replaceDocument(scratch, path);
}

void replaceSecretFile(const std::string& path, const std::vector<std::string>& lines) {
    const std::string scratch = path + kScratchSuffix;
    if (platform::fileExists(scratch)) platform::deleteFile(scratch);  // created anew, owner-only
    platform::TextWriter out(scratch, platform::OpenMode::Output, {.ownerOnly = true});
    for (const auto& line : lines) out.printLine(line);
    out.close();
    // The text writer is closed first; the file is reopened only to flush it to disk before the
    // rename.
    platform::File(scratch, platform::OpenMode::Random).sync();
    platform::replaceFile(scratch, path);  // not the old file's mode: the new one is owner-only
}

}  // namespace varkel::admin
