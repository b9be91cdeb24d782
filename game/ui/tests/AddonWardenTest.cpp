// The add-on check: the files it lists, their digest, the public-key step
// with a key pair made for the test, and add-ons loaded only when it passes.
#include "AddonWarden.h"
#include "InterfaceLoaderFixture.h"
#include "KConfig.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/oaep.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using OaepEncryptor = CryptoPP::RSAES<CryptoPP::OAEP<CryptoPP::SHA1>>::Encryptor;

// Hex texts of one key pair: the private one goes into client.ini, the public one into Encipher
// and the key file for Encrypt.
struct KeyPair {
    std::string privateHex;
    std::string publicHex;
};

// One 1024-bit pair for the whole program: making one takes a moment.
const KeyPair& TestKeys()
{
    static const KeyPair keys = [] {
        CryptoPP::AutoSeededRandomPool random;
        CryptoPP::RSA::PrivateKey key;
        key.GenerateRandomWithKeySize(random, 1024);
        CryptoPP::RSA::PublicKey publicKey(key);
        KeyPair pair;
        CryptoPP::HexEncoder privateHex(new CryptoPP::StringSink(pair.privateHex));
        key.Save(privateHex);
        // MessageEnd closes the encoding, so the text is complete before the pair is returned.
        privateHex.MessageEnd();
        CryptoPP::HexEncoder publicHex(new CryptoPP::StringSink(pair.publicHex));
        publicKey.DEREncode(publicHex);
        publicHex.MessageEnd();
        return pair;
    }();
    return keys;
}

std::string Digest(const std::string& bytes)
{
    // 32 hex digits and the closing null.
    char hex[33];
    AddonDigestHex(bytes.data(), bytes.size(), hex);
    return hex;
}

std::string Encipher(const std::string& text)
{
    CryptoPP::StringSource keySource(TestKeys().publicHex, true, new CryptoPP::HexDecoder);
    OaepEncryptor encryptor(keySource);
    CryptoPP::AutoSeededRandomPool random;
    std::string hex;
    // The padding is random, so enciphering the same text twice gives different hex, and no test
    // expects a fixed stored text. The filters run to the end within this statement.
    CryptoPP::StringSource(text, true,
                           new CryptoPP::PK_EncryptorFilter(random, encryptor,
                                                            new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex))));
    return hex;
}

class AddonTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        folder.Write("client.ini", "[Interface]\r\nAddonPrivateKey=" + TestKeys().privateHex + "\r\n");
        LoadMainConfig(folder.Path("client.ini").c_str());
        // Layout A: a frame with two children with scripts and one of its own.
        folder.Write("A.xml", R"(<!-- a -->
<Frame name="Top">
  <Frames>
    <Frame name="One"><Script file="s1.lua"/></Frame>
    <Frame name="Two"><Script file="s2.lua"/><Frames><Frame name="Deep"><Script file="gone.lua"/></Frame></Frames></Frame>
  </Frames>
  <Script file="s0.lua"/>
</Frame>)");
        folder.Write("B.xml", R"(<Frame name="Other" parent="FRAME_ROOT_PARENT"/>)");
        folder.Write("s0.lua", "Record('s0')");
        folder.Write("s1.lua", "Record('s1')");
        folder.Write("s2.lua", "Record('s2')");
        // SetUp writes neither missing.xml nor the gone.lua that A.xml names; the expected digests
        // leave out files that do not exist.
        folder.Write("Addon.xml", R"(<FILE file="A.xml"/><FILE file="missing.xml"/><FILE file="B.xml"/>)");
    }
    void TearDown() override
    {
        FreeConfigCache();
        LoaderTest::TearDown();
    }

    // The add-on's digest is taken over the files' hex digests joined in the given order, so two
    // files give a text of 64 characters to digest. Order and repeats therefore count, and no
    // files give the digest of an empty text.
    std::string FinalDigest(std::initializer_list<const char*> files) const
    {
        std::string joined;
        for (const char* file : files)
            joined += Digest(folder.Read(file));
        return Digest(joined);
    }

    void StoreDigest(const std::string& text) const { folder.Write("interface/Encrypted.dat", Encipher(text)); }
};

} // namespace

TEST(AddonDigest, IsLowerCaseHexOfMd5)
{
    EXPECT_EQ(Digest(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Digest("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(AddonTest, TheListHoldsEachLayoutThenItsScriptsChildrenFirst)
{
    CAddonWarden warden;
    // CollectAddonLayoutFile adds to the warden that this global points to. It is cleared again
    // below because the warden is a local.
    CurrentAddonWarden = &warden;
    EXPECT_FALSE(warden.AddFile(nullptr));
    EXPECT_FALSE(warden.AddFile("missing.xml"));
    ASSERT_TRUE(warden.AddFile("A.xml"));
    // AddFile has added the layout itself; this call adds its scripts, s1 and s2 of the children
    // before s0 of the frame.
    EXPECT_TRUE(CollectAddonLayoutFile("A.xml"));
    ASSERT_TRUE(warden.AddFile("b.XML"));
    CurrentAddonWarden = nullptr;
    ASSERT_EQ(warden.FileCount(), 5);
    const char* expected[] = { "A.xml", "s1.lua", "s2.lua", "s0.lua", "b.XML" };
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_STREQ(warden.FilePath(i), expected[i]);
    warden.Init();
    EXPECT_EQ(warden.FileCount(), 0);
}

TEST_F(AddonTest, TheCheckPassesOnlyForTheExactStoredDigest)
{
    const std::string digest = FinalDigest({ "A.xml", "s1.lua", "s2.lua", "s0.lua", "B.xml" });
    StoreDigest(digest);
    EXPECT_TRUE(VerifyInterfaceAddon("Addon.xml"));
    EXPECT_EQ(CurrentAddonWarden, nullptr);

    // Only the letter case differs, so the comparison must be case-sensitive.
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    StoreDigest(upper);
    EXPECT_FALSE(VerifyInterfaceAddon("Addon.xml"));

    StoreDigest(digest);
    std::string stored = folder.Read("interface/Encrypted.dat");
    // Swaps one digit for a different one, whichever it was, so the text stays valid hex but no
    // longer deciphers to the digest.
    stored[10] = stored[10] == 'A' ? 'B' : 'A';
    folder.Write("interface/Encrypted.dat", stored);
    EXPECT_FALSE(VerifyInterfaceAddon("Addon.xml"));

    folder.Write("interface/Encrypted.dat", "");
    EXPECT_FALSE(VerifyInterfaceAddon("Addon.xml"));
    folder.Write("interface/Encrypted.dat", "not hex at all");
    EXPECT_FALSE(VerifyInterfaceAddon("Addon.xml"));
}

TEST_F(AddonTest, AChangedOrVanishedFileFailsTheCheck)
{
    StoreDigest(FinalDigest({ "A.xml", "s1.lua", "s2.lua", "s0.lua", "B.xml" }));
    // Same path and same length, so only the content can give it away.
    folder.Write("s2.lua", "Record('S2')");
    EXPECT_FALSE(VerifyInterfaceAddon("Addon.xml"));

    folder.Write("s2.lua", "Record('s2')");
    CAddonWarden warden;
    ASSERT_TRUE(warden.AddFile("s2.lua"));
    std::filesystem::remove(folder.Path("s2.lua"));
    // The stored digest is that of an empty list. If IsLegal skipped the vanished file it would
    // arrive at the same digest and pass, so false shows that an unreadable listed file fails the
    // check.
    warden.SetEncryptedString(Encipher(FinalDigest({})).c_str());
    EXPECT_FALSE(warden.IsLegal());
}

TEST_F(AddonTest, AnAddonWithoutFilesNeedsTheDigestOfNothing)
{
    folder.Write("Empty.xml", "<Other/>");
    StoreDigest(Digest(""));
    EXPECT_TRUE(VerifyInterfaceAddon("Empty.xml"));
    // The digest of nothing is still stored, so a missing list file must fail by itself instead of
    // counting as an empty one.
    EXPECT_FALSE(VerifyInterfaceAddon("Missing.xml"));
    // A file listed twice enters the digest twice.
    folder.Write("Twice.xml", R"(<FILE file="s0.lua"/><FILE file="s0.lua"/>)");
    StoreDigest(FinalDigest({ "s0.lua", "s0.lua" }));
    EXPECT_TRUE(VerifyInterfaceAddon("Twice.xml"));
}

TEST_F(AddonTest, WithoutTheKeySettingOrTheDigestFileEveryAddonIsRefused)
{
    // The stored digest is the right one, so the first two refusals come from the key setting
    // alone: absent, then a text that is no key.
    StoreDigest(FinalDigest({ "A.xml", "s1.lua", "s2.lua", "s0.lua", "B.xml" }));
    FreeConfigCache();
    folder.Write("client.ini", "[Interface]\r\n");
    LoadMainConfig(folder.Path("client.ini").c_str());
    EXPECT_FALSE(VerifyInterfaceAddon("Addon.xml"));
    FreeConfigCache();
    folder.Write("client.ini", "[Interface]\r\nAddonPrivateKey=00FF\r\n");
    LoadMainConfig(folder.Path("client.ini").c_str());
    EXPECT_FALSE(VerifyInterfaceAddon("Addon.xml"));
    std::filesystem::remove(folder.Path("interface/Encrypted.dat"));
    EXPECT_FALSE(VerifyInterfaceAddon("Addon.xml"));
}

TEST_F(AddonTest, EncryptWritesWhatTheCheckAccepts)
{
    folder.Write("public.txt", TestKeys().publicHex);
    CAddonWarden warden;
    // The same files in the same order as the check collects from Addon.xml, or the digests would
    // differ.
    for (const char* file : { "A.xml", "s1.lua", "s2.lua", "s0.lua", "B.xml" })
        ASSERT_TRUE(warden.AddFile(file));
    EXPECT_FALSE(warden.Encrypt(nullptr, "seed", "out.dat"));
    EXPECT_FALSE(warden.Encrypt("nokey.txt", "seed", "out.dat"));
    EXPECT_FALSE(warden.Encrypt("public.txt", "seed", "interface/Encrypted.dat")) << "no folder for it";
    std::filesystem::create_directories(folder.Path("interface"));
    ASSERT_TRUE(warden.Encrypt("public.txt", "seed", "interface/Encrypted.dat"));
    std::string stored = folder.Read("interface/Encrypted.dat");
    // A 1024-bit key gives 128 bytes of cipher, two digits each.
    EXPECT_EQ(stored.size(), 256u);
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_TRUE(VerifyInterfaceAddon("Addon.xml"));

    // Assignment must carry the file list over: an empty copy would get the digest of nothing and
    // fail.
    CAddonWarden copy;
    copy = warden;
    copy.SetEncryptedString(stored.c_str());
    EXPECT_TRUE(copy.IsLegal());
}

TEST_F(AddonTest, InThePlayStateAPassingAddonJoinsTheTree)
{
    folder.Write("Root.xml", R"(<Frame name="FRAME_ROOT_PARENT"/>)");
    // Root.xml comes first because the add-on's B.xml names its frame as parent.
    folder.Write("List.xml", R"(<FILE file="Root.xml"/><INTERFACE file="Loadable.xml"/>)");
    // A missing layout would fail the load itself.
    folder.Write("Loadable.xml", R"(<FILE file="A.xml"/><FILE file="B.xml"/>)");
    folder.Write("gone.lua", "Record('deep')");
    // gone.lua exists now and belongs to Deep, a child of Two, so it comes before s2.
    StoreDigest(FinalDigest({ "A.xml", "s1.lua", "gone.lua", "s2.lua", "s0.lua", "B.xml" }));
    PlayStateHost host;
    InstallInterfaceHost(&host);
    EXPECT_TRUE(LoadInterfaceFile("List.xml", false));
    EXPECT_NE(FindFrame("Other"), nullptr);
    EXPECT_EQ(FindFrame("Other")->parent, RootFrame);
    EXPECT_EQ(TakeLog(), (Lines { "s1", "deep", "s2", "s0" }));
    UnloadInterface();

    // The stored digest no longer matches. The load as a whole still succeeds; the add-on is left
    // out.
    folder.Write("B.xml", R"(<Frame name="Changed" parent="FRAME_ROOT_PARENT"/>)");
    EXPECT_TRUE(LoadInterfaceFile("List.xml", false));
    EXPECT_EQ(FindFrame("Changed"), nullptr);
}
