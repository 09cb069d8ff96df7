// What the two image installations (cramfs and NFI files) share: the page's step display,
// the uploads, the wait on the unpack script's marker lines and the end of a good
// installation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TForm1;

namespace mb {

// The unpack scripts replace whatever stands at the image folder: an image the lists do not
// show (put on a medium after its survey) must not be lost that way. When something stands
// there the user is told and false comes back.
bool ImageFolderFree(TForm1& f, const std::string& imageFolder);

// The steps of the page's display: connecting, transferring, unpacking, finishing.
enum InstallStage { kConnecting = 0, kTransferring = 1, kUnpacking = 2, kFinishing = 3 };

// Icons emptied, labels plain, the transfer label emptied.
void ClearSteps(TForm1& f);
void StartStep(TForm1& f, int stage); // busy icon, bold label
void EndStep(TForm1& f, int stage);   // done icon, plain label
void FailStep(TForm1& f, int stage);  // failed icon, plain label
// The step under way (its label bold) failed.
void FailRunningStep(TForm1& f);
// The transfer label 4 pixels right of the transferring step's caption.
void PlaceTransferLabel(TForm1& f);
// The pseudo-progress on the page: min(100, ProgressTicks).
void ShowTicks(TForm1& f);

// Uploads the image file to remote with the page's progress display.
void UploadImageFile(TForm1& f, const std::string& path, uint64_t size, const std::string& remote);

// The user's answer to the copy report.
enum class ReportChoice { None, Ignore, Abort, Retry };

// Sends the unpack script's line and follows its marker lines to its end: the end marker, an
// error marker, or the shell's prompt coming back without one (counted as a script error).
// secondPhase runs once, when the script has reached its second phase (also when that and the
// end arrived together), outside the wait; its choice is returned. The silence of the box is
// allowed to last ten times as long meanwhile; what the box was doing is named when the wait
// ends because it went away.
ReportChoice FollowUnpack(TForm1& f, const std::string& runLine, const std::string& imageFolder,
                          int tickMs, const std::function<ReportChoice()>& secondPhase);

// The unpacking has moved on to its last step on the page.
void EnterFinishing(TForm1& f);

// Writes the image's name file (a link planted in its place is removed, never written through).
void WriteImageName(TForm1& f, const std::string& imageFolder, const std::string& name);

// The folders the installation writes into after the unpack (kFoldersWrittenAfterUnpack)
// must lie inside the image: an absolute link there (or one that climbs out) would
// lead the box's shell into the running system's own folders. Throws, naming the image folder.
void RefuseFoldersLinkedOut(TForm1& f, const std::string& imageFolder);

// When the page's default box is ticked, the listed image name becomes the default one (the
// flash image when it is not listed) and the selector's configuration is saved.
void MakeDefaultIfAsked(TForm1& f, const std::string& name);

// The end of a good installation: progress 100 %, the lists refreshed, the new image the
// default when MB_chkbox5 is checked, then the message.
void FinishInstall(TForm1& f, const std::string& name);

} // namespace mb
