/*
 * Shared helpers of the configuration tests: they shorten two limits on the global Form1, check
 * that the window is free again after an operation, and run commands in a simulated box.
 */
#include <QStackedWidget>
#include <gtest/gtest.h>

#include "config_test.h"
#include "forms/simplewaitform.h"
#include "forms/waitform.h"
#include "net/idftp.h"

namespace config_test {

void ShortLimits() {
    Form1->SilenceLimitMs = 2000;
    Form1->IdFTP1->ReadTimeout = 2000;
}

void ExpectUsableWindow() {
    EXPECT_TRUE(Form1->PageControl1->isEnabled());
    EXPECT_FALSE(WAITform->isVisible());
    EXPECT_FALSE(SimpleWaitForm->isVisible());
    EXPECT_EQ(Form1->SfdiskStage, 0);
    EXPECT_EQ(Form1->MkfsPending, 0);
    EXPECT_TRUE(Form1->BoxActivityText.empty());
    EXPECT_FALSE(road::Exists(Form1->PcTempDir)) << "the scratch folder was left";
}

// A failing command marks the test as failed but does not end it; the output is returned either
// way.
std::string BoxOutput(BoxSim& box, const std::string& command) {
    std::string out;
    EXPECT_EQ(box.Exec(command, &out), 0) << command << ": " << out;
    return out;
}

} // namespace config_test
