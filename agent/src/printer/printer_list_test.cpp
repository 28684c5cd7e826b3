#include "printer/printer_list.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

using Names = std::vector<std::string>;

TEST(PrinterList, SortsByLowerCaseKeepingTheSpoolersOrderForEqualForms) {
    EXPECT_EQ(sort_printer_names({"b", "A", "a"}), (Names{"A", "a", "b"}));
    EXPECT_EQ(sort_printer_names({"b", "a", "A"}), (Names{"a", "A", "b"}));
    // Not a case-insensitive comparison of the originals: "_" (0x5F) lies between "Z" and "a".
    EXPECT_EQ(sort_printer_names({"a", "_", "Z"}), (Names{"_", "a", "Z"}));
    // Beyond ASCII the lower-case forms are compared as UTF-8 bytes: É sorts as é, after z.
    EXPECT_EQ(sort_printer_names({"\xC3\x89tiket", "Zebra",
                                  "\xC3\xA9"
                                  "criture",
                                  "Epson"}),
              (Names{"Epson", "Zebra",
                     "\xC3\xA9"
                     "criture",
                     "\xC3\x89tiket"}));
}

TEST(PrinterList, DropsANameEqualToItsNeighbourOnly) {
    EXPECT_EQ(sort_printer_names({"Bon", "Keuken", "Bon"}), (Names{"Bon", "Keuken"}));
    EXPECT_EQ(sort_printer_names({"a", "a", "A"}), (Names{"a", "A"}));
    // A name that differs only in case, listed between the two, keeps them apart.
    EXPECT_EQ(sort_printer_names({"a", "A", "a"}), (Names{"a", "A", "a"}));
}

TEST(PrinterList, DropsBlankNamesButKeepsOthersUntrimmed) {
    EXPECT_EQ(sort_printer_names({"", " ", "\t\n", "\xE2\x80\x83", "\xC2\xA0", " Bon "}),
              (Names{" Bon "}));
    EXPECT_EQ(sort_printer_names({}), Names{});
}

TEST(PrinterList, LowerCasesEveryScriptOneCharacterForOne) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"KASSA-1", "kassa-1"},
        {"\xC3\x89\xC3\x80\xC3\x96", "\xC3\xA9\xC3\xA0\xC3\xB6"},  // ÉÀÖ
        {"\xCE\xA3\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x83"},  // ΣΟΣ: no final sigma
        {"\xD0\x9F\xD0\xA0", "\xD0\xBF\xD1\x80"},                  // ПР
        {"\xC4\xB0", "i"},                         // İ maps to plain i in simple case mapping
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // a Deseret capital, four bytes
        // Bytes that are not UTF-8 are kept; decoding goes on after them.
        {"A\xFF"
         "B\xC3",
         "a\xFF"
         "b\xC3"},
        {std::string_view("A\0B", 3), std::string_view("a\0b", 3)},
    };
    for (const auto& [text, lower] : cases) {
        EXPECT_EQ(lower_case_utf8(text), lower) << text;
    }
}

}  // namespace
}  // namespace brisko
