/*
 * Checks how French is recognised from Qt's language list, how a text form is picked, and how the
 * desktop's locale variables decide it.
 */
#include "src/native/language.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "src/native/language_list.h"
#include "src/native/scoped_env.h"

namespace brisko {
namespace {

using testing::ScopedEnv;

// Only the letters before the first separator of the first entry count: "fr@euro" is French, "fra"
// and a later "fr" are not.
TEST(FrenchLanguageList, OnlyTheFirstLanguageCountsAndEveryFrenchVariantIsFrench) {
    const struct {
        QStringList languages;
        bool french;
    } cases[] = {
        {{"fr"}, true},
        {{"fr-CA", "fr-Latn-CA"}, true},
        {{"fr-BE"}, true},
        {{"FR_ch"}, true},
        {{"fr@euro"}, true},
        {{"fr-Latn-LU", "nl"}, true},
        {{"nl-BE", "fr-BE"}, false},
        {{"nl"}, false},
        {{"en-US", "fr"}, false},
        {{"fy-NL"}, false},  // Frisian shares the first letter only
        {{"fra"}, false},
        {{"C"}, false},
        {{""}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_french_language_list(c.languages), c.french)
            << c.languages.join(',').toStdString();
    }
}

TEST(LocalText, PicksTheFormOfTheLanguage) {
    constexpr LocalText text{"Opslaan als PDF", "Enregistrer en PDF"};
    EXPECT_EQ(pick(text, false), "Opslaan als PDF");
    EXPECT_EQ(pick(text, true), "Enregistrer en PDF");
    // Holds whatever language the test machine has, since both sides ask it now.
    EXPECT_EQ(localized(text), pick(text, is_french_ui()));
}

// Qt reads the locale variables once per process, so each case runs in a new process started
// with them.
TEST(FrenchUi, FollowsTheDesktopLanguageVariables) {
    // The threadsafe style starts each child afresh, so Qt reads the changed variables in that new
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using Vars = ScopedEnv::Changes;
    const struct {
        Vars vars;
        bool french;
    } cases[] = {
        {{{"LANG", "fr_CA.UTF-8"}}, true},
        {{{"LANG", "fr_BE.UTF-8"}}, true},
        {{{"LANG", "nl_BE.UTF-8"}}, false},
        {{{"LANG", "de_DE.UTF-8"}}, false},
        {{}, false},
        {{{"LANG", "C.UTF-8"}}, false},
        {{{"LANGUAGE", "fr:nl"}, {"LANG", "nl_NL.UTF-8"}}, true},
        {{{"LANGUAGE", "nl:fr"}, {"LANG", "fr_FR.UTF-8"}}, false},
        {{{"LC_ALL", "fr_CH.UTF-8"}, {"LANG", "nl_NL.UTF-8"}}, true},
        {{{"LC_ALL", "nl_NL.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, false},
        {{{"LC_MESSAGES", "fr_LU.UTF-8"}, {"LANG", "nl_NL.UTF-8"}}, true},
    };
    for (const auto& c : cases) {
        // All four variables are cleared first so the machine's own locale cannot decide a case.
        Vars vars = {{"LANGUAGE", std::nullopt},
                     {"LC_ALL", std::nullopt},
                     {"LC_MESSAGES", std::nullopt},
                     {"LANG", std::nullopt}};
        std::string label;
        for (const auto& [name, value] : c.vars) {
            vars[name] = value;
            // Every value in the cases is set, so dereferencing it here is sound; the label names
            // the failing case.
            label += name + "=" + *value + " ";
        }
        const ScopedEnv env(vars);
        // The child exits 0 for French and 1 otherwise, and the parent compares that code with the
        // expected answer.
        EXPECT_EXIT(std::exit(is_french_ui() ? 0 : 1), ::testing::ExitedWithCode(c.french ? 0 : 1),
                    "")
            << label;
    }
}

}  // namespace
}  // namespace brisko
