/*
 * Holds the fixed table of search method codes and their display names, in method list order, and
 * looks a name up by its code.
 */
#include "SearchMethods.h"

#include <algorithm>

#include "Search.h"

namespace eb {
namespace {

constexpr SearchMethodName kMethods[] = {
    {kMethodPrefix, "見出し語前方一致検索"},
    {kMethodExact, "見出し語完全一致検索"},
    {kMethodSuffix, "見出し語後方一致検索"},
    {kMethodHeadingKeyword, "見出し語ｷｰﾜｰﾄﾞ検索"},
    {kMethodBodyKeyword, "本文ｷｰﾜｰﾄﾞ検索"},
    {kMethodFullText, "本文完全検索"},
    {kMethodMenu, "ﾒﾆｭｰ検索"},
    {kMethodImageMenu, "画像ﾒﾆｭｰ検索"},
    {kMethodAutomatic, "自動認識"},
};

}  // namespace

std::span<const SearchMethodName> SearchMethodTable() { return kMethods; }

const char* SearchMethodNameOf(int code) {
    // A linear search over the code member; for a code that is not listed it returns the end,
    // hence null.
    const auto found = std::ranges::find(kMethods, code, &SearchMethodName::code);
    return found == std::end(kMethods) ? nullptr : found->name;
}

}  // namespace eb
