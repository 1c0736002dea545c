// Compile-time checks that a shared table is handed out read-only.
#pragma once

#include <type_traits>
#include <utility>

// `View` (declared as decltype((name))) shows a table of T that can neither
// be swapped for another table, nor written through, nor turned into a
// writable pointer.
template <class View, class T>
constexpr bool read_only_table()
{
    return !std::is_assignable_v<View, T*> && !std::is_assignable_v<decltype(std::declval<View>()[0]), T> &&
           !std::is_convertible_v<View, T*>;
}
