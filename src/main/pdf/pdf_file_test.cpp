/*
 * Tests the folder fallback and the file-name stamp. Fixed std::tm values check the format and its
 * zero padding. TimeZone switches TZ so pdf_file_name_at is checked against the process's local
 * zone.
 */
#include "main/pdf/pdf_file.h"

#include <gtest/gtest.h>

#include <ctime>

#include "src/native/scoped_env.h"

namespace brisko {
namespace {

using testing::ScopedEnv;

// Only an empty Documents path picks the data folder; the PDF folder name is appended in both
// cases.
TEST(PdfFolder, DocumentsFolderElseDataFolder) {
    EXPECT_EQ(pdf_folder("/home/kassa/Documenten", "/home/kassa/.local/share/brisko-pos"),
              std::filesystem::path("/home/kassa/Documenten/Brisko PDF"));
    EXPECT_EQ(pdf_folder("", "/home/kassa/.local/share/brisko-pos"),
              std::filesystem::path("/home/kassa/.local/share/brisko-pos/Brisko PDF"));
}

// Fills std::tm the way strftime reads it: years counted from 1900 and months from 0, so month 1
// is stored as 0.
std::tm local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

TEST(PdfFileName, DateThenTimeWithoutSeparators) {
    EXPECT_EQ(pdf_file_name(local_time(2026, 12, 14, 15, 30, 12)), "Brisko 2026-12-14 153012.pdf");
    // Single-digit month, day, hour, minute and second each come out padded to two digits, for
    // example 3 as 03.
    EXPECT_EQ(pdf_file_name(local_time(2027, 1, 2, 3, 4, 5)), "Brisko 2027-01-02 030405.pdf");
    EXPECT_EQ(pdf_file_name(local_time(2026, 12, 31, 23, 59, 59)), "Brisko 2026-12-31 235959.pdf");
    EXPECT_EQ(pdf_file_name(local_time(2028, 2, 29, 0, 0, 0)), "Brisko 2028-02-29 000000.pdf");
}

class TimeZone {
  public:
    // env_ is set before the body runs, so tzset rereads the new TZ.
    explicit TimeZone(const char* zone) : env_(ScopedEnv::Changes{{"TZ", zone}}) { ::tzset(); }
    ~TimeZone() { ::tzset(); }

  private:
    ScopedEnv env_;
};

TEST(PdfFileName, TakesTheLocalTimeOfTheRequest) {
    const std::time_t moment = 1797262212;  // 2026-12-14 15:30:12 UTC
    {
        const TimeZone utc("UTC");
        EXPECT_EQ(pdf_file_name_at(moment), "Brisko 2026-12-14 153012.pdf");
    }
    {
        const TimeZone amsterdam("Europe/Amsterdam");
        // Amsterdam is one hour ahead in winter, so hour 15 in UTC becomes 16.
        EXPECT_EQ(pdf_file_name_at(moment), "Brisko 2026-12-14 163012.pdf");
        // In summer the clock is two hours ahead: 2026-07-01 10:00:00 UTC.
        EXPECT_EQ(pdf_file_name_at(1782900000), "Brisko 2026-07-01 120000.pdf");
    }
}

TEST(PdfFileName, TwoRequestsInOneSecondShareTheName) {
    const TimeZone utc("UTC");
    // Names resolve only to the second: the same moment gives the same name, and one second later
    // gives another.
    EXPECT_EQ(pdf_file_name_at(1797262212), pdf_file_name_at(1797262212));
    EXPECT_NE(pdf_file_name_at(1797262212), pdf_file_name_at(1797262213));
}

}  // namespace
}  // namespace brisko
