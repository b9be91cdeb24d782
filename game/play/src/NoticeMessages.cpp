// Reputations per zone, the card collection with its skills, the play-time
// notice and the validation code pictures.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KMath.h"
#include "ListHelpers.h"
#include "ReputationTables.h"
#include "ValidatePictures.h"

#include <algorithm>

void ReadValidatePictures(WireIn& in, int32_t count, WireValidatePictures& out)
{
    // Capped to the room in out.pictures, while the loop still walks through all count pictures so
    // that the reader ends up behind the last one.
    out.count = std::min(count, kValidateCodeImageCount);
    for (int32_t i = 0; i < count && !in.failed(); ++i) {
        const uint32_t width = in.u32();
        const uint32_t height = in.u32();
        // Checked before any allocation: the sizes are the server's.
        const uint64_t size = uint64_t(width) * uint64_t(height);
        // One byte follows per pixel, so a size above the bytes left cannot be honest. The 64-bit
        // product of two 32-bit numbers cannot overflow, and passing this test makes the casts to
        // int32_t below fit.
        if (in.failed() || size > uint64_t(std::max(in.remaining(), 0))) {
            in.fail();
            return;
        }
        // A surplus picture is stepped over, not ended on, because the caller reads further fields
        // after the pictures.
        if (i >= kValidateCodeImageCount) {
            in.skip(int32_t(size));
            continue;
        }
        WireValidatePicture& picture = out.pictures[i];
        picture.width = width;
        picture.height = height;
        picture.alphas.Resize(int32_t(size));
        for (uint8_t& alpha : picture.alphas)
            alpha = in.u8();
    }
}

void StoreValidatePictures(const WireValidatePictures& read, ValidateCodeImage (&images)[kValidateCodeImageCount])
{
    // Images from read.count on keep what they held before.
    for (int32_t i = 0; i < read.count; ++i) {
        const WireValidatePicture& picture = read.pictures[i];
        ValidateCodeImage& image = images[i];
        image.width = picture.width;
        image.height = picture.height;
        image.pixels.Resize(picture.alphas.Count());
        // One tint per picture, drawn in this order.
        const uint32_t red = uint32_t(KRand() % 255);
        const uint32_t green = uint32_t(KRand() % 50);
        const uint32_t blue = uint32_t(KRand() % 50);
        // The tint fills the low 24 bits and each pixel's alpha the top 8. Red 200, green 10 and
        // blue 5 give 0xC80A05, and an alpha of 128 makes the pixel 0x80C80A05.
        const uint32_t tint = (red << 16) | (green << 8) | blue;
        for (int32_t k = 0; k < picture.alphas.Count(); ++k)
            image.pixels[k] = (uint32_t(picture.alphas[k]) << 24) | tint;
    }
}

namespace {

/// \name 1347, 112
struct ReputationValue {
    uint8_t zoneId { 0 };
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&ReputationValue::zoneId, &ReputationValue::value);
};

// A zone not held is reported with its new value as the old one too.
void ApplyReputationUpdate(InGameState& play, const ReputationValue& message)
{
    // Zone 3 going from 500 to 800 raises 3, 800, 500; if the zone is not held, the event says 3,
    // 800, 800 and the list does not grow.
    uint32_t old = message.value;
    updateFirst(
        play.reputations, [&](const ReputationEntry& entry) { return entry.zoneId == message.zoneId; },
        [&](ReputationEntry& entry) {
            old = entry.value;
            entry.value = message.value;
        });
    Raise(CLGE_ReputationUpdate, message.zoneId, message.value, old);
}

void ApplyReputationAdd(InGameState& play, const ReputationValue& message)
{
    if (RepNameList.findFirst(&RepNameInfo::ReputationID, int32_t(message.zoneId))) {
        play.reputations.Push({ message.zoneId, message.value });
        return;
    }
    Raise(CLGE_ReputationUpdate);
}

/// \name 982, 243, 914
void ApplyCardInstUpdate(InGameState& play, const wire::Counted<uint16_t, CardInstEntry>& message)
{
    replaceAll(play.cardInstances, message.items);
    Raise(CLGE_CardInstUpdate);
}

void ApplyCardInstExpUp(InGameState& play, const CardInstEntry& message)
{
    // Each entry with the card's id takes the new level and experience. The card slots are emptied
    // and the event raised even when no entry matches.
    updateEvery(
        play.cardInstances, [&](const CardInstEntry& entry) { return entry.cardId == message.cardId; },
        [&](CardInstEntry& entry) {
            entry.level = message.level;
            entry.exp = message.exp;
        });
    play.cardSlots.Empty();
    Raise(CLGE_CardInstExpUp, message.cardId, message.level);
}

void ApplyCardInstSkills(InGameState& play, const wire::Counted<uint8_t, uint16_t>& message)
{
    replaceAll(play.cardSkills, message.items);
    Raise(CLGE_CardInstSkills);
}

/// \name 1005
struct IndulgeNotice {
    uint8_t kind { 0 };
    uint8_t level { 0 };
    uint32_t time { 0 };
    static constexpr auto kWire = wire::fields(&IndulgeNotice::kind, &IndulgeNotice::level, &IndulgeNotice::time);
};

// The box shows for the first notice of a stay with the indulge mode on.
void ApplyIndulgeNotice(InGameState& play, const IndulgeNotice& message)
{
    // The names cross here: the message's kind becomes indulgeLevel and its level becomes
    // indulgeMode.
    play.indulgeLevel = message.kind;
    play.indulgeSeconds = message.time;
    // Must be worked out before indulgeMode is overwritten. With mode 0 and a message level of 2
    // the box is due; the next notice finds mode 2 and raises only the plain event. A message with
    // level 0 makes the box possible again.
    const bool boxDue = IsIndulgeModeOn() && play.indulgeMode == 0;
    play.indulgeMode = message.level;
    play.indulgeTimer = 0;
    play.indulgeSteps = 0;
    if (boxDue)
        Raise(CLGE_IndulgeMsgBoxNotice, message.level, message.kind);
    Raise(CLGE_IndulgeNotice, play.indulgeMode, play.indulgeSeconds);
}

/// \name 885
struct ValidateCodeNotice {
    WireValidatePictures pictures;
    uint8_t times { 0 };
};

// The count is a single byte, so up to 255 pictures may be announced. The times byte lies behind
// them all, which is why surplus pictures must be consumed exactly.
std::optional<ValidateCodeNotice> DecodeValidateCodeNotice(WireIn& in)
{
    ValidateCodeNotice message;
    ReadValidatePictures(in, in.u8(), message.pictures);
    message.times = in.u8();
    return message;
}

void ApplyValidateCodeNotice(InGameState& play, const ValidateCodeNotice& message)
{
    // No event is raised; the notice is left in the play state, with the shown flag set after the
    // pictures and the retry time are in place.
    StoreValidatePictures(message.pictures, play.validateCodeA);
    play.validateCodeTimes = message.times;
    play.validateCodeRetryTime = 30.0f;
    play.validateCodeShown = 1;
}

} // namespace

std::span<const MessageBinding> NoticeBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplyReputationUpdate>(1347),
        Bind<ApplyReputationAdd>(112),
        Bind<ApplyCardInstUpdate>(982),
        Bind<ApplyCardInstExpUp>(243),
        Bind<ApplyCardInstSkills>(914),
        Bind<ApplyIndulgeNotice>(1005),
        Bind<DecodeValidateCodeNotice, ApplyValidateCodeNotice>(885),
    };
    return bindings;
}
