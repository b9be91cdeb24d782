#pragma once
// The message handler kit: how a feature writes the handlers of its incoming
// messages and hands them to registration.
//
// A handler is two functions, run one after the other:
//
//     std::optional<Msg> decode(const InGameState&, WireIn&);   // or (WireIn&)
//     void apply(InGameState&, const Msg&);                     // or (const Msg&)
//
// decode reads every field in wire order; it may look at the state, read
// only, where the layout depends on it, and it may stop early where the
// message defines an early end (that is no failure). A message that names a
// unit, slot or record the client does not hold, and so has no effect,
// answers nullopt and leaves the rest unread. When the reader failed (the
// body ended before the fields) or decode answers nullopt, the message is
// dropped whole: nothing changes, no event, nothing sent. apply then runs
// the message's steps in order. Bytes behind the fields are ignored.
//
// A message that is one record with a field list (wire::fields), or a
// counted list of records (wire::Counted), needs no decode of its own:
// Bind<apply>(id) reads apply's message type whole; NoFields is the message
// of an id without fields.
//
// Handlers whose whole effect is "read, raise" are rows:
//
//     Pass<1300, CLGE_HandleLevelUp, F<uint8_t>, A<0>>,
//     Pass<559, CLGE_InstGameQueueStart, F<uint8_t, uint32_t>, A<1>, A<0>>,
//
// F lists the wire fields, A<i> passes field i; constants are Int<k>,
// Str<"text"> and Bool<b>.
//
// Ids that share one handler are one binding per id naming the same
// functions; the handler never sees its id. A handler the play state shares
// with another state (the character selection's, stored under the same
// ids) must not take its state: the state it receives is whichever table
// ran it.

#include "ClientGameEvents.h"
#include "ClientState.h"
#include "NetMessage.h"
#include "Raise.h"
#include "WireFields.h"
#include "WireIn.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>

// One id and the handler stored under it.
struct MessageBinding {
    uint16_t id { 0 };
    MessageHandler handler { nullptr };
};

// A feature's bindings, named for the report of a clash.
struct HandlerFeature {
    const char* name { "" };
    std::span<const MessageBinding> bindings;
};

// Why registration refused a binding: an id outside the state's range, or
// an id that an earlier binding (of earlierFeature) holds already.
struct RegistrationFault {
    uint16_t id { 0 };
    const char* feature { "" };
    // Null when the id lies outside the range.
    const char* earlierFeature { nullptr };
};

// Stores the features' bindings into the table in order; ids must lie in
// [firstId, kMessageIdCount) and be stored once. Stops at the first refusal
// and answers it (the bindings before it stay stored). A binding without a
// handler is passed over.
[[nodiscard]] std::optional<RegistrationFault> StoreBindings(MessageHandlerTable& table,
                                                             std::span<const HandlerFeature> features,
                                                             uint16_t firstId);
// The refusal as one line (in the scratch ring): the id and both features.
const char* DescribeFault(const RegistrationFault& fault);
// StoreBindings for a state's RegisterHandlers: a refusal is a programming
// error and ends the program through the fatal path with DescribeFault.
void RegisterBindings(MessageHandlerTable& table, std::span<const HandlerFeature> features, uint16_t firstId);

// The message of an id that carries no fields.
struct NoFields {
    static constexpr auto kWire = wire::fields();
};

namespace handler_kit {

template <typename F>
struct Signature;
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr size_t kCount = sizeof...(A);
};

template <auto Function>
using SignatureOf = Signature<decltype(Function)>;

// The state a two-argument decode or apply takes, without cv and reference.
template <auto Function>
using StateOf = std::remove_cvref_t<std::tuple_element_t<0, typename SignatureOf<Function>::Args>>;

// The message type an apply takes (its last argument).
template <auto Apply>
using MessageOf = std::remove_cvref_t<
    std::tuple_element_t<SignatureOf<Apply>::kCount - 1, typename SignatureOf<Apply>::Args>>;

template <auto Function>
StateOf<Function>& AsState(ClientState* state)
{
    static_assert(std::is_base_of_v<ClientState, StateOf<Function>>, "a handler's state is a client state");
    return static_cast<StateOf<Function>&>(*state);
}

template <auto Decode>
auto RunDecode(ClientState* state, WireIn& in)
{
    if constexpr (SignatureOf<Decode>::kCount == 1)
        return Decode(in);
    else
        return Decode(std::as_const(AsState<Decode>(state)), in);
}

template <auto Apply, typename Msg>
void RunApply(ClientState* state, const Msg& message)
{
    if constexpr (SignatureOf<Apply>::kCount == 1)
        Apply(message);
    else
        Apply(AsState<Apply>(state), message);
}

template <auto Decode, auto Apply>
void RunBound(ClientState* state, NetMessageReader& reader)
{
    WireIn in(reader);
    auto message = RunDecode<Decode>(state, in);
    if (!message || in.failed())
        return;
    RunApply<Apply>(state, *message);
}

// The whole message as one value: a record, or a counted list of them.
template <typename Msg>
std::optional<Msg> DecodeWhole(WireIn& in)
{
    Msg message {};
    wire::read(message, in);
    return message;
}

} // namespace handler_kit

/// \name Bindings
template <auto Decode, auto Apply>
constexpr MessageBinding Bind(uint16_t id)
{
    return { id, &handler_kit::RunBound<Decode, Apply> };
}
template <auto Apply>
constexpr MessageBinding Bind(uint16_t id)
{
    using Msg = handler_kit::MessageOf<Apply>;
    return { id, &handler_kit::RunBound<&handler_kit::DecodeWhole<Msg>, Apply> };
}

/// \name Read-and-raise rows
template <typename... Wire>
struct F {};
template <size_t Index>
struct A {};
template <int32_t Value>
struct Int {};
template <bool Value>
struct Bool {};

// A text constant usable as a template argument.
template <size_t N>
struct FixedText {
    constexpr FixedText(const char (&text)[N])
    {
        for (size_t i = 0; i < N; ++i)
            bytes[i] = text[i];
    }
    char bytes[N] {};
};
template <FixedText Text>
struct Str {};

namespace handler_kit {

template <typename Arg>
struct ArgOf;
template <size_t Index>
struct ArgOf<A<Index>> {
    template <typename Fields>
    static const auto& Get(const Fields& fields) { return std::get<Index>(fields); }
};
template <int32_t Value>
struct ArgOf<Int<Value>> {
    template <typename Fields>
    static int32_t Get(const Fields&) { return Value; }
};
template <bool Value>
struct ArgOf<Bool<Value>> {
    template <typename Fields>
    static bool Get(const Fields&) { return Value; }
};
template <FixedText Text>
struct ArgOf<Str<Text>> {
    template <typename Fields>
    static const char* Get(const Fields&) { return Text.bytes; }
};

template <typename Fields>
struct PassFields;
template <typename... Wire>
struct PassFields<F<Wire...>> {
    using Values = std::tuple<Wire...>;
    // Braces read the fields in order.
    static Values Read(WireIn& in) { return Values { wire::take<Wire>(in)... }; }
};

template <ClientGameEvent Event, typename Fields, typename... Args>
void RunPass(ClientState*, NetMessageReader& reader)
{
    WireIn in(reader);
    [[maybe_unused]] auto values = PassFields<Fields>::Read(in);
    if (in.failed())
        return;
    Raise(Event, ArgOf<Args>::Get(values)...);
}

} // namespace handler_kit

template <uint16_t Id, ClientGameEvent Event, typename Fields, typename... Args>
constexpr MessageBinding Pass { Id, &handler_kit::RunPass<Event, Fields, Args...> };
