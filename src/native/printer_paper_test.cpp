// The paper of a queue against a private cupsd: a raw queue as the print dialog's printer gives it
// today, queues with a printer model as their model describes it.

#include "src/native/printer_paper.h"

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPrinter>
#include <string>
#include <thread>

#include "printer/spooler.h"
#include "src/native/scoped_env.h"
#include "src/native/test_application.h"
#include "support/cups_daemon.h"

namespace brisko {
namespace {

using testing::CupsDaemon;
using testing::ScopedEnv;

// libcups settles its server per thread at the thread's first call.
Expected<PrinterPaper> paper_on_fresh_thread(const std::string& printer) {
    Expected<PrinterPaper> paper = Failure{"not asked"};
    std::thread([&] { paper = printer_paper(printer); }).join();
    return paper;
}

void expect_paper(const Expected<PrinterPaper>& paper, const PrinterPaper& expected,
                  const std::string& what) {
    ASSERT_TRUE(paper) << what << ": " << paper.error();
    // CUPS keeps lengths in hundredths of a millimetre: a point comes back to within 0.02.
    const double within = 0.02;
    EXPECT_NEAR(paper->width, expected.width, within) << what;
    EXPECT_NEAR(paper->height, expected.height, within) << what;
    EXPECT_NEAR(paper->left, expected.left, within) << what;
    EXPECT_NEAR(paper->top, expected.top, within) << what;
    EXPECT_NEAR(paper->right, expected.right, within) << what;
    EXPECT_NEAR(paper->bottom, expected.bottom, within) << what;
}

class PrinterPaperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(daemon_.failure(), "");
        ASSERT_EQ(daemon_.add_raw_queue("Bon", 9), "");
    }

    CupsDaemon daemon_;
    ScopedEnv env_{{{"CUPS_SERVER", daemon_.server()}}};
};

// The page of a raw queue is laid out as the print dialog's printer lays it out, so that pages
// printed to the receipt queues do not change.
TEST_F(PrinterPaperTest, ARawQueueGivesWhatItsQPrinterGives) {
    testing::test_application();
    QPrinter described(QPrinter::ScreenResolution);
    described.setPrinterName(QStringLiteral("Bon"));
    const QPageLayout layout = described.pageLayout();
    const QSizeF size = layout.fullRect(QPageLayout::Point).size();
    const QMarginsF margins = layout.margins(QPageLayout::Point);

    const auto paper = paper_on_fresh_thread("Bon");
    expect_paper(paper, kUndescribedPaper, "Bon");
    expect_paper(paper,
                 {size.width(), size.height(), margins.left(), margins.top(), margins.right(),
                  margins.bottom()},
                 "QPrinter");
}

TEST_F(PrinterPaperTest, AQueueWithAModelGivesItsDefaultPaperAndMargins) {
    const struct {
        const char* model;
        PrinterPaper paper;
    } cases[] = {
        // US Letter with 12 pt all round.
        {"drv:///sample.drv/generic.ppd", {612, 792, 12, 12, 12, 12}},
        // A label roll of 4 x 5 inches, printable to the edges.
        {"drv:///sample.drv/zebra.ppd", {288, 360, 0, 0, 0, 0}},
        // An address label, 1.125 x 3.5 inches, with its own unequal margins.
        {"drv:///sample.drv/dymo.ppd", {81, 252, 2, 14.9, 2, 14.9}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string queue = "Model" + std::to_string(++n);
        ASSERT_EQ(daemon_.add_model_queue(queue, c.model), "") << c.model;
        expect_paper(paper_on_fresh_thread(queue), c.paper, c.model);
    }
}

TEST_F(PrinterPaperTest, AnUnknownPrinterIsNamedInTheFailure) {
    for (const std::string& name :
         {std::string("Nergens"), std::string(), std::string(" Bon"), std::string(5000, 'N')}) {
        const auto paper = paper_on_fresh_thread(name);
        ASSERT_FALSE(paper) << name;
        EXPECT_EQ(paper.error(), open_failed_text(name));
    }
}

}  // namespace
}  // namespace brisko
