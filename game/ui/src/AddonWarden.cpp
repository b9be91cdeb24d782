/*
 * Decides whether an interface add-on matches a digest that was encrypted for it beforehand.
 * VerifyInterfaceAddon walks an XML list, gathers the layout files it names and the scripts those
 * layouts use into the current warden, then hands it the encrypted text. The warden hashes its
 * files in list order into one MD5 text and compares that with the text decrypted by the
 * configured private key. Encrypt is the opposite direction, writing the encrypted digest of the
 * same kind of list. The collecting functions work on CurrentAddonWarden, so it must exist before
 * they run.
 */
#include "AddonWarden.h"

#include "InterfaceLoader.h"

#include "KArray.h"
#include "KConfig.h"
#include "KFileHelpers.h"
#include "KString.h"
#include "PlatFiles.h"

// Must stand before md5.h: the header declares the CryptoPP::Weak namespace used below only when
// this is set.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>
#include <cryptopp/misc.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <tinyxml.h>

#include <cstring>
#include <string>

CAddonWarden* CurrentAddonWarden = nullptr;

namespace {

constexpr int32_t kDigestBufferSize = 500;

// The caller owns the copy and frees it with delete[]. Null is not accepted, so callers test
// first.
char* CopyText(const char* text)
{
    size_t size = strlen(text) + 1;
    char* copy = new char[size];
    memcpy(copy, text, size);
    return copy;
}

using OaepDecryptor = CryptoPP::RSAES<CryptoPP::OAEP<CryptoPP::SHA1>>::Decryptor;
using OaepEncryptor = CryptoPP::RSAES<CryptoPP::OAEP<CryptoPP::SHA1>>::Encryptor;

std::string HexDecode(const std::string& hex)
{
    std::string bytes;
    // The source pumps all its input during construction, so bytes is complete when the statement
    // ends. The source owns and deletes the attached filters.
    CryptoPP::StringSource(hex, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(bytes)));
    return bytes;
}

// The private key of the setting; false when it is missing or unreadable.
bool LoadAddonPrivateKey(OaepDecryptor& decryptor)
{
    KString hex;
    if (!GetConfigString("Interface", "AddonPrivateKey", hex) || hex.IsEmpty())
        return false;
    std::string der = HexDecode(hex.Text());
    try {
        CryptoPP::StringSource source(der, true);
        decryptor.AccessKey().Load(source);
    } catch (const CryptoPP::Exception&) {
        // The decoded key is overwritten on the failing path as well as the successful one, before
        // the string releases its memory.
        CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(der.data()), der.size());
        return false;
    }
    CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(der.data()), der.size());
    return true;
}

} // namespace

void AddonDigestHex(const void* data, size_t size, char (&hex)[33])
{
    CryptoPP::Weak::MD5 md5;
    CryptoPP::byte digest[CryptoPP::Weak::MD5::DIGESTSIZE];
    md5.CalculateDigest(digest, static_cast<const CryptoPP::byte*>(data), size);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof digest; ++i) {
        // High half first: the byte 0xA7 becomes "a7". Sixteen bytes fill hex[0] to hex[31],
        // leaving hex[32] for the terminator.
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    hex[32] = 0;
}

CAddonWarden::~CAddonWarden()
{
    Init();
}

CAddonWarden& CAddonWarden::operator=(const CAddonWarden& other)
{
    // Without this test Init would free the very list about to be copied.
    if (this == &other)
        return *this;
    Init();
    // AddFile looks at the disk again, so a path that no longer names a file is left out of the
    // copy.
    for (const FileEntry* entry = other.m_files; entry; entry = entry->next)
        AddFile(entry->path);
    if (other.m_encrypted)
        SetEncryptedString(other.m_encrypted);
    return *this;
}

// Frees the list and the encrypted text and leaves the object empty and usable again; the
// destructor and assignment both rely on it.
void CAddonWarden::Init()
{
    while (m_files) {
        FileEntry* next = m_files->next;
        delete[] m_files->path;
        delete m_files;
        m_files = next;
    }
    delete[] m_encrypted;
    m_encrypted = nullptr;
}

// Null is refused here, so an XML attribute can be passed on unchecked. A path added twice is kept
// twice and hashed twice.
bool CAddonWarden::AddFile(const char* path)
{
    if (!path || plat::Files().Kind(path) != plat::PathKind::File)
        return false;
    FileEntry* entry = new FileEntry { CopyText(path), int32_t(strlen(path) + 1), nullptr };
    // Walking the address of each link lets an empty list and a filled one take the new entry the
    // same way. Appending keeps the order the digest depends on.
    FileEntry** tail = &m_files;
    while (*tail)
        tail = &(*tail)->next;
    *tail = entry;
    return true;
}

void CAddonWarden::SetEncryptedString(const char* text)
{
    // The old text goes first, so the argument must not point into it.
    delete[] m_encrypted;
    m_encrypted = text ? CopyText(text) : nullptr;
}

int32_t CAddonWarden::FileCount() const
{
    int32_t count = 0;
    for (const FileEntry* entry = m_files; entry; entry = entry->next)
        ++count;
    return count;
}

const char* CAddonWarden::FilePath(int32_t index) const
{
    // The index counts down to 0 at the wanted entry. A negative or too large one runs off the
    // list and gives null.
    for (const FileEntry* entry = m_files; entry; entry = entry->next, --index)
        if (index == 0)
            return entry->path;
    return nullptr;
}

// Hashes each file to 32 hex digits, joins them in list order and hashes the joined text: two
// files give 64 characters, reduced again to 32 digits. Reordering the files therefore changes the
// result. The buffer needs at least 33 bytes.
bool CAddonWarden::GenFinalMd5(char* buffer, int32_t size)
{
    std::string digests;
    for (const FileEntry* entry = m_files; entry; entry = entry->next) {
        KArray<uint8_t> bytes;
        // A file gone since it was listed cannot be vouched for.
        if (!LoadFileBytes(entry->path, bytes, true))
            return false;
        char hex[33];
        AddonDigestHex(bytes.Data(), size_t(bytes.Count()), hex);
        digests += hex;
    }
    char final[33];
    AddonDigestHex(digests.data(), digests.size(), final);
    if (!buffer || size <= 32)
        return false;
    memset(buffer, 0, size_t(size));
    memcpy(buffer, final, sizeof final);
    return true;
}

bool CAddonWarden::Encrypt(const char* publicKeyFile, const char* seed, const char* outputFile)
{
    if (!publicKeyFile || !seed || !outputFile)
        return false;
    char digest[kDigestBufferSize];
    if (!GenFinalMd5(digest, sizeof digest) || !*digest)
        return false;
    KString keyHex;
    if (!ReadTextFile(publicKeyFile, keyHex))
        return false;
    std::string cipherHex;
    try {
        CryptoPP::StringSource keySource(HexDecode(keyHex.Text()), true);
        OaepEncryptor encryptor(keySource);
        CryptoPP::AutoSeededRandomPool random;
        // The seed is added to the pool's own system seeding, so the same seed does not reproduce
        // the same output.
        random.IncorporateEntropy(reinterpret_cast<const CryptoPP::byte*>(seed), strlen(seed));
        CryptoPP::StringSource(std::string(digest), true,
                               new CryptoPP::PK_EncryptorFilter(
                                   random, encryptor, new CryptoPP::HexEncoder(new CryptoPP::StringSink(cipherHex))));
    } catch (const CryptoPP::Exception&) {
        return false;
    }
    KString text(cipherHex.c_str());
    return SaveTextFile(outputFile, text);
}

bool CAddonWarden::IsLegal()
{
    char digest[kDigestBufferSize];
    if (!GenFinalMd5(digest, sizeof digest))
        return false;
    if (!*digest || !m_encrypted)
        return false;
    // OAEP padding is random, so two encryptions of one digest differ. The stored text has to be
    // decrypted and the plain digests compared.
    OaepDecryptor decryptor;
    if (!LoadAddonPrivateKey(decryptor))
        return false;
    std::string plain;
    try {
        CryptoPP::AutoSeededRandomPool random;
        CryptoPP::StringSource(std::string(m_encrypted), true,
                               new CryptoPP::HexDecoder(new CryptoPP::PK_DecryptorFilter(
                                   random, decryptor, new CryptoPP::StringSink(plain))));
    } catch (const CryptoPP::Exception&) {
        // Text that does not decrypt under this key throws and ends here as a plain refusal.
        return false;
    }
    return plain == digest;
}

void DeleteCurrentAddonWarden()
{
    delete CurrentAddonWarden;
    CurrentAddonWarden = nullptr;
}

bool CollectAddonScriptFiles(const TiXmlNode* node)
{
    const TiXmlElement* element = node->ToElement();
    if (!element)
        return true;
    // Nested frames are visited before this element's own script, so inner scripts come earlier in
    // the list. Changing this order changes the final digest.
    if (const TiXmlElement* frames = element->FirstChildElement("Frames")) {
        for (const TiXmlNode* child = frames->FirstChild(); child; child = child->NextSibling())
            if (!CollectAddonScriptFiles(child))
                return false;
    }
    if (const TiXmlElement* script = element->FirstChildElement("Script"))
        CurrentAddonWarden->AddFile(script->Attribute("file"));
    return true;
}

// False only when the layout cannot be read as XML. The layout itself is added by the caller.
bool CollectAddonLayoutFile(const char* path)
{
    TiXmlDocument document;
    if (!ReadXmlFile(path, document))
        return false;
    for (const TiXmlNode* node = document.FirstChild(); node; node = node->NextSibling())
        if (!CollectAddonScriptFiles(node))
            break;
    return true;
}

bool VerifyInterfaceAddon(const char* path)
{
    KString encrypted;
    if (!ReadTextFile(kAddonDigestFile, encrypted))
        return false;
    // From here on the global warden is replaced, and it is null again on return.
    DeleteCurrentAddonWarden();
    CurrentAddonWarden = new CAddonWarden;
    TiXmlDocument document;
    bool legal = false;
    if (ReadXmlFile(path, document)) {
        for (const TiXmlElement* entry = document.FirstChildElement("FILE"); entry;
             entry = entry->NextSiblingElement("FILE")) {
            const char* file = entry->Attribute("file");
            // Each layout enters the list just before its scripts: A with script a, then B with
            // script b, gives A, a, B, b. A file that cannot be parsed as XML still counts in the
            // digest, because the collecting result is not used.
            if (file && CurrentAddonWarden->AddFile(file))
                CollectAddonLayoutFile(file);
        }
        // The text ends at its first zero byte.
        CurrentAddonWarden->SetEncryptedString(encrypted.Text());
        legal = CurrentAddonWarden->IsLegal();
    }
    DeleteCurrentAddonWarden();
    return legal;
}
