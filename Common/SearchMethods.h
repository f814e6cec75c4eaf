#pragma once
#include <span>

namespace eb {

// A search method as the method list and every message name it.
struct SearchMethodName {
    int code;
    const char* name;
};

// Every method the viewer offers, in the order of the method list.
std::span<const SearchMethodName> SearchMethodTable();
// The method's name; null for a code that is not in the table.
const char* SearchMethodNameOf(int code);

}  // namespace eb
