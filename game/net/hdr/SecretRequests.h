#pragma once
// The requests whose bodies carry what the player typed as a secret: the
// safety password as set, changed, cancelled and validated, the answers of
// the forgotten-password procedure, and the validation code. Such a body
// exists only on its way to the server: a log line, message trace or dump
// names its id and length and never its bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

std::span<const uint16_t> SecretRequestIds();
bool IsSecretRequest(uint16_t id);

// A body (its 16-bit id first) as a log or trace may show it: the bytes as
// hex ("BF 00 02 00 61 62"), or for a secret request the two id bytes and
// how many bytes follow unshown ("C4 04 [6 bytes not shown]").
std::string BodyForTrace(const uint8_t* body, size_t size);
