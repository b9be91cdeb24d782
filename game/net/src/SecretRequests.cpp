/*
 * Keeps the contents of password-related requests out of traces. BodyForTrace looks up the id in
 * the first two bytes and prints either the whole body as hex or just the id and a byte count.
 */
#include "SecretRequests.h"

#include <algorithm>
#include <cstdio>

namespace {

// 1220 set, 479 change, 153 cancel, 865 validate the safety password; 659
// the forgotten-password answers; 1400 the validation code.
constexpr uint16_t kSecretRequestIds[] = { 1220, 479, 153, 865, 659, 1400 };

void AppendHex(std::string& text, const uint8_t* bytes, size_t count)
{
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof(digits), text.empty() ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
}

} // namespace

std::span<const uint16_t> SecretRequestIds()
{
    return kSecretRequestIds;
}

bool IsSecretRequest(uint16_t id)
{
    return std::find(std::begin(kSecretRequestIds), std::end(kSecretRequestIds), id) != std::end(kSecretRequestIds);
}

std::string BodyForTrace(const uint8_t* body, size_t size)
{
    std::string text;
    // The size test comes first so that a body without a full id is not read beyond its end.
    if (size < 2 || !IsSecretRequest(uint16_t(body[0] | body[1] << 8))) {
        AppendHex(text, body, size);
        return text;
    }
    AppendHex(text, body, 2);
    // For id 1220 in a 10-byte body this gives "C4 04 [8 bytes not shown]".
    return text + " [" + std::to_string(size - 2) + " bytes not shown]";
}
