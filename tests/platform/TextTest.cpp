/*
 * Checks Latin-1 conversion, where each character above U+00FF, even a four-byte one, becomes a
 * single '?', and checks the user-locale separators, whose expected values depend on whether LANG
 * starts with de_DE.
 */
#include "platform/Latin1.h"
#include "platform/LocaleFormat.h"

#include <gtest/gtest.h>

TEST(Latin1, KeepsEightBitTextAndMarksTheRest)
{
    const QString text = QString::fromUtf8("Core-\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(ToLatin1(text), QByteArray("Core-\xE9??"));
    EXPECT_EQ(FromLatin1(QByteArray("\xE9\x01", 2)), QString::fromUtf8("\xC3\xA9\x01"));
}

// Runs under the C locale and once more under German (see CMakeLists.txt).
TEST(LocaleFormat, FollowsTheUserLocale)
{
    // The test binary is run once more with LANG set, so the same assertions cover both locales.
    const bool german = qgetenv("LANG").startsWith("de_DE");
    EXPECT_EQ(UserDecimalSeparator(), german ? QChar(u',') : QChar(u'.'));
    EXPECT_EQ(UserDateSeparator(), german ? QChar(u'.') : QChar(u'/'));
    EXPECT_EQ(UserTimeSeparator(), QChar(u':'));
}
