#include "ContentKind.h"

#include "CodePage.h"
#include "File.h"

#include <algorithm>
#include <array>

namespace varkel::shared {
using namespace varkel::platform;

namespace {

enum class Shape { Zip, Compound, Pdf, Rtf, Text, Png, Jpeg, Gif, Bmp, Tiff, Webp };

struct Kind {
    std::string_view extension;
    Shape shape;
};

// One line a kind: the extensions the system knows, and the shape of their first bytes.
constexpr std::array kKinds = {
    Kind{"docx", Shape::Zip},     Kind{"docm", Shape::Zip},     Kind{"dotx", Shape::Zip},
    Kind{"xlsx", Shape::Zip},     Kind{"xlsm", Shape::Zip},     Kind{"pptx", Shape::Zip},
    Kind{"ppsx", Shape::Zip},     Kind{"odt", Shape::Zip},      Kind{"ods", Shape::Zip},
    Kind{"odp", Shape::Zip},      Kind{"odg", Shape::Zip},      Kind{"zip", Shape::Zip},
    Kind{"doc", Shape::Compound}, Kind{"dot", Shape::Compound}, Kind{"xls", Shape::Compound},
    Kind{"ppt", Shape::Compound}, Kind{"msg", Shape::Compound}, Kind{"pdf", Shape::Pdf},
    Kind{"rtf", Shape::Rtf},      Kind{"txt", Shape::Text},     Kind{"csv", Shape::Text},
    Kind{"tsv", Shape::Text},     Kind{"log", Shape::Text},     Kind{"ini", Shape::Text},
    Kind{"md", Shape::Text},      Kind{"xml", Shape::Text},     Kind{"htm", Shape::Text},
    Kind{"html", Shape::Text},    Kind{"json", Shape::Text},    Kind{"png", Shape::Png},
    Kind{"jpg", Shape::Jpeg},     Kind{"jpeg", Shape::Jpeg},    Kind{"gif", Shape::Gif},
    Kind{"bmp", Shape::Bmp},      Kind{"tif", Shape::Tiff},     Kind{"tiff", Shape::Tiff},
    Kind{"webp", Shape::Webp},
};

// A file shorter than its kind's first bytes cannot be told from noise: it passes.
bool startsWith(std::string_view head, std::string_view magic) {
    return head.size() < magic.size() || head.substr(0, magic.size()) == magic;
}

// Text by its bytes: no NUL, and hardly a control character but tab, line and page ends and
// escape. Noise holds a NUL in almost every 4 KiB and some 10 % of such bytes; a text with a
// byte-order mark of two-byte characters passes as it is.
bool looksLikeText(std::string_view head) {
    using namespace std::string_view_literals;
    if (startsWith(head, "\xFF\xFE"sv) || startsWith(head, "\xFE\xFF"sv)) return true;
    size_t controls = 0;
    for (const unsigned char c : head) {
        if (c == 0) return false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) ++controls;
    }
    return controls * 32 <= head.size();
}

bool fits(Shape shape, std::string_view head) {
    using namespace std::string_view_literals;
    switch (shape) {
        case Shape::Zip:  // a local file header, or the end record of an empty archive
            return startsWith(head, "PK\x03\x04"sv) || startsWith(head, "PK\x05\x06"sv);
        case Shape::Compound:
            return startsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv);
        case Shape::Pdf:
            return head.substr(0, 1024).find("%PDF-") != std::string_view::npos;
        case Shape::Rtf:
            return startsWith(head, "{\\rtf"sv);
        case Shape::Text:
            return looksLikeText(head);
        case Shape::Png:
            return startsWith(head, "\x89PNG\r\n\x1A\n"sv);
        case Shape::Jpeg:
            return startsWith(head, "\xFF\xD8\xFF"sv);
        case Shape::Gif:
            return startsWith(head, "GIF87a"sv) || startsWith(head, "GIF89a"sv);
        case Shape::Bmp:
            return startsWith(head, "BM"sv);
        case Shape::Tiff:
            return startsWith(head, "II*\0"sv) || startsWith(head, "MM\0*"sv);
        case Shape::Webp:
            return startsWith(head, "RIFF"sv) && head.substr(8, 4) == "WEBP";
    }
    return true;
}

}  // namespace

std::optional<std::string> kindMismatch(std::string_view fileName, std::string_view head) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || head.empty()) return std::nullopt;  // an empty file is any kind
    const std::string extension = toLower(fileName.substr(dot + 1));
    const auto kind =
        std::find_if(kKinds.begin(), kKinds.end(), [&](const Kind& k) { return k.extension == extension; });
    if (kind == kKinds.end() || fits(kind->shape, head.substr(0, kContentHead))) return std::nullopt;
    std::string name(kind->extension);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return name;
}

std::optional<std::string> fileKindMismatch(std::string_view fileName, const std::string& winPath) {
    const File file(winPath, OpenMode::Input);
    std::string head(kContentHead, '\0');
    size_t size = 0;
    for (size_t n; size < head.size() && (n = file.readAt(size, head.data() + size, head.size() - size)) > 0;)
        size += n;
    head.resize(size);
    return kindMismatch(fileName, head);
}

}  // namespace varkel::shared
