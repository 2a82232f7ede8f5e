/*
 * Reads a help text into its lines; the do-while reads once before it tests for end of file, so at
 * least one read always happens.
 */
#include "HelpTopics.h"

#include "File.h"
#include "VbError.h"

namespace varkel::admin {

std::vector<std::string> readHelpText(const std::string& file) {
    platform::TextReader in(file);
    std::vector<std::string> lines;
    do {
        lines.push_back(in.lineInput());
    } while (!in.eof());
    return lines;
}

}  // namespace varkel::admin
