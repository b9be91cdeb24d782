#pragma once
// The add-on check: an add-on interface is loaded only when the digest of its
// layout files and their script files matches the digest the release stored
// enciphered in "interface\Encrypted.dat".
//
// A file digest is the MD5 of a file's bytes as 32 lower-case hex digits; the
// final digest is the MD5 hex of the file digests joined in list order. The
// release enciphers it with RSAES-OAEP over SHA-1 under its public key; the
// client deciphers it with the private key that the deployment supplies as
// the setting Interface.AddonPrivateKey (PKCS#8 DER as hex digits). The key
// is never logged.
//
// The members are exported from the client program; nothing imports them.

#include <cstddef>
#include <cstdint>

class TiXmlNode;

inline constexpr const char* kAddonDigestFile = "interface\\Encrypted.dat";

class __attribute__((visibility("default"))) CAddonWarden {
public:
    CAddonWarden() = default;
    ~CAddonWarden();
    // Copies the other's list and text.
    CAddonWarden& operator=(const CAddonWarden& other);
    CAddonWarden(const CAddonWarden&) = delete;

    // Frees the list and the text.
    void Init();
    // False for a null path or one where no file exists; otherwise the path
    // is appended (the same path may come twice).
    bool AddFile(const char* path);
    void SetEncryptedString(const char* text);
    // Writes the enciphered final digest, upper-case hex, to the output
    // file; the public key file holds its DER form as hex. The seed text
    // is mixed into a generator seeded by the system.
    bool Encrypt(const char* publicKeyFile, const char* seed, const char* outputFile);
    // The held text deciphers to the final digest, exactly.
    bool IsLegal();

    // The paths in list order (for tests and tools).
    int32_t FileCount() const;
    const char* FilePath(int32_t index) const;

private:
    struct FileEntry {
        char* path;
        int32_t size;
        FileEntry* next;
    };

    // False when the buffer is missing or too small, or a listed file
    // cannot be read.
    bool GenFinalMd5(char* buffer, int32_t size);

    FileEntry* m_files { nullptr };
    char* m_encrypted { nullptr };
};

// The warden of the check that is running; null otherwise.
extern CAddonWarden* CurrentAddonWarden;
// Deletes a warden left behind and clears the pointer.
void DeleteCurrentAddonWarden();

// The add-on interface file at path may be loaded.
bool VerifyInterfaceAddon(const char* path);
bool CollectAddonLayoutFile(const char* path);
bool CollectAddonScriptFiles(const TiXmlNode* node);

// The MD5 of the bytes as 32 lower-case hex digits.
void AddonDigestHex(const void* data, size_t size, char (&hex)[33]);
