/*
 * Converts between the network folder's application list file and the fixed array of application
 * slots. Reading splits each line with shared::splitApplicationLine. Writing joins only the
 * complete slots with shared::joinApplicationLine. slotThatWouldSplit and buttonTextWarning let a
 * caller check slots before writeApplicationSlots replaces the file.
 */
#include "ApplicationDefinitions.h"

#include "SystemFiles.h"

namespace varkel::admin {

namespace {

std::string listPath(const std::string& networkPath) { return networkPath + shared::kApplicationListFile; }

ApplicationSlot slotOf(const std::string& line) {
    if (auto split = shared::splitApplicationLine(line))
        return ApplicationSlot{std::move(split->location), std::move(split->buttonText)};
    // A line that does not split becomes the slot's location whole, with no button text, so
    // complete() is false and the next save drops it.
    return ApplicationSlot{line, {}};
}

}  // namespace

ApplicationSlots readApplicationSlots(const std::string& networkPath) {
    ApplicationSlots definitions;
    if (!shared::FilePresent(listPath(networkPath))) return definitions;
    const std::vector<std::string> lines = shared::readLines(listPath(networkPath));
    // Stops at whichever runs out first: lines beyond the array are ignored, and slots past the
    // last line stay empty.
    for (size_t k = 0; k < lines.size() && k < definitions.size(); ++k) definitions[k] = slotOf(lines[k]);
    return definitions;
}

std::vector<std::string> applicationLines(const ApplicationSlots& definitions) {
    std::vector<std::string> lines;
    for (const ApplicationSlot& slot : definitions)
        if (slot.complete()) lines.push_back(shared::joinApplicationLine({slot.buttonText, slot.location}));
    return lines;
}

std::optional<int> slotThatWouldSplit(const ApplicationSlots& definitions) {
    for (size_t n = 0; n < definitions.size(); ++n) {
        const ApplicationSlot& slot = definitions[n];
        // Reported 1-based, so index 0 gives 1; incomplete slots are skipped because they are
        // never written.
        if (slot.complete() && slot.buttonText.find(':') != std::string::npos) return static_cast<int>(n) + 1;
    }
    return std::nullopt;
}

std::optional<std::string> buttonTextWarning(const std::string& buttonText) {
    constexpr size_t kButtonTextLimit = 7;
    // Seven characters pass; an eight-letter text such as "Calendar" gets the warning.
    if (buttonText.size() <= kButtonTextLimit) return std::nullopt;
    return "Button names cannot exceed 7 characters.";
}

void writeApplicationSlots(const std::string& networkPath, const ApplicationSlots& definitions) {
    shared::writeLines(listPath(networkPath), applicationLines(definitions));
}

}  // namespace varkel::admin
