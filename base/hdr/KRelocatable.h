#pragma once
// KRelocatable: the promise that an element type may be moved as raw bytes.
//
// KArray moves its elements with memmove and its block with KRealloc; no
// constructor or destructor runs for a move. That is sound only for types
// that hold no pointer into their own record. Trivially copyable types
// qualify by themselves; engine types that own memory through plain pointers
// (KString, KArray, KMap) opt in, and so does every record built only from
// such fields, with one line after its declaration:
//
//     struct KKeyValue { KString key; KString value; };
//     K_RELOCATABLE(KKeyValue);
//
// NOTE: Standard library types such as std::string (short-string buffer inside
// the object) or std::list (sentinel node inside the object) must never opt
// in; KArray refuses them at compile time.

#include <type_traits>

template <typename T>
struct KRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>> {};

template <typename T>
inline constexpr bool kRelocatable = KRelocatable<T>::value;

// Opts a non-template record in; use at global scope after its declaration.
#define K_RELOCATABLE(Type) \
    template <> \
    struct KRelocatable<Type> : std::true_type {}
