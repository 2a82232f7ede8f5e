#include "EditorWaits.h"
#include "TestSupport.h"

#include <sys/stat.h>

namespace varkel::shared {
namespace {

namespace fs = std::filesystem;

class EditorWaits : public test::ScratchFolder {};

TEST_F(EditorWaits, AnEditorThatHandsOffGetsItsWaitArgumentOnce) {
    // One of them installed here under its own name, in a folder with a blank.
    const fs::path installed = root() / "my bin" / "kate";
    fs::create_directories(installed.parent_path());
    test::writeBytes(installed, "#!/bin/sh\n");
    ::chmod(installed.c_str(), 0755);
    mapDrives("D: " + root().string() + "\n");
    const struct {
        std::string location;
        std::string started;
    } cases[] = {
        {"gedit", "gedit --wait"},
        {"/usr/bin/gedit -s", "/usr/bin/gedit -s --wait"},
        {"gedit --wait", "gedit --wait"},
        {"gedit -w --new-window", "gedit -w --new-window"},
        {"C:\\usr\\bin\\code", "C:\\usr\\bin\\code --wait"},
        {"D:\\my bin\\kate", "D:\\my bin\\kate --block"},
        {"D:\\my bin\\kate -b", "D:\\my bin\\kate -b"},
        {"gvim", "gvim --nofork"},
        {"geany -i", "geany -i"},
        {"vim", "vim"},                  // keeps its one process
        {"libreoffice", "libreoffice"},  // hands off, but has no such argument
        {"gedit-helper", "gedit-helper"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(commandToStart(c.location), c.started) << c.location;
    // The table holds each editor once.
    for (size_t i = 0; i < editorWaits().size(); ++i)
        for (size_t j = i + 1; j < editorWaits().size(); ++j)
            EXPECT_NE(editorWaits()[i].program, editorWaits()[j].program);
}

}  // namespace
}  // namespace varkel::shared
