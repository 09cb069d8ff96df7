// The image-name rule and the image folder, for every page that names an image on the box.
#pragma once

#include <string>
#include <string_view>

namespace mb {

// A name the box's shell lines and its boot menu can take as an image folder: letters,
// digits, ".", "=" and "-" only, not beginning with "-", and never "", "." or "..". Typed
// names are checked after TForm1::CheckString; names listed on the box as they stand.
bool IsValidImageName(std::string_view name);

// The folder of an image: "{mountPoint}/ztsel/{name}". Throws std::invalid_argument when the
// name breaks the image-name rule, so no box line is ever built from such a name.
std::string image_folder(const std::string& mountPoint, const std::string& name);

// The refusal of an image listed on the box whose name breaks the rule, for an operation the
// user asked for: what tells what the image cannot be ("deleted", "the default image", ...).
std::string ListedNameRefusal(const std::string& name, const std::string& what);

} // namespace mb
