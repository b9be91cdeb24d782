#pragma once
// MD5 digests as the member server compares them: 32 lower-case hexadecimal
// digits, two per byte in digest order.

#include <string>

// The MD5 digest of the bytes of text.
std::string Md5Hex(const std::string& text);

// The digest a login sends: Md5Hex(Md5Hex(password) + salt). The inner
// digest stands for the password, so it is wiped before it is freed.
std::string PasswordDigest(const std::string& password, const std::string& salt);

// Overwrites the text's bytes in a way the compiler keeps, then empties it.
void WipeText(std::string& text);
