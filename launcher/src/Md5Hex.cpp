/*
 * Hashes text with MD5 into 32 lowercase hex digits and builds a salted password digest on top of
 * that.
 */
#include "Md5Hex.h"

// Must stand before md5.h, which declares the Weak namespace only when this is set.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <cryptopp/misc.h>

std::string Md5Hex(const std::string& text)
{
    CryptoPP::Weak::MD5 md5;
    CryptoPP::byte digest[CryptoPP::Weak::MD5::DIGESTSIZE];
    md5.CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(sizeof digest * 2);
    for (CryptoPP::byte b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::string PasswordDigest(const std::string& password, const std::string& salt)
{
    std::string inner = Md5Hex(password) + salt;
    std::string digest = Md5Hex(inner);
    WipeText(inner);
    return digest;
}

void WipeText(std::string& text)
{
    // Wiping comes before clear(), which would drop the length to zero.
    if (!text.empty())
        CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(text.data()), text.size());
    text.clear();
}
