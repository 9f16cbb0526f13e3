// Marks what the module ZuZuvezi.vss exports by name.
#pragma once

#if defined(_WIN32)
#define ZUZ_EXPORT __declspec(dllexport)
#else
#define ZUZ_EXPORT __attribute__((visibility("default")))
#endif
