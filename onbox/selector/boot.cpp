/*
 * Builds the shell text and folder paths that start a picked image, and decides which configured
 * values may go into such text. An entry's index gives its medium, and the medium selects the
 * image folder and the unmount command. The folder goes into the boot script unquoted, so its name
 * must have passed image_name_ok first.
 */
#include "boot.h"

#include "sel_text.h"

namespace zsel {

namespace {

bool alnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Accepts letters, digits and the characters in extra, and refuses a leading '-', which a command
// would read as an option. An empty value passes, so image_name_ok tests for that itself.
bool only(const char* v, const char* extra) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(v); *p; ++p) {
        if (alnum(*p))
            continue;
        const char* e = extra;
        while (*e && static_cast<unsigned char>(*e) != *p)
            ++e;
        if (!*e)
            return false;
    }
    return v[0] != '-';
}

} // namespace

bool image_name_ok(const char* name) {
    return name[0] && !seq(name, ".") && !seq(name, "..") && only(name, ".=-");
}

bool host_value_ok(const char* value) {
    return only(value, ".-");
}

bool export_value_ok(const char* value) {
    return only(value, "._/=+-");
}

bool nfs_wanted(const SelectorState& s) {
    return !seq(s.nfs_share, "no") && export_value_ok(s.nfs_share) && host_value_ok(s.nfs_server) &&
           host_value_ok(s.box_ip);
}

Medium entry_medium(const SelectorState& s, int index) {
    // Tested from the last medium down, because a medium without entries shares its start with the
    // next one: with first_usb and first_hdd both 3 and both media listed, index 3 is HDD.
    if (s.nfs_listed && index >= s.first_nfs)
        return kNfs;
    if (s.hdd_listed && index >= s.first_hdd)
        return kHdd;
    if (s.usb_listed && index >= s.first_usb)
        return kUsb;
    return kCf;
}

int image_dir(Medium m, const char* name, char* out, int cap) {
    // Indexed by Medium, so the order must match the enum.
    static const char* const roots[] = {"/mnt/cf/ztsel/", "/mnt/usb/ztsel/", "/hdd/ztsel/",
                                        "/mnt/nfs/ztsel/"};
    Out o(out, cap);
    o.put(roots[m]).put(name);
    return o.ok ? o.len : -1;
}

const char* unmount_line(Medium m) {
    switch (m) {
    case kNfs:
        return "umount /hdd /mnt/usb /mnt/cf";
    case kHdd:
        return "umount /mnt/usb /mnt/cf /mnt/nfs";
    case kUsb:
        return "umount /hdd /mnt/cf /mnt/nfs";
    default:
        return "umount /hdd /mnt/usb /mnt/nfs";
    }
}

const char* start_file(bool is_dm7020) {
    return is_dm7020 ? "/sbin/init" : "/go";
}

int boot_script_text(bool is_dm7020, const char* dir, char* out, int cap) {
    Out o(out, cap);
    o.put("#!/bin/sh\n\n");
    if (is_dm7020) {
        // Runs inside the start-up wrapper, which is process 1: the image's init replaces
        // it only when the changed root can run it; otherwise the script returns and the
        // wrapper starts the flash image.
        o.put("rm -f ").put(dir).put("/lib/modules/$(uname -r)/.*\n");
        o.put("mount -n -t devfs none ").put(dir).put("/dev\n");
        o.put("rm -f /tmp/ztp\n");
        o.put("if chroot ").put(dir).put(" /bin/sh -c '[ -x /sbin/init ]'; then\n");
        o.put("   exec chroot ").put(dir).put(" /sbin/init \"$*\"\n");
        o.put("fi\n");
        o.put("umount -n ").put(dir).put("/dev\n");
    } else {
        o.put("killall -9 rcS init smbd nmbd inetd\n");
        o.put("rm -f /tmp/ztp\n");
        // Inside the new root ".." stays at the root, so ../go is the /go that start_file names.
        o.put("chroot ").put(dir).put(" ../go\n");
    }
    return o.ok ? o.len : -1;
}

} // namespace zsel
