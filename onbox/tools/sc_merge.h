// The settings merge of SC_sss: a key list, and line filters that keep or drop the lines of
// an Enigma configuration ("{type}:{key}={value}") by whether a key begins them. A line ends
// at its line feed only and may be of any length; every byte before the line feed, a tab or
// a carriage return too, belongs to it.
#pragma once

#include "types.h"

namespace zsc {

using zrt::u32;

constexpr u32 kKeySpace = 65536;
constexpr u32 kMaxKeys = 4096;
constexpr u32 kMaxKeyLen = 4096;

struct Keys {
    char text[kKeySpace];
    u32 start[kMaxKeys];
    u32 len[kMaxKeys];
    u32 count;
    u32 longest;
};

enum KeysStatus {
    kKeysOk,
    kKeysNone,     // no key at all (an empty list)
    kKeysTooLarge, // more or longer keys than fit
    kKeysUnread,   // the list could not be read
};

// One key per line; a line feed after the last line adds no key, an empty line in between
// is an empty key (which begins every line).
KeysStatus load_keys(int fd, Keys* keys);

// Copies the lines of in to out, each followed by one line feed: with keep_matching the
// lines that some key begins, otherwise those that no key begins. False when reading or
// writing failed.
bool filter_lines(int in, int out, const Keys& keys, bool keep_matching);

} // namespace zsc
