// The desktop's traces of a working copy: its entries in the recent-documents list and its
// thumbnails go once the cycle is over; every other entry stays as it was.
#include "LauncherFixture.h"

#include "DesktopTraces.h"

#include <QCryptographicHash>
#include <QUrl>

#include <sys/stat.h>

namespace varkel::user::test {
namespace {

std::string uriOf(const fs::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded).toStdString();
}
std::string thumbnailOf(const fs::path& file) {
    return QCryptographicHash::hash(QByteArray::fromStdString(uriOf(file)), QCryptographicHash::Md5)
               .toHex()
               .toStdString() +
           ".png";
}
std::string bookmark(const fs::path& file) {
    return "  <bookmark href=\"" + uriOf(file) +
           "\" added=\"2026-12-13T10:00:00Z\" modified=\"2026-12-13T10:00:00Z\" visited=\"2026-12-13T10:00:00Z\">\n"
           "    <info>\n      <metadata owner=\"http://freedesktop.org\">\n        <mime:mime-type "
           "type=\"text/plain\"/>\n      </metadata>\n    </info>\n  </bookmark>\n";
}
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n";
const std::string kTail = "</xbel>\n";

class DesktopTraces : public Launcher {
protected:
    DesktopPlaces places() const { return DesktopPlaces::ofUser(); }
    // The list naming `files`, and a thumbnail of each in each size (and one failed one).
    void traces(const std::vector<fs::path>& files) {
        std::string list = kHead;
        for (const fs::path& f : files) list += bookmark(f);
        fs::create_directories(places().recentList.parent_path());
        writeBytes(places().recentList, list + kTail);
        for (const fs::path& f : files)
            for (const char* size : {"normal", "large", "fail/some-factory"}) {
                fs::create_directories(places().thumbnails / size);
                writeBytes(places().thumbnails / size / thumbnailOf(f), "png");
            }
    }
    size_t thumbnailsOf(const fs::path& file) const {
        size_t n = 0;
        for (const auto& entry : fs::recursive_directory_iterator(places().thumbnails))
            n += entry.path().filename() == thumbnailOf(file);
        return n;
    }
};

TEST_F(DesktopTraces, TheCopysEntriesGoAndEveryOtherStays) {
    const fs::path copy = work() / "Ärger report.txt";
    const fs::path other = root() / "elsewhere" / "notes.txt";
    traces({copy, other, copy});
    EXPECT_EQ(places().recentList, root() / "data" / "recently-used.xbel");

    EXPECT_EQ(forgetDesktopTraces(places(), copy), 2u + 3u);
    EXPECT_EQ(readBytes(places().recentList), kHead + bookmark(other) + kTail);
    EXPECT_EQ(thumbnailsOf(copy), 0u);
    EXPECT_EQ(thumbnailsOf(other), 3u);
    struct stat st {};
    ASSERT_EQ(::stat(places().recentList.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Nothing of it left: the list is not written again.
    const auto before = fs::last_write_time(places().recentList);
    EXPECT_EQ(forgetDesktopTraces(places(), copy), 0u);
    EXPECT_EQ(fs::last_write_time(places().recentList), before);
    // No list and no thumbnails at all: nothing to do, and no failure.
    fs::remove_all(root() / "data");
    fs::remove_all(root() / "cache");
    EXPECT_EQ(forgetDesktopTraces(places(), copy), 0u);
}

TEST_F(DesktopTraces, ACycleLeavesNoTraceOfItsWorkingCopy) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    const fs::path other = root() / "elsewhere" / "notes.txt";
    traces({work() / "report.txt", other});
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark + " edited");
    EXPECT_EQ(readBytes(places().recentList), kHead + bookmark(other) + kTail);
    EXPECT_EQ(thumbnailsOf(work() / "report.txt"), 0u);
    EXPECT_EQ(thumbnailsOf(other), 3u);
}

}  // namespace
}  // namespace varkel::user::test
