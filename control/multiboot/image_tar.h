// What the image backup and its restore share: the tar run on the box that the status-line
// parser follows, and the way out of both operations.
#pragma once

#include <exception>
#include <functional>
#include <string>

class TForm1;

namespace mb {

// Runs tarLine in the box's shell with the parser's tar mode on (it counts the lines and shows
// the last name in the wait window), calling eachPass on every pass of the wait. Throws
// std::runtime_error with failure when tar ends with any status but 0 (a full medium, a folder
// that cannot be read or written), and what the wait throws when the box goes away. note says
// what the box is doing, for the message when it falls silent.
void RunTarOnBox(TForm1& f, const std::string& tarLine, const std::string& note,
                 const std::function<void()>& eachPass, const std::string& failure);

// Every way out of an image backup or restore: the tar mode and the FTP progress idle, the
// wait windows closed.
void EndImageRun(TForm1& f);

// After the error e: removes the temporary tar file from the box unless e means the box went
// away or the user asked to stop; errors of the removal are dropped.
void RemoveBoxTar(TForm1& f, const std::string& tar, const std::exception& e);

// Whether e means the box went away or the user asked to stop: nothing more can be sent.
bool BoxLeft(const std::exception& e);

} // namespace mb
