#include "plot/image_file.h"

#include <cctype>
#include <cstdio>
#include <sys/stat.h>

namespace {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first;
    struct stat second;
    if (a == b) return true;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Whether the file is missing, empty, or an image an earlier plot may have
// written (PNG by its signature, SVG by its XML or svg opening): only such
// a file is replaced.
bool mayBeReplacedByAnImage(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return true;
    char start[8] = {};
    const std::size_t got = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    const std::string head(start, got);
    return got == 0 || head == "\x89PNG\r\n\x1a\n" || head.rfind("<?xml", 0) == 0 || head.rfind("<svg", 0) == 0;
}

}  // namespace

std::string image_kind(const std::string& image) {
    const auto slash = image.rfind('/');
    const auto dot = image.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ending = image.substr(dot + 1);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == "png" || ending == "svg" ? ending : "";
}

std::string default_image_name(const std::string& curvePath) {
    const auto slash = curvePath.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = curvePath.rfind('.');
    // A name's only dot at its start (".curve") makes it hidden, not an ending.
    if (dot == std::string::npos || dot <= base) return curvePath + ".png";
    return curvePath.substr(0, dot) + ".png";
}

std::optional<std::string> image_problem(const std::string& image, const std::vector<std::string>& curves) {
    if (image_kind(image).empty()) return image + ": the image's name must end in .png or .svg";
    for (const std::string& curvePath : curves)
        if (sameFile(curvePath, image)) return image + ": is the curve file itself; name another image";
    if (!mayBeReplacedByAnImage(image))
        return image + ": holds something else than a PNG or SVG image, which velmar-plot does not replace; "
                       "name another image";
    return std::nullopt;
}
