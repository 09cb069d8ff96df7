/*
 * Decides, without any window, what the list operations may do, and builds the shell text that
 * does it. Nothing here runs a command: the test and line functions return strings for a caller to
 * send, with paths passed through box::ShellQuote. The name checks take the items in list order,
 * so a returned position indexes that same vector.
 */
#include "multiboot/image_list_rules.h"

#include <algorithm>
#include <fstream>

#include "connection/box_command.h"
#include "multiboot/image_name.h"
#include "multiboot/install_rules.h"
#include "multiboot/survey_rules.h"

namespace mb {

NewName CheckNewName(const std::vector<std::string>& items, const std::string& oldName,
                     const std::string& newName) {
    if (!IsValidImageName(newName))
        return NewName::Unusable;
    // Tested before the list, so keeping a name is accepted even when a second item bears it too.
    if (newName == oldName)
        return NewName::Accepted;
    // The same rule as a new image's name, over the other images.
    std::vector<std::string> others = items;
    // One entry goes, not every match: with "a" listed twice, renaming one to "A" still meets the
    // other and gives Taken.
    if (const auto own = std::find(others.begin(), others.end(), oldName); own != others.end())
        others.erase(own);
    return CheckNewImageName(newName, others) == NameProblem::Taken ? NewName::Taken
                                                                    : NewName::Accepted;
}

std::vector<int> RunningCandidates(const std::vector<std::string>& items,
                                   const std::string& runningName, int runningIndex) {
    std::vector<int> out;
    const int count = int(items.size());
    // Both tests share one condition, so an item that meets both is added once: {"a", "b", "a"}
    // with "a" and 3 gives 0 and 2.
    for (int i = 0; i < count; ++i)
        if ((!runningName.empty() && runningName != kFlashImageName &&
             items[size_t(i)] == runningName) ||
            i + 1 == runningIndex)
            out.push_back(i);
    return out;
}

std::string RunsFromFolderTest(const std::string& imageFolder) {
    return "[ /imagename -ef " + box::ShellQuote(imageFolder + "/imagename") + " ]";
}

bool IsBootPictureFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[4] = {};
    if (!in.read(head, sizeof head))
        return false;
    // Where char is signed, the byte B3 reads as -77 and would not equal 0xB3 without the cast.
    return head[0] == 0 && head[1] == 0 && head[2] == 1 &&
           static_cast<unsigned char>(head[3]) == 0xB3;
}

std::string BootPictureFolder(const std::string& imageFolder) {
    return imageFolder + "/root/platform/kernel";
}

std::string UnlockTreeLine(const std::string& folder) {
    // The capital X adds the execute bit to folders, and to files that already have one.
    return "chmod -R u+rwX " + box::ShellQuote(folder);
}

std::string RemoveTreeLine(const std::string& folder) {
    return "rm -rf " + box::ShellQuote(folder);
}

std::string MoveLine(const std::string& from, const std::string& to) {
    return "mv " + box::ShellQuote(from) + " " + box::ShellQuote(to);
}

std::string MakeFolderLine(const std::string& folder) {
    return "mkdir -p " + box::ShellQuote(folder);
}

} // namespace mb
