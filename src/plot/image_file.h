// The image velmar-plot writes: its kind, named by its ending, its default
// name, and which files it may take the place of. The rules are checked
// before any curve is read or gnuplot started.
#pragma once

#include <optional>
#include <string>
#include <vector>

// "png" or "svg" as the image's name ends (in any case); "" for any other.
std::string image_kind(const std::string& image);

// The image written when none is named: the curve file's name with ".png"
// for its ending ("runs/curve.csv" gives "runs/curve.png").
std::string default_image_name(const std::string& curvePath);

// What forbids writing the curves' picture to `image`, naming the image:
// a name that ends in neither .png nor .svg, an image that is one of the
// curve files, or an existing file that is neither empty nor a PNG or SVG
// image (only such an image, which an earlier plot may have written, is
// replaced). Nothing when it may be written.
std::optional<std::string> image_problem(const std::string& image, const std::vector<std::string>& curves);
