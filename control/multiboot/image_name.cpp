/*
 * Keeps the character rule for image names in one place and builds image folders through it, so
 * that a name breaking it ends in an exception instead of a path.
 */
#include "multiboot/image_name.h"

#include <stdexcept>

namespace mb {

bool IsValidImageName(std::string_view name) {
    // The empty test comes first because front() on an empty view is undefined.
    if (name.empty() || name == "." || name == ".." || name.front() == '-')
        return false;
    for (const char c : name) {
        // Plain ASCII ranges do not depend on the locale; spaces, slashes, quotes, underscores and
        // the bytes of accented letters all fail.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '=' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string image_folder(const std::string& mountPoint, const std::string& name) {
    if (!IsValidImageName(name))
        throw std::invalid_argument("\"" + name +
                                    "\" cannot be used as an image name on the box: use only "
                                    "letters, digits, \".\", \"=\" and \"-\", not \"-\" first.");
    // "/hdd" and "test" give "/hdd/ztsel/test"; mountPoint is used unchecked.
    return mountPoint + "/ztsel/" + name;
}

std::string ListedNameRefusal(const std::string& name, const std::string& what) {
    return "\"" + name + "\" cannot be " + what +
           ": an image name may hold only letters, digits, \".\", \"=\" and \"-\", not \"-\" "
           "first. Rename the folder on the box first.";
}

} // namespace mb
