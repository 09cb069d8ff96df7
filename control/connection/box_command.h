// Building command lines for the box's root shell.
//
// Every value that comes from outside the program (names read from the box or typed by the
// user, file and folder names, labels, addresses, login and password) goes into a command
// line through ShellQuote: the value is wrapped in single quotes, and a single quote inside it
// becomes '\'' (close, escaped quote, reopen). Nothing inside single quotes is special to the
// shell, so the value arrives as one word whatever it holds. Fixed texts of the program need
// no quoting.
//
//   "rm -rf " + ShellQuote(folder)          ->  rm -rf '/hdd/ztsel/My Image'
//   "echo " + ShellQuote("it's")            ->  echo 'it'\''s'
//
// The web interface of the box's user interface is reached by a wget run on the box itself;
// WebInterfaceLine builds that line with user and password percent-encoded in the URL and the
// whole URL single-quoted.
#pragma once

#include <string>
#include <string_view>

namespace box {

// The value as one single-quoted shell word.
std::string ShellQuote(std::string_view value);

// RFC 3986 percent-encoding of everything but the unreserved characters (A-Z a-z 0-9 - . _ ~),
// for the user and password parts of a URL.
std::string PercentEncode(std::string_view value);

// A dotted IPv4 address: four decimal numbers 0 to 255.
bool IsIPv4(std::string_view address);
// A dotted IPv4 address (four numbers 0 to 255) or a host name (labels of letters, digits
// and inner hyphens, separated by dots, at most 253 characters).
bool IsBoxAddress(std::string_view address);

// The text holds CR, LF or NUL, which would end a line of the login dialogue or of an FTP
// command early.
bool HasLineBreakOrNul(std::string_view text);

// "wget -O /dev/null 'http://{login}:{password}@{ip}{path}'" with login and password
// percent-encoded. path starts with "/" and is passed as it stands (the caller encodes its
// arguments). Throws std::invalid_argument when the address is neither an IPv4 address nor a
// host name, or login or password hold CR, LF or NUL.
std::string WebInterfaceLine(const std::string& login, const std::string& password,
                             const std::string& ip, const std::string& path);

} // namespace box
