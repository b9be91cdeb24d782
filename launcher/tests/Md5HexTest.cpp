/*
 * Checks the hex digests, the salted password digest and the wiping of a secret against fixed
 * values.
 */
#include "Md5Hex.h"

#include <gtest/gtest.h>

TEST(Md5Hex, KnownDigestsAreLowerCaseHex)
{
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
}

TEST(Md5Hex, PasswordDigestHashesTheHexOfThePasswordWithTheSalt)
{
    EXPECT_EQ(PasswordDigest("secret1", "abcde"), "3a4f779b074801e20d5f3777cc310ad0");
    // The salt follows the hex text of the first digest, not its raw bytes, so the case of the hex
    // letters matters.
    EXPECT_EQ(PasswordDigest("secret1", "abcde"), Md5Hex(Md5Hex("secret1") + "abcde"));
}

TEST(Md5Hex, WipeTextEmptiesTheText)
{
    std::string secret = "secret1";
    WipeText(secret);
    EXPECT_TRUE(secret.empty());
}
