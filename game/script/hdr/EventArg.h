#pragma once
// EventArg: one typed argument of a frame event or a client game event.
//
// Senders fill up to kMaxEventArgs of them in place, as local variables, and
// keep any text alive until the call returns; receivers never keep one. The
// type code is a plain integer, not an enumeration, because a receiver must
// cope with codes outside 0..4 as well.

#include <cstdint>

constexpr int32_t kMaxEventArgs = 10;

struct EventArg {
    enum Type : int32_t { Int = 0, Float = 1, Bool = 2, String = 3, Int64 = 4 };

    int32_t type;
    union {
        int32_t i;
        float f;
        bool b;
        // Owned by the sender; never null in a well-formed argument.
        const char* s;
        int64_t i64;
    } value;

    static EventArg FromInt(int32_t v)
    {
        EventArg arg { Int, {} };
        arg.value.i64 = 0;
        arg.value.i = v;
        return arg;
    }
    static EventArg FromFloat(float v)
    {
        EventArg arg { Float, {} };
        arg.value.i64 = 0;
        arg.value.f = v;
        return arg;
    }
    static EventArg FromBool(bool v)
    {
        EventArg arg { Bool, {} };
        arg.value.i64 = 0;
        arg.value.b = v;
        return arg;
    }
    // A null text is sent as "".
    static EventArg FromString(const char* v)
    {
        EventArg arg { String, {} };
        arg.value.s = v ? v : "";
        return arg;
    }
    static EventArg FromInt64(int64_t v)
    {
        EventArg arg { Int64, {} };
        arg.value.i64 = v;
        return arg;
    }
};
