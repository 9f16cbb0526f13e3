// An iconv conversion descriptor released on every path, for the POSIX side:
// the MultiByteToWideChar stand-in and vssenc's tag conversion share it.
#pragma once

#include <iconv.h>

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (valid())
            ::iconv_close(handle_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    // False when iconv_open refused the pair of character sets.
    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};
