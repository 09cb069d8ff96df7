// The selector's shared state records.
#pragma once

namespace zsel {

constexpr int kSlots = 99;     // slot 0 is the flash entry
constexpr int kSlotChars = 27; // characters of one entry
constexpr const char* kVersion = "1.8";

struct SelectorState {
    bool is_dm7020;
    char config_path[52];
    char model_line[20];
    char cfg_version[12];
    char cfg_image[32];
    char cfg_unused[32];
    bool menu_off;
    bool logo_off;
    char nfs_share[132];
    char nfs_server[20];
    char box_ip[20];
    bool skip_logo;
    char entries[kSlots][kSlotChars + 1];
    int last_index;
    int default_index;
    int first_usb;
    int first_hdd;
    int first_nfs;
    bool usb_listed;
    bool hdd_listed;
    bool nfs_listed;
};

extern SelectorState g_sel;

// Replaces every byte 0..10 within the text's entry length by NUL; returns that length.
int cut_line_end(char* text);

} // namespace zsel
