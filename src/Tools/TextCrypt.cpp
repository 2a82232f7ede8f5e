// vrk text-encrypt / vrk text-decrypt: text files through the text alphabet, to NAME.enc and
// NAME.dec beside them.
#include "CodePage.h"
#include "Commands.h"
#include "Session.h"
#include "WinPath.h"

#include <iostream>

namespace varkel::tools {
namespace fs = std::filesystem;
namespace {

// The first line of each help text is the usage line that `runSubcommand` repeats after a usage
// error; `runText` appends `kKeyHelp` to both.
const char* const kTextEncryptHelp =
    "usage: vrk text-encrypt (--key DIGITS | --key-file PATH) [-q] [--keep-keys] [-f] FILE...\n"
    "\n"
    "Encrypts each text FILE into a file beside it named after FILE up to its first dot, with\n"
    ".enc added (notes.txt and notes.v2.txt both give notes.enc), and prints 'FILE -> OUT'.\n"
    "Line feeds are dropped (carriage returns are kept), and so is every character outside the\n"
    "text alphabet; those are counted and reported. An existing output is refused unless -f\n"
    "(--force). The library takes at most 50 characters of the name, so run vrk from the\n"
    "file's folder or near it.\n"
    "\n";

const char* const kTextDecryptHelp =
    "usage: vrk text-decrypt (--key DIGITS | --key-file PATH) [-q] [--keep-keys] [-f] FILE...\n"
    "\n"
    "Decrypts each text FILE into a file beside it named after FILE up to its first dot, with\n"
    ".dec added (notes.enc gives notes.dec), and prints 'FILE -> OUT'. A line feed follows every\n"
    "carriage return. The name of every decrypted file is added to the decrypted-file list\n"
    "Vrkdec.dat in the current folder. An existing output is refused unless -f (--force). The\n"
    "library takes at most 50 characters of the name, so run vrk from the file's folder or\n"
    "near it.\n"
    "\n";

// Checked in `prepare` against the name handed to the library (`Job::cmd`), not the host path.
constexpr size_t kLibraryNameLimit = 50;

// One file to process: the input as named, the output beside it, and the name passed to the
// library for the input.
struct Job {
    NamedFile input;
    NamedFile output;
    std::string cmd;
};

// The input's name for the library: relative to the current folder when it lies below it,
// which keeps it short.
std::string textLibraryName(const NamedFile& file) {
    // `lexically_relative` gives an empty path when no relative form exists, and one starting with
    // ".." when the file lies outside the current folder. In both cases the drive-map name
    // `file.library` is used instead.
    const fs::path relative = file.host.lexically_relative(fs::current_path());
    if (relative.empty() || *relative.begin() == "..") return file.library;
    // Each component is joined with backslashes and converted to CP1252. For example, with current
    // folder /home/a, the file /home/a/notes/x.txt gives "notes\x.txt".
    std::string name;
    for (const auto& part : relative) {
        if (!name.empty()) name += '\\';
        name += platform::utf8ToCp1252(part.string());
    }
    return name;
}

// The folder part of a name as the user wrote it ("notes/", "N:\\Docs\\", "N:"), so that the
// output is shown the same way. A Windows-style name also separates folders with backslashes,
// which a host name may hold as an ordinary character.
std::string folderPart(const std::string& shown) {
    // Examples: "N:\Docs\report.doc" gives "N:\Docs\", "notes/x.txt" gives "notes/", and
    // "N:report.doc" gives "N:". A host name "a\b.txt" gives "", because the backslash is an
    // ordinary character there.
    const bool windows = isWindowsStyle(shown);
    const size_t slash = shown.find_last_of(windows ? "/\\" : "/");
    if (slash != std::string::npos) return shown.substr(0, slash + 1);
    return windows && shown[1] == ':' ? shown.substr(0, 2) : std::string();
}

Job prepare(const std::string& shown, const char* suffix, bool force) {
    // The output is left empty until the input passes its checks and the library name is known.
    Job job{nameFile(shown), {}, {}};
    checkInput(job.input, false);
    job.cmd = textLibraryName(job.input);
    // For "v1.2\notes.txt" the first dot (2) comes before the last backslash (4), so the name is
    // refused. Any dot in `cmd` must lie in its last component.
    const size_t bare = job.cmd.find_last_of('\\');
    const size_t dot = job.cmd.find('.');
    if (dot != std::string::npos && bare != std::string::npos && dot < bare)
        throw FileProblem{shown, 0,
                          "the output name would be cut at the dot in a folder name (" + job.cmd +
                              "); run vrk from the file's folder"};
    // Example: "reports\2024\quarterly-summary-of-all-regional-offices.txt" is over 50 characters
    // and is refused, so the user must run from a folder nearer the file.
    if (job.cmd.size() > kLibraryNameLimit)
        throw FileProblem{shown, 0,
                          "the name " + job.cmd +
                              " is longer than the 50 characters that text mode takes; run vrk "
                              "from the file's folder"};
    // The output sits beside the input: its bare name up to the first dot, then the suffix.
    const std::string bareName = job.input.host.filename().string();
    // "notes.v2.txt" gives "notes.enc". A name without a dot keeps its whole name, as "notes"
    // gives "notes.enc". ".profile" gives just ".enc".
    const std::string outputBare = bareName.substr(0, bareName.find('.')) + suffix;
    job.output = nameFile(folderPart(shown) + outputBare);
    // Encrypting "notes.enc" would give "notes.enc" again; it is refused rather than overwritten
    // in place.
    if (job.output.host == job.input.host)
        throw FileProblem{shown, 0, "its output would have its own name; rename it first"};
    // An existing output is refused here unless `force` is set, before any key material is
    // written.
    prepareOutput(job.output, force);
    return job;
}

int runText(const Arguments& args, std::ostream& out, std::ostream& err, bool decrypt) {
    const char* name = decrypt ? "text-decrypt" : "text-encrypt";
    // `help` outlives the `runSubcommand` call that holds its `c_str()`, since both live in this
    // frame.
    const std::string help = std::string(decrypt ? kTextDecryptHelp : kTextEncryptHelp) + kKeyHelp;
    return runSubcommand(
        name, help.c_str(), args, kKeyOption | kKeepKeysOption | kForceOption, out, err, [&](const Options& o) {
            // Reaches `runSubcommand` as `UsageError`, so no files gives exit status 2.
            if (o.operands.empty()) throw UsageError("no file given");
            // Read before any file is checked, so a bad key fails the run before the per-file
            // loop.
            const std::string key = resolveKey(o, std::cin);
            std::vector<Job> jobs;
            bool ok = true;
            // Each operand is prepared separately: a refused one is reported and skipped, and the
            // others still run, but the run ends with 1.
            for (const std::string& shown : o.operands) {
                try {
                    Job job = prepare(shown, decrypt ? ".dec" : ".enc", o.force);
                    // Only already accepted jobs are compared. For "a/notes.txt" then
                    // "a/notes.v2.txt", both give "a/notes.enc", so the second is refused and the
                    // first still runs.
                    for (const Job& earlier : jobs)
                        if (earlier.output.host == job.output.host)
                            throw FileProblem{
                                shown, 0, "gives the same output " + job.output.shown + " as " + earlier.input.shown};
                    jobs.push_back(std::move(job));
                } catch (const FileProblem& problem) {
                    report(err, problem);
                    ok = false;
                }
            }
            // Every operand was refused, so no key files are derived at all.
            if (jobs.empty()) return 1;

            // A pointer to the `_SDK` member for the direction; both take the command string by
            // reference.
            const FileOperation operation = decrypt ? &_SDK::VrkTextFileDec : &_SDK::VrkTextFileEnc;
            const int status = runWithKeys(key, KeyMode::Text, o.keepKeys, err, [&](_SDK& sdk) {
                std::string cmd;  // the library's answer replaces the command
                return forEachFile(
                    jobs.size(), o.quiet, err, [&](size_t i) -> const NamedFile& { return jobs[i].input; },
                    [&](size_t i) {
                        // Reset before every call, because the library's answer for the previous
                        // file replaced it.
                        cmd = jobs[i].cmd;
                        return (sdk.*operation)(cmd);
                    },
                    [&](size_t i, int32_t result) {
                        const Job& job = jobs[i];
                        // A nonzero library result fails only this file; `forEachFile` goes on
                        // with the rest.
                        if (result != 0) {
                            report(err, job.input.shown, result);
                            return false;
                        }
                        if (!o.quiet) out << job.input.shown << " -> " << job.output.shown << '\n';
                        // The library answers with " N errors detected" when it dropped characters.
                        if (cmd != job.cmd) {
                            // From " 3 errors detected", `count` is " 3", printed as "dropped 3
                            // character(s)". Without " errors" the whole answer is printed.
                            const std::string count = cmd.substr(0, cmd.find(" errors"));
                            err << "vrk: " << job.input.shown << ": dropped" << count
                                << " character(s) outside the text alphabet\n";
                        }
                        return true;
                    });
            });
            // Any refused operand makes the run fail with 1 even when every prepared file
            // succeeded.
            return ok ? status : 1;
        });
}

}  // namespace

int runTextEncrypt(const Arguments& args, std::ostream& out, std::ostream& err) {
    return runText(args, out, err, false);
}
int runTextDecrypt(const Arguments& args, std::ostream& out, std::ostream& err) {
    return runText(args, out, err, true);
}

}  // namespace varkel::tools
