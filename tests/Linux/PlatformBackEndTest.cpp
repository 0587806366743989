// The Linux back ends of the platform services that need no desktop: the
// URL text handed to the opener, the locale's language and region, and the
// kernel version.
#include <gtest/gtest.h>

#include "Linux/Platform.h"

namespace {

// Backslashes become slashes and runs of slashes shrink to one, except straight after the scheme,
// where "//" and the "///" of a file URL stay. A scheme that may not be opened is still
// normalised.
TEST(PlatformBackEnd, UrlsAreNormalisedAndOnlyKnownSchemesOpen) {
    struct Case {
        const char* url;
        const char* normal;
        bool openable;
    } cases[] = {
        {"http://example.com//a//b", "http://example.com/a/b", true},
        {"https:\\\\example.com\\x", "https://example.com/x", true},
        {"file:///home/me//game.win", "file:///home/me/game.win", true},
        {"mailto:a@example.com", "mailto:a@example.com", true},
        {"javascript:alert(1)", "javascript:alert(1)", false},
        {"ftp://example.com", "ftp://example.com", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform_NormaliseURL(c.url), c.normal) << c.url;
        // Takes the expected text, not the result above, so that a fault in normalising does not
        // fail this check too.
        EXPECT_EQ(Platform_IsOpenableURL(c.normal), c.openable) << c.url;
    }
}

// The language ends at the underscore or dot, and the region at the dot or at sign. "C", "POSIX",
// empty and null have no language and give "--", whereas a missing region is an empty string.
TEST(PlatformBackEnd, LanguageAndRegionComeFromTheLocaleName) {
    struct Case {
        const char* locale;
        const char* language;
        const char* region;
    } cases[] = {
        {"da_DK.UTF-8", "da", "DK"}, {"en_GB", "en", "GB"}, {"fil_PH.UTF-8", "fil", "PH"},
        {"de.UTF-8", "de", ""},      {"C", "--", ""},       {"POSIX", "--", ""},
        {"sr_RS@latin", "sr", "RS"}, {"", "--", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform_LanguageOfLocale(c.locale), c.language) << c.locale;
        EXPECT_EQ(Platform_RegionOfLocale(c.locale), c.region) << c.locale;
    }
    EXPECT_EQ(Platform_LanguageOfLocale(nullptr), "--");
}

// The major number goes above the low 16 bits, so 5.15 becomes 5 * 65536 + 15 = 327695 and
// versions compare as plain integers. Text lacking either number gives -1.
TEST(PlatformBackEnd, KernelVersionIsMajorAndMinor) {
    EXPECT_EQ(Platform_OSVersionOfRelease("6.1.0-13-amd64"), 6 * 65536 + 1);
    EXPECT_EQ(Platform_OSVersionOfRelease("5.15"), 5 * 65536 + 15);
    EXPECT_EQ(Platform_OSVersionOfRelease("unknown"), -1);
    EXPECT_EQ(Platform_OSVersionOfRelease("6"), -1);
    EXPECT_GT(Platform_GetOSVersion(), 0);
}

TEST(PlatformBackEnd, PriorityLevelsMapToNicenessAndRealtimeIsRefused) {
    struct Case {
        // Levels run from -3 to 3. Those outside, such as 7 and -9, are granted with niceness 0,
        // and only 3 is refused.
        int32_t level;
        bool granted;
        int niceness;
    } cases[] = {{-3, true, 19}, {-2, true, 10}, {-1, true, 5}, {0, true, 0}, {1, true, -5},
                 {2, true, -10}, {3, false, 0},  {7, true, 0},  {-9, true, 0}};
    for (const Case& c : cases) {
        // 123 is no valid niceness, so a granted level that failed to write its result would show.
        int niceness = 123;
        EXPECT_EQ(Platform_NicenessOfLevel(c.level, &niceness), c.granted) << c.level;
        if (c.granted) {
            EXPECT_EQ(niceness, c.niceness) << c.level;
        }
    }
}

}  // namespace
