// The programs' calls into the cipher library. Each call makes an SDK object through the
// library's class factory, makes the call and releases the object: the library keeps what it
// knows per thread and in its key files in the working folder, so a key set up by one call
// serves the calls after it. Both programs hold one Library, made in main and passed in; tests
// pass one of their own that watches the calls and passes them on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varkel::shared {

// The operations of the library that the programs use.
enum class Operation { VrkGenBinaryKeys, VrkBinaryFileEnc, VrkBinaryFileDec, VrkKillFile, VrkShutDown };
std::string_view nameOf(Operation operation);

class Library {
public:
    virtual ~Library() = default;

    // Makes the call with `SdkArg` as its by-reference string; a status other than 0 is raised
    // as that run-time error (VbError) naming the operation.
    void call(Operation operation, std::string& SdkArg);

    void genBinaryKeys(std::string& keystr) { call(Operation::VrkGenBinaryKeys, keystr); }
    void binaryFileEnc(std::string& cmd) { call(Operation::VrkBinaryFileEnc, cmd); }
    void binaryFileDec(std::string& cmd) { call(Operation::VrkBinaryFileDec, cmd); }
    void killFile(std::string& cmd) { call(Operation::VrkKillFile, cmd); }
    void shutDown(std::string& cmd) { call(Operation::VrkShutDown, cmd); }

protected:
    // The call itself, on an SDK object of its own; its status.
    virtual int32_t status(Operation operation, std::string& SdkArg);
};

// A path as a file command carries it: in double quotes when it holds a blank, so that the
// library takes it as one name.
std::string commandName(const std::string& path);

// The key the library was last set up with through this tracker: a key is set up only when it
// differs from that one. The launcher keeps one for its lifetime (and sets a changed key.dat up
// before a cycle); each command of the console keeps one for its documents.
class LibraryKey {
public:
    explicit LibraryKey(Library& library) : library_(library) {}
    void use(const std::string& key);
    // Sets `key` up whatever was set up before.
    void setUp(const std::string& key);
    const std::string& key() const { return key_; }
    Library& library() const { return library_; }

private:
    Library& library_;
    std::string key_;
};

}  // namespace varkel::shared
