// "Save" of "Define Applications": which slots the application list keeps, the button texts it
// refuses or warns about, and how the list reads back into the fourteen slots.
#include "ApplicationDefinitions.h"
#include "Commands.h"
#include "ConsoleFixture.h"
#include "VbError.h"

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

// Adds to the console fixture the list's path in the share and a counter the save command is
// handed through a pointer.
class ApplicationsTest : public ConsoleFixture {
protected:
    fs::path list() const { return share / "apps.dat"; }
    bool save(const ApplicationSlots& slots) { return saveApplicationsCommand(network, prompts, slots, &refused); }
    // Every slot as "button text|location", empty slots as "|".
    static std::vector<std::string> slotsOf(const ApplicationSlots& slots) {
        std::vector<std::string> all;
        for (const ApplicationSlot& slot : slots) all.push_back(slot.buttonText + "|" + slot.location);
        return all;
    }
    static std::vector<std::string> withEmptySlots(std::vector<std::string> filled) {
        // Pads the filled entries with "|" up to the slot count, so comparisons cover all slots
        // including the empty tail.
        filled.resize(shared::kApplicationSlots, "|");
        return filled;
    }

    int refused = 0;
};

TEST_F(ApplicationsTest, CompleteSlotsAreSavedInOrderAndReadBackMovedUp) {
    ApplicationSlots slots;
    slots[0] = {.location = "C:\\Program Files\\Editor\\edit.exe", .buttonText = "Edit"};
    slots[2] = {.location =
                    "N:\\\xDC"
                    "ber\\view.exe -r",
                .buttonText = "Caf\xE9"};                              // Windows-1252
    slots[4] = {.location = "N:\\bin\\lonely.exe", .buttonText = ""};  // half-filled slots are left out
    slots[5] = {.location = "", .buttonText = "Lonely"};
    EXPECT_TRUE(save(slots));
    // Only complete slots are written, in slot order with the gaps closed, as "text:location"
    // lines ending in CR LF. The bytes are written as given, with no conversion.
    EXPECT_EQ(readBytes(list()),
              "Edit:C:\\Program Files\\Editor\\edit.exe\r\n"
              "Caf\xE9:N:\\\xDC"
              "ber\\view.exe -r\r\n");
    // Reading fills slots from the first one, so the entry saved from slot 2 lands in slot 1.
    EXPECT_EQ(slotsOf(readApplicationSlots("N:\\")), withEmptySlots({"Edit|C:\\Program Files\\Editor\\edit.exe",
                                                                     "Caf\xE9|N:\\\xDC"
                                                                     "ber\\view.exe -r"}));
    EXPECT_TRUE(prompts.told.empty());
}

TEST_F(ApplicationsTest, NoCompleteSlotLeavesAnEmptyListThatReadingDeletes) {
    writeBytes(list(), "Edit:C:\\e.exe\r\n");
    // Saving with nothing complete truncates the list to zero bytes rather than deleting it; the
    // next read gives all-empty slots and removes the file.
    EXPECT_TRUE(save(ApplicationSlots{}));
    ASSERT_TRUE(fs::exists(list()));
    EXPECT_EQ(fs::file_size(list()), 0u);
    EXPECT_EQ(slotsOf(readApplicationSlots("N:\\")), withEmptySlots({}));
    EXPECT_FALSE(fs::exists(list()));
}

TEST_F(ApplicationsTest, AButtonTextWithAColonIsRefusedRatherThanSavedCut) {
    const std::string stored = "Edit:C:\\e.exe\r\n";
    writeBytes(list(), stored);
    ApplicationSlots slots = readApplicationSlots("N:\\");
    slots[1] = {.location = "C:\\Program Files\\Editor\\edit.exe", .buttonText = "Ed:it"};
    EXPECT_FALSE(save(slots));
    EXPECT_EQ(prompts.told, std::vector<std::string>{"Button names cannot contain \":\"."});
    EXPECT_EQ(refused, 2);
    // The refused save leaves the stored list byte for byte as it was.
    EXPECT_EQ(readBytes(list()), stored);

    prompts.clear();
    slots[1].buttonText = "Edit2";
    slots[2] = {.location = "", .buttonText = "Half:"};  // left out anyway, so it stops nothing
    EXPECT_TRUE(save(slots));
    EXPECT_TRUE(prompts.told.empty());
    // The existing entry stays first and the new one follows, since the order comes from the slots
    // read back.
    EXPECT_EQ(readBytes(list()), "Edit:C:\\e.exe\r\nEdit2:C:\\Program Files\\Editor\\edit.exe\r\n");
}

TEST_F(ApplicationsTest, ButtonTextsOverSevenCharactersEarnAWarningOnly) {
    const std::pair<const char*, bool> cases[] = {{"", false},
                                                  {"Editor7", false},
                                                  {"Editor78", true},
                                                  {"Caf\xE9\xE9\xE9\xE9", false},
                                                  {"Caf\xE9\xE9\xE9\xE9\xE9", true}};
    // Seven characters is the limit: eight plain letters warn, while the two byte-string cases are
    // seven and eight bytes long.
    for (const auto& [text, warned] : cases)
        EXPECT_EQ(buttonTextWarning(text),
                  warned ? std::optional<std::string>("Button names cannot exceed 7 characters.") : std::nullopt)
            << text;
    ApplicationSlots slots;
    slots[5] = {.location = "C:\\a rather long location.exe", .buttonText = "Editor789"};
    // The warning does not block the save; the long name is written as given.
    EXPECT_TRUE(save(slots));
    EXPECT_EQ(readBytes(list()), "Editor789:C:\\a rather long location.exe\r\n");
}

TEST_F(ApplicationsTest, LinesWithoutColonReadAsLocationsAndLinesPastFourteenAreIgnored) {
    auto line = [](int k) { return "App" + std::to_string(k) + ":C:\\p" + std::to_string(k) + "\r\n"; };
    std::string stored;
    // Sixteen lines, the second without a colon, test both the colon-less read and the cut at the
    // slot count.
    for (int k = 1; k <= 16; ++k) stored += k == 2 ? std::string("gedit --new-window\r\n") : line(k);
    writeBytes(list(), stored);
    const ApplicationSlots slots = readApplicationSlots("N:\\");
    EXPECT_EQ(slots[0].buttonText, "App1");
    EXPECT_EQ(slots[0].location, "C:\\p1");
    EXPECT_EQ(slots[1].buttonText, "");  // the launchers show no button for it either
    EXPECT_EQ(slots[1].location, "gedit --new-window");
    EXPECT_EQ(slots[13].buttonText, "App14");

    // Saved as it stands, the line without ":" is a half-filled slot and is left out.
    EXPECT_TRUE(save(slots));
    std::string expected;
    for (int k = 1; k <= 14; ++k)
        if (k != 2) expected += line(k);
    EXPECT_EQ(readBytes(list()), expected);
}

TEST_F(ApplicationsTest, AnUnreachableNetworkFolderIsAnError) {
    ApplicationSlots slots;
    slots[0] = {.location = "C:\\e.exe", .buttonText = "Edit"};
    fs::remove_all(share);
    // Removing the share makes both saving and reading raise the path-not-found error.
    EXPECT_EQ(varkel::test::errorOf([&] { save(slots); }), platform::kPathNotFound);
    EXPECT_EQ(varkel::test::errorOf([] { readApplicationSlots("N:\\"); }), platform::kPathNotFound);
}

}  // namespace
}  // namespace varkel::admin::test
