// Narrow-string helpers of the Windows API. Comparison folds ASCII letters only.
#include <cstring>

#include "win32compat/win32_api.h"

namespace {
int FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
}  // namespace

extern "C" {

LPSTR lstrcpyA(LPSTR target, LPCSTR source)
{
    if (target == nullptr || source == nullptr)
        return nullptr;
    return std::strcpy(target, source);
}

int lstrlenA(LPCSTR text)
{
    return text == nullptr ? 0 : static_cast<int>(std::strlen(text));
}

int lstrcmpiA(LPCSTR a, LPCSTR b)
{
    // A null string sorts before every other string, as on Windows.
    if (a == nullptr || b == nullptr)
        return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        const int d = FoldAscii(*p) - FoldAscii(*q);
        if (d != 0 || *p == 0)
            return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
}
}
