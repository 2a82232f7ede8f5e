// "Transfer Files" and "Restore Files" with the folder the picker hands back: what moves, what
// the administrator is told, and whether the console ends, stays or loads again.
#include "Commands.h"
#include "ConsoleFixture.h"

#include <csignal>
#include <set>
#include <sys/resource.h>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;
using Next = TransferOutcome::Next;

// Key line as stored in key.dat. It is also the first key in kKeys.
const std::string kKey = "271828182845\r\n";
const std::string kFiles = "N:\\Docs\\a.doc\r\nN:\\Docs\\b.doc\r\n";
const std::string kApps = "Writer:C:\\usr\\bin\\writer\r\nSheet:C:\\usr\\bin\\sheet\r\n";
// Key list with two keys. The test writes it as "Keys.dat", while transfer and restore use
// "keys.dat"; keyList() accepts either spelling.
const std::string kKeys = "271828182845\r\n918273645546372819\r\n";
const std::string kLocked = "N:\\Docs\\b.doc\r\n";
// What startUp tells the administrator when the network folder has no usable key, as happens after
// a transfer.
const std::string kNoKey =
    "No Key has been defined as yet.  Your users cannot use this system until keys have been generated and "
    "selected for use, or if this is the result of a transfer, the files are restored.";

// While alive, no file of this process may grow beyond `limit` bytes: a write past it fails
// as on a full disk.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first. Its default action ends the process when a write passes
    // RLIMIT_FSIZE; with it ignored, the write fails instead. Only the soft limit is lowered, so
    // the hard limit is kept and the destructor can raise the limit back to what was saved.
    explicit FileSizeLimit(rlim_t limit) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The old limit is restored before the old handler. That way no write runs under the low limit
    // while the default handler is back in place.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // Not copyable, so the saved limit and handler are restored once, by the one object that saved
    // them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // Filled by getrlimit in the constructor and put back by the destructor.
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// N: and S: both map to the share, so S: is a second letter for the network folder. W: maps to the
// working folder, D: holds `out`, and B: is a drive before C: that exists on disk.
class TransferTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        drive = root() / "d";
        out = drive / "Out";
        fs::create_directories(out);
        fs::create_directories(root() / "b");
        mapDrives("N: " + share.string() + "\nD: " + drive.string() + "\nB: " + (root() / "b").string() +
                  "\nS: " + share.string() + "\nW: " + work().string() + "\n");
    }
    // The system in service: a network folder with every system file, and the key list.
    void inService(bool withApps = true) {
        // networkFolder writes kKey, kFiles and kLocked onto the share as key.dat, Files.dat and
        // Locked.dat, which expectInService later reads back.
        networkFolder(kKey, kFiles, kLocked);
        if (withApps) writeBytes(share / "apps.dat", kApps);
        writeBytes(work() / "Keys.dat", kKeys);
    }
    // By default the picker hands back "D:\Out", which names `out`.
    Next transfer(const std::string& picked = "D:\\Out") { return transferCommand(network, prompts, picked); }
    Next restore(const std::string& picked = "D:\\Out") { return restoreCommand(network, prompts, picked); }
    static std::set<std::string> names(const fs::path& folder) {
        std::set<std::string> all;
        for (const auto& entry : fs::directory_iterator(folder)) all.insert(entry.path().filename().string());
        return all;
    }
    // The original system, byte for byte, as `inService` made it.
    void expectInService(bool withApps = true) {
        // Called after a refused or failed command to show the system in service is byte for byte
        // unchanged.
        EXPECT_EQ(readBytes(share / "key.dat"), kKey);
        EXPECT_EQ(readBytes(share / "Files.dat"), kFiles);
        if (withApps) {
            EXPECT_EQ(readBytes(share / "apps.dat"), kApps);
        }
        EXPECT_EQ(readBytes(keyList()), kKeys);
        EXPECT_EQ(readBytes(share / "Locked.dat"), kLocked);
    }
    // The key list under whichever spelling it has: "Keys.dat" and "keys.dat" are one file to
    // the console.
    fs::path keyList() const { return fs::exists(work() / "keys.dat") ? work() / "keys.dat" : work() / "Keys.dat"; }

    fs::path drive;
    fs::path out;
};

TEST_F(TransferTest, TransferMovesTheFilesOutOverwritingThemInPlaceAndEndsTheConsole) {
    inService();
    // A list longer than one pattern: the overwrite covers all of it.
    std::string manyKeys;
    // 500 lines of 20 bytes make 10000 bytes. That is longer than the 7600-byte pattern, so the
    // overwrite needs two patterns.
    for (int i = 0; i < 500; ++i) manyKeys += "123456789123456789\r\n";
    writeBytes(work() / "Keys.dat", manyKeys);
    // Second names for each file see what was written into it before it was deleted.
    fs::create_directories(root() / "links");
    const std::vector<std::pair<fs::path, fs::path>> links = {{share / "key.dat", root() / "links" / "key"},
                                                              {share / "Files.dat", root() / "links" / "files"},
                                                              {share / "apps.dat", root() / "links" / "apps"},
                                                              {work() / "Keys.dat", root() / "links" / "keys"}};
    // The links are made before the transfer so that, once the originals are deleted, they still
    // show the last bytes written into each file.
    for (const auto& [file, link] : links) fs::create_hard_link(file, link);

    EXPECT_EQ(transfer(), Next::EndConsole);
    EXPECT_EQ(prompts.told,
              std::vector<std::string>{
                  "System Files have been transferred.  The Interface Administrator will now terminate."});
    // The key list arrives as "keys.dat", lower case, whatever its spelling in the working folder.
    EXPECT_EQ(names(out), (std::set<std::string>{"key.dat", "Files.dat", "apps.dat", "keys.dat"}));
    EXPECT_EQ(readBytes(out / "key.dat"), kKey);
    EXPECT_EQ(readBytes(out / "Files.dat"), kFiles);
    EXPECT_EQ(readBytes(out / "apps.dat"), kApps);
    EXPECT_EQ(readBytes(out / "keys.dat"), manyKeys);
    // Locked.dat is not a transferred file and stays on the share untouched.
    EXPECT_EQ(names(share), std::set<std::string>{"Locked.dat"});
    EXPECT_EQ(readBytes(share / "Locked.dat"), kLocked);
    EXPECT_FALSE(fs::exists(work() / "Keys.dat"));
    // The working folder keeps the network path "N:\" so the next start can find where to restore
    // to.
    EXPECT_EQ(readBytes(work() / "network.dat"), "N:\\\r\n");

    const std::string line74 = std::string(74, '@') + "\r\n";
    std::string list;
    for (int i = 0; i < 100; ++i) list += line74;
    // key.dat is 14 bytes and gets a single 41-byte line (39 '@' plus CRLF), not the 7600-byte
    // list pattern.
    EXPECT_EQ(readBytes(root() / "links" / "key"), std::string(39, '@') + "\r\n");
    // Files.dat and apps.dat are both shorter than 7600 bytes, so one pattern covers each.
    EXPECT_EQ(readBytes(root() / "links" / "files"), list);
    EXPECT_EQ(readBytes(root() / "links" / "apps"), list);
    EXPECT_EQ(readBytes(root() / "links" / "keys"), list + list);  // 10000 bytes, covered by two patterns
}

// The seals travel with the other files; a system without them (set up before they existed) is
// complete all the same, as the test above shows.
TEST_F(TransferTest, TheSealsTravelWithTheSystemFiles) {
    inService();
    // A seal line: document path, 32-character field, a number and a 64-character field, comma
    // separated.
    const std::string seals = "N:\\Docs\\a.doc," + std::string(32, '1') + ",42," + std::string(64, 'f') + "\r\n";
    writeBytes(share / "Seals.dat", seals);
    EXPECT_EQ(transfer(), Next::EndConsole);
    EXPECT_EQ(prompts.told,
              std::vector<std::string>{
                  "System Files have been transferred.  The Interface Administrator will now terminate."});
    EXPECT_EQ(readBytes(out / "Seals.dat"), seals);
    EXPECT_FALSE(fs::exists(share / "Seals.dat"));

    prompts.clear();
    // Restore names Seals.dat last, after the four system files.
    EXPECT_EQ(restore(), Next::Reload);
    EXPECT_EQ(prompts.told, std::vector<std::string>{"System Files have been restored from D:\\Out\\: key.dat, "
                                                     "Files.dat, apps.dat, keys.dat, Seals.dat."});
    expectInService();
    EXPECT_EQ(readBytes(share / "Seals.dat"), seals);
}

TEST_F(TransferTest, TransferWithoutAppsIsIncompleteAndRestoreBringsTheRestBack) {
    inService(/*withApps=*/false);
    // An empty apps.dat is not copied, yet it is still removed from the share along with the rest.
    writeBytes(share / "apps.dat", "");  // no complete slot: counts as missing
    EXPECT_EQ(transfer(), Next::EndConsole);
    EXPECT_EQ(prompts.told, std::vector<std::string>{"System Files have been transferred, although the system is "
                                                     "incomplete.  You should complete the system before you transfer "
                                                     "again.  The Interface Administrator will now terminate."});
    EXPECT_EQ(names(out), (std::set<std::string>{"key.dat", "Files.dat", "keys.dat"}));
    EXPECT_FALSE(fs::exists(share / "apps.dat"));
    EXPECT_FALSE(fs::exists(share / "key.dat"));

    // The console's next start finds no key; the restore puts the files back and loads again.
    prompts.clear();
    // With key.dat gone, startUp loads no files and shows kNoKey.
    EXPECT_TRUE(startUp(library, prompts).files.empty());
    EXPECT_EQ(prompts.told, std::vector<std::string>{kNoKey});
    prompts.clear();
    EXPECT_EQ(restore(), Next::Reload);
    // The restore lists only the three files it found, then warns separately that apps.dat is
    // lacking.
    EXPECT_EQ(prompts.told,
              (std::vector<std::string>{"System Files have been restored from D:\\Out\\: key.dat, Files.dat, keys.dat.",
                                        "The restored system is not yet complete and should be completed before the "
                                        "next transfer.  The system should contain the keys, applications and files "
                                        "used."}));
    expectInService(/*withApps=*/false);
    EXPECT_FALSE(fs::exists(share / "apps.dat"));
    EXPECT_EQ(names(out), (std::set<std::string>{"key.dat", "Files.dat", "keys.dat"}));  // left in place

    // A fresh start after the restore finds the network path, the key, both documents and both
    // keys of the list.
    const ConsoleState reloaded = startUp(library, prompts);
    ASSERT_TRUE(reloaded.network);
    EXPECT_EQ(reloaded.network->asRead(), "N:\\");
    EXPECT_EQ(reloaded.key, "271828182845");
    EXPECT_EQ(reloaded.files.size(), 2u);
    EXPECT_EQ(reloaded.keyList.size(), 2u);
    // The library is asked once to generate binary keys, and only from the restored key.
    EXPECT_EQ(library.callsOf("VrkGenBinaryKeys"), std::vector<std::string>{"271828182845"});
    EXPECT_TRUE(fs::exists(work() / "k1.bin"));  // the library is set up with the restored key
    // Reloading after a restore does not shut the library down.
    EXPECT_TRUE(library.callsOf("VrkShutDown").empty());
}

TEST_F(TransferTest, RestoreOfAWholeSystemFromADriveCFolderSaysWhatWasRestored) {
    // network.dat tells startUp the share is at "N:\", so the empty key.dat there is what it
    // reads.
    writeBytes(work() / "network.dat", "N:\\\r\n");
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"key.dat", kKey}, {"Files.dat", kFiles}, {"apps.dat", kApps}, {"keys.dat", kKeys}})
        writeBytes(out / name, bytes);
    writeBytes(share / "key.dat", "");  // left empty: no key
    startUp(library, prompts);
    prompts.clear();
    // C: is the host root: the folder picker hands the scratch folder back through it.
    std::string picked = "C:" + out.string();
    // Turns the scratch path into a Windows-style path after "C:". The success message then
    // appends one backslash to it.
    std::replace(picked.begin(), picked.end(), '/', '\\');
    EXPECT_EQ(restore(picked), Next::Reload);
    EXPECT_EQ(prompts.told, std::vector<std::string>{"System Files have been restored from " + picked +
                                                     "\\: key.dat, Files.dat, apps.dat, keys.dat."});
    EXPECT_EQ(readBytes(share / "key.dat"), kKey);
    EXPECT_EQ(readBytes(share / "Files.dat"), kFiles);
    EXPECT_EQ(readBytes(share / "apps.dat"), kApps);
    EXPECT_EQ(readBytes(work() / "keys.dat"), kKeys);
    // Every generated key is in it: readable by the console's user only, whatever the copy was.
    EXPECT_EQ(fs::status(work() / "keys.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(startUp(library, prompts).key, "271828182845");
}

TEST_F(TransferTest, ADriveBeforeCOrACancelledPickerDoesNothing) {
    inService();
    const std::string refused = "Transfer must be on C: or greater drive";
    // Each case runs a transfer or a restore with a refused or empty pick. Both commands must
    // Stay, say the same thing, and touch nothing.
    const struct {
        bool transfers;
        const char* picked;
        std::vector<std::string> told;
    } cases[] = {
        {true, "B:\\", {refused}},
        {false, "B:\\", {refused}},
        {true, "", {}},  // Cancel, or the picker's close box
        {false, "", {}},
    };
    // A key.dat on B: checks that a refused restore reads nothing from it and a refused transfer
    // writes nothing beside it.
    writeBytes(root() / "b" / "key.dat", "999999999\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.transfers ? "transfer " : "restore ") + c.picked);
        prompts.clear();
        EXPECT_EQ(c.transfers ? transfer(c.picked) : restore(c.picked), Next::Stay);
        EXPECT_EQ(prompts.told, c.told);
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_EQ(names(root() / "b"), std::set<std::string>{"key.dat"});
        expectInService();
    }
}

TEST_F(TransferTest, TransferWithoutAKeyCopiesAndDestroysNothing) {
    inService();
    fs::remove(share / "key.dat");
    // The missing key is found before any copy, so the command stays and `out` is left empty.
    EXPECT_EQ(transfer(), Next::Stay);
    EXPECT_EQ(prompts.told, std::vector<std::string>{"The system cannot be transferred without a defined key."});
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(readBytes(share / "Files.dat"), kFiles);
    EXPECT_EQ(readBytes(share / "apps.dat"), kApps);
    EXPECT_EQ(readBytes(work() / "Keys.dat"), kKeys);
}

TEST_F(TransferTest, RestoreNeedsANonEmptyKeyInTheFolder) {
    inService();
    // `out` has a Files.dat but no key.dat in the first round and an empty key.dat in the second.
    // Neither counts as a transfer folder.
    writeBytes(out / "Files.dat", "N:\\other.doc\r\n");
    for (const bool emptyKey : {false, true}) {
        SCOPED_TRACE(emptyKey);
        if (emptyKey) writeBytes(out / "key.dat", "");
        prompts.clear();
        EXPECT_EQ(restore(), Next::Stay);  // no load again
        EXPECT_EQ(prompts.told, std::vector<std::string>{"The System Files do not exist at that location."});
        EXPECT_FALSE(fs::exists(out / "key.dat"));  // an empty one is deleted, a missing one not made
        EXPECT_EQ(readBytes(out / "Files.dat"), "N:\\other.doc\r\n");
        expectInService();
    }
}

TEST_F(TransferTest, TheNetworkFolderAndTheWorkingFolderAreRefusedUnderAnyName) {
    inService();
    // N: is the network folder, S: another letter for it, W: the console's working folder.
    for (const char* picked : {"N:\\", "S:\\", "W:\\"}) {
        SCOPED_TRACE(picked);
        prompts.clear();
        // Refused by what the letter maps to, not by the letter itself: S: and W: are caught just
        // like N:.
        EXPECT_EQ(transfer(picked), Next::Stay);
        EXPECT_EQ(prompts.told,
                  std::vector<std::string>{"The System Files cannot be transferred to the Network Path or to the "
                                           "working folder of the Interface Administrator.  Please select another "
                                           "folder."});
        prompts.clear();
        EXPECT_EQ(restore(picked), Next::Stay);
        EXPECT_EQ(prompts.told,
                  std::vector<std::string>{"The System Files cannot be restored from the Network Path or from the "
                                           "working folder of the Interface Administrator.  Please select the folder "
                                           "they were transferred to."});
        expectInService();
    }
}

TEST_F(TransferTest, ACopyThatFailsOverwritesNothingAndTheConsoleGoesOn) {
    inService();
    std::string longList;
    // Single-digit lines are 23 bytes and two-digit ones 24, so the list is 10*23 + 90*24 = 2390
    // bytes. That is over the 1000-byte limit, while the 14-byte key.dat fits.
    for (int i = 0; i < 100; ++i) longList += "N:\\Docs\\document" + std::to_string(i) + ".doc\r\n";
    writeBytes(share / "Files.dat", longList);
    {
        // The transfer folder fills up while Files.dat is copied, after key.dat was.
        FileSizeLimit full(1000);
        EXPECT_EQ(transfer(), Next::Stay);
    }
    EXPECT_EQ(prompts.told, std::vector<std::string>{"The System Files could not be copied to D:\\Out\\ (Files.dat: "
                                                     "Disk full).  Nothing has been overwritten or deleted."});
    // The key.dat copy that did succeed is removed as well, so a failed transfer leaves the folder
    // as it was.
    EXPECT_TRUE(fs::is_empty(out)) << "no copy and no scratch file is left";
    EXPECT_EQ(readBytes(share / "Files.dat"), longList);
    EXPECT_EQ(readBytes(share / "key.dat"), kKey);
    EXPECT_EQ(readBytes(share / "apps.dat"), kApps);
    EXPECT_EQ(readBytes(work() / "Keys.dat"), kKeys);

    // The folder is gone (a medium pulled) between the pick and the copy.
    prompts.clear();
    // With the folder gone, copying fails on the very first file, key.dat.
    fs::remove_all(out);
    EXPECT_EQ(transfer(), Next::Stay);
    EXPECT_EQ(prompts.told, std::vector<std::string>{"The System Files could not be copied to D:\\Out\\ (key.dat: Path "
                                                     "not found).  Nothing has been overwritten or deleted."});
    EXPECT_EQ(readBytes(share / "key.dat"), kKey);
}

TEST_F(TransferTest, OriginalsThatCannotBeOverwrittenAreNamedAndTheConsoleStillEnds) {
    inService();
    {
        // Room for the copies and for key.dat's pattern, not for the 7600-byte patterns of the lists.
        FileSizeLimit full(4096);
        EXPECT_EQ(transfer(), Next::EndConsole);
    }
    // Originals on the share are named with their N: path, and the key list by its bare name. The
    // failure notice comes before the usual closing message.
    EXPECT_EQ(prompts.told,
              (std::vector<std::string>{"These System Files could not be overwritten and deleted completely: "
                                        "N:\\Files.dat (overwrite: Disk full), N:\\apps.dat (overwrite: Disk full), "
                                        "keys.dat (overwrite: Disk full).  Their copies are in D:\\Out\\; please "
                                        "remove what is left of them by hand.",
                                        "System Files have been transferred.  The Interface Administrator will now "
                                        "terminate."}));
    EXPECT_EQ(readBytes(out / "Files.dat"), kFiles);
    EXPECT_EQ(readBytes(out / "keys.dat"), kKeys);
    EXPECT_FALSE(fs::exists(share / "key.dat"));
    EXPECT_FALSE(fs::exists(share / "Files.dat"));  // deleted even though its overwrite stopped short
}

TEST_F(TransferTest, ARestoreThatFailsChangesNothingAndDoesNotReload) {
    writeBytes(work() / "network.dat", "N:\\\r\n");
    std::string longList;
    for (int i = 0; i < 100; ++i) longList += "N:\\Docs\\document" + std::to_string(i) + ".doc\r\n";
    // The folder's key differs from the one in service, so the checks can tell which one ended up
    // on the share.
    writeBytes(out / "key.dat", "918273645546372819\r\n");
    writeBytes(out / "Files.dat", longList);
    writeBytes(share / "key.dat", kKey);  // the key in service stays whole
    {
        // The 2390-byte Files.dat cannot be written under the 1000-byte limit.
        FileSizeLimit full(1000);
        EXPECT_EQ(restore(), Next::Stay);
    }
    EXPECT_EQ(prompts.told,
              std::vector<std::string>{"The System Files could not be restored from D:\\Out\\ (Files.dat: "
                                       "Disk full).  Nothing has been changed."});
    // key.dat comes before Files.dat in the restore order, yet it is still the old one, and no
    // scratch or partial file is left on the share.
    EXPECT_EQ(names(share), (std::set<std::string>{"key.dat"}));
    EXPECT_EQ(readBytes(share / "key.dat"), kKey);
}

TEST_F(TransferTest, WithoutANetworkPathTheNetworkFilesAreThoseOfTheWorkingFolder) {
    writeBytes(work() / "key.dat", kKey);
    writeBytes(work() / "Files.dat", kFiles);
    writeBytes(work() / "Keys.dat", kKeys);
    const ConsoleState state = startUp(library, prompts);
    // Without network.dat, startUp has no network path. The console then uses the working folder
    // for the network files.
    ASSERT_FALSE(state.network);
    // A default NetworkFolder stands for "no network path", so both commands use the working
    // folder.
    const NetworkFolder none;
    prompts.clear();
    EXPECT_EQ(transferCommand(none, prompts, "D:\\Out"), Next::EndConsole);
    EXPECT_EQ(names(out), (std::set<std::string>{"key.dat", "Files.dat", "keys.dat"}));
    EXPECT_FALSE(fs::exists(work() / "key.dat"));
    EXPECT_FALSE(fs::exists(work() / "Files.dat"));
    EXPECT_FALSE(fs::exists(work() / "Keys.dat"));
    EXPECT_EQ(prompts.told.size(), 1u);

    // The restore writes back into the working folder, with the key list spelled "keys.dat".
    EXPECT_EQ(restoreCommand(none, prompts, "D:\\Out"), Next::Reload);
    EXPECT_EQ(readBytes(work() / "key.dat"), kKey);
    EXPECT_EQ(readBytes(work() / "Files.dat"), kFiles);
    EXPECT_EQ(readBytes(work() / "keys.dat"), kKeys);
}

}  // namespace
}  // namespace varkel::admin::test
