// The patches of an unpacked image on the box: its mount table, the hard-disk mount script of
// new-layout images, and its start-up script.
#include <QCheckBox>

#include <algorithm>

#include "app/tform1.h"
#include "connection/box_command.h"
#include "flash/flash_run.h"
#include "multiboot/image_files.h"
#include "multiboot/patches.h"

using box::ShellQuote;

void TForm1::FSTAB_Patch(const std::string& imageFolder) {
    const std::string fstab = imageFolder + "/etc/fstab";
    // Fetched, rewritten and sent to the box before the original is moved away: a fetch or an
    // upload that fails leaves the image's mount table as it was.
    const std::string patched = mb::RewriteFstab(FetchBoxFile(fstab, "fstab"));
    mb::PutImageFile(*this, "fstab2", patched, "/tmp/fstab.new");
    // One line, so that once the box has it the move is never left without the copy; a link
    // the image carries as fstab.orig is removed first, so the move cannot go through it.
    const std::string orig = ShellQuote(fstab + ".orig");
    flash::Command(*this, "rm -f " + orig + " && mv " + ShellQuote(fstab) + " " + orig +
                              " && cp /tmp/fstab.new " + ShellQuote(fstab));
    flash::Command(*this, "rm -f /tmp/fstab.*");
}

void TForm1::HDD_Patch_OE(const std::string& imageFolder) {
    // Names the image may already carry as links are removed first, never written through.
    const std::string script = ShellQuote(imageFolder + "/etc/init.d/ZT_mounthdd.sh");
    flash::Command(*this, "rm -f " + script + " && echo \"" + mb::kMountHddLine + "\" > " + script +
                              " && chmod 755 " + script);
    const std::string start = ShellQuote(imageFolder + "/etc/rcS.d/S35mounthdd.sh");
    flash::Command(*this, "rm -f " + start + " && ln -s ../init.d/ZT_mounthdd.sh " + start);
}

void TForm1::RCS_Patch(const std::string& imageFolder, const std::string& targetMedium) {
    mb::RcsRules rules;
    rules.smartCopyHook = CB_smartCopy->isChecked();
    rules.flash = true;
    rules.nfs = targetMedium == mb::kNfsMedium;
    mb::PatchImageRcS(*this, imageFolder, rules);
    MB_SetPercento(std::min(100, ProgressTicks));
}

void mb::PatchImageRcS(TForm1& f, const std::string& imageFolder, const RcsRules& rules) {
    const std::string rcs = imageFolder + "/etc/init.d/rcS";
    const std::string text = RewriteRcS(f.FetchBoxFile(rcs, "rcS"), rules);
    PutImageFile(f, "rcS2", text, rcs);
    flash::Command(f, "chmod 755 " + ShellQuote(rcs));
}
