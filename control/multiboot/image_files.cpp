#include "multiboot/image_files.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/tform1.h"
#include "connection/connection_logic.h"
#include "flash/flash_run.h"
#include "net/idftp.h"

namespace fs = std::filesystem;

namespace mb {

std::vector<std::string> FetchImageFile(TForm1& f, const std::string& remote,
                                        const std::string& localName) {
    const std::string local = f.PcTempDir + "/" + localName;
    std::error_code ec;
    fs::remove(local, ec);
    f.IdFTP1->Get(remote, local);
    return conn::ReadTextLines(local);
}

void PutImageFile(TForm1& f, const std::string& localName, const std::string& text,
                  const std::string& remote) {
    const std::string local = f.PcTempDir + "/" + localName;
    std::error_code ec;
    fs::remove(local, ec);
    {
        std::ofstream out(local, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out)
            throw std::runtime_error("Cannot write file \"" + local + "\".");
    }
    flash::Upload(f, local, remote);
}

} // namespace mb
