#include "qxlib/core/object_registry.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/qxlib_core.h"

namespace {

struct Entry {
    uint32_t fourcc;
    const void* owner;
};

struct Tables {
    std::unordered_map<const void*, Entry> objects;
    std::unordered_map<const void*, std::vector<std::pair<uint32_t, uint32_t>>> interfaces;
};

// The lock is a namespace-scope object: constant-initialised where std::mutex
// has a constexpr constructor (glibc), otherwise built while this library is
// loaded; either way before any other module or any thread can call in. The
// tables are built by the first caller while it holds the lock, so every later
// caller sees them through that same lock and nothing else, in particular no
// guard of a function-local static, whose synchronisation a race detector sees
// only when this library is instrumented too. The tables are never destroyed,
// so late destructors of other modules may still unregister; the lock lasts
// as long as this library, which every module that calls it links.
std::mutex registryMutex;
Tables* tables = nullptr;  // guarded by registryMutex

// Holds the lock for as long as it lives and gives the tables behind it.
class LockedTables {
public:
    LockedTables() : hold_(registryMutex)
    {
        if (tables == nullptr)
            tables = new Tables;
    }
    Tables* operator->() const { return tables; }

private:
    std::lock_guard<std::mutex> hold_;
};

uint32_t LookupObject(const void* object)
{
    if (object == nullptr)
        return 0;
    LockedTables r;
    auto it = r->objects.find(object);
    return it == r->objects.end() ? 0 : it->second.fourcc;
}

void AddInterface(const void* object, uint32_t fourcc, uint32_t value)
{
    LockedTables r;
    r->interfaces[object].emplace_back(fourcc, value);
}

void DeleteInterfaces(const void* object)
{
    LockedTables r;
    r->interfaces.erase(object);
}

}  // namespace

extern "C" {

void QxRegisterObject(const void* object, uint32_t fourcc, const void* owner)
{
    LockedTables r;
    r->objects[object] = Entry{fourcc, owner};
}

void QxUnregisterOwner(const void* owner)
{
    LockedTables r;
    for (auto it = r->objects.begin(); it != r->objects.end();) {
        if (it->second.owner == owner)
            it = r->objects.erase(it);
        else
            ++it;
    }
}

uint32_t CoreGetObjectFourCC(const void* object)
{
    return LookupObject(object);
}

void CoreAddInterface(void* object, Class_VCOM* /*vcom*/, uint32_t fourcc, uint32_t value)
{
    if (object != nullptr)
        AddInterface(object, fourcc, value);
}

void CoreDeleteInterface(void* object)
{
    if (object != nullptr)
        DeleteInterfaces(object);
}

void CoreRegisterObject(const void* object, uint32_t fourcc)
{
    if (object != nullptr)
        QxRegisterObject(object, fourcc, object);
}

void CoreUnregisterObject(const void* object)
{
    QxUnregisterOwner(object);
}
}
