/*
 * Stages the text as a file in the PC scratch folder first, because the upload takes its data from
 * there, not from memory.
 */
#include "multiboot/image_files.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/tform1.h"
#include "connection/connection_logic.h"
#include "flash/flash_run.h"
#include "multiboot/box_steps.h"
#include "net/idftp.h"

namespace fs = std::filesystem;

namespace mb {

void PutImageFile(TForm1& f, const std::string& localName, const std::string& text,
                  const std::string& remote) {
    flash::Upload(f, WriteScratch(f, localName, text), remote);
}

} // namespace mb
