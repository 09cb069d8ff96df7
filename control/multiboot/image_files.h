// Moving an image's text files between the box and the PC scratch folder, for the patches and
// the smart copy. Both need the box connection open.
#pragma once

#include <string>
#include <vector>

class TForm1;

namespace mb {

// Writes text into the scratch folder as localName and uploads it as remote, replacing what
// stands there (flash::Upload). Throws when either fails.
void PutImageFile(TForm1& f, const std::string& localName, const std::string& text,
                  const std::string& remote);

} // namespace mb
