// "Set Key" and "Generate Keys": which keys are taken, when the administrator is asked first,
// and what the key list file holds afterwards.
#include "Commands.h"
#include "ConsoleFixture.h"

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

using KeyCommandsTest = ConsoleFixture;

TEST_F(KeyCommandsTest, SetKeyStoresTheKeyAndSetsTheLibraryUp) {
    networkFolder();
    // The command returns the key that ends up in force, which is the text the key box shows.
    EXPECT_EQ(setKeyCommand(network, library, prompts, "444555666"), "444555666");
    EXPECT_EQ(readBytes(share / "key.dat"), "444555666\r\n");
    // The library is asked to derive binary keys from the new key, and k1.bin in the work folder
    // is checked as their output.
    EXPECT_EQ(library.callsOf("VrkGenBinaryKeys"), std::vector<std::string>{"444555666"});
    EXPECT_TRUE(fs::exists(work() / "k1.bin"));
    EXPECT_EQ(prompts.told, std::vector<std::string>{"Key has been set to 444555666"});
}

TEST_F(KeyCommandsTest, SetKeyRefusesAKeyThatIsNotDigits) {
    networkFolder("123456789\r\n");
    // Empty, a letter in the middle, and a leading blank are each refused.
    for (const char* bad : {"", "12345x789", " 12345678"}) {
        SCOPED_TRACE(bad);
        prompts.clear();
        EXPECT_EQ(setKeyCommand(network, library, prompts, bad), bad);  // the box keeps what was typed
        ASSERT_EQ(prompts.told.size(), 1u);
        EXPECT_TRUE(prompts.told[0].starts_with("A key is a string of digits."));
    }
    // After all three refusals the stored key is unchanged and the library was never called.
    EXPECT_EQ(readBytes(share / "key.dat"), "123456789\r\n");
    EXPECT_TRUE(library.calls.empty());
}

TEST_F(KeyCommandsTest, SetKeyAsksBeforeLeavingRegisteredDocumentsUnderTheOldKey) {
    networkFolder("123456789\r\n", "N:\\a.doc\r\nN:\\b.doc\r\nN:\\c.doc\r\n");
    // Setting the key already in force asks nothing, even with three registered documents.
    EXPECT_EQ(setKeyCommand(network, library, prompts, "123456789"), "123456789");  // the current key: no question
    EXPECT_TRUE(prompts.questions.empty());

    prompts.answers = {false};
    // Answering No keeps the old key, which is returned and stays in key.dat.
    EXPECT_EQ(setKeyCommand(network, library, prompts, "987654321"), "123456789");  // the key still in force
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_TRUE(prompts.questions[0].starts_with("Set Key: 3 encrypted documents in Current Files"));
    EXPECT_NE(prompts.questions[0].find("\"Convert Encrypted Files to New Key...\""), std::string::npos);
    EXPECT_EQ(prompts.defaults, std::vector<shared::Prompts::Default>{shared::Prompts::Default::No});  // Return: No
    EXPECT_EQ(readBytes(share / "key.dat"), "123456789\r\n");

    prompts.answers = {true};
    EXPECT_EQ(setKeyCommand(network, library, prompts, "987654321"), "987654321");
    EXPECT_EQ(readBytes(share / "key.dat"), "987654321\r\n");
    // The first call comes from re-setting the current key above, so even an unchanged key
    // regenerates the binary keys.
    EXPECT_EQ(library.callsOf("VrkGenBinaryKeys"), (std::vector<std::string>{"123456789", "987654321"}));
}

TEST_F(KeyCommandsTest, GenerateKeysAddsOrReplacesAndRewritesTheKeyList) {
    writeBytes(work() / "Keys.dat", "111111111\r\n");
    auto generate = [&](const char* count, const char* digits, GenerateMode mode) {
        const auto keys = generateKeysCommand(prompts, count, digits, mode);
        EXPECT_TRUE(keys) << count;
        return keys.value_or(std::vector<std::string>{});
    };
    // Builds the expected CRLF file from all the keys, but checks length and digits 1 to 9 (never
    // 0) only on the new keys from newFrom onward.
    auto expectKeys = [&](const std::vector<std::string>& keys, size_t total, size_t newFrom, size_t digits) {
        ASSERT_EQ(keys.size(), total);
        std::string file;
        for (size_t i = 0; i < total; ++i) {
            file += keys[i] + "\r\n";
            if (i < newFrom) continue;
            EXPECT_EQ(keys[i].size(), digits);
            EXPECT_EQ(keys[i].find_first_not_of("123456789"), std::string::npos) << keys[i];
        }
        EXPECT_EQ(readBytes(work() / "Keys.dat"), file);
    };
    // The digit count arrives with a leading blank and is still accepted; Add keeps the existing
    // key first and appends three, giving 4.
    const auto added = generate("3", " 18", GenerateMode::Add);
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.front(), "111111111");
    expectKeys(added, 4, 1, 18);
    // Replace discards every earlier key, leaving exactly the two new 8-digit ones.
    expectKeys(generate("2", " 8", GenerateMode::Replace), 2, 0, 8);
    expectKeys(generate("-1", " 8", GenerateMode::Replace), 0, 0, 8);  // a negative count passes and leaves nothing
    EXPECT_TRUE(prompts.told.empty());
}

TEST_F(KeyCommandsTest, GenerateKeysRefusesBadNumbersAndWritesNothing) {
    // Counts "abc" and "0" are refused; digit counts 7 and 19 are refused, while 8 and 18 pass in
    // the test above.
    const struct {
        const char* count;
        const char* digits;
        const char* message;
    } cases[] = {
        {"abc", " 18", "Missing or invalid number to Generate."},
        {"0", " 18", "Missing or invalid number to Generate."},
        {"3", "7", "Invalid number of digits.  Please select a valid number."},
        {"3", "19", "Invalid number of digits.  Please select a valid number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.count) + "/" + c.digits);
        prompts.clear();
        // Each refusal returns no keys and shows exactly one message.
        EXPECT_FALSE(generateKeysCommand(prompts, c.count, c.digits, GenerateMode::Add));
        EXPECT_EQ(prompts.told, std::vector<std::string>{c.message});
    }
    // No key list existed beforehand, and none of the refusals created one.
    EXPECT_FALSE(fs::exists(work() / "Keys.dat"));
}

}  // namespace
}  // namespace varkel::admin::test
