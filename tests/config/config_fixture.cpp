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

BoxLines::BoxLines() {
    conn_ = QObject::connect(Form1, &TForm1::BoxLine,
                             [this](const std::string& line) { lines_.push_back(line); });
}

BoxLines::~BoxLines() {
    QObject::disconnect(conn_);
}

bool BoxLines::Any(const std::string& text) const {
    for (const auto& l : lines_)
        if (Contains(l, text))
            return true;
    return false;
}

QMetaObject::Connection OnBoxLine(const std::string& text, std::function<void()> action) {
    auto done = std::make_shared<bool>(false);
    return QObject::connect(Form1, &TForm1::BoxLine, [=](const std::string& line) {
        if (!*done && Contains(line, text)) {
            *done = true;
            action();
        }
    });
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

std::string BoxOutput(BoxSim& box, const std::string& command) {
    std::string out;
    EXPECT_EQ(box.Exec(command, &out), 0) << command << ": " << out;
    return out;
}

} // namespace config_test
